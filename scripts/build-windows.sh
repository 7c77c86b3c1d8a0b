#!/usr/bin/env bash
# Builds the Windows release, build/windows/app/rxflash.exe (32-bit), after
# installing the cross compilers if they are missing, and prints its SHA-256
# with the toolchain that made it: the build is reproducible, so the same
# source built with the same toolchain gives the same sum anywhere.
#
#   bash scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake ninja-build "${WINDOWS_PACKAGES[@]}"

cmake --workflow --preset windows
ls -l build/windows/app/rxflash.exe
echo "SHA-256: $(sha256sum build/windows/app/rxflash.exe | cut -d' ' -f1)"

# The sum holds for this toolchain: the compiler (win32 thread model, as
# cmake/mingw.cmake picks it), the linker and the C runtime it links in, as
# Debian packages them, and the Debian release they come from.
echo "Built with:"
for package in g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 mingw-w64-i686-dev; do
  echo "  $package $(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || echo '(not installed)')"
done
codename=$( (. /etc/os-release && echo "${VERSION_CODENAME:-}") 2>/dev/null || true)
echo "  Debian $(cat /etc/debian_version 2>/dev/null || echo '(not Debian)')${codename:+ ($codename)}"
