"""What a Windows build of rxflash.exe carries, read from the executable with
pefile (Debian package python3-pefile): machine, console subsystem, imported
libraries, none of the C++ runtime's exception code, its size, version
resource and manifest.

    python3 executable_test.py EXE MACHINE MANIFEST_ARCHITECTURE [unittest options]

MACHINE is a pefile machine name such as IMAGE_FILE_MACHINE_I386. Exits 77
(skipped) when EXE was not built.
"""
import os
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

EXE, MACHINE, MANIFEST_ARCHITECTURE = sys.argv[1:4]
VERSION = "1.0.0.0"
RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]

# The most the executable may weigh: 64 KiB, room for the tool's own code
# with the C runtime's printf, which is all it needs. The C++ runtime's
# exception machinery alone (brought in once by two function-local statics
# and std::chrono) tripled it: a build past this has linked in something big
# that the tool does not need. docs/building.md gives today's size.
SIZE_BUDGET = 64 * 1024

# What the C++ runtime's exception machinery leaves in an executable that
# links it (a throw, or a function-local static's thread-safe guard, which
# throws on a recursive initialisation, brings it all in): the messages of
# its verbose terminate handler, the C++ demangler that handler calls, the
# names of the runtime's exception classes. The tool throws nothing.
EXCEPTION_RUNTIME_MARKS = {
    b"terminate called": "the verbose terminate handler",
    b"(anonymous namespace)": "the C++ demangler (__cxa_demangle)",
    b"std::bad_exception": "the exception classes of the C++ runtime",
    b"__gnu_cxx::__concurrence_lock_error": "the exception thrown by a failing static guard",
}


def resource(pe, type_id, name_id):
    """The data of resource (type_id, name_id) in its first language, or None."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries if type_entry.id == type_id else []:
            if name_entry.id == name_id:
                data = name_entry.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def elements(root, name):
    """Every element of the tree with this local name, whatever its namespace."""
    return [element for element in root.iter() if element.tag.rsplit("}", 1)[-1] == name]


def version_string(most_significant, least_significant):
    return "%d.%d.%d.%d" % (most_significant >> 16, most_significant & 0xFFFF, least_significant >> 16,
                            least_significant & 0xFFFF)


class WindowsExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)

    def test_is_a_console_program_for_its_machine(self):
        self.assertEqual(pefile.MACHINE_TYPE.get(self.pe.FILE_HEADER.Machine), MACHINE)
        self.assertEqual(pefile.SUBSYSTEM_TYPE.get(self.pe.OPTIONAL_HEADER.Subsystem), "IMAGE_SUBSYSTEM_WINDOWS_CUI")

    # The compiler's runtime is linked in and USER32 is loaded at run time, so
    # the executable imports only what every Windows installation has.
    def test_imports_only_kernel32_and_the_system_c_runtime(self):
        libraries = {entry.dll.decode().upper() for entry in getattr(self.pe, "DIRECTORY_ENTRY_IMPORT", [])}
        self.assertEqual(libraries, {"KERNEL32.DLL", "MSVCRT.DLL"})

    def test_links_none_of_the_cpp_runtime_exception_code(self):
        data = self.pe.__data__
        found = ["%r (%s)" % (mark, what) for mark, what in EXCEPTION_RUNTIME_MARKS.items() if data.find(mark) >= 0]
        self.assertEqual(found, [], "the executable links the C++ runtime's exception code")

    def test_stays_within_its_size_budget(self):
        size = os.path.getsize(EXE)
        print("\n%s: %d bytes, budget %d" % (EXE, size, SIZE_BUDGET), file=sys.stderr)
        self.assertLessEqual(size, SIZE_BUDGET, "%s is %d bytes, past its budget of %d" % (EXE, size, SIZE_BUDGET))

    def test_version_resource_says_version_1000(self):
        self.assertIsNotNone(resource(self.pe, RT_VERSION, 1), "no version resource with id 1")
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(version_string(fixed.FileVersionMS, fixed.FileVersionLS), VERSION)
        self.assertEqual(version_string(fixed.ProductVersionMS, fixed.ProductVersionLS), VERSION)
        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
        self.assertEqual(strings.get("FileVersion"), VERSION)
        self.assertEqual(strings.get("ProductVersion"), VERSION)

    def test_manifest_asks_for_administrator_rights(self):
        data = resource(self.pe, RT_MANIFEST, 1)
        self.assertIsNotNone(data, "no manifest with id 1")
        root = ElementTree.fromstring(data)
        levels = elements(root, "requestedExecutionLevel")
        self.assertEqual(len(levels), 1)
        self.assertEqual(levels[0].get("level"), "requireAdministrator")
        self.assertEqual(levels[0].get("uiAccess"), "false")
        # The executable's own identity, a child of the root element.
        identities = [child for child in root if child.tag.rsplit("}", 1)[-1] == "assemblyIdentity"]
        self.assertEqual(len(identities), 1)
        self.assertEqual(identities[0].get("processorArchitecture"), MANIFEST_ARCHITECTURE)


if __name__ == "__main__":
    if not os.path.isfile(EXE):
        print("SKIP: %s was not built (its MinGW-w64 toolchain was missing when this build was configured)" % EXE)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
