#!/usr/bin/env python3
"""Whether Windows programs start on Windows XP SP3, read from their files.

usage: xp_imports.py TABLE PROGRAM...

A program that imports a function the system lacks does not start at all,
and one whose PE header asks for a newer system is refused by the loader.
So every import of every PROGRAM must be in TABLE (tests/ship/xp_imports.txt),
each row there must name a documented minimum of Windows XP SP3 or earlier,
and the header's OS and subsystem versions must be 5.1 or lower.  A new
import fails until someone has looked it up and added its row.  Exits 1 and
names every fault.
"""
import struct
import sys

# The minimums a row may give (Microsoft's "minimum supported client").
XP_OR_EARLIER = {
    "Windows 95", "Windows 98", "Windows NT 3.1", "Windows NT 3.5", "Windows NT 4.0", "Windows 2000",
    "Windows XP", "Windows XP SP1", "Windows XP SP2", "Windows XP SP3",
}
MAX_VERSION = (5, 1)


def read_table(path):
    """{(dll, function): minimum}, and the faults of the table itself."""
    table, faults = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 2)
            if len(parts) != 3:
                faults.append(f"{path}:{number}: want DLL FUNCTION MINIMUM, got {line!r}")
                continue
            dll, function, minimum = parts
            if minimum not in XP_OR_EARLIER:
                faults.append(f"{path}:{number}: {function}: minimum {minimum!r} is later than Windows XP SP3")
            table[(dll.lower(), function)] = minimum
    return table, faults


class Image:
    """The parts of a PE file the check reads."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = self.u16(optional)
        if magic not in (0x10B, 0x20B):
            raise ValueError(f"unknown optional header magic {magic:#x}")
        self.pe32_plus = magic == 0x20B
        self.os_version = (self.u16(optional + 40), self.u16(optional + 42))
        self.subsystem_version = (self.u16(optional + 48), self.u16(optional + 50))
        self.subsystem = self.u16(optional + 68)
        self.directories = optional + (112 if self.pe32_plus else 96)
        self.sections = []
        at = optional + optional_size
        for i in range(sections):
            virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 40 * i + 8)
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError(f"address {rva:#x} lies in no section")

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def thunks(self, rva):
        """Names (or "#ordinal") of one DLL's import lookup table."""
        width, flag = (8, 1 << 63) if self.pe32_plus else (4, 1 << 31)
        at = self.offset(rva)
        while True:
            entry = int.from_bytes(self.data[at:at + width], "little")
            if entry == 0:
                return
            yield f"#{entry & 0xFFFF}" if entry & flag else self.text((entry & 0x7FFFFFFF) + 2)
            at += width

    def imports(self):
        """(dll, function) for the import and delay-import directories."""
        rva, _ = self.directory(1)
        if rva:
            at = self.offset(rva)
            while True:
                lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                dll = self.text(name)
                for function in self.thunks(lookup or first):
                    yield dll, function
                at += 20
        rva, _ = self.directory(13)
        if rva:
            at = self.offset(rva)
            while True:
                attributes, name, _, _, lookup = struct.unpack_from("<IIIII", self.data, at)
                if name == 0:
                    break
                # Old-style descriptors (attribute bit 0 clear) hold addresses, not RVAs.
                base = 0 if attributes & 1 else self.image_base()
                dll = self.text(name - base)
                for function in self.thunks(lookup - base):
                    yield dll, function
                at += 32

    def image_base(self):
        at = self.directories - (112 if self.pe32_plus else 96) + (24 if self.pe32_plus else 28)
        return struct.unpack_from("<Q" if self.pe32_plus else "<I", self.data, at)[0]


def check(table, path):
    """The faults of one program."""
    with open(path, "rb") as f:
        try:
            image = Image(f.read())
        except (ValueError, struct.error) as e:
            return [f"{path}: not a Windows program: {e}"]
    faults = []
    for name, version in (("OS version", image.os_version), ("subsystem version", image.subsystem_version)):
        if version > MAX_VERSION:
            faults.append(f"{path}: the PE header's {name} is {version[0]}.{version[1]:02d}, above 5.01 (Windows XP)")
    seen = set()
    for dll, function in image.imports():
        if (dll.lower(), function) in table or (dll.lower(), function) in seen:
            continue
        seen.add((dll.lower(), function))
        faults.append(f"{path}: imports {dll} {function}, which is not in the table of functions "
                      "known to be on Windows XP SP3 (look up its minimum and add a row)")
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    table, faults = read_table(argv[1])
    for path in argv[2:]:
        faults += check(table, path)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{len(argv) - 2} program(s) start on Windows XP SP3")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
