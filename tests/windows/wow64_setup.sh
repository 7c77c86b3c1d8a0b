#!/usr/bin/env bash
# Makes the Wine prefix for the 32-bit build (WoW64 mode) and proves that it
# runs 32-bit programs, with Wine's 32-bit DLLs from DLL_PATH (put there by
# scripts/wine-i386.sh, which scripts/test.sh runs). Fails loudly when Wine is
# installed but the 32-bit programs do not run: a silent no-op would pass
# every test that only looks at an empty output and status 0.
#
#   wow64_setup.sh WINE_SH CANARY_EXE DLL_PATH PREFIX
set -uo pipefail
wine_sh=$1 canary=$2 dll_path=$3 prefix=$4

if [ ! -x /usr/lib/wine/wine64 ]; then
  echo "SKIP: Wine is not installed (Debian package wine64)"
  exit 77
fi
if [ ! -d "$dll_path/i386-windows" ]; then
  echo "FAIL: Wine's 32-bit DLLs are missing: no $dll_path/i386-windows."
  echo "      bash scripts/wine-i386.sh build/wine-i386 fetches them (scripts/test.sh runs it)."
  exit 1
fi
export WINEDLLPATH=$dll_path
# The prefix is made with the 32-bit DLLs at hand, so that syswow64 is filled.
bash "$wine_sh" setup "$prefix" || exit $?

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
bash "$wine_sh" run "$prefix" "$canary" </dev/null >"$work/stdout" 2>"$work/stderr"
status=$?
expected=$'32-bit canary: 4-byte pointers\r\n'
if [ "$status" -eq 44 ] && [ "$(cat "$work/stdout"; echo .)" = "$expected." ]; then
  echo "ok: a 32-bit program runs under Wine in $prefix"
  exit 0
fi
echo "FAIL: Wine does not run 32-bit programs (WINEDLLPATH=$dll_path, prefix $prefix)."
echo "      The canary should print \"32-bit canary: 4-byte pointers\" and end with status 44 (300 modulo 256);"
echo "      it ended with status $status, standard output:"
od -c "$work/stdout" | head -20
echo "standard error:"
head -20 "$work/stderr"
exit 1
