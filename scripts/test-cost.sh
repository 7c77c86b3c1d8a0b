#!/usr/bin/env bash
# Where the test command's processor time goes: the same work as
# scripts/test.sh (the sanitize build, every test, the fuzz job), one part at
# a time, each test family (the first word of a test's name; "unit" for the
# in-process tests without one) in a ctest run of its own, and the
# processor time (user and system) of each part.
#
#   test-cost.sh                          in this checkout, as it is
#   test-cost.sh --fresh-clone DIR [REV]  in a fresh clone of REV (HEAD) in DIR
#
# Two figures per part: "all" counts every process the part started, the
# Wine servers that leave their parent included (a cpuacct control group,
# where the machine lets root make one); "waited" counts only the children
# that were waited for, as time(1) and the test command's own total do. The
# parts run one after another, so the wall times add up to more than the
# test command's, which runs the fuzz job beside the tests; the processor
# times are the same work.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages time "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINE_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
  "${RELEASE_PACKAGES[@]}"

if [ "${1:-}" = "--fresh-clone" ]; then
  source scripts/fresh-clone.sh
  enter_fresh_clone "${2:-}" "${3:-HEAD}"
fi
# The parts' output, in the build tree (never in the checkout's files).
mkdir -p build
log=$PWD/build/test-cost.log
: >"$log"

groups=/sys/fs/cgroup/cpuacct
if ! { mkdir -p "$groups/rxflash-cost-probe" && rmdir "$groups/rxflash-cost-probe"; } 2>/dev/null; then
  groups=""
fi
ticks=$(getconf CLK_TCK)
results=$(mktemp)
trap 'rm -f "$results" "$results.time"' EXIT

# measure LABEL COMMAND...: runs the command (output to the log) and notes
# its wall time and both processor times.
measure() {
  local label=$1 group="" start status=0 all=-
  shift
  start=$EPOCHREALTIME
  if [ -n "$groups" ]; then
    group=$groups/rxflash-cost-$$-$RANDOM
    mkdir "$group"
  fi
  (
    [ -z "$group" ] || echo "$BASHPID" >"$group/cgroup.procs"
    exec /usr/bin/time -f "%U %S" -o "$results.time" "$@"
  ) >>"$log" 2>&1 || status=$?
  if [ -n "$group" ]; then
    # Processes that outlived the command (a Wine server waiting out its
    # idle time) still count: wait for them, 120 s at most.
    for _ in $(seq 1200); do
      [ -s "$group/cgroup.procs" ] || break
      sleep 0.1
    done
    all=$(awk -v hz="$ticks" '{ s += $2 } END { printf "%.1f", s / hz }' "$group/cpuacct.stat")
    rmdir "$group" 2>/dev/null || true
  fi
  printf "%s\t%.1f\t%s\t%s\t%s\n" "$label" "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')" "$all" \
    "$(tail -n 1 "$results.time" | awk '{ printf "%.1f", $1 + $2 }')" "$status" >>"$results"
}

measure "i386 Wine files" bash scripts/wine-i386.sh build/wine-i386
measure "configure sanitize" cmake --preset sanitize
measure "build sanitize" cmake --build --preset sanitize

families=$(ctest --preset sanitize -N | sed -n 's/^ *Test *#[0-9]*: //p' | awk -F. '/^[a-z0-9_]+\./ { print $1 }' | sort -u)
count() { ctest --preset sanitize -N "$@" | sed -n 's/^Total Tests: //p'; }
# The Wine prefixes are ctest fixtures of the windows family: it makes them
# first, the families that run in them follow without making them again
# (-FS, -FC), and its teardown comes last, so that no test runs twice.
teardown='^windows\.wine_(session_)?prefix_teardown'
measure "tests windows ($(count -R '^windows\.' -E "$teardown"))" ctest --preset sanitize -R '^windows\.' -E "$teardown" -FC '.*'
for family in $families; do
  [ "$family" != windows ] || continue
  measure "tests $family ($(count -R "^$family\\."))" ctest --preset sanitize -R "^$family\\." -FS '.*' -FC '.*'
done
others="^($(tr '\n' '|' <<<"$families" | sed 's/|$//'))\\."
measure "tests unit ($(count -E "$others"))" ctest --preset sanitize -E "$others"
measure "tests windows, teardown ($(count -R "$teardown"))" ctest --preset sanitize -R "$teardown"

measure "configure fuzz" cmake --preset fuzz
measure "build fuzz" cmake --build --preset fuzz
measure "fuzz replays" ctest --preset fuzz
measure "fuzzing ${RXFLASH_FUZZ_SECONDS:-60} s" bash scripts/fuzz.sh "${RXFLASH_FUZZ_SECONDS:-60}"

echo "$(git rev-parse --short HEAD) on $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores;" \
  "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F'\t' '
  BEGIN { printf "%-34s %9s %10s %10s  %s\n", "part", "wall", "all", "waited", "status" }
  { printf "%-34s %7.1f s %8s s %8.1f s  %s\n", $1, $2, $3, $4, $5; wall += $2; all += $3; waited += $4; if ($5 != 0) failed++ }
  END { printf "%-34s %7.1f s %8.1f s %8.1f s  %s\n", "total", wall, all, waited, failed ? failed " parts failed" : "all passed" }
' "$results"
echo "the output of every part is in $log"
