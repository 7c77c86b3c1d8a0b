#!/usr/bin/env bash
# scripts/release.sh with a signing key (a throwaway one made here) signs
# rxflash.exe with Authenticode: `osslsigncode verify` passes against the
# authority that issued the certificate, and fails for a copy with one byte
# flipped and against an authority that signed nothing; with the signature
# removed the executable is the unsigned build byte for byte; the bundle's
# SHA256SUMS holds for the signed file. A wrong password fails the release
# and leaves no archive behind.
#
# It runs in COPY, a fresh copy of the source already built and bundled
# unsigned (release_copies.sh): the signed release builds nothing more, and
# leaves the copy without an archive, so it runs after the tests that read
# the unsigned one.
#
#   signed_bundle_test.sh WORK_DIR COPY
set -euo pipefail
work=$1 copy=$2
here=$(dirname "$(readlink -f "$0")")
source "$here/release_checks.sh"
require_product_toolchain

[ -f "$copy/build/windows/app/rxflash.exe" ] ||
  { echo "FAIL: $copy holds no unsigned build (the set-up release.release_copies)"; exit 1; }
rm -rf "$work"
keys=$work/keys
bash "$here/throwaway_signer.sh" "$keys"
release() { # PASSWORD
  RXFLASH_SIGN_PKCS12=$keys/signer.p12 RXFLASH_SIGN_PASSWORD=$1 bash "$copy/scripts/release.sh"
}
release throwaway >"$work/release.out" 2>&1 || { cat "$work/release.out"; exit 1; }
cat "$work/release.out"

verifies() { # EXE CA
  osslsigncode verify -CAfile "$2" -in "$1" >"$work/verify.out" 2>&1
}
fails_to_verify() { # EXE CA
  ! verifies "$@"
}

archive=$(ls "$copy"/build/release/*.zip)
unpacked=$work/unpacked exe=$work/unpacked/rxflash.exe
$python -m zipfile -e "$archive" "$unpacked"
check "the release says the executable is signed" grep -q '^rxflash.exe is signed' "$work/release.out"
check "sha256sum -c passes on the unpacked signed archive" sh -c "cd '$unpacked' && sha256sum -c SHA256SUMS"
if verifies "$exe" "$keys/ca.pem"; then
  echo "ok: osslsigncode verify passes with the issuing authority:"
  cat "$work/verify.out"
else
  cat "$work/verify.out"
  echo "FAIL: osslsigncode verify fails with the issuing authority"
  failed=1
fi
# One byte flipped in the middle of the code.
$python -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 3] ^= 0xFF
open(sys.argv[2], "wb").write(data)' "$exe" "$work/flipped.exe"
while read -r description file authority; do
  check "verify fails: $description" fails_to_verify "$file" "$authority"
done <<CASES
one-byte-flipped $work/flipped.exe $keys/ca.pem
authority-that-signed-nothing $exe $keys/other-ca.pem
unsigned-build $copy/build/windows/app/rxflash.exe $keys/ca.pem
CASES
osslsigncode remove-signature -in "$exe" -out "$work/stripped.exe" >/dev/null
check "the signature removed, the executable is the unsigned build byte for byte" \
  cmp "$work/stripped.exe" "$copy/build/windows/app/rxflash.exe"

if release wrong-password >"$work/wrong.out" 2>&1; then
  echo "FAIL: the release succeeded with a wrong password"
  failed=1
else
  echo "ok: a wrong password fails the release"
fi
check "a failed signing leaves no archive, not even the earlier one" test -z "$(ls "$copy"/build/release/*.zip 2>/dev/null)"

[ $failed -ne 0 ] || rm -rf "$work"
exit $failed
