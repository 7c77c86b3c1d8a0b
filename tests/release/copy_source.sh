#!/usr/bin/env bash
# Copies the source tree SOURCE_DIR to DEST, as a fresh clone would hold it:
# without build/ and without git's own files.
#
#   copy_source.sh SOURCE_DIR DEST
set -euo pipefail
rm -rf "$2"
mkdir -p "$2"
tar -C "$1" --exclude=./build --exclude=./.git -cf - . | tar -C "$2" -xf -
