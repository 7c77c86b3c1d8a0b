"""Every message rxflash can print is in the guide's table of messages, as the
tool prints it, and every row of that table is a message it prints.

    python3 guide_messages_test.py SOURCE_DIR [unittest options]

The messages are read from the product sources: every string literal of a
printf call, and every literal that a message's tab or newline marks as one
printed through "%s" (the banner, the driver's failure lines). The guide
shows a message as it stands on the screen: between backticks, without the
tabs, blanks and line ends around it, with N for each "%d".

The usage that `rxflash /?` prints (app/usage.cpp) is no message: the guide
shows it whole, indented as a block, line for line.
"""
import os
import re
import sys
import unittest

SOURCE_DIR = sys.argv[1]
PRODUCT_FOLDERS = ("app", "receiver", "board", "nvapi", "platform")
GUIDE = os.path.join(SOURCE_DIR, "docs", "guide.md")
USAGE_SOURCE = os.path.join(SOURCE_DIR, "app", "usage.cpp")

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def decode(literal):
    return re.sub(r"\\(.)", lambda match: ESCAPES[match.group(1)], literal)


def strip_comments(code):
    """The code without its comments, string literals kept whole."""
    pieces = []
    position = 0
    for match in re.finditer(r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/', code, re.S):
        pieces.append(code[position:match.start()])
        pieces.append(match.group(0) if match.group(0).startswith('"') else " ")
        position = match.end()
    pieces.append(code[position:])
    return "".join(pieces)


def call_arguments(code, start):
    """The text between the parenthesis at code[start] and its partner."""
    depth = 0
    position = start
    while position < len(code):
        literal = LITERAL.match(code, position)
        if literal:
            position = literal.end()
            continue
        if code[position] == "(":
            depth += 1
        elif code[position] == ")":
            depth -= 1
            if depth == 0:
                return code[start + 1:position]
        position += 1
    raise ValueError("unbalanced parentheses after offset %d" % start)


def printed_texts(code):
    """The decoded string literals of a source that the tool prints."""
    texts = set()
    for call in re.finditer(r"\bprintf\s*\(", code):
        arguments = call_arguments(code, call.end() - 1)
        texts.update(decode(literal) for literal in LITERAL.findall(arguments))
    for literal in LITERAL.findall(code):
        text = decode(literal)
        if text.startswith("\t") or text.endswith("\n"):
            texts.add(text)
    return texts


def as_on_screen(text):
    """A message as the guide shows it; None for a bare format or punctuation."""
    shown = text.strip(" \t\n").replace("%d", "N")
    if not re.search(r"[A-Za-z]", shown.replace("%s", "")):
        return None
    return shown


def product_messages():
    messages = set()
    for folder in PRODUCT_FOLDERS:
        for root, _, files in os.walk(os.path.join(SOURCE_DIR, folder)):
            for name in files:
                if name.endswith((".cpp", ".h")) and os.path.join(root, name) != USAGE_SOURCE:
                    with open(os.path.join(root, name), encoding="utf-8") as source:
                        code = strip_comments(source.read())
                    messages.update(filter(None, map(as_on_screen, printed_texts(code))))
    return messages


def usage_lines():
    """The lines of the usage text, as printed."""
    with open(USAGE_SOURCE, encoding="utf-8") as source:
        code = strip_comments(source.read())
    literals = re.search(r'Usage\[\] =\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);', code)
    return "".join(decode(literal) for literal in LITERAL.findall(literals.group(1))).splitlines()


def guide_table_messages(guide):
    """The first cells of the table of messages: `message` | ..."""
    return {match.group(1) for match in re.finditer(r"^\| `([^`]+)` \|", guide, re.M)}


class ExtractionReadsTheCode(unittest.TestCase):
    """The extraction itself, on code written here."""

    CASES = [
        ('std::printf("\\tFirmware sector %d updating", sector + 1);', {"Firmware sector N updating"}),
        ('std::printf(nvidia ? "Can not find NVIDIA VGA\\n" : "Can not find AMD VGA\\n");',
         {"Can not find NVIDIA VGA", "Can not find AMD VGA"}),
        ('inline constexpr char Banner[] = "\\t=== Zorb ===";\nstd::printf("%s\\n", Banner);', {"=== Zorb ==="}),
        ('return Transfer(f, "ATI API Read I2C  fail\\n", type);', {"ATI API Read I2C  fail"}),
        ('std::printf(\n    "\\n \\t[ Re-Start ]\\n");', {"[ Re-Start ]"}),
        ('std::printf(".");\nconstexpr char Name[] = "\\\\KAV.DLL";\nLoad("nvapi.dll");', set()),
        ('// std::printf("commented out\\n");\n/* "\\tblock\\n" */', set()),
    ]

    def test_cases(self):
        for code, expected in self.CASES:
            with self.subTest(code=code):
                found = set(filter(None, map(as_on_screen, printed_texts(strip_comments(code)))))
                self.assertEqual(found, expected)


class GuideListsEveryMessage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.messages = product_messages()
        with open(GUIDE, encoding="ascii") as guide:
            cls.listed = guide_table_messages(guide.read())

    def test_the_sources_yield_messages(self):
        self.assertTrue(self.messages, "no message found in the product sources")

    def test_every_message_is_in_the_table(self):
        self.assertEqual(sorted(self.messages - self.listed), [], "messages the guide's table lacks")

    def test_every_row_is_a_message(self):
        self.assertEqual(sorted(self.listed - self.messages), [], "rows of the guide's table the tool never prints")


class GuideShowsTheUsage(unittest.TestCase):
    def test_the_usage_is_in_the_guide_whole(self):
        lines = usage_lines()
        self.assertGreater(len(lines), 5, "no usage text found in " + USAGE_SOURCE)
        block = "\n".join(("    " + line).rstrip() for line in lines) + "\n"
        with open(GUIDE, encoding="ascii") as guide:
            shown = block in guide.read()
        self.assertTrue(shown, "the guide does not show the usage as rxflash /? prints it:\n" + block)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
