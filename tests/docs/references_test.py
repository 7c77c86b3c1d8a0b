"""Fails when a page names something of the repository that is not there.

Reads README.md, docs/*.md and sim/README.md and checks what they quote,
and nothing else of their prose:

  what                 recognised as                                   must
  repository path      a word that starts with a directory or file at   name a tracked file or
                       the repository's top (docs/guide.md, scripts/    directory; * and <...>
                       test.sh, README.md), anywhere in the text, not   stand for any characters
                       after a / or a < (<build>/app/... is built)
  preset               --preset NAME after cmake, cmake --build,        be a preset of that kind
                       cmake --workflow or ctest; `NAME` preset         (configure for the
                                                                        latter) in CMakePresets.json
  ctest test name      a quoted `FAMILY.NAME` whose FAMILY is the       name a test of this build;
                       first word of a test of this build, NAME not     * and <...> as above
                       a file's (.md, .json, .sh ...: FILE_TYPES)
  ctest selection      -R REGEX of a quoted ctest command              select a test of this build;
                                                                        <...> as above

Quoted means between backticks or in a code block. A name or selection of a
family this build leaves out (--absent) cannot be checked here and is only
counted.

  references_test.py SOURCE_DIR CTEST BUILD_DIR [--absent FAMILY]...
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile


def tracked_files(source):
    """The repository's files, as git tracks them (the files at HEAD and what
    is staged); every file under the source directory without git."""
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True, capture_output=True).stdout
        return {name for name in listed.decode().split("\0") if name}
    except (OSError, subprocess.CalledProcessError):
        files = set()
        for root, directories, names in os.walk(source):
            directories[:] = [d for d in directories if d not in (".git", "build")]
            for name in names:
                files.add(os.path.relpath(os.path.join(root, name), source))
        return files


def documents(source):
    pages = ["README.md", "sim/README.md"] + sorted(
        os.path.relpath(p, source) for p in glob.glob(os.path.join(source, "docs", "*.md")))
    return [p for p in pages if os.path.isfile(os.path.join(source, p))]


def quoted(text):
    """The quoted parts of a page: its backtick spans (joined over line ends)
    and its code blocks (fenced, or indented by four spaces after a blank
    line or another such line)."""
    parts = []
    prose = []
    fenced = False
    block = False
    previous_blank = True
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            parts.append(line)
            continue
        if line.startswith("    ") and (block or previous_blank):
            block = True
            parts.append(line)
            continue
        block = False
        previous_blank = not line.strip()
        prose.append(line)
    parts += [span.replace("\n", " ") for span in re.findall(r"`([^`]+)`", "\n".join(prose))]
    return parts


def wildcard(pattern):
    """The regular expression of a quoted name whose * and <...> stand for
    any characters."""
    pieces = re.split(r"(\*|<[^<>]+>)", pattern)
    return "".join(".*" if p == "*" or p.startswith("<") else re.escape(p) for p in pieces)


def repository_paths(text, files):
    """Each word that starts with a directory at the repository's top and a
    slash, or is a file there."""
    top = {f.split("/")[0] for f in files if not f.startswith(".")}
    directories = "|".join(re.escape(t) for t in sorted(top, key=len, reverse=True) if t not in files)
    names = "|".join(re.escape(t) for t in sorted(top, key=len, reverse=True) if t in files)
    expression = re.compile(r"(?<![\w/<.$-])((?:" + directories + r")/[\w.*<>+/-]*|(?:" + names + r")(?![\w.-]))")
    for match in expression.finditer(text):
        yield match.group(1).rstrip(".,:;")


def path_exists(path, files, directories):
    path = path.rstrip("/")
    if "*" in path or "<" in path:
        expression = re.compile(wildcard(path) + r"(/.*)?")
        return any(expression.fullmatch(f) for f in files)
    return path in files or path in directories


def presets(source):
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as file:
        data = json.load(file)
    kinds = {}
    for kind in ("configure", "build", "test", "workflow"):
        kinds[kind] = {p["name"] for p in data.get(kind + "Presets", []) if not p.get("hidden")}
    return kinds


# Where a command in a quoted part ends: the next program, a ; or &, a pipe
# between spaces (a | within a quoted regular expression is not one).
COMMAND_END = r"\bcmake\b|\bctest\b|[;&]| \| "


def preset_uses(part):
    """(kind, name) of each preset a quoted part names."""
    for match in re.finditer(r"\b(cmake|ctest)\b((?:(?!" + COMMAND_END + r").)*?)--preset[= ]+([^\s'\"`)]+)", part):
        program, between, name = match.groups()
        if program == "ctest":
            kind = "test"
        elif "--build" in between:
            kind = "build"
        elif "--workflow" in between:
            kind = "workflow"
        else:
            kind = "configure"
        yield kind, name


def selections(part):
    """The regular expression of each -R of a ctest command in a quoted part
    (or of a part that is only ctest's options)."""
    for match in re.finditer(r"(?:\bctest\b|^\s*(?=-))((?:(?!" + COMMAND_END + r").)*)", part):
        for option in re.finditer(r"(?:-R|--tests-regex)[= ]+('[^']*'|\"[^\"]*\"|[^\s'\"]+)", match.group(1)):
            yield option.group(1).strip("'\"")


def test_names(build, ctest):
    """The tests the build lists. ctest writes a log of each call, a listing
    too, into the Testing directory of the directory it runs in: it runs in
    a directory of its own that names the build's, so that the log of the
    ctest run this test is part of stays whole."""
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "CTestTestfile.cmake"), "w", encoding="utf-8") as file:
            file.write('subdirs("' + os.path.abspath(build) + '")\n')
        listed = subprocess.run([ctest, "--show-only=json-v1"], cwd=directory, check=True, capture_output=True,
                                text=True)
    return [test["name"] for test in json.loads(listed.stdout)["tests"]]


class Build:
    """What a page may name: the repository's files and directories, its
    presets, and this build's tests with the families it leaves out."""

    def __init__(self, source, ctest, build, absent):
        self.files = tracked_files(source)
        self.directories = set()
        for name in self.files:
            directory = os.path.dirname(name)
            while directory:
                self.directories.add(directory)
                directory = os.path.dirname(directory)
        self.presets = presets(source)
        self.tests = test_names(build, ctest)
        self.families = {t.split(".")[0] for t in self.tests if "." in t}
        self.absent = absent
        self.checked = 0
        self.unchecked = 0

    def selects(self, regex):
        """None when the selection is of a family this build leaves out; else
        whether it selects a test (an error for no regular expression)."""
        if regex.lstrip("^").split("\\")[0].split(".")[0] in self.absent:
            return None
        regex = re.sub(r"<[^<>]+>", ".*", regex)
        return any(re.search(regex, t) for t in self.tests)

    def names(self, part):
        """None when the quoted part is no test name, or one of a family this
        build leaves out; else whether it names a test."""
        name = re.fullmatch(r"([a-z0-9_]+)\.([\w/<>*.-]+)", part)
        if not name or name.group(1) not in self.families | self.absent or name.group(2).split(".")[-1] in FILE_TYPES:
            return None
        if name.group(1) in self.absent:
            self.unchecked += 1
            return None
        expression = re.compile(wildcard(part))
        return any(expression.fullmatch(t) for t in self.tests)


# A quoted FAMILY.NAME ending in one of these is a file's name, not a test's.
FILE_TYPES = ("md", "json", "sh", "py", "cpp", "h", "txt", "log", "dll", "exe", "bin")


def page_problems(page, text, build):
    problems = []

    def check(found, problem):
        build.checked += 1
        if not found:
            problems.append(f"{page}: {problem}")

    for path in sorted(set(repository_paths(text, build.files))):
        check(path_exists(path, build.files, build.directories), f"the path {path} is not in the repository")
    for part in quoted(text):
        part = part.strip()
        for kind, name in preset_uses(part):
            if "<" not in name and "$" not in name:
                check(name in build.presets[kind], f"`{part}` names the {kind} preset {name}, which CMakePresets.json lacks")
        for regex in selections(part):
            try:
                selected = build.selects(regex)
            except re.error as error:
                check(False, f"`{part}`: -R {regex} is no regular expression ({error})")
                continue
            if selected is None:
                build.unchecked += 1
            else:
                check(selected, f"`{part}` selects no test of this build (-R {regex})")
        if re.fullmatch(r"[\w-]+", part) and re.search(r"`" + re.escape(part) + r"` presets?\b", text):
            check(part in build.presets["configure"], f"the `{part}` preset is not a configure preset of CMakePresets.json")
        named = build.names(part)
        if named is not None:
            check(named, f"`{part}` is no test of this build")
    return problems


def main(arguments):
    absent = set()
    while "--absent" in arguments:
        index = arguments.index("--absent")
        absent.add(arguments[index + 1])
        del arguments[index:index + 2]
    source, ctest, build_directory = arguments
    build = Build(source, ctest, build_directory, absent)
    problems = []
    for page in documents(source):
        with open(os.path.join(source, page), encoding="utf-8") as file:
            problems += page_problems(page, file.read(), build)
    for problem in problems:
        print(problem)
    print(f"docs: {build.checked} references checked, {len(problems)} missing; {build.unchecked} of families this "
          f"build leaves out ({', '.join(sorted(absent)) or 'none'}) not checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
