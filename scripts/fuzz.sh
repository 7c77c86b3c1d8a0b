#!/usr/bin/env bash
# Fuzzes both targets of the fuzz preset for a bounded time (default 60
# seconds, shared between them), each starting from its seed corpus:
#   firmware_image   the firmware image path (fuzz/corpus)
#   driver_answers   the tool's whole flow on the simulated board, whose every
#                    answer the input chooses (fuzz/answers_corpus)
# An input that crashes a target is kept in its regressions directory
# (fuzz/regressions/, fuzz/answers_regressions/), which every test build
# replays from then on: commit it with the fix.
#
#   scripts/fuzz.sh [SECONDS]     needs: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
share=$((seconds / 2))

# The targets write and remove files for every input, in a directory under
# TMPDIR: on a memory file system where there is one, five times as fast here.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# libFuzzer's -timeout is wall clock, which a loaded machine stretches: here
# it is only a backstop for an input that blocks, far above any normal one
# (an input of either target takes milliseconds; the drivers' answers target
# bounds each run by its processor time, 10 s, and by 600 s of wall clock,
# and reports those more clearly). A unit slower than -report_slow_units
# (10 s by default) would be written beside the crash inputs, as if it were
# one, whenever the load stretched it: that report waits as long.
timeout=1200

# fuzz NAME CORPUS REGRESSIONS MAX_LEN: one target for its share of the time.
fuzz() {
  local name=$1 corpus=$2 regressions=$3 max_len=$4
  local log="$work/$name.log" status=0
  mkdir "$work/$name"
  "build/fuzz/fuzz/${name}_fuzz" -max_len="$max_len" -max_total_time="$share" -timeout="$timeout" \
    -report_slow_units="$timeout" -print_final_stats=1 -artifact_prefix="$PWD/$regressions/" \
    "$work/$name" "$PWD/$corpus" >"$log" 2>&1 || status=$?
  local executions rate
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $name FAILED after ${executions:-?} inputs; the input is kept in $regressions/"
    return 1
  fi
  echo "fuzz: $name: ${executions} inputs in ${share} s (${rate}/s), no crash"
}

# The header (3 bytes), a 300-character name and a 40000-byte file.
fuzz firmware_image fuzz/corpus fuzz/regressions 40303
# Each run is a child process with the tool's whole flow (the target sets the
# allocator's options for it itself). The header and 170 answers.
fuzz driver_answers fuzz/answers_corpus fuzz/answers_regressions 1023
