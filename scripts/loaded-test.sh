#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) several times in a row, each in a
# fresh clone of this checkout's HEAD, with two busy loops at normal
# priority beside it for the whole run: the test command's verdict must not
# depend on the machine's load. Prints, for each run, its steps with their
# wall and processor times, the load averages before and after, and its exit
# status (scripts/time-test.sh); exits 0 only when every run passed.
#
#   loaded-test.sh DIR [RUNS]   clones into DIR/run-1, DIR/run-2, ... (DIR
#                               must not exist); RUNS defaults to 3
set -euo pipefail
cd "$(dirname "$0")/.."
directory=${1:?directory for the clones missing}
runs=${2:-3}
[ ! -e "$directory" ] || {
  echo "$directory exists already" >&2
  exit 2
}
mkdir -p "$directory"

loops=()
stop_loops() {
  [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null || true
  loops=()
}
trap stop_loops EXIT

failed=0
for run in $(seq 1 "$runs"); do
  echo "== run $run of $runs, two busy loops beside it, $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  for _ in 1 2; do
    sh -c 'while :; do :; done' &
    loops+=($!)
  done
  status=0
  bash scripts/time-test.sh --fresh-clone "$directory/run-$run" || status=$?
  stop_loops
  grep -hE '^(fuzz: |[0-9]+% tests passed)' "$directory/run-$run/test-output.log" || true
  echo "== run $run: exit status $status"
  [ "$status" -eq 0 ] || failed=$((failed + 1))
done
echo "== $((runs - failed)) of $runs runs passed"
[ "$failed" -eq 0 ]
