#!/usr/bin/env bash
# A signature does not keep Windows (here Wine) from loading and running the
# executable: EXE, signed as scripts/sign.sh signs the release with a
# throwaway key, runs the end-to-end cases CASES (full names, separated by
# ":") of the Wine suite WINE_TESTS (a GoogleTest program of tests/e2e, run
# in the copy of its Wine prefix that ctest allotted this test, which it
# reads from the environment it inherits) and passes every one of them. The same cases run with a broken copy of EXE fail, which
# shows that the suite ran the file it was given.
#
#   signed_exe_under_wine_test.sh SOURCE_DIR WORK_DIR EXE WINE_TESTS CASES
set -uo pipefail
source_dir=$1 work=$2 exe=$3 wine_tests=$4 cases=$5
here=$(dirname "$(readlink -f "$0")")

if [ ! -f "$exe" ]; then
  echo "SKIP: $exe was not built (its MinGW-w64 toolchain was missing)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
bash "$here/throwaway_signer.sh" "$work/keys" || exit 1
RXFLASH_SIGN_PKCS12=$work/keys/signer.p12 RXFLASH_SIGN_PASSWORD=throwaway \
  bash "$source_dir/scripts/sign.sh" "$exe" "$work/signed.exe" || exit 1
osslsigncode verify -CAfile "$work/keys/ca.pem" -in "$work/signed.exe" >"$work/verify.out" 2>&1 ||
  { cat "$work/verify.out"; echo "FAIL: the signed copy does not verify"; exit 1; }
echo "ok: $(basename "$exe") signed and verified"
# A copy that keeps the DOS header and loses the rest: no loader runs it.
head -c 1024 "$work/signed.exe" >"$work/broken.exe"

IFS=: read -ra names <<<"$cases"
failed=0
run_cases() { # EXECUTABLE LOG
  RXFLASH_WINE_EXECUTABLE=$1 "$wine_tests" --gtest_filter="$cases" >"$2" 2>&1
}
while read -r expectation file; do
  run_cases "$work/$file" "$work/$file.log"
  status=$?
  passed=$(grep -c '^\[       OK \]' "$work/$file.log")
  if [ "$expectation" = pass ] && [ $status -eq 0 ] && [ "$passed" -eq ${#names[@]} ]; then
    echo "ok: $file passes the ${#names[@]} cases $cases"
  elif [ "$expectation" = fail ] && [ $status -ne 0 ]; then
    echo "ok: $file fails the cases"
  else
    cat "$work/$file.log"
    echo "FAIL: $file was expected to $expectation the ${#names[@]} cases $cases (status $status, $passed passed)"
    failed=1
  fi
done <<CASES
pass signed.exe
fail broken.exe
CASES

[ $failed -ne 0 ] || rm -rf "$work"
exit $failed
