#!/usr/bin/env bash
# Makes the Wine prefix of the runs that end the session
# (tests/e2e/session_end_test.cpp): a copy of the build's booted prefix BASE
# (wine_prefix_setup.sh; no second wineboot) with session_prefix.reg's keys
# (Wine's null display driver, the relay log of the update guard's calls),
# its own server, and its desktop up, held by desktop_holder.exe until the
# prefix's server ends, so that no run has to wait for Wine's desktop
# process to start. The holder is started again while it finds no display
# driver (Wine waited for the desktop process in vain: a loaded machine), at
# most a few times. Its process id is kept in PREFIX/desktop-holder.pid.
#
# With --hold, before a run: starts the holder again should it have ended
# (once, on a machine loaded far beyond its two cores, a run found Wine's
# desktop process gone and started one of its own, which Wine soon closed:
# the tool's window was then on no desktop that a shutdown asks).
#
# BASE is copied once its fixture's set-up is over: booted, with no server
# and no program running in it.
#
#   wine_session_setup.sh WINE_SH BASE PREFIX REG_FILE HOLDER_EXE
#   wine_session_setup.sh --hold WINE_SH PREFIX HOLDER_EXE
set -uo pipefail
hold_only=false
if [ "${1:-}" = --hold ]; then
  hold_only=true
  shift
fi
wine_sh=$1
if $hold_only; then
  prefix=$2
else
  base=$2 prefix=$3
fi
attempts=5
ready=$prefix/desktop-holder.ready
holder_id=$prefix/desktop-holder.pid

if $hold_only; then
  holder=$3
  pid=$(cat "$holder_id" 2>/dev/null)
  if [ -n "$pid" ] && grep -q desktop_holder "/proc/$pid/cmdline" 2>/dev/null; then
    exit 0
  fi
  echo "the desktop holder of $prefix had ended (${pid:-no process id kept}): starting it again"
else
  reg_file=$4 holder=$5
  bash "$wine_sh" copy "$base" "$prefix"
  status=$?
  if [ $status -ne 0 ]; then
    [ $status -eq 77 ] || echo "FAIL: wine.sh copy $base $prefix ended with status $status"
    exit $status
  fi
  bash "$wine_sh" start "$prefix" "$reg_file"
  status=$?
  if [ $status -ne 0 ]; then
    echo "FAIL: wine.sh start $prefix $reg_file ended with status $status"
    exit $status
  fi
fi
for attempt in $(seq $attempts); do
  rm -f "$ready"
  # Its standard streams closed: the test runner waits for them.
  bash "$wine_sh" run "$prefix" "$holder" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
  holder_pid=$!
  while [ ! -e "$ready" ] && kill -0 "$holder_pid" 2>/dev/null; do
    sleep 0.1
  done
  if [ -e "$ready" ]; then
    echo "$holder_pid" >"$holder_id"
    echo "ok: the desktop of $prefix is up (attempt $attempt)"
    exit 0
  fi
done
echo "FAIL: no window could be made in $prefix in $attempts attempts"
exit 1
