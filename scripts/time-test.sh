#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) and prints how long each of its
# steps took: the package installs, each configure and build, each test run,
# the fuzzing, and the total. A step is a top-level command of
# scripts/test.sh, so the list follows whatever that script holds.
#
#   time-test.sh                          in this checkout, as it is
#   time-test.sh --fresh-clone DIR [REV]  a fresh clone of this checkout's
#                                         REV (HEAD) in DIR (which must not
#                                         exist), as a newcomer meets it: no
#                                         build directory at all
#
# The machine and its load are printed before and after: wall times mean
# little on a machine that is busy with something else; processor times (of
# each step's processes, user and system) far less so. The command's own
# output goes to DIR/test-output.log (./build/test-output.log in place), and
# the exit status is the command's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages time

if [ "${1:-}" = "--fresh-clone" ]; then
  source scripts/fresh-clone.sh
  enter_fresh_clone "${2:-}" "${3:-HEAD}"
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
trap 'rm -f "$steps" "$steps.times" "$steps.total"' EXIT
machine "before"
# With each step's start goes the processor time (user and system) of every
# child the command has waited for so far, from bash's times: a step's share
# is the difference to the next. A child is counted when it is waited for:
# the fuzz job started beside the test run counts in the step that waits for
# it. Processes that leave their parent (the Wine server) are not counted.
status=0
/usr/bin/time -f "%U %S" -o "$steps.total" bash -c '
  steps=$1
  set -T
  # times runs in this shell (in a pipe or a substitution it would report a
  # subshell): its second line is "<m>m<s>s <m>m<s>s" for the children. A
  # step of several lines is noted on one.
  children() {
    times >"$steps.times"
    cpu=$(sed -n "2s/[ms]/ /gp" "$steps.times" | awk "{ print \$1 * 60 + \$2 + \$3 * 60 + \$4 }")
  }
  trap '\''[ "${#BASH_SOURCE[@]}:${BASH_SOURCE[0]:-}:$BASH_SUBSHELL" != 1:scripts/test.sh:0 ] || { children; printf "%s\t%s\t%s\n" "$EPOCHREALTIME" "$cpu" "$(tr "\n" " " <<<"$BASH_COMMAND" | cut -c1-120)" >>"$steps"; }'\'' DEBUG
  source scripts/test.sh
' scripts/test.sh "$steps" >"$output" 2>&1 || status=$?
# The end: the processor time of the whole command, from time(1) (which
# writes a line of its own first when the command failed).
printf "%s\t%s\tend\n" "$EPOCHREALTIME" "$(tail -n 1 "$steps.total" | awk '{ print $1 + $2 }')" >>"$steps"
machine "after"

awk -F'\t' -v status="$status" -v output="$output" '
  { start[NR] = $1; processor[NR] = $2; command[NR] = $3 }
  END {
    printf "    wall  processor\n"
    for (i = 1; i < NR; i++) {
      if (start[i + 1] - start[i] >= 0.5) {
        printf "%8.1f s %8.1f s  %s\n", start[i + 1] - start[i], processor[i + 1] - processor[i], command[i]
      }
    }
    total = NR > 1 ? start[NR] - start[1] : 0
    printf "%8.1f s %8.1f s  total (%d min %d s); steps under half a second not listed\n", total, processor[NR] - processor[1],
      int(total / 60), int(total) % 60
    printf "exit status %d; the output is in %s\n", status, output
  }' "$steps"
exit "$status"
