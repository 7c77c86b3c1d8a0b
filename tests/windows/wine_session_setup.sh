#!/usr/bin/env bash
# Makes the Wine prefix of the runs that end the session
# (tests/e2e/session_end_test.cpp) and of the update guard's own test: a copy
# of the build's booted prefix BASE (wine_prefix_setup.sh; no second
# wineboot) with session_prefix.reg's keys (Wine's null display driver, the
# relay log of the update guard's calls), its own server, and its desktop
# held up (wine_desktop_setup.sh).
#
# BASE is copied once its fixture's set-up is over: booted, with no server
# and no program running in it.
#
#   wine_session_setup.sh WINE_SH BASE PREFIX REG_FILE HOLDER_EXE
set -uo pipefail
wine_sh=$1 base=$2 prefix=$3 reg_file=$4 holder=$5
here=$(dirname "$(readlink -f "$0")")
source "$here/wine_setup_step.sh"

bash "$wine_sh" copy "$base" "$prefix"
status=$?
if [ $status -ne 0 ]; then
  [ $status -eq 77 ] || echo "FAIL: wine.sh copy $base $prefix ended with status $status"
  exit $status
fi
again_if_killed "$wine_sh" "$prefix" bash "$wine_sh" start "$prefix" "$reg_file"
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL: wine.sh start $prefix $reg_file ended with status $status"
  exit $status
fi
bash "$here/wine_desktop_setup.sh" "$wine_sh" "$prefix" "$holder"
