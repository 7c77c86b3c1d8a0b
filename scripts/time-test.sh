#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) and prints how long each of its
# steps took: the package installs, each configure and build, each test run,
# the fuzzing, and the total. A step is a top-level command of
# scripts/test.sh, so the list follows whatever that script holds.
#
#   time-test.sh                   in this checkout, as it is
#   time-test.sh --fresh-clone DIR a fresh clone of this checkout's HEAD in
#                                  DIR (which must not exist), as a newcomer
#                                  meets it: no build directory at all
#
# The machine and its load are printed before and after: the figures mean
# little on a machine that is busy with something else. The command's own
# output goes to DIR/test-output.log (./build/test-output.log in place), and
# the exit status is the command's.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--fresh-clone" ]; then
  target=${2:?directory for the fresh clone missing}
  [ ! -e "$target" ] || {
    echo "$target exists already" >&2
    exit 2
  }
  git clone --quiet "$PWD" "$target"
  cd "$target"
  output=$PWD/test-output.log
else
  mkdir -p build
  output=$PWD/build/test-output.log
fi

machine() {
  echo "$1: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# Each top-level command of scripts/test.sh notes its start: the DEBUG trap
# runs before every simple command of the sourced script (set -T lets source
# keep it), and notes those at its top level only, not those inside functions,
# subshells or the files it sources. A step ends where the next one starts.
steps=$(mktemp)
trap 'rm -f "$steps"' EXIT
machine "before"
status=0
bash -c '
  steps=$1
  set -T
  trap '\''[ "${#BASH_SOURCE[@]}:${BASH_SOURCE[0]:-}:$BASH_SUBSHELL" != 1:scripts/test.sh:0 ] || printf "%s\t%s\n" "$EPOCHREALTIME" "$BASH_COMMAND" >>"$steps"'\'' DEBUG
  source scripts/test.sh
' scripts/test.sh "$steps" >"$output" 2>&1 || status=$?
end=$EPOCHREALTIME
machine "after"

awk -F'\t' -v end="$end" -v status="$status" -v output="$output" '
  { start[NR] = $1; command[NR] = $2 }
  END {
    for (i = 1; i <= NR; i++) {
      finish = i < NR ? start[i + 1] : end
      if (finish - start[i] >= 0.5) {
        printf "%8.1f s  %s\n", finish - start[i], command[i]
      }
    }
    total = NR > 0 ? end - start[1] : 0
    printf "%8.1f s  total (%d min %d s); steps under half a second not listed\n", total, int(total / 60), int(total) % 60
    printf "exit status %d; the output is in %s\n", status, output
  }' "$steps"
exit "$status"
