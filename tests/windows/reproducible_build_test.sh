#!/usr/bin/env bash
# The product executable is reproducible: two builds of the same source with
# the windows preset's settings, in two directories whose paths differ (in
# length too), give rxflash.exe byte for byte. So does the 32-bit build that
# the tests run under Wine (TESTED_EXE, built along with the board's DLLs):
# it is the very file the windows preset makes.
#
#   reproducible_build_test.sh SOURCE_DIR WORK_DIR [TESTED_EXE]
set -euo pipefail
source_dir=$1 work=$2 tested=${3:-}

if ! command -v i686-w64-mingw32-g++ >/dev/null && ! command -v i686-w64-mingw32-g++-win32 >/dev/null; then
  echo "SKIP: no i686-w64-mingw32-g++ (Debian package g++-mingw-w64-i686)"
  exit 77
fi

rm -rf "$work"
builds=("$work/a" "$work/the-second-build")
cd "$source_dir"
for build in "${builds[@]}"; do
  cmake --preset windows -B "$build" >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
  cmake --build "$build" -j2 --target rxflash >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
done
rm -f "$work.log"

first=${builds[0]}/app/rxflash.exe second=${builds[1]}/app/rxflash.exe
sha256sum "$first" "$second"
same() {
  if cmp "$1" "$2"; then
    echo "ok: $2 identical, $(stat -c %s "$1") bytes"
  else
    echo "FAIL: $1 and $2 differ; the differing bytes (offset, octal values):"
    cmp -l "$1" "$2" | head -20
    exit 1
  fi
}
same "$first" "$second"
if [ -n "$tested" ]; then
  sha256sum "$tested"
  same "$first" "$tested"
fi
rm -rf "$work"
