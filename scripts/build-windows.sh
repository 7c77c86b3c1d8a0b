#!/usr/bin/env bash
# Builds the Windows release, build/windows/app/rxflash.exe (32-bit), after
# installing the cross compilers if they are missing, and prints its SHA-256:
# the build is reproducible, so the same source gives the same sum anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake ninja-build "${WINDOWS_PACKAGES[@]}"

cmake --workflow --preset windows
ls -l build/windows/app/rxflash.exe
echo "SHA-256: $(sha256sum build/windows/app/rxflash.exe | cut -d' ' -f1)"
