#!/usr/bin/env bash
# rxflash.exe starts and ends under Wine with no board libraries at hand:
# "/?" prints the usage and ends with 0, two arguments print it and end with
# 3, neither reading the line of input it is given; no argument, with
# standard input at its end, runs the version query, which finds no board,
# prints nothing, returns from the key wait at once and ends with 3.
#
#   run_under_wine_test.sh WINE_SH PREFIX EXE
set -uo pipefail
wine_sh=$1 prefix=$2 exe=$3

if [ ! -f "$exe" ]; then
  echo "SKIP: $exe was not built (MinGW-w64 toolchain missing; Debian package g++-mingw-w64-x86-64)"
  exit 77
fi

# An empty current directory: no KAV.DLL, no image file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failed=0
usage_start="Updates the firmware of the Flash Receiver on an NVIDIA or AMD graphics board."
# expect NAME INPUT STATUS FIRST_LINE ARGUMENT...: standard input is a file
# holding INPUT, which must be left unread (when it is not empty: at end of
# input a read and no read look the same); the exit status is STATUS, and
# standard output is empty (FIRST_LINE empty) or begins with FIRST_LINE.
expect() {
  local name=$1 input=$2 expected=$3 first=$4
  shift 4
  printf '%s' "$input" >"$work/stdin"
  exec 3<"$work/stdin"
  bash "$wine_sh" run "$prefix" "$exe" "$@" <&3 >"$work/stdout" 2>"$work/stderr"
  local status=$?
  # The offset the tool left in the file it shared with this shell.
  local read_to
  read_to=$(awk '$1 == "pos:" { print $2 }' "/proc/$$/fdinfo/3")
  exec 3<&-
  [ $status -ne 77 ] || exit 77
  local shown
  shown=$(head -n 1 "$work/stdout" | tr -d '\r')
  if [ $status -eq "$expected" ] && [ "$read_to" = 0 ] &&
    { [ -z "$first" ] && [ ! -s "$work/stdout" ] || [ -n "$first" ] && [ "$shown" = "$first" ]; }; then
    echo "ok: $name"
  else
    echo "FAIL: $name: exit status $status (expected $expected), standard input read to offset $read_to, stdout:"
    od -c "$work/stdout" | head -20
    echo "stderr:"
    head -20 "$work/stderr"
    failed=1
  fi
}

expect "the usage" $'k\n' 0 "$usage_start" '/?'
expect "two arguments" $'k\n' 3 "$usage_start" a b
expect "no argument, standard input at its end" '' 3 ''
exit $failed
