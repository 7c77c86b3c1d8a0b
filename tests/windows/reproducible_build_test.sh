#!/usr/bin/env bash
# The product executable is reproducible: two builds of the same source with
# the windows preset's settings, in two directories whose paths differ (in
# length too), give rxflash.exe byte for byte. The two builds are those of
# the release tests' set-up (tests/release/release_copies.sh: scripts/release.sh
# in two fresh copies of the source, through the windows preset), made once
# for both. So does the 32-bit build that the tests run under Wine
# (TESTED_EXE, built along with the board's DLLs): it is the very file the
# windows preset makes.
#
#   reproducible_build_test.sh COPIES_DIR [TESTED_EXE]
set -euo pipefail
copies=$1 tested=${2:-}

if ! command -v i686-w64-mingw32-g++ >/dev/null && ! command -v i686-w64-mingw32-g++-win32 >/dev/null; then
  echo "SKIP: no i686-w64-mingw32-g++ (Debian package g++-mingw-w64-i686)"
  exit 77
fi

builds=("$copies/a/build/windows" "$copies/the-second-copy/build/windows")
for build in "${builds[@]}"; do
  [ -f "$build/app/rxflash.exe" ] || { echo "FAIL: $build holds no rxflash.exe (the set-up release.release_copies)"; exit 1; }
  grep -q '^CMAKE_BUILD_TYPE:STRING=MinSizeRel$' "$build/CMakeCache.txt" ||
    { echo "FAIL: $build is not a build of the windows preset"; exit 1; }
done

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
