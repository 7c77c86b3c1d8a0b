#!/usr/bin/env bash
# Heap allocations and peak resident memory of full seven-sector updates of
# the real rxflash on the simulated NVIDIA and AMD boards (no trace file),
# next to the yardstick program that only starts the C runtime and prints the
# same console lines. Every allocation is recorded with its call stack by
# valgrind's DHAT (valgrind --tool=dhat) and attributed by
# scripts/heap-owners.jq: to the product's own code when a product function
# called an allocation function itself, to the C library or the dynamic
# loader when they allocated on a product call's behalf (fopen, fread,
# getchar, dlopen), or to the simulated board. GNU time gives the peak
# resident set size. The profiles are kept in build/bench/heap/ for DHAT's
# viewer (/usr/libexec/valgrind/dh_view.html in a browser).
# Usage: bash scripts/bench-memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh

bench_build bench_print_lines
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bench_run_directory "$dir"
YARDSTICK=$PWD/$BENCH_BUILD/bench/bench_print_lines
PROFILES=$PWD/$BENCH_BUILD/heap
mkdir -p "$PROFILES"
# Deep enough for the dynamic loader's stacks below a dlopen to reach the
# product's frames; a stack cut short would be misattributed, so it is counted.
CALLERS=64

# in_run_directory SCENARIO COMMAND...: the command as an end-to-end test runs the tool.
in_run_directory() {
  local scenario=$1
  shift
  (cd "$dir" && rm -f trace.jsonl flash.bin &&
    LD_LIBRARY_PATH="$SIM_LIBS" RXFLASH_SIM_SCENARIO="$scenario" "$@" </dev/null >/dev/null)
}

# attribute PROFILE PROGRAM: one row per (owner, what was called, from which
# product function), then the totals per owner.
attribute() {
  local profile=$1 program
  program=$(basename "$2")
  jq -r --arg program "$program" -f scripts/heap-owners.jq "$profile" |
    awk -F'\t' '{ key = $1 "\t" $2 "\t" $3; count[key] += $4; bytes[key] += $5
                  owner_count[$1] += $4; owner_bytes[$1] += $5; total += $4; total_bytes += $5 }
      END {
        for (key in count) print key "\t" count[key] "\t" bytes[key]
        for (owner in owner_count) print "total\t" owner "\t\t" owner_count[owner] "\t" owner_bytes[owner]
        print "total\t(all)\t\t" total "\t" total_bytes
      }' >"$dir/rows"
  printf '  %-26s %-34s %-26s %8s %10s\n' by through "under product function" allocs bytes
  { grep -v '^total' "$dir/rows" || true; } | sort -t$'\t' -k1,1 -k4,4nr |
    awk -F'\t' '{ printf "  %-26s %-34s %-26s %8d %10d\n", $1, substr($2, 1, 34), substr($3, 1, 26), $4, $5 }'
  { grep '^total' "$dir/rows" || true; } | sort -t$'\t' -k4,4nr |
    awk -F'\t' '{ printf "  total, %-51s %8d %10d\n", $2, $4, $5 }'
  grep -q 'PRODUCT CODE ITSELF' "$dir/rows" || echo "  allocations made by the product code itself: 0"
  echo "  stacks cut short at $CALLERS frames: $(jq "[.pps[] | select(.fs | length >= $CALLERS)] | length" "$profile")"
}

bench_machine
for run in "yardstick nvidia.json $YARDSTICK" "nvidia nvidia.json $RXFLASH fw7.bin" "amd amd.json $RXFLASH fw7.bin"; do
  set -- $run
  name=$1 scenario=$2 program=$3
  shift 2
  profile=$PROFILES/$name.dhat
  in_run_directory "$scenario" valgrind --tool=dhat --num-callers=$CALLERS --dhat-out-file="$profile" "$@" \
    2>"$dir/valgrind.log" || { cat "$dir/valgrind.log"; exit 1; }
  echo
  echo "heap allocations of: $name, $profile"
  echo "  valgrind --tool=dhat --num-callers=$CALLERS --dhat-out-file=$name.dhat $(basename "$1")${2:+ $2}"
  attribute "$profile" "$program"
  rss=$(in_run_directory "$scenario" /usr/bin/time -f %M "$@" 2>&1 | tail -1)
  echo "  peak resident set size (GNU time %M): $rss KiB"
done
rss=$(in_run_directory nvidia-trace.json /usr/bin/time -f %M "$RXFLASH" fw7.bin 2>&1 | tail -1)
echo
echo "peak resident set size, NVIDIA update with the trace file written: $rss KiB"
