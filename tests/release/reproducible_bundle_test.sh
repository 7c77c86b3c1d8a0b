#!/usr/bin/env bash
# scripts/release.sh, run unsigned in two fresh copies of the source whose
# paths differ (release_copies.sh, the set-up that made them), writes the
# same archive byte for byte. The archive holds exactly rxflash.exe,
# GUIDE.txt and SHA256SUMS: the executable the run built, the guide with
# CRLF line ends, and sums that `sha256sum -c` checks for both files. Its
# name carries the version of the executable's version resource. The run
# says in one line that the executable is not signed.
#
#   reproducible_bundle_test.sh SOURCE_DIR COPIES_DIR
set -euo pipefail
source_dir=$1 copies_dir=$2
here=$(dirname "$(readlink -f "$0")")
source "$here/release_checks.sh"
require_product_toolchain

copies=("$copies_dir/a" "$copies_dir/the-second-copy")
for copy in "${copies[@]}"; do
  [ -f "$copy.out" ] || { echo "FAIL: no release was run in $copy (the set-up release.release_copies)"; exit 1; }
done
cat "${copies[0]}.out"
work=$copies_dir/bundle-check
rm -rf "$work"

archives=("${copies[0]}"/build/release/*.zip)
[ ${#archives[@]} -eq 1 ] && [ -f "${archives[0]}" ] || { echo "FAIL: not one archive: ${archives[*]}"; exit 1; }
archive=${archives[0]}
name=$(basename "$archive")
check "the second copy wrote $name byte for byte" cmp "$archive" "${copies[1]}/build/release/$name"
check "the second copy wrote no other archive" test "$(ls "${copies[1]}/build/release/"*.zip)" = \
  "${copies[1]}/build/release/$name"
check "one line says the executable is not signed" test "$(grep -ci 'not signed' "${copies[0]}.out")" -eq 1

unpacked=$work/unpacked
mkdir -p "$unpacked"
check "the archive holds rxflash.exe, GUIDE.txt and SHA256SUMS, in this order, nothing else" \
  test "$($python -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist())' "$archive")" = \
  "rxflash.exe GUIDE.txt SHA256SUMS"
$python -m zipfile -e "$archive" "$unpacked"
check "sha256sum -c passes on the unpacked archive" sh -c "cd '$unpacked' && sha256sum -c SHA256SUMS"
check "SHA256SUMS covers rxflash.exe and GUIDE.txt" \
  test "$(awk '{print $2}' "$unpacked/SHA256SUMS" | sort | tr '\n' ' ')" = "GUIDE.txt rxflash.exe "
check "rxflash.exe is the executable the release built" cmp "$unpacked/rxflash.exe" \
  "${copies[0]}/build/windows/app/rxflash.exe"
check "every line of GUIDE.txt ends in CRLF" $python -c '
import sys
text = open(sys.argv[1], "rb").read()
sys.exit(not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n"))' "$unpacked/GUIDE.txt"
check "GUIDE.txt is docs/guide.md" sh -c "tr -d '\r' <'$unpacked/GUIDE.txt' | cmp - '$source_dir/docs/guide.md'"
check "the archive's name carries the executable's version" $python -c '
import sys, pefile
fixed = pefile.PE(sys.argv[1]).VS_FIXEDFILEINFO[0]
version = "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                           fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
print("version resource:", version)
sys.exit(sys.argv[2] != "rxflash-%s-win32.zip" % version)' "$unpacked/rxflash.exe" "$name"

sha256sum "$archive" "${copies[1]}/build/release/$name"
[ $failed -ne 0 ] || rm -rf "$work"
exit $failed
