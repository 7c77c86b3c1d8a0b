# What the release tests share; sourced. Each check prints "ok: ..." or
# "FAIL: ..."; a failed one sets `failed`, the test's exit status.
python=/usr/bin/python3
failed=0

# Exits 77 (skipped) when the cross compiler of the product is missing.
require_product_toolchain() {
  if ! command -v i686-w64-mingw32-g++ >/dev/null && ! command -v i686-w64-mingw32-g++-win32 >/dev/null; then
    echo "SKIP: no i686-w64-mingw32-g++ (Debian package g++-mingw-w64-i686)"
    exit 77
  fi
}

check() { # DESCRIPTION COMMAND...
  local description=$1
  shift
  if "$@"; then
    echo "ok: $description"
  else
    echo "FAIL: $description"
    failed=1
  fi
}
