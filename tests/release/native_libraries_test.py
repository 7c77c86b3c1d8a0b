"""The native tool needs nothing of the C++ runtime: its own code refers to no
symbol of the C++ library or of the unwinder (a function-local static's
guard, std::chrono's clock, a throw, operator new would), and the executable
names no shared library but the C library's (and libdl's, where the C library
keeps the dynamic loader's functions apart) among those it needs at run
time: no libstdc++, libgcc_s or libm.

    python3 native_libraries_test.py EXE SANITIZED OBJECT... [-- unittest options]

OBJECT is an object file or a static library of the product's own code.
SANITIZED is ON for a build under the sanitizers, whose runtimes bring the
C++ library along: the executable's needs then say nothing about the
product's, and only its objects are read, less what the instrumentation
itself refers to.
"""
import re
import subprocess
import sys
import unittest

ARGUMENTS = sys.argv[1:]
if "--" in ARGUMENTS:
    UNITTEST_ARGUMENTS = ARGUMENTS[ARGUMENTS.index("--") + 1:]
    ARGUMENTS = ARGUMENTS[:ARGUMENTS.index("--")]
else:
    UNITTEST_ARGUMENTS = []
EXE, SANITIZED, *OBJECTS = ARGUMENTS

# What the executable may need: the C library, and libdl where it is a
# library of its own (glibc before 2.34). libcrypto is loaded when the log
# first needs a digest, never named.
ALLOWED_LIBRARIES = re.compile(r"^(libc\.so\.\d+|libdl\.so\.\d+)$")

# The mangled names of the C++ runtime's own symbols: anything in std:: or
# __gnu_cxx::, its ABI entries (__cxa_guard_acquire, __cxa_throw, ...), the
# exception personality, the unwinder, type information and virtual tables
# of its classes, operator new and delete.
RUNTIME_SYMBOL = re.compile(r"^(_ZN?K?St|_ZN9__gnu_cxx|_ZN10__cxxabiv1|_ZT[VIS]|__cxa_|__gxx_|_Unwind_|_Zn[wa]|_Zd[la])")

# What the sanitizers' instrumentation itself refers to: UndefinedBehaviorSanitizer's
# check of calls through function pointers describes each function's type
# with the C++ runtime's type information, even without -frtti.
SANITIZER_SYMBOLS = {"_ZTVN10__cxxabiv120__function_type_infoE"}


def needed_libraries(path):
    output = subprocess.run(["readelf", "--dynamic", "--wide", path], check=True, capture_output=True,
                            text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output)


def undefined_symbols(path):
    output = subprocess.run(["nm", "--undefined-only", "--format=posix", path], check=True, capture_output=True,
                            text=True).stdout
    # "name U" lines; a library's members are headed by "library[member]:".
    return {line.split()[0] for line in output.splitlines() if line.split()[1:2] == ["U"]}


class NativeLibraries(unittest.TestCase):
    def test_names_no_runtime_library_but_the_c_library(self):
        if SANITIZED == "ON":
            self.skipTest("a sanitized build links the sanitizers' runtimes, which need the C++ library; "
                          "the release and debug presets' builds are checked")
        libraries = needed_libraries(EXE)
        print("\n%s needs %s" % (EXE, " ".join(libraries)), file=sys.stderr)
        self.assertIn("libc.so.6", libraries)
        self.assertEqual([library for library in libraries if not ALLOWED_LIBRARIES.match(library)], [])

    def test_product_code_refers_to_nothing_of_the_cpp_runtime(self):
        symbols = {path: undefined_symbols(path) for path in OBJECTS}
        # The log opens its file with the C library's fopen: a reading that
        # finds no such reference read nothing.
        self.assertIn("fopen", set().union(*symbols.values()), "no undefined symbol read from %s" % OBJECTS)
        for path, names in symbols.items():
            with self.subTest(path=path):
                found = sorted(name for name in names if RUNTIME_SYMBOL.match(name))
                if SANITIZED == "ON":
                    found = [name for name in found if name not in SANITIZER_SYMBOLS]
                self.assertEqual(found, [])

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + UNITTEST_ARGUMENTS, verbosity=2)
