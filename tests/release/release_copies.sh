#!/usr/bin/env bash
# The set-up of the tests that read a release: two fresh copies of the
# source, in directories whose paths differ (in length too), each built and
# bundled by scripts/release.sh unsigned, as a fresh clone would be. Made
# once for every test that reads them (windows.reproducible_build,
# release.reproducible_bundle, release.signed_bundle), instead of each test
# building the product anew. What each release run printed is in
# WORK/<copy>.out. The copies stay after the run, for a look after a
# failure; the next set-up starts anew.
#
#   release_copies.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
here=$(dirname "$(readlink -f "$0")")
source "$here/release_checks.sh"
require_product_toolchain

rm -rf "$work"
for copy in "$work/a" "$work/the-second-copy"; do
  bash "$here/copy_source.sh" "$source_dir" "$copy"
  env -u RXFLASH_SIGN_PKCS12 -u RXFLASH_SIGN_PASSWORD -u RXFLASH_SIGN_TIMESTAMP_URL \
    bash "$copy/scripts/release.sh" >"$copy.out" 2>&1 || { cat "$copy.out"; exit 1; }
  echo "ok: $copy built and bundled"
done
