#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (osslsigncode, SHA-256 digest)
# and checks that removing the signature gives back the input byte for byte,
# so that a signed copy can still be compared with a rebuild.
#
#   sign.sh IN OUT
#
# RXFLASH_SIGN_PKCS12        the PKCS#12 file with the signing key and its
#                            certificate chain
# RXFLASH_SIGN_PASSWORD      its password (handed over through a pipe, not on
#                            a command line that others can read)
# RXFLASH_SIGN_TIMESTAMP_URL optional: an RFC 3161 time-stamp server; the
#                            signature then stays valid after the certificate
#                            expires
set -euo pipefail
in=${1:?input executable missing} out=${2:?output path missing}
: "${RXFLASH_SIGN_PKCS12:?names no PKCS#12 file}"
if [ -z "${RXFLASH_SIGN_PASSWORD+set}" ]; then
  echo "RXFLASH_SIGN_PASSWORD is not set: the password of $RXFLASH_SIGN_PKCS12 is missing" >&2
  exit 1
fi

timestamp=()
if [ -n "${RXFLASH_SIGN_TIMESTAMP_URL:-}" ]; then
  timestamp=(-ts "$RXFLASH_SIGN_TIMESTAMP_URL")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! osslsigncode sign -pkcs12 "$RXFLASH_SIGN_PKCS12" -readpass <(printf '%s' "$RXFLASH_SIGN_PASSWORD") -h sha256 \
  -n rxflash "${timestamp[@]}" -in "$in" -out "$work/signed.exe" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "signing $in failed" >&2
  exit 1
fi
osslsigncode remove-signature -in "$work/signed.exe" -out "$work/stripped.exe" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
if ! cmp -s "$work/stripped.exe" "$in"; then
  echo "the signed $in, its signature removed, differs from $in" >&2
  exit 1
fi
mv "$work/signed.exe" "$out"
