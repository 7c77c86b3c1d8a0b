#!/usr/bin/env bash
# Puts Wine's 32-bit Windows-side DLLs into DIR, so that Debian's wine64
# runs i686 Windows programs (its WoW64 mode) with
# WINEDLLPATH=DIR/usr/lib/i386-linux-gnu/wine.
#
#   wine-i386.sh DIR
#
# They come from the libwine:i386 package of exactly the installed wine64's
# version, downloaded and unpacked, never installed: no dpkg architecture is
# added and no 32-bit Linux library lands on the host (wine32 would take the
# 32-bit programs over). The i386 package lists are fetched for the download
# and dropped again afterwards. Nothing is done when DIR already holds that
# version, or when wine64 is not installed.
set -euo pipefail

dir=${1:?directory missing}
version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) || {
  echo "wine64 is not installed: no 32-bit Wine environment"
  exit 0
}
stamp=$dir/libwine-i386.version
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
both=(-o APT::Architectures::=amd64 -o APT::Architectures::=i386)
scratch=$(mktemp -d)
# apt downloads as its own user where it may.
[ -n "$sudo" ] || chown _apt "$scratch" 2>/dev/null || true
restore_lists() {
  rm -rf "$scratch"
  $sudo apt-get update -qq || echo "warning: the plain apt-get update after the download failed" >&2
}
trap restore_lists EXIT

echo "Fetching libwine:i386=$version (unpacked into $dir, not installed)"
$sudo apt-get "${both[@]}" update -qq
(cd "$scratch" && $sudo apt-get "${both[@]}" download -qq "libwine:i386=$version")
rm -rf "$dir"
mkdir -p "$dir"
dpkg-deb -x "$scratch"/libwine_*_i386.deb "$dir"
if [ ! -d "$dir/usr/lib/i386-linux-gnu/wine/i386-windows" ]; then
  echo "libwine:i386 holds no usr/lib/i386-linux-gnu/wine/i386-windows" >&2
  exit 1
fi
echo "$version" >"$stamp"
