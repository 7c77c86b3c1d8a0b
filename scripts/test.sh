#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the sanitize build
# (every test of the debug build, the native code under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows builds under Wine, and the fault
# sweep and the hostile inputs), and the two fuzz targets for a bounded time
# beside it.
#
#   bash scripts/test.sh    exits 0 only when all of it passed, and only
#                           when every test of its ctest runs ran: a test
#                           skipped (a tool missing) or not run fails it,
#                           named; RXFLASH_FUZZ_SECONDS=N fuzzes N seconds (60)
#
# scripts/measure-tests.sh measures what it costs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINE_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
  "${RELEASE_PACKAGES[@]}"
# What each ctest run says of every test (scripts/all-tests-ran.py reads it).
sanitize_results=$PWD/build/sanitize/ctest-results.xml
fuzz_results=$PWD/build/fuzz/ctest-results.xml
rm -f "$sanitize_results" "$fuzz_results"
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
# The fuzz targets: built, their seed corpora and kept crash inputs replayed,
# then fuzzed for a minute (half each), beside the test run, on what the test
# run leaves of the processor (nice): the tests come first, and a run of a
# target is bounded by the processor time it uses, not by the clock, so
# neither the fuzzing nor the tests can fail for the other's load.
nice -n 10 bash -c '
  set -e
  cmake --preset fuzz
  cmake --build --preset fuzz
  ctest --preset fuzz --output-junit "$1"
  bash scripts/fuzz.sh "${RXFLASH_FUZZ_SECONDS:-60}"
' bash "$fuzz_results" >build/fuzz.log 2>&1 &
fuzz=$!
trap 'kill "$fuzz" 2>/dev/null || true' EXIT

# Any sanitizer report aborts the process that made it (the test preset's
# ASAN_OPTIONS and UBSAN_OPTIONS), and so fails its test.
ctest --preset sanitize --output-junit "$sanitize_results"
grep -h '^reliability: ' build/sanitize/Testing/Temporary/LastTest.log

wait "$fuzz" || {
  cat build/fuzz.log
  exit 1
}
grep -E '^(fuzz: |100% tests passed)' build/fuzz.log
# ctest passes a run whose tests were skipped: this does not.
/usr/bin/python3 scripts/all-tests-ran.py "$sanitize_results" "$fuzz_results"
