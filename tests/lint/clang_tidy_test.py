"""clang-tidy over the product's sources as each system compiles them, with
the repository's .clang-tidy; any finding fails.

    python3 clang_tidy_test.py CLANG_TIDY SOURCE_DIR NATIVE_BUILD [WINDOWS_BUILD]

NATIVE_BUILD and WINDOWS_BUILD are build directories holding a
compile_commands.json; WINDOWS_BUILD is the 32-bit MinGW-w64 build, and
without it the Windows sources are not analysed (said on the output).

- Natively: every product source of the native build.
- For Windows: the sources that only Windows compiles, and those whose text
  differs on Windows (an `#ifdef _WIN32` of their own), with the flags of the
  MinGW-w64 build. clang is told the compiler's target, and is given the
  compiler's own C++ library headers: clang 14 does not find Debian's
  MinGW-w64 GCC by itself (its directories are named 12-win32 and 12-posix,
  not a version).

Every product source must be in the database of each system that builds it
(the *_windows.cpp files on Windows only, the *_posix.cpp ones natively
only), so that a source added to the product cannot go unanalysed. Exits 77
(skipped) when CLANG_TIDY is empty: clang-tidy was not found.
"""
import json
import os
import subprocess
import sys

PRODUCT_FOLDERS = ("app", "receiver", "board", "nvapi", "platform")


def product_sources(source_dir):
    """Every product .cpp file on disk, as an absolute normalised path."""
    sources = []
    for folder in PRODUCT_FOLDERS:
        directory = os.path.join(source_dir, folder)
        sources += [os.path.join(directory, name) for name in os.listdir(directory) if name.endswith(".cpp")]
    return sorted(os.path.normpath(source) for source in sources)


def database(build_dir):
    """The compile database's entries of the build, keyed by absolute source path."""
    path = os.path.join(build_dir, "compile_commands.json")
    if not os.path.isfile(path):
        sys.exit(f"FAIL: no compile database {path}: configure (and, for the Windows build, build) first")
    with open(path, encoding="utf-8") as file:
        entries = json.load(file)
    return {os.path.normpath(os.path.join(entry["directory"], entry["file"])): entry for entry in entries}


def compiler(entry):
    if "arguments" in entry:
        return entry["arguments"][0]
    return entry["command"].split()[0]


def windows_arguments(compiler_path):
    """What clang needs beside the MinGW-w64 build's own flags: the compiler's
    target, and the compiler's C++ library headers instead of the host's."""
    target = subprocess.run([compiler_path, "-dumpmachine"], capture_output=True, text=True, check=True).stdout.strip()
    listing = subprocess.run([compiler_path, "-xc++", "-E", "-v", "-"], input="", capture_output=True, text=True,
                             check=True).stderr.splitlines()
    start = listing.index("#include <...> search starts here:") + 1
    end = listing.index("End of search list.")
    library = [os.path.normpath(line.strip()) for line in listing[start:end] if "/c++" in line]
    if not library:
        sys.exit(f"FAIL: {compiler_path} names no C++ library header directory")
    return target, [f"--target={target}", "-nostdinc++"] + [f"-isystem{directory}" for directory in library]


def run_clang_tidy(clang_tidy, build_dir, sources, extra_arguments):
    """Runs clang-tidy on the sources; True when it found nothing."""
    command = [clang_tidy, "--quiet", "-p", build_dir] + [f"--extra-arg={argument}" for argument in extra_arguments]
    result = subprocess.run(command + sources, capture_output=True, text=True, check=False)
    # Less clang-tidy's count of the warnings it kept quiet (in system headers,
    # by check), one line a source.
    output = "\n".join(line for line in (result.stdout + result.stderr).splitlines()
                       if not line.endswith(" generated.") and not line.startswith("Suppressed "))
    findings = [line for line in output.splitlines() if ": warning: " in line or ": error: " in line]
    if result.returncode != 0 or findings:
        print(output)
        return False
    return True


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    clang_tidy, source_dir, native_build = sys.argv[1:4]
    windows_build = sys.argv[4] if len(sys.argv) == 5 else ""
    if not clang_tidy:
        print("SKIPPED: clang-tidy not found (Debian package clang-tidy)")
        return 77
    source_dir = os.path.realpath(source_dir)
    if not os.path.isfile(os.path.join(source_dir, ".clang-tidy")):
        sys.exit(f"FAIL: no .clang-tidy in {source_dir}: clang-tidy would run its default checks only")

    sources = product_sources(source_dir)
    native = database(native_build)
    native_sources = [source for source in sources if not source.endswith("_windows.cpp")]
    missing = [source for source in native_sources if source not in native]
    windows_sources = []
    if windows_build:
        windows = database(windows_build)
        built = [source for source in sources if not source.endswith("_posix.cpp")]
        missing += [source for source in built if source not in windows]
        for source in built:
            with open(source, encoding="utf-8") as file:
                if source not in native or "_WIN32" in file.read():
                    windows_sources.append(source)
    if missing:
        for source in missing:
            print(f"FAIL: {os.path.relpath(source, source_dir)} is not in the compile database of a system that builds it")
        return 1

    passed = run_clang_tidy(clang_tidy, native_build, native_sources, [])
    if windows_build:
        target, arguments = windows_arguments(compiler(windows[built[0]]))
        passed = run_clang_tidy(clang_tidy, windows_build, windows_sources, arguments) and passed
    names = ", ".join(os.path.relpath(source, source_dir) for source in windows_sources)
    print(f"clang-tidy: {len(native_sources)} sources natively", end="")
    print(f", {len(windows_sources)} for {target} ({names})" if windows_build else
          "; the Windows sources not analysed: no MinGW-w64 build")
    if not passed:
        print("FAIL: clang-tidy's findings above (.clang-tidy says how to fix or silence one)")
        return 1
    print("ok: no finding")
    return 0


if __name__ == "__main__":
    sys.exit(main())
