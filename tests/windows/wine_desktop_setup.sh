#!/usr/bin/env bash
# Holds the desktop of a Wine prefix up for the runs that make windows in it.
# Wine starts its desktop process (explorer.exe /desktop) for the first
# window of a prefix and closes it once no program is left on the desktop.
# A program whose first window comes while that process is still starting,
# after Wine has waited 10 s for it (the i386 Wine under qemu on a loaded
# machine), can make no window for the rest of its run, and a window made
# while Wine closes the desktop lands on none. So desktop_holder.exe makes
# the prefix's first window once, at set-up, and stays until the prefix's
# server ends it: no run waits for the desktop process. Its process id is
# kept in PREFIX/desktop-holder.pid.
#
#   wine_desktop_setup.sh WINE_SH PREFIX HOLDER_EXE
#       starts the holder; fails when no window could be made
#   wine_desktop_setup.sh --check WINE_SH PREFIX HOLDER_EXE
#       before a run: starts the holder again should it have ended
#   wine_desktop_setup.sh --held WINE_SH PREFIX HOLDER_EXE
#       exits 0 when the holder runs, 1 when it has ended
#   wine_desktop_setup.sh --restart WINE_SH PREFIX HOLDER_EXE WHY
#       after a run that found the desktop down (WHY says how): ends the
#       holder and the prefix's desktop process, should they still run, and
#       starts the holder anew
#
# --check and --restart say what they repaired in a line that begins with
# "wine repair:" (scripts/measure-tests.sh gathers them). The holder is
# started again while it finds no display driver (Wine waited for the
# desktop process in vain), at most a few times. With RXFLASH_WINE_I386 set
# the prefix is the i386 Wine's (scripts/wine.sh).
set -uo pipefail
mode=start
case "${1:-}" in
  --check | --held | --restart)
    mode=${1#--}
    shift
    ;;
esac
wine_sh=$1 holder=$3
prefix=$(realpath -m "$2")
why=${4:-}
attempts=5
ready=$prefix/desktop-holder.ready
holder_id=$prefix/desktop-holder.pid

# The processes of the prefix's programs whose command line holds text.
prefix_processes() {
  local process
  for process in /proc/[0-9]*; do
    if tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" &&
      tr '\0' ' ' <"$process/cmdline" 2>/dev/null | grep -qF "$1"; then
      echo "${process#/proc/}"
    fi
  done
}

holder_runs() {
  local pid
  pid=$(cat "$holder_id" 2>/dev/null)
  [ -n "$pid" ] && grep -q desktop_holder "/proc/$pid/cmdline" 2>/dev/null
}

case $mode in
  held)
    holder_runs
    exit
    ;;
  check)
    holder_runs && exit 0
    echo "wine repair: the desktop holder of $prefix had ended ($(cat "$holder_id" 2>/dev/null || echo "no process id kept")): starting it again before the run"
    ;;
  restart)
    echo "wine repair: $why: ending the desktop holder and the desktop process of $prefix, starting the holder anew"
    pids=$(prefix_processes desktop_holder; prefix_processes 'explorer.exe /desktop')
    if [ -n "$pids" ]; then
      kill -KILL $pids 2>/dev/null
      # Waited for until gone (or left a zombie to a parent that has not
      # reaped it), so that the new holder meets no desktop about to close.
      for pid in $pids; do
        while [ -e "/proc/$pid" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null; do
          sleep 0.1
        done
      done
    fi
    ;;
esac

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
