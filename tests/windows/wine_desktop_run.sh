#!/usr/bin/env bash
# Runs a test program that makes windows in a Wine prefix whose desktop is
# held up (wine_desktop_setup.sh), and tells Wine's failures from the
# program's: the holder is started again before the run should it have
# ended; after a failed run, when the prefix's server or desktop holder
# ended during it, or the program says with exit status 2 that Wine made no
# window before any of the code under test ran, what failed is repaired and
# the program runs once more, which a line that begins with "wine repair:"
# says. Any other failure stands. Exits with the last run's status.
#
#   wine_desktop_run.sh WINE_SH PREFIX HOLDER_EXE PROGRAM [ARG...]
set -uo pipefail
wine_sh=$1 holder=$3 program=$4
prefix=$(realpath -m "$2")
shift 4
here=$(dirname "$(readlink -f "$0")")
no_window=2

# The process id of the prefix's server, empty when none runs.
server() {
  local process
  for process in /proc/[0-9]*; do
    if grep -q '^wineserver' "$process/comm" 2>/dev/null &&
      tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
      echo "${process#/proc/}"
      return
    fi
  done
}

for run in 1 2; do
  if [ -z "$(server)" ]; then
    echo "wine repair: the Wine server of $prefix had ended: starting it and its services again before the run"
    bash "$wine_sh" restart "$prefix" || exit 1
  fi
  bash "$here/wine_desktop_setup.sh" --check "$wine_sh" "$prefix" "$holder" || exit 1
  server_before=$(server)
  bash "$wine_sh" run "$prefix" "$program" "$@" </dev/null
  status=$?
  [ $status -ne 0 ] && [ $run -eq 1 ] || exit $status
  if [ "$(server)" != "$server_before" ]; then
    echo "wine repair: the Wine server of $prefix (process $server_before) ended during the run: starting it again; running the program once more"
    bash "$wine_sh" restart "$prefix" || exit 1
  elif ! bash "$here/wine_desktop_setup.sh" --held "$wine_sh" "$prefix" "$holder"; then
    echo "wine repair: the desktop holder of $prefix ended during the run: starting it again; running the program once more"
  elif [ $status -eq $no_window ]; then
    bash "$here/wine_desktop_setup.sh" --restart "$wine_sh" "$prefix" "$holder" \
      "Wine made no window for $(basename "$program") before any code under test ran" || exit 1
    echo "wine repair: running $(basename "$program") once more"
  else
    exit $status
  fi
done
