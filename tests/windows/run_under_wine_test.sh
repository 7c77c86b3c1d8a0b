#!/usr/bin/env bash
# rxflash.exe starts and ends under Wine with no board libraries at hand: two
# arguments end it silently, without reading the line of input it is given;
# no argument, with standard input at its end, runs the version query, which
# finds no board, prints nothing and returns from the key wait at once. Both
# exit with status 0.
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
# expect_silent_exit_0 NAME INPUT ARGUMENT...: standard input is a file
# holding INPUT; when it is not empty it must be left unread, since at end of
# input a read and no read look the same.
expect_silent_exit_0() {
  local name=$1 input=$2
  shift 2
  printf '%s' "$input" >"$work/stdin"
  exec 3<"$work/stdin"
  bash "$wine_sh" run "$prefix" "$exe" "$@" <&3 >"$work/stdout" 2>"$work/stderr"
  local status=$?
  # The offset the tool left in the file it shared with this shell.
  local read_to
  read_to=$(awk '$1 == "pos:" { print $2 }' "/proc/$$/fdinfo/3")
  exec 3<&-
  [ $status -ne 77 ] || exit 77
  if [ $status -eq 0 ] && [ ! -s "$work/stdout" ] && [ "$read_to" = 0 ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: exit status $status, standard input read to offset $read_to, stdout:"
    od -c "$work/stdout" | head -20
    echo "stderr:"
    head -20 "$work/stderr"
    failed=1
  fi
}

expect_silent_exit_0 "two arguments" $'k\n' a b
expect_silent_exit_0 "no argument, standard input at its end" ''
exit $failed
