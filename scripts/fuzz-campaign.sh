#!/usr/bin/env bash
# A long run of the drivers' answers fuzz target: INPUTS inputs (default one
# million) shared among JOBS fuzzing processes (default 2), from a scratch
# copy of fuzz/answers_corpus. It runs the fuzz-campaign build, with
# UndefinedBehaviorSanitizer but without AddressSanitizer, about twice as
# fast; every input the campaign keeps is then replayed in the fuzz build,
# under both sanitizers. Prints the inputs run, the target's edges (libFuzzer's
# "cov") and features at the end, the corpus kept, and the replay's verdict.
# A crash input lands in fuzz/answers_regressions/ and the script fails.
#
# A campaign longer than one sitting goes on in steps: given a DIR that holds
# one already, the script takes up its corpus and its count of inputs run,
# runs INPUTS more, and prints the campaign's total. Each step's log stays in
# DIR, as step-N.log, and DIR/steps lists them.
#
#   scripts/fuzz-campaign.sh [INPUTS] [JOBS] [DIR]   DIR keeps the logs and the grown corpus
#                                                    (default: a scratch directory, removed)
set -euo pipefail
cd "$(dirname "$0")/.."
inputs=${1:-1000000}
jobs=${2:-2}
work=${3:-}

for preset in fuzz fuzz-campaign; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target driver_answers_fuzz >/dev/null
done

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
before=0
step=1
if [ -f "$work/inputs-run" ]; then
  before=$(cat "$work/inputs-run")
  step=$(($(wc -l <"$work/steps") + 1))
else
  rm -rf "$work/corpus"
  cp -r fuzz/answers_corpus "$work/corpus"
fi
seeds=$(find "$work/corpus" -type f | wc -l)
log="step-$step.log"

echo "fuzz-campaign: step $step, $inputs inputs in $jobs jobs, from a corpus of $seeds" \
  "($before inputs run before), $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
# Each job runs its share.
# -timeout (wall clock) is a backstop only: each run is bounded by its own
# processor time inside the target. Slow units are not reported (written
# beside the crash inputs) before that either.
(cd "$work" && "$OLDPWD/build/fuzz-campaign/fuzz/driver_answers_fuzz" -jobs="$jobs" -workers="$jobs" \
  -runs=$(((inputs + jobs - 1) / jobs)) -max_len=1023 -timeout=1200 -report_slow_units=1200 \
  -print_final_stats=1 -artifact_prefix="$OLDPWD/fuzz/answers_regressions/" corpus >"$log" 2>&1) || status=$?

# libFuzzer copies each job's log into its own output when the job ends.
ran=0
job=0
while read -r executed; do
  echo "fuzz-campaign: job $job: $executed inputs"
  ran=$((ran + executed))
  job=$((job + 1))
done < <(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$log")
grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$log" | sed 's/^/fuzz-campaign: /' || true
kept=$(find "$work/corpus" -type f | wc -l)
echo $((before + ran)) >"$work/inputs-run"
echo "$log: $ran inputs, status $status, $(date -u '+%Y-%m-%d %H:%M:%S UTC')" >>"$work/steps"
echo "fuzz-campaign: $ran inputs in this step, $(date -u '+%Y-%m-%d %H:%M:%S UTC'); the corpus grew from $seeds" \
  "to $kept inputs; $((before + ran)) inputs in the campaign"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/$log"
  echo "fuzz-campaign: FAILED (status $status): a crash input is kept in fuzz/answers_regressions/, or the run was interrupted"
  exit 1
fi

# Every kept input once more, under AddressSanitizer too.
if ! (cd "$work" && "$OLDPWD/build/fuzz/fuzz/driver_answers_fuzz" -runs=0 -timeout=1200 -report_slow_units=1200 corpus >replay.log 2>&1); then
  tail -n 60 "$work/replay.log"
  echo "fuzz-campaign: the replay under AddressSanitizer FAILED"
  exit 1
fi
echo "fuzz-campaign: $kept inputs replayed under AddressSanitizer and UndefinedBehaviorSanitizer: $(grep -E '^#[0-9]+[[:space:]]+INITED' "$work/replay.log" | tail -n 1)"
