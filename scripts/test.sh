#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the sanitize build
# (every test of the debug build, the native code under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows builds under Wine, and the fault
# sweep and the hostile inputs), and the fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINE_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
  "${RELEASE_PACKAGES[@]}"
# The i386 Wine and qemu-i386 that run the 32-bit rxflash.exe (downloaded
# and unpacked into the build tree once; the Wine set-up registers them),
# fetched while the build runs.
mkdir -p build
bash scripts/wine-i386.sh build/wine-i386 >build/wine-i386.log 2>&1 &
wine_i386=$!

cmake --preset sanitize
cmake --build --preset sanitize
wait "$wine_i386" || {
  cat build/wine-i386.log
  exit 1
}
# Any sanitizer report aborts the process that made it (the test preset's
# ASAN_OPTIONS and UBSAN_OPTIONS), and so fails its test.
ctest --preset sanitize
grep -h '^reliability: ' build/sanitize/Testing/Temporary/LastTest.log

# Replays the seed corpus and the kept crash inputs, then fuzzes for a minute.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
bash scripts/fuzz.sh "${RXFLASH_FUZZ_SECONDS:-60}"
