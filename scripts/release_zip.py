"""Writes the release archive of rxflash: rxflash.exe, GUIDE.txt (the guide
with CRLF line ends, which Notepad shows right) and SHA256SUMS (the format
`sha256sum -c` reads) for the two.

    python3 release_zip.py ARCHIVE EXE GUIDE_MD

The archive is reproducible: the same inputs give the same bytes. Its entries
come in a fixed order, all with one fixed time stamp and the same
permissions, and are stored uncompressed, so the bytes do not depend on the
zlib that a machine happens to have either.
"""
import hashlib
import sys
import zipfile

# The earliest time a zip entry can carry (its DOS date starts in 1980).
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
# A regular file, readable by all, writable by its owner.
REGULAR_FILE_MODE = 0o100644
CREATED_ON_UNIX = 3


def guide_text(path):
    """The guide as GUIDE.txt: plain ASCII with CRLF line ends."""
    with open(path, "rb") as source:
        text = source.read()
    try:
        text.decode("ascii")
    except UnicodeDecodeError as error:
        sys.exit("%s: not plain ASCII (byte %d), which a Windows editor may show wrong" % (path, error.start))
    lines = text.replace(b"\r\n", b"\n").split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return b"".join(line + b"\r\n" for line in lines)


def entry(name):
    info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    info.create_system = CREATED_ON_UNIX
    info.external_attr = REGULAR_FILE_MODE << 16
    info.compress_type = zipfile.ZIP_STORED
    return info


def main():
    archive, exe, guide = sys.argv[1:4]
    with open(exe, "rb") as source:
        files = [("rxflash.exe", source.read()), ("GUIDE.txt", guide_text(guide))]
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in files)
    files.append(("SHA256SUMS", sums.encode("ascii")))
    with zipfile.ZipFile(archive, "w") as bundle:
        for name, data in files:
            bundle.writestr(entry(name), data)


if __name__ == "__main__":
    main()
