#!/usr/bin/env bash
# Makes the Wine prefixes for the 32-bit build (wine_prefix_setup.sh: one
# booted, COUNT copies of it) and proves that they run 32-bit programs: the
# i386 Wine of I386_DIR (scripts/wine-i386.sh fetches it when
# missing or stale) under qemu-i386, which a binfmt_misc entry is given for
# the marked i386 Wine loader alone. Fails loudly when Wine is installed but
# the 32-bit programs do not run: a silent no-op would pass every test that
# only looks at an empty output and status 0.
#
#   wine_i386_setup.sh WINE_SH FETCH_SH CANARY_EXE I386_DIR PREFIX COUNT
set -uo pipefail
wine_sh=$1 fetch_sh=$2 canary=$3 i386_dir=$4 prefix=$5 count=$6
here=$(dirname "$(readlink -f "$0")")
entry_name=rxflash-wine-i386
binfmt=/proc/sys/fs/binfmt_misc

if [ ! -x /usr/lib/wine/wine64 ]; then
  echo "SKIP: Wine is not installed (Debian package wine64)"
  exit 77
fi
bash "$fetch_sh" "$i386_dir" || {
  echo "FAIL: no i386 Wine in $i386_dir (bash $fetch_sh $i386_dir)"
  exit 1
}

# The host's 64-bit server serves the emulated Wine: their protocol is the
# same only when their versions are.
host_version=$(dpkg-query -W -f='${Version}' wine64)
if [ "$(cat "$i386_dir/wine-version")" != "$host_version" ]; then
  echo "FAIL: the i386 Wine in $i386_dir is $(cat "$i386_dir/wine-version"), the host's wine64 $host_version"
  exit 1
fi

# Whether the kernel runs a plain i386 program (three instructions that end
# with 42): asked before and after the entry is registered, which must
# change nothing for any i386 program but Wine's marked loader.
probe=$i386_dir/i386-probe
plain_i386_status() {
  if [ ! -x "$probe" ]; then
    printf '.globl _start\n_start:\n  movl $1, %%eax\n  movl $42, %%ebx\n  int $0x80\n' >"$probe.s"
    as --32 -o "$probe.o" "$probe.s" && ld -m elf_i386 -o "$probe" "$probe.o" || return 1
  fi
  "$probe" 2>/dev/null
  echo $?
}
before=$(plain_i386_status)

# The entry: the loader's first 20 bytes (its ELF identification with the
# mark in the padding, its type and machine) with any executable type, and
# the emulator opened at registration (F), so that it serves every mount
# namespace and outlives a rebuilt build tree. An entry of this name for the
# same mark and an identical emulator (another work tree's) is kept, so that
# work trees do not pull it from under each other's runs; one for another
# mark or emulator is replaced; no other entry is touched.
loader=$i386_dir/root/usr/lib/wine/wine
emulator=$i386_dir/qemu-i386
ident=$(head -c 20 "$loader" | od -An -v -tx1 | tr -d ' \n')
if [ "${ident:18:14}" = "00000000000000" ]; then
  echo "FAIL: $loader carries no mark in its ELF identification (scripts/wine-i386.sh writes it)"
  exit 1
fi
# All of the identification and the machine; the type's lowest bit free.
mask_hex=fffffffffffffffffffffffffffffffffeffffff
magic=$(echo "$ident" | sed 's/../\\x&/g')
mask=$(echo "$mask_hex" | sed 's/../\\x&/g')
entry=$binfmt/$entry_name
registered=$(sed -n 's/^interpreter //p' "$entry" 2>/dev/null)
if ! { grep -qx enabled "$entry" 2>/dev/null && grep -qx "magic $ident" "$entry" && grep -qx "mask $mask_hex" "$entry" &&
  cmp -s "$registered" "$emulator"; }; then
  if [ ! -f $binfmt/register ]; then
    mount -t binfmt_misc binfmt_misc $binfmt || {
      echo "FAIL: binfmt_misc is not mounted and cannot be (as root: mount -t binfmt_misc binfmt_misc $binfmt)"
      exit 1
    }
  fi
  [ ! -f "$entry" ] || echo -1 >"$entry"
  echo ":$entry_name:M::$magic:$mask:$emulator:F" >$binfmt/register || {
    echo "FAIL: cannot register the binfmt_misc entry $entry_name for $emulator (root needed)"
    exit 1
  }
fi
after=$(plain_i386_status)
if [ "$before" != "$after" ]; then
  echo "FAIL: with the entry $entry_name a plain i386 program ends with status $after instead of $before"
  exit 1
fi

export RXFLASH_WINE_I386=$i386_dir
bash "$here/wine_prefix_setup.sh" "$wine_sh" "$prefix" "$count"
status=$?
if [ $status -ne 0 ]; then
  [ $status -ne 77 ] || exit 77
  echo "FAIL: the i386 Wine of $i386_dir could not make the prefix $prefix and its copies (status $status)"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# In a copy of the booted prefix, where the tests run: a copy that Wine
# cannot run programs in shows here, not in every test that gets it.
copy=$prefix-0
bash "$wine_sh" run "$copy" "$canary" </dev/null >"$work/stdout" 2>"$work/stderr"
status=$?
expected=$'32-bit canary: 4-byte pointers\r\n'
if [ "$status" -eq 44 ] && [ "$(cat "$work/stdout"; echo .)" = "$expected." ]; then
  echo "ok: a 32-bit program runs under Wine in $copy"
  exit 0
fi
echo "FAIL: Wine does not run 32-bit programs (i386 Wine of $i386_dir, prefix $copy)."
echo "      The canary should print \"32-bit canary: 4-byte pointers\" and end with status 44 (300 modulo 256);"
echo "      it ended with status $status, standard output:"
od -c "$work/stdout" | head -20
echo "standard error:"
head -20 "$work/stderr"
exit 1
