#!/usr/bin/env bash
# Makes a throwaway code-signing identity for the tests, in DIR: its own
# certificate authority (ca.pem), a code-signing certificate issued by it,
# and that certificate with its key and chain as signer.p12 (password
# "throwaway"). The private keys live only in DIR, which the caller removes;
# none is kept in the repository. Also other-ca.pem, an authority that
# signed nothing.
#
#   throwaway_signer.sh DIR
set -euo pipefail
dir=${1:?directory missing}
mkdir -p "$dir"
cd "$dir"
authority() { # NAME FILE_STEM
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" -keyout "$2.key" -out "$2.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
authority "rxflash test authority" ca
authority "rxflash other authority" other-ca
openssl req -newkey rsa:2048 -nodes -subj "/CN=rxflash test signer" -keyout signer.key -out signer.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -days 2 -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile signer.ext \
  -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout pass:throwaway -out signer.p12
rm -f ./*.key signer.csr signer.ext ca.srl
