#!/usr/bin/env bash
# Makes the Wine prefixes of a Windows build's end-to-end runs: BASE, booted
# once (wineboot, the costly part, above all under qemu-i386), and COUNT
# copies of it, BASE-0 to BASE-<COUNT-1>, made by copying its files. Each
# copy has a wine server of its own, kept running, and its services
# started; ctest hands the copies out to the tests that run programs in
# them, one test to a copy at a time (tests/windows/CMakeLists.txt). BASE
# is left with no server: nothing runs in it, and it is what the session
# suite's prefix is copied from (wine_session_setup.sh).
#
#   wine_prefix_setup.sh WINE_SH BASE COUNT
set -uo pipefail
wine_sh=$1 base=$2 count=$3
source "$(dirname "$(readlink -f "$0")")/wine_setup_step.sh"

again_if_killed "$wine_sh" "$base" bash "$wine_sh" setup "$base"
status=$?
if [ $status -ne 0 ]; then
  [ $status -eq 77 ] || echo "FAIL: wine.sh setup $base ended with status $status"
  exit $status
fi
copies=()
for ((i = 0; i < count; i++)); do
  copies+=("$base-$i")
done
bash "$wine_sh" copy "$base" "${copies[@]}" || {
  echo "FAIL: the copies of $base could not be made"
  exit 1
}
# Side by side: each start waits on its own server and services.
starts=()
for prefix in "${copies[@]}"; do
  again_if_killed "$wine_sh" "$prefix" bash "$wine_sh" start "$prefix" &
  starts+=($!)
done
failed=0
for i in "${!starts[@]}"; do
  wait "${starts[i]}" || {
    echo "FAIL: the wine server and services of ${copies[i]} did not start"
    failed=1
  }
done
[ $failed -ne 0 ] || echo "ok: $base booted, $count copies of it, each with its server running"
exit $failed
