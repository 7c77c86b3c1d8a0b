"""What a Windows build of rxflash.exe carries, read from the executable with
pefile (Debian package python3-pefile): machine, console subsystem, imported
libraries, version resource and manifest.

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
