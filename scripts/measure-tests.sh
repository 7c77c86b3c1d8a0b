#!/usr/bin/env bash
# Measures the test command (scripts/test.sh): how long it takes, what
# processor time it costs and where that goes, and whether its verdict holds
# on a busy machine. One mode per call:
#
#   measure-tests.sh steps [--fresh-clone DIR [REV]] [--dry-run]
#       runs the test command and prints each of its steps (a top-level
#       command of scripts/test.sh) with its wall and processor time, and the
#       total; the exit status is the command's
#   measure-tests.sh parts [--fresh-clone DIR [REV]] [--only REGEX] [--dry-run]
#       does the test command's work one part at a time (the sanitize build,
#       each test family in a ctest run of its own, the fuzz job's steps) and
#       prints each part's wall and processor time
#   measure-tests.sh loaded DIR [RUNS] [--dry-run]
#       RUNS (default 3) runs of `steps --fresh-clone DIR/run-N` in a row,
#       two busy loops at normal priority beside each for the whole run (DIR
#       must not exist); exits 0 only when every run passed
#   measure-tests.sh beside DIR [RUNS] [--dry-run]
#       RUNS (default 2) runs of `steps --fresh-clone DIR/run-N` in a row,
#       the test command of a second fresh clone, DIR/beside-N, started
#       beside each; prints both runs' summaries and every line the Wine
#       harness wrote about a repair ("wine repair: ..."); exits 0 only when
#       every run of both passed
#
#   --fresh-clone DIR [REV]  the work runs in a fresh clone of this checkout's
#                            REV (default HEAD) in DIR, which must not exist:
#                            no build directory, as a newcomer meets it
#   --only REGEX             only the parts whose name matches; what the
#                            others would have made must be in place already
#   --dry-run                prints what would run, and runs nothing
#
# Wall times mean little on a machine busy with something else; processor
# times (user and system) far less so. Each mode prints the commit, the
# machine and its load average. docs/test-time.md has today's figures.
set -euo pipefail

usage() {
  echo "usage: measure-tests.sh steps [--fresh-clone DIR [REV]] [--dry-run]" >&2
  echo "       measure-tests.sh parts [--fresh-clone DIR [REV]] [--only REGEX] [--dry-run]" >&2
  echo "       measure-tests.sh loaded DIR [RUNS] [--dry-run]" >&2
  echo "       measure-tests.sh beside DIR [RUNS] [--dry-run]" >&2
  exit 2
}

# machine LABEL: the commit, the machine and how busy it is, on one line.
machine() {
  echo "$1: $(git rev-parse --short HEAD) on $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores," \
    "$(free -g | awk '/^Mem:/ {print $2}') GiB; load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# enter_fresh_clone: clones this checkout into $fresh (which must not exist),
# checks out $revision and changes into it; with --dry-run only says so.
enter_fresh_clone() {
  [ -n "$fresh" ] || return 0
  [ ! -e "$fresh" ] || {
    echo "$fresh exists already" >&2
    exit 2
  }
  local commit
  commit=$(git rev-parse --verify --quiet "$revision^{commit}") || {
    echo "no such revision: $revision" >&2
    exit 2
  }
  if [ "$dry_run" = 1 ]; then
    echo "would clone this checkout into $fresh and check out $revision ($(git rev-parse --short "$commit"))"
    return 0
  fi
  git clone --quiet "$PWD" "$fresh"
  cd "$fresh"
  git checkout --quiet "$commit"
}

# steps: the test command, each top-level command of scripts/test.sh timed.
steps() {
  [ "$dry_run" = 1 ] || ensure_packages time
  enter_fresh_clone
  local output=$PWD/build/test-output.log
  [ -z "$fresh" ] || output=$fresh/test-output.log
  if [ "$dry_run" = 1 ]; then
    echo "would run: bash scripts/test.sh, output to $output; the top-level commands it times:"
    grep -vE '^[[:space:]]*(#|$)' scripts/test.sh | grep -E '^[a-z]' | cut -c1-100 | sed 's/^/  /'
    return 0
  fi
  mkdir -p "$(dirname "$output")"

  # Each top-level command of scripts/test.sh notes its start: the DEBUG trap
  # runs before every simple command of the sourced script (set -T lets source
  # keep it), and notes those at its top level only, not those inside
  # functions, subshells or the files it sources. A step ends where the next
  # one starts.
  local status=0
  steps_file=$(mktemp)
  trap 'rm -f "$steps_file" "$steps_file.times" "$steps_file.total"' EXIT
  machine before
  # With each step's start goes the processor time (user and system) of every
  # child the command has waited for so far, from bash's times: a step's share
  # is the difference to the next. A child is counted when it is waited for:
  # the fuzz job started beside the test run counts in the step that waits for
  # it. Processes that leave their parent (the Wine server) are not counted.
  /usr/bin/time -f "%U %S" -o "$steps_file.total" bash -c '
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
  ' scripts/test.sh "$steps_file" >"$output" 2>&1 || status=$?
  # The end: the processor time of the whole command, from time(1) (which
  # writes a line of its own first when the command failed).
  printf "%s\t%s\tend\n" "$EPOCHREALTIME" "$(tail -n 1 "$steps_file.total" | awk '{ print $1 + $2 }')" >>"$steps_file"
  machine after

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
    }' "$steps_file"
  return "$status"
}

# parts: the work of scripts/test.sh one part at a time. Two figures per
# part: "all" counts every process the part started, the Wine servers that
# leave their parent included (a cpuacct control group, where the machine lets
# root make one); "waited" counts only the children that were waited for, as
# time(1) and the steps mode's total do. The parts run one after another, so
# the wall times add up to more than the test command's, which runs the fuzz
# job beside the tests; the processor times are the same work.
parts() {
  [ "$dry_run" = 1 ] || ensure_packages time "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINE_PACKAGES[@]}" \
    "${FUZZ_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"
  enter_fresh_clone
  # The parts' output, in the build tree (never in the checkout's files).
  log=${fresh:-$PWD}/build/measure-parts.log
  if [ "$dry_run" = 1 ]; then
    printf '%-34s %s\n' part "command (output to $log)"
  else
    mkdir -p build
    : >"$log"
  fi
  groups=/sys/fs/cgroup/cpuacct
  if [ "$dry_run" = 1 ] || ! { mkdir -p "$groups/rxflash-cost-probe" && rmdir "$groups/rxflash-cost-probe"; } 2>/dev/null; then
    groups=""
  fi
  results=$(mktemp)
  trap 'rm -f "$results" "$results.time"' EXIT
  [ "$dry_run" = 1 ] || machine before

  measure_part "i386 Wine files" bash scripts/wine-i386.sh build/wine-i386
  measure_part "configure sanitize" cmake --preset sanitize
  measure_part "build sanitize" cmake --build --preset sanitize

  # The test families, as the built tree lists them: the first word of a
  # test's name; "unit" for the in-process tests without one.
  local families
  families=$({ ctest --preset sanitize -N 2>/dev/null || true; } | sed -n 's/^ *Test *#[0-9]*: //p' |
    awk -F. '/^[a-z0-9_]+\./ { print $1 }' | sort -u)
  if [ -z "$families" ]; then
    echo "(no test listed in build/sanitize yet: its families are known once it is built)"
  fi
  # The Wine prefixes are ctest fixtures of the windows family: it makes them
  # first, the families that run in them follow without making them again
  # (-FS, -FC), and its teardown comes last, so that no test runs twice.
  local teardown='^windows\.wine_(session_)?prefix_teardown' family others
  measure_part "tests windows ($(count_tests -R '^windows\.' -E "$teardown"))" \
    ctest --preset sanitize -R '^windows\.' -E "$teardown" -FC '.*'
  for family in $families; do
    [ "$family" != windows ] || continue
    measure_part "tests $family ($(count_tests -R "^$family\\."))" ctest --preset sanitize -R "^$family\\." -FS '.*' -FC '.*'
  done
  others="^($(tr '\n' '|' <<<"$families" | sed 's/|$//'))\\."
  measure_part "tests unit ($(count_tests -E "$others"))" ctest --preset sanitize -E "$others"
  measure_part "tests windows, teardown ($(count_tests -R "$teardown"))" ctest --preset sanitize -R "$teardown"

  measure_part "configure fuzz" cmake --preset fuzz
  measure_part "build fuzz" cmake --build --preset fuzz
  measure_part "fuzz replays" ctest --preset fuzz
  measure_part "fuzzing ${RXFLASH_FUZZ_SECONDS:-60} s" bash scripts/fuzz.sh "${RXFLASH_FUZZ_SECONDS:-60}"
  [ "$dry_run" = 0 ] || return 0

  machine after
  awk -F'\t' '
    BEGIN { printf "%-34s %9s %10s %10s  %s\n", "part", "wall", "all", "waited", "status" }
    { printf "%-34s %7.1f s %8s s %8.1f s  %s\n", $1, $2, $3, $4, $5; wall += $2; all += $3; waited += $4; if ($5 != 0) failed++ }
    END { printf "%-34s %7.1f s %8.1f s %8.1f s  %s\n", "total", wall, all, waited, failed ? failed " parts failed" : "all passed" }
  ' "$results"
  echo "the output of every part is in $log"
  ! grep -qv $'\t0$' "$results"
}

# count_tests CTEST_OPTION...: how many tests the built tree lists for them.
count_tests() {
  { ctest --preset sanitize -N "$@" 2>/dev/null || true; } | sed -n 's/^Total Tests: //p'
}

# measure_part LABEL COMMAND...: runs the command (output to the log) and notes
# its wall time and both processor times; skipped when --only does not match.
measure_part() {
  local label=$1 group="" start status=0 all=-
  shift
  if [ -n "$only" ] && ! [[ $label =~ $only ]]; then
    return 0
  fi
  if [ "$dry_run" = 1 ]; then
    printf '%-34s %s\n' "$label" "$*"
    return 0
  fi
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
    all=$(awk -v hz="$(getconf CLK_TCK)" '{ s += $2 } END { printf "%.1f", s / hz }' "$group/cpuacct.stat")
    rmdir "$group" 2>/dev/null || true
  fi
  printf "%s\t%.1f\t%s\t%s\t%s\n" "$label" "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')" "$all" \
    "$(tail -n 1 "$results.time" | awk '{ printf "%.1f", $1 + $2 }')" "$status" >>"$results"
}

# loaded DIR [RUNS]: the steps mode in fresh clones, two busy loops beside.
loaded() {
  local directory=$1 runs=${2:-3} run status failed=0
  [[ $runs =~ ^[1-9][0-9]*$ ]] || usage
  [ ! -e "$directory" ] || {
    echo "$directory exists already" >&2
    exit 2
  }
  if [ "$dry_run" = 1 ]; then
    for run in $(seq 1 "$runs"); do
      echo "run $run of $runs, two busy loops beside it: bash $script steps --fresh-clone $directory/run-$run"
    done
    return 0
  fi
  mkdir -p "$directory"
  loops=()
  trap stop_loops EXIT
  for run in $(seq 1 "$runs"); do
    echo "== run $run of $runs, two busy loops beside it, $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
    for _ in 1 2; do
      sh -c 'while :; do :; done' &
      loops+=($!)
    done
    status=0
    bash "$script" steps --fresh-clone "$directory/run-$run" || status=$?
    stop_loops
    grep -hE '^(fuzz: |[0-9]+% tests passed)' "$directory/run-$run/test-output.log" || true
    echo "== run $run: exit status $status"
    [ "$status" -eq 0 ] || failed=$((failed + 1))
  done
  echo "== $((runs - failed)) of $runs runs passed"
  [ "$failed" -eq 0 ]
}

# beside DIR [RUNS]: the steps mode in fresh clones, the test command of
# another fresh clone of the same commit beside each.
beside() {
  local directory=$1 runs=${2:-2} run status other failed=0 commit
  [[ $runs =~ ^[1-9][0-9]*$ ]] || usage
  [ ! -e "$directory" ] || {
    echo "$directory exists already" >&2
    exit 2
  }
  commit=$(git rev-parse HEAD)
  if [ "$dry_run" = 1 ]; then
    for run in $(seq 1 "$runs"); do
      echo "run $run of $runs: bash $script steps --fresh-clone $directory/run-$run $(git rev-parse --short HEAD)"
      echo "  beside it: a clone of $(git rev-parse --short HEAD) in $directory/beside-$run running bash scripts/test.sh," \
        "output to $directory/beside-$run/test-output.log"
      echo "  then: the summary lines of both runs' output and every 'wine repair:' line of their ctest logs" \
        "($directory/{run,beside}-$run/build/sanitize/Testing/Temporary/LastTest*.log)"
    done
    return 0
  fi
  mkdir -p "$directory"
  for run in $(seq 1 "$runs"); do
    echo "== run $run of $runs, the test command of a second fresh clone beside it, $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
    git clone --quiet "$PWD" "$directory/beside-$run"
    # In a session of its own, so that an interrupted measurement ends it
    # whole (the EXIT trap).
    setsid bash -c 'cd "$1" && git checkout --quiet "$2" && exec bash scripts/test.sh' _ "$directory/beside-$run" \
      "$commit" >"$directory/beside-$run.log" 2>&1 &
    other_run=$!
    status=0
    bash "$script" steps --fresh-clone "$directory/run-$run" "$commit" || status=$?
    other=0
    wait "$other_run" || other=$?
    other_run=""
    mv "$directory/beside-$run.log" "$directory/beside-$run/test-output.log"
    run_summary "run $run" "$directory/run-$run" "$status"
    run_summary "beside $run" "$directory/beside-$run" "$other"
    [ "$status" -eq 0 ] || failed=$((failed + 1))
    [ "$other" -eq 0 ] || failed=$((failed + 1))
  done
  echo "== $((2 * runs - failed)) of $((2 * runs)) runs passed"
  [ "$failed" -eq 0 ]
}

# run_summary LABEL CLONE STATUS: a run's exit status, its summary lines
# and the Wine harness's repair lines, each prefixed with LABEL.
run_summary() {
  local label=$1 clone=$2 status=$3
  echo "== $label: exit status $status"
  grep -hE '^(fuzz: |reliability: |[0-9]+% tests passed|Total Test time|The following tests|[[:space:]]+[0-9]+ - )' \
    "$clone/test-output.log" | sed "s/^/$label: /" || true
  local repairs
  repairs=$(cat "$clone"/build/sanitize/Testing/Temporary/LastTest*.log 2>/dev/null | grep -h 'wine repair:' || true)
  if [ -n "$repairs" ]; then
    sed "s/^/$label: /" <<<"$repairs"
  else
    echo "$label: no wine repair"
  fi
}

stop_loops() {
  [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null || true
  loops=()
}

# The whole script is read before any of it runs: a run lasts long, and bash
# reads a script as it goes, so an edit meanwhile would change the run.
main() {
  script=$(realpath "$0")
  local mode=${1:-}
  [ $# -eq 0 ] || shift
  fresh="" revision=HEAD only="" dry_run=0
  local arguments=()
  while [ $# -gt 0 ]; do
    case $1 in
      --fresh-clone)
        [ $# -ge 2 ] || usage
        fresh=$(realpath -m "$2")
        shift 2
        if [ $# -gt 0 ] && [[ $1 != --* ]]; then
          revision=$1
          shift
        fi
        ;;
      --only)
        [ $# -ge 2 ] || usage
        only=$2
        shift 2
        ;;
      --dry-run)
        dry_run=1
        shift
        ;;
      -*) usage ;;
      *)
        arguments+=("$1")
        shift
        ;;
    esac
  done
  # Paths given are the caller's; the work runs from the checkout's root.
  [ ${#arguments[@]} -eq 0 ] || arguments[0]=$(realpath -m "${arguments[0]}")
  cd "$(dirname "$script")/.."
  source scripts/packages.sh
  case $mode in
    steps)
      [ ${#arguments[@]} -eq 0 ] && [ -z "$only" ] || usage
      steps
      ;;
    parts)
      [ ${#arguments[@]} -eq 0 ] || usage
      parts
      ;;
    loaded)
      [ ${#arguments[@]} -ge 1 ] && [ ${#arguments[@]} -le 2 ] && [ -z "$fresh" ] && [ -z "$only" ] || usage
      loaded "${arguments[@]}"
      ;;
    beside)
      [ ${#arguments[@]} -ge 1 ] && [ ${#arguments[@]} -le 2 ] && [ -z "$fresh" ] && [ -z "$only" ] || usage
      other_run=""
      trap '[ -z "$other_run" ] || kill -- "-$other_run" 2>/dev/null || true' EXIT
      beside "${arguments[@]}"
      ;;
    *) usage ;;
  esac
}

main "$@"; exit $?
