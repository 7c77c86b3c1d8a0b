#!/usr/bin/env bash
# Builds the Windows release with the windows preset and writes
# build/release/rxflash-<version>-win32.zip: rxflash.exe, GUIDE.txt (made
# from docs/guide.md) and SHA256SUMS. The version is the project's
# (CMakeLists.txt), the one the executable's version resource carries. The
# archive is reproducible: the same source gives the same bytes.
#
# With RXFLASH_SIGN_PKCS12 and RXFLASH_SIGN_PASSWORD set (and, optionally,
# RXFLASH_SIGN_TIMESTAMP_URL; scripts/sign.sh), rxflash.exe is signed with
# Authenticode; its signature removed, it is the unsigned build byte for byte.
#
#   bash scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake ninja-build "${WINDOWS_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"

mkdir -p build/release
cmake --workflow --preset windows >build/release/build.log 2>&1 || { cat build/release/build.log; exit 1; }
unsigned=build/windows/app/rxflash.exe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
[ -n "$version" ] || { echo "no project version in build/windows/CMakeCache.txt" >&2; exit 1; }
archive=build/release/rxflash-$version-win32.zip
# A run that fails leaves no archive behind, not even an earlier one.
rm -f "$archive"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exe=$unsigned
if [ -n "${RXFLASH_SIGN_PKCS12:-}" ]; then
  bash scripts/sign.sh "$unsigned" "$work/rxflash.exe"
  exe=$work/rxflash.exe
  echo "rxflash.exe is signed with the certificate in $RXFLASH_SIGN_PKCS12"
else
  echo "rxflash.exe is NOT signed (no RXFLASH_SIGN_PKCS12 and RXFLASH_SIGN_PASSWORD given)"
fi

/usr/bin/python3 scripts/release_zip.py "$work/bundle.zip" "$exe" docs/guide.md
mv "$work/bundle.zip" "$archive"

/usr/bin/python3 -m zipfile -l "$archive"
echo "$archive"
echo "SHA-256 of the archive:              $(sha256sum "$archive" | cut -d' ' -f1)"
echo "SHA-256 of the unsigned rxflash.exe: $(sha256sum "$unsigned" | cut -d' ' -f1)"
