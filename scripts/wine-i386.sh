#!/usr/bin/env bash
# Puts a 32-bit (i386) Wine and the emulator that runs it into DIR, for the
# 32-bit rxflash.exe under Wine on any x86-64 host, including one whose
# kernel runs no 32-bit code:
#
#   wine-i386.sh DIR
#
#   DIR/root/                  wine32:i386 and libwine:i386 of exactly the
#                              installed wine64's version with their i386
#                              library closure, unpacked; its ld.so cache
#                              lists the libraries for a loader under -L DIR/root
#   DIR/root/usr/lib/wine/wine Wine's i386 loader, marked in its ELF
#                              identification's padding
#   DIR/qemu-i386              the static user-mode emulator of qemu-user
#                              from <codename>-backports
#   DIR/wine-version           the version of that Wine
#
# tests/windows/wine_i386_setup.sh has the kernel hand the marked loader to
# the emulator.
#
# Everything comes from Debian's archive named in the host's own apt sources,
# through a private apt configuration (its own lists, cache and empty dpkg
# status), downloaded and unpacked, never installed: no dpkg architecture is
# added and nothing changes on the host. Nothing is done when DIR's stamp
# already names these versions; otherwise DIR is made anew.
set -euo pipefail

dir=${1:?directory missing}
dir=$(realpath -m "$dir")
# The mark in the unused bytes 9 to 15 of the loader's ELF identification.
mark=rxflash

wine_version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) || {
  echo "wine64 is not installed: no 32-bit Wine environment"
  exit 0
}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
# qemu-user 7.2 of bookworm itself spends about a minute per Wine process
# reserving the guest's address space; 10.0 of the backports does not.
qemu_suite=$codename-backports
# What the unpacked tree is made from: a change of either version, of the
# mark or of this script makes it anew.
recipe="wine $wine_version; qemu-user from $qemu_suite; mark $mark; $(sha256sum "$0" | cut -c1-16)"
stamp=$dir/stamp
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && [ -x "$dir/qemu-i386" ]; then
  exit 0
fi

echo "Fetching i386 Wine $wine_version and qemu-user of $qemu_suite into $dir (unpacked, not installed)"
rm -rf "$dir"
apt_dir=$dir/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/etc/preferences.d"
: >"$apt_dir/status"

# The archive that the host's own apt sources name for a suite (one-line
# .list files and deb822 .sources files), empty when none does.
host_archive() {
  local suite=$1
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -e 's/#.*//' -e 's/\[[^]]*\]//' | awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2 }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v '^[[:space:]]*#' |
      awk -v suite="$suite" '
        function check() { if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ")) { split(uris, u, " "); print u[1] } }
        /^[ \t]*$/ { check(); types = suites = uris = ""; next }
        tolower($1) == "types:" { $1 = ""; types = $0 }
        tolower($1) == "suites:" { $1 = ""; suites = $0 }
        tolower($1) == "uris:" { $1 = ""; uris = $0 }
        END { check() }'
  } | head -n 1
}
archive=$(host_archive "$codename")
if [ -z "$archive" ]; then
  echo "No Debian archive for $codename in the host's apt sources" >&2
  exit 1
fi
security=$(host_archive "$codename-security")
{
  for suite in "$codename" "$codename-updates" "$qemu_suite"; do
    echo "deb $archive $suite main"
  done
  [ -z "$security" ] || echo "deb $security $codename-security main"
} >"$apt_dir/etc/sources.list"

apt_private=(
  -o Dir::Etc::SourceList="$apt_dir/etc/sources.list"
  -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::Etc::Preferences=/nonexistent
  -o Dir::Etc::PreferencesParts="$apt_dir/etc/preferences.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::State::Status="$apt_dir/status"
  -o Dir::State::extended_states="$apt_dir/extended_states"
  -o Dir::Cache="$apt_dir/cache"
  -o Dir::Cache::Archives="$apt_dir/archives"
  -o APT::Architecture=i386
  -o APT::Architectures::=i386
  -o APT::Architectures::=amd64
  -o APT::Install-Recommends=false
  -o APT::Install-Suggests=false
  -o APT::Sandbox::User=root
  -o pkgCacheGen::Essential=none
  -o Acquire::Languages=none
)
apt-get "${apt_private[@]}" update -qq
# The closure against an empty dpkg status: every i386 library Wine needs.
apt-get "${apt_private[@]}" install --download-only -y -qq \
  "wine32:i386=$wine_version" "libwine:i386=$wine_version" libz-mingw-w64 >/dev/null
(cd "$apt_dir/archives" && apt-get "${apt_private[@]}" download -qq "qemu-user:amd64/$qemu_suite")

root=$dir/root
mkdir -p "$root"
for package in "$apt_dir"/archives/*.deb; do
  case "$(basename "$package")" in
    qemu-user_*) ;;
    *) dpkg-deb -x "$package" "$root" ;;
  esac
done
qemu_unpacked=$(mktemp -d)
dpkg-deb -x "$apt_dir"/archives/qemu-user_*_amd64.deb "$qemu_unpacked"
cp "$qemu_unpacked/usr/bin/qemu-i386" "$dir/qemu-i386"
rm -rf "$qemu_unpacked"

# What libwine's install script does and unpacking skips: Wine's zlib1.dll
# is MinGW's, marked as a Wine builtin (user32.dll does not load without it).
wine_lib=$root/usr/lib/i386-linux-gnu/wine
zlib=$root/usr/i686-w64-mingw32/lib/zlib1.dll
{
  head -c 64 "$zlib"
  printf 'Wine builtin DLL'
  head -c 16 /dev/zero
  tail -c +97 "$zlib"
} >"$wine_lib/i386-windows/zlib1.dll"

# The ld.so cache of the tree, which the i386 loader reads under qemu's
# -L prefix (FreeType and the other libraries of ld.so.conf.d).
mkdir -p "$root/etc"
echo 'include /etc/ld.so.conf.d/*.conf' >"$root/etc/ld.so.conf"
ldconfig -r "$root"

# Wine's i386 loader, marked. The binfmt_misc entry matches the mark, so the
# kernel hands this file, and no other, to the emulator.
loader=$root/usr/lib/wine/wine
if [ ! -f "$loader" ] || [ ! -f "$wine_lib/i386-unix/ntdll.so" ]; then
  echo "The i386 Wine packages hold no usr/lib/wine/wine or no i386-unix/ntdll.so" >&2
  exit 1
fi
printf '%s' "$mark" | dd of="$loader" bs=1 seek=9 conv=notrunc status=none

rm -rf "$apt_dir"
echo "$wine_version" >"$dir/wine-version"
echo "$recipe" >"$stamp"
