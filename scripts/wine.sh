#!/usr/bin/env bash
# Runs Windows programs under Wine for the tests, in a prefix of their own.
#
#   wine.sh setup PREFIX [REG_FILE]       makes PREFIX a fresh Wine prefix, with
#                                         REG_FILE's keys in its registry, and
#                                         starts its wine server, kept running
#   wine.sh run PREFIX PROGRAM [ARG...]   runs PROGRAM in PREFIX; its exit status
#   wine.sh teardown PREFIX               stops PREFIX's wine server, removes PREFIX
#
# The 64-bit loader is started directly: the `wine` wrapper picks the 32-bit
# one, which cannot run on a host without 32-bit libraries. Exit status 77
# means Wine is not installed (the test runner counts that as skipped).
#
# With RXFLASH_WINE_I386=DIR, the i386 Wine that scripts/wine-i386.sh put
# into DIR runs instead, under qemu-i386 (tests/windows/wine_i386_setup.sh
# registers it with the kernel), in a 32-bit prefix; the host's own 64-bit
# server serves it, as it serves the 64-bit loader.
#
# The server lives from setup to teardown, so that each program run under it
# starts in about a second instead of paying for a new server. The server
# opens files for the programs; run as root, it is started without the power
# to open any file whatever its permissions, so that they meet a file's
# permissions as a user would.
set -euo pipefail

loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64

command=${1:?command missing}
export WINEPREFIX=${2:?prefix missing}
shift 2
# No debug output; no .NET or HTML engine to offer to install.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -x "$loader" ]; then
  echo "Wine is not installed ($loader missing; Debian package wine64)"
  exit 77
fi
if [ -n "${RXFLASH_WINE_I386:-}" ]; then
  # The emulated processes' libraries, and the server that a Wine process
  # starts when none runs.
  export QEMU_LD_PREFIX=$RXFLASH_WINE_I386/root WINESERVER=$server WINEARCH=win32
  loader=$QEMU_LD_PREFIX/usr/lib/wine/wine
fi

case "$command" in
  setup)
    [ ! -d "$WINEPREFIX" ] || "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    as_user=()
    if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
      as_user=(setpriv --bounding-set=-dac_override,-dac_read_search)
    fi
    # Its standard streams closed: the test runner waits for them.
    "${as_user[@]}" "$server" -p </dev/null >/dev/null 2>&1
    "$loader" wineboot --init >/dev/null 2>&1
    if [ -n "${1:-}" ]; then
      "$loader" reg import "Z:${1//\//\\}" >/dev/null 2>&1
      # Wine's processes read these keys when they start (the desktop
      # process its display driver): a new server starts them anew. The
      # prefix's services are started by the next program run in it, and
      # keep its standard streams: a program of this script's with them
      # closed, so that no service holds a caller's open.
      "$server" -k
      "$server" -w
      "${as_user[@]}" "$server" -p </dev/null >/dev/null 2>&1
      "$loader" reg query 'HKCU\Software\Wine' </dev/null >/dev/null 2>&1
    fi
    ;;
  run)
    exec "$loader" "$@"
    ;;
  teardown)
    # (A running server writes the prefix's registry files only when it
    # ends: the directory is what tells that a server may run.)
    if [ -d "$WINEPREFIX" ]; then
      "$server" -k 2>/dev/null || true
    fi
    rm -rf "$WINEPREFIX"
    ;;
  *)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
