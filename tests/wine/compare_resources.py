#!/usr/bin/env python3
"""Compares the resources of our resource compiler's .res file with those of the executable that
the cross build made (its .rsrc section): each type, name and language.

Every resource must be in both, in the same language, with the same bytes, except for what windres is known to write
otherwise in dialog templates (each reported): it upper-cases the window class names given as
text, and it writes an ICON control's width and height as 0 (the control then takes the icon's
size). Exit code 0 when nothing else differs.
"""
import struct
import sys


def read_res(path):
    data = open(path, "rb").read()
    out = {}
    at = 0

    def name(pos):
        if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
        chars = []
        while True:
            (c,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if c == 0:
                return "".join(map(chr, chars)), pos
            chars.append(c)

    while at + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, at)
        rtype, pos = name(at + 8)
        rname, pos = name(pos)
        pos = (pos + 3) & ~3
        language = struct.unpack_from("<H", data, pos + 6)[0]
        if not (rtype == 0 and size == 0):
            out[(rtype, rname, language)] = data[at + header : at + header + size]
        at = (at + header + size + 3) & ~3
    return out


def read_exe(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    rsrc_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]  # PE32+: directory 2
    table = optional + optional_size
    offset_of = None
    for index in range(sections):
        size, rva, _, raw = struct.unpack_from("<IIII", data, table + index * 40 + 8)
        if rva <= rsrc_rva < rva + size:
            offset_of = lambda r, rva=rva, raw=raw: raw + r - rva  # noqa: E731
    base = offset_of(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + ids):
            key, value = struct.unpack_from("<II", data, base + directory + 16 + index * 8)
            if key & 0x80000000:
                at = base + (key & 0x7FFFFFFF)
                (length,) = struct.unpack_from("<H", data, at)
                key = data[at + 2 : at + 2 + 2 * length].decode("utf-16-le").upper()
            yield key, value & 0x7FFFFFFF

    out = {}
    for rtype, names in entries(0):
        for rname, languages in entries(names):
            for language, leaf in entries(languages):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset_of(rva)
                out[(rtype, rname, language)] = data[start : start + size]
    return out


class Template:
    """The parts of a DLGTEMPLATEEX: the header bytes and each item's fields."""

    def __init__(self, data):
        self.data = data
        self.pos = 26  # dlgVer .. cy
        count = struct.unpack_from("<H", data, 16)[0]
        style = struct.unpack_from("<I", data, 12)[0]
        for _ in range(3):  # menu, class, caption
            self.sz_or_ord()
        if style & 0x40:  # DS_SETFONT
            self.pos += 6
            self.sz_or_ord()
        self.header = data[: self.pos]
        self.items = []
        for _ in range(count):
            self.pos = (self.pos + 3) & ~3
            fixed = list(struct.unpack_from("<IIIhhhhi", data, self.pos))
            self.pos += 24
            window_class = self.sz_or_ord()
            title = self.sz_or_ord()
            (extra,) = struct.unpack_from("<H", data, self.pos)
            self.pos += 2 + extra
            self.items.append((fixed, window_class, title))

    def sz_or_ord(self):
        (first,) = struct.unpack_from("<H", self.data, self.pos)
        if first == 0xFFFF:
            value = struct.unpack_from("<H", self.data, self.pos + 2)[0]
            self.pos += 4
            return value
        chars = []
        while True:
            (c,) = struct.unpack_from("<H", self.data, self.pos)
            self.pos += 2
            if c == 0:
                return "".join(map(chr, chars))
            chars.append(c)


def compare_dialogs(key, ours, theirs, notes):
    a, b = Template(ours), Template(theirs)
    if a.header != b.header or len(a.items) != len(b.items):
        return False
    for index, ((fa, ca, ta), (fb, cb, tb)) in enumerate(zip(a.items, b.items)):
        if isinstance(ca, str) and isinstance(cb, str) and ca != cb and ca.upper() == cb:
            notes.append(f"{key} item {index}: windres wrote the class {ca!r} as {cb!r}")
            cb = ca
        is_icon = ca == 0x82 and (fa[2] & 0x1F) == 0x03  # a static with SS_ICON
        if is_icon and fa[:5] == fb[:5] and fb[5:7] == [0, 0] and fa[5:7] != [0, 0]:
            notes.append(f"{key} item {index}: windres wrote the icon's size {fa[5]}x{fa[6]} as 0x0")
            fb = fb[:5] + fa[5:7] + fb[7:]
        if (fa, ca, ta) != (fb, cb, tb):
            return False
    return True


def main():
    ours = read_res(sys.argv[1])
    theirs = read_exe(sys.argv[2]) if sys.argv[2].lower().endswith(".exe") else read_res(sys.argv[2])
    failures = 0
    notes = []
    for key in sorted(set(ours) | set(theirs), key=str):
        if key not in ours or key not in theirs:
            print(f"FAIL  resource {key} only in {sys.argv[1] if key in ours else sys.argv[2]}")
            failures += 1
        elif ours[key] != theirs[key] and not (
            key[0] == 5 and compare_dialogs(key, ours[key], theirs[key], notes)
        ):
            print(f"FAIL  resource {key} differs")
            failures += 1
    for note in notes:
        print(f"note  {note}")
    print(f"{'ok   ' if failures == 0 else 'FAIL '} {len(ours)} resources compared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
