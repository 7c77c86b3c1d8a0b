#!/usr/bin/env bash
# The drivers' answers fuzz target's speed and its floor: N inputs (default
# 20000) from a scratch copy of fuzz/answers_corpus with seed 1, then as many
# runs that only fork a child and leave at once (RXFLASH_FUZZ_EMPTY_RUNS=1):
# a child per input cannot go faster than that. For each, inputs per second
# of wall clock (libFuzzer's average_exec_per_sec) and the processor time of
# the whole process tree per input, which the machine's load stretches less.
#
#   scripts/fuzz-speed.sh [N]     needs: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}
target=build/fuzz/fuzz/driver_answers_fuzz

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure LABEL [VAR=VALUE...]: one run of the target, and its line.
measure() {
  local label=$1
  shift
  rm -rf "$work/corpus"
  cp -r fuzz/answers_corpus "$work/corpus"
  local start end
  start=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  env "$@" "$target" -runs="$runs" -seed=1 -print_final_stats=1 "$work/corpus" >"$work/$label.log" 2>&1 ||
    {
      tail -n 30 "$work/$label.log"
      return 1
    }
  # The shell's children's times (the target, its runner and every run),
  # in clock ticks.
  end=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  local executed rate ticks
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$label.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$label.log")
  ticks=$(getconf CLK_TCK)
  awk -v label="$label" -v n="$executed" -v rate="$rate" -v t=$((end - start)) -v hz="$ticks" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
      printf "fuzz-speed: %-11s %7d inputs, %5d/s of wall clock, %.2f ms of processor time each (load average %s)\n",
        label, n, rate, 1000 * t / hz / n, load }'
}

measure runs
measure empty-runs RXFLASH_FUZZ_EMPTY_RUNS=1
