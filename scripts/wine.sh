#!/usr/bin/env bash
# Runs Windows programs under Wine for the tests, in a prefix of their own.
#
#   wine.sh setup PREFIX [REG_FILE]       makes PREFIX a fresh Wine prefix, with
#                                         REG_FILE's keys in its registry, and
#                                         starts its wine server, kept running
#   wine.sh copy BASE PREFIX...           stops the wine server of the booted
#                                         prefix BASE and makes each PREFIX a
#                                         copy of it, file by file (no second
#                                         wineboot); starts no server
#   wine.sh start PREFIX [REG_FILE]       adds REG_FILE's keys to PREFIX's
#                                         registry, starts its wine server, kept
#                                         running, and the prefix's services
#   wine.sh restart PREFIX                stops PREFIX's wine server and the
#                                         programs it serves (after a server
#                                         that ended), starts the server, kept
#                                         running, and the prefix's services
#   wine.sh stop PREFIX                   stops PREFIX's wine server and the
#                                         programs it serves, keeps PREFIX
#   wine.sh run PREFIX PROGRAM [ARG...]   runs PROGRAM in PREFIX; its exit status
#   wine.sh teardown PREFIX...            stops each PREFIX's wine server and the
#                                         programs it serves, removes PREFIX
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
# The server lives from setup (or start) to teardown, so that each program
# run under it starts in about a second instead of paying for a new server.
# The server opens files for the programs; run as root, it is started
# without the power to open any file whatever its permissions, so that they
# meet a file's permissions as a user would.
#
# A copy is a prefix in its own right: Wine finds a prefix's server by the
# directory's device and inode, not by its path, so every copy has a server
# of its own and named objects of its own (what one program creates, a
# program in another copy does not see).
set -euo pipefail

loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64

command=${1:?command missing}
# Wine takes no relative prefix: every prefix is made absolute.
export WINEPREFIX
WINEPREFIX=$(realpath -m "${2:?prefix missing}")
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

# The server of $WINEPREFIX, kept running, its standard streams closed:
# the test runner waits for them.
start_server() {
  "${as_user[@]}" "$server" -p </dev/null >/dev/null 2>&1
}
# Ends the server of $WINEPREFIX, if one runs, and every program it serves,
# and waits until it has written the prefix's registry files and is gone.
stop_server() {
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
}
# REG_FILE's keys into the registry. Wine's processes read these keys when
# they start (the desktop process its display driver): a new server starts
# them anew.
import_keys() {
  "$loader" reg import "Z:${1//\//\\}" >/dev/null 2>&1
  stop_server
  start_server
}
# The prefix's services are started by the next program run in it, and keep
# its standard streams: a program of this script's with them closed, so that
# no service holds a caller's open.
start_services() {
  "$loader" reg query 'HKCU\Software\Wine' </dev/null >/dev/null 2>&1
}
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --bounding-set=-dac_override,-dac_read_search)
fi

case "$command" in
  setup)
    [ ! -d "$WINEPREFIX" ] || "$server" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    start_server
    "$loader" wineboot --init >/dev/null 2>&1
    if [ -n "${1:-}" ]; then
      import_keys "$1"
      start_services
    fi
    ;;
  copy)
    [ -d "$WINEPREFIX/drive_c" ] || {
      echo "wine.sh copy: $WINEPREFIX is no booted prefix (wine.sh setup makes one)" >&2
      exit 1
    }
    stop_server
    base=$WINEPREFIX
    for copy in "$@"; do
      copy=$(realpath -m "$copy")
      if [ -d "$copy" ]; then
        WINEPREFIX=$copy stop_server
      fi
      rm -rf "$copy"
      # Symbolic links (the drives under dosdevices/) stay links, and owners
      # and modes stay: Wine runs only in a prefix that its user owns.
      cp -a --reflink=auto "$base" "$copy"
    done
    ;;
  start)
    [ -d "$WINEPREFIX/drive_c" ] || {
      echo "wine.sh start: $WINEPREFIX is no booted prefix (wine.sh setup or copy makes one)" >&2
      exit 1
    }
    start_server
    if [ -n "${1:-}" ]; then
      import_keys "$1"
    fi
    start_services
    ;;
  restart)
    [ -d "$WINEPREFIX/drive_c" ] || {
      echo "wine.sh restart: $WINEPREFIX is no booted prefix (wine.sh setup or copy makes one)" >&2
      exit 1
    }
    stop_server
    start_server
    start_services
    ;;
  stop)
    stop_server
    ;;
  run)
    exec "$loader" "$@"
    ;;
  teardown)
    # (A running server writes the prefix's registry files only when it
    # ends: the directory is what tells that a server may run.)
    for prefix in "$WINEPREFIX" "$@"; do
      prefix=$(realpath -m "$prefix")
      if [ -d "$prefix" ]; then
        WINEPREFIX=$prefix stop_server
      fi
      rm -rf "$prefix"
    done
    ;;
  *)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
