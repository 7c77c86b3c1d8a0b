#!/usr/bin/env bash
# What the receiver lock costs a lone run: the processor time (user and
# system) of the version query on the simulated NVIDIA board, with the lock
# taken (TMPDIR a directory of the run's) against the same binary whose
# lock cannot be made (TMPDIR a directory that does not exist: the open
# fails at once and the run goes on without it), interleaved in rounds, on
# the board's simulated clock so that no pause is waited for.
# Usage: bash scripts/bench-lock.sh [rounds] [runs per round and case]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh

rounds=${1:-5}
runs=${2:-100}
bench_build

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bench_run_directory "$dir"
echo '{"clock": "simulated"}' >"$dir/version.json"
mkdir "$dir/tmp"

bench_machine
for round in $(seq "$rounds"); do
  for case in taken not-made; do
    tmp=$dir/tmp
    [ "$case" = taken ] || tmp=$dir/does-not-exist
    (cd "$dir" && env LD_LIBRARY_PATH="$SIM_LIBS" RXFLASH_SIM_SCENARIO=version.json TMPDIR="$tmp" \
      hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$dir/$case-$round.json" "$RXFLASH" \
      </dev/null >/dev/null)
  done
done
# Per case: the mean user+system milliseconds of each round, and their median.
for case in taken not-made; do
  jq -rs --arg case "$case" '[.[].results[0] | (.user + .system) * 1000] as $ms
    | ($ms | sort | .[length / 2 | floor]) as $median
    | "\($case): user+sys per run, median of \($ms | length) rounds: \($median * 1000 | round / 1000) ms (rounds: \($ms | map(. * 1000 | round / 1000) | join(" ")))"' \
    "$dir/$case"-*.json
done
