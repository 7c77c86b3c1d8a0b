"""Whether every test of one or more ctest runs ran and passed.

ctest counts a test that was skipped (SKIP_RETURN_CODE, a skip expression),
disabled or left unrun as no failure: "100% tests passed" stands while a
suite whose tool is missing did not run at all. This reads the JUnit file
each run wrote (ctest --output-junit FILE) and names every test whose status
there is other than run and passed.

  /usr/bin/python3 scripts/all-tests-ran.py FILE...

Prints one line per file, "tests: N of N ran and passed (FILE)", and exits 0
when every test of every file did; otherwise one line per other test, with
ctest's reason, and exits 1. A file that is missing or holds no test fails.
"""

import sys
import xml.etree.ElementTree as ElementTree


def others(path):
    """The number of tests in the file, and (name, status, reason) of each
    that did not run and pass."""
    cases = ElementTree.parse(path).getroot().iter("testcase")
    count = 0
    found = []
    for case in cases:
        count += 1
        status = case.get("status")
        failure = case.find("failure")
        if status == "run" and failure is None:
            continue
        reason = case.find("skipped")
        message = failure if failure is not None else reason
        text = message.get("message", "") if message is not None else ""
        if not text:
            text = (case.findtext("system-out") or "").strip().split("\n")[0]
        if status == "fail" or failure is not None:
            status = "failed"
        elif status == "notrun":
            status = "skipped" if text.startswith("SKIP_") else "not run"
        found.append((case.get("name"), status, text))
    return count, found


def main(paths):
    if not paths:
        print(__doc__)
        return 2
    failed = False
    for path in paths:
        try:
            count, found = others(path)
        except (OSError, ElementTree.ParseError) as error:
            print(f"tests: no ctest result in {path} ({error})")
            failed = True
            continue
        if count == 0:
            print(f"tests: {path} lists no test")
            failed = True
            continue
        if not found:
            print(f"tests: {count} of {count} ran and passed ({path})")
            continue
        failed = True
        print(f"tests: {count - len(found)} of {count} ran and passed ({path}); not these:")
        for name, status, reason in found:
            print(f"  {name}: {status}" + (f" ({reason})" if reason else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
