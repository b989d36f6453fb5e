#!/usr/bin/python3
"""Structure checker for NIFF 6b files ("RIFX" form, big-endian).

    niffcheck.py FILE [--expect-order NAME,NAME,...]

Walks the whole form and checks, independently of the program's NIFF
library: every chunk and list size against its parent and the file, list
sizes of at least 4, pad bytes (present and zero) after odd data, chunk ids
against the NIFF chunk table, each chunk's fixed part length, each tag
stream (known tag ids, the data size of each tag type, pad bytes, tags that
exactly fill the chunk), the 'clt ' chunk (valid codes in ascending byte
order, lengths equal to the table's, every chunk of the file listed), and
every string offset against the 'stbl' chunk.

Prints one JSON object: ok, errors, size, order (the walk's names in file
order: "form" for the form, a list's type, a chunk's id), items (each list
and chunk with offset, size, depth, decoded fields, tags), clt and strings.
--expect-order asks that the names occur in the walk in that order (not
necessarily next to each other); names shorter than 4 characters are padded
with spaces ("clt" is "clt "). Exit status 0 when the file is sound, 1 when
not, 2 on a usage error.
"""
import json
import struct
import sys

# Field types: B BYTE, b SIGNEDBYTE, h SHORT, l LONG, R RATIONAL, S STROFFSET,
# F FONTIDX, C FOURCC, 8 eight raw characters, 2 two raw characters.
WIDTH = {"B": 1, "b": 1, "h": 2, "l": 4, "R": 4, "S": 4, "F": 2, "C": 4, "8": 8, "2": 2}

# id -> (fixed part, CLT length); a CLT length of -1 means no tags.
CHUNKS = {
    "augd": ("", 0), "clt ": ("", -1), "epsg": ("", -1), "glis": ("", 0),
    "pghd": ("", 0), "port": ("", 0), "pst1": ("", -1), "pst3": ("", -1),
    "slur": ("", 0), "sthd": ("", 0), "stem": ("", 0), "stbl": ("", -1),
    "syhd": ("", 0), "taga": ("", 0), "tagi": ("", 0), "tie ": ("", 0),
    "tupl": ("", 0),
    "acdl": ("B", 1), "altg": ("BS", 5), "arpg": ("B", 1), "artc": ("h", 2),
    "barl": ("BBh", 4), "beam": ("BB", 2), "chrd": ("S", 4), "clef": ("BbB", 3),
    "cstg": ("h", 2), "dflt": ("FFFFFFBB", 14), "dynm": ("B", 1), "figb": ("S", 4),
    "fing": ("B", 1), "fntd": ("ShhhB", 11), "font": ("ChB", 7), "gtgr": ("BBS", 6),
    "gttb": ("Bb", 2), "hrpn": ("B", 1), "harp": ("S", 4), "keyn": ("B", 1),
    "keys": ("b", 1), "line": ("B", 1), "lyrc": ("SB", 5), "meas": ("BBhFBBB", 9),
    "midi": ("B", -1), "nnfo": ("8BBhh", 14), "note": ("BbR", 6), "octv": ("BBBS", 7),
    "ornm": ("h", 2), "pren": ("B", 1), "part": ("hSSBbbb", 14), "pdlo": ("B", 1),
    "pdlp": ("B", 1), "rhrs": ("SB", 5), "rept": ("hB", 3), "rest": ("BbR", 6),
    "stfg": ("Bhh", 5), "ssep": ("B", 1), "tmpn": ("B", 1), "tmpo": ("SRh", 10),
    "text": ("S", 4), "timn": ("B", 1), "time": ("bB", 2), "tmsl": ("BR", 5),
    "tmlo": ("BB", 2),
}
INFO_IDS = ["IARL", "IART", "ICMS", "ICMT", "ICOP", "ICRD", "ICRP", "IDIM", "IDPI", "IENG",
            "IGNR", "IKEY", "ILGT", "IMED", "INAM", "IPLT", "IPRD", "ISBJ", "ISFT", "ISHP",
            "ISRC", "ISRF"]
for _id in INFO_IDS:
    CHUNKS[_id] = ("", -1)

MAX_DEPTH = 64  # far beyond NIFF's own nesting; keeps a hostile file from recursing away

LIST_TYPES = {"setp", "prts", "INFO", "grup", "fnts", "grph", "data", "page", "syst", "staf"}

# tag id -> (name, data)
TAGS = {
    1: ("AbsPlacement", "hh"), 2: ("AltEnding", "B"), 3: ("AnchorOverride", "C"),
    4: ("ArticDirection", "B"), 5: ("BezierIncoming", "hh"), 6: ("BezierOutgoing", "hh"),
    7: ("ChordSymbolsOffset", "h"), 8: ("CustomFontChar", "F2"), 9: ("CustomGraphicTag", "h"),
    10: ("EndOfSystem", ""), 11: ("FannedBeam", "h"), 12: ("FigBassOffset", "h"),
    13: ("FontID", "F"), 14: ("GraceNote", "R"), 15: ("GuitarGridOffset", "h"),
    16: ("GuitarTabTag", ""), 17: ("Height", "h"), 18: ("ID", "h"), 19: ("Invisible", ""),
    20: ("LargeSize", ""), 21: ("LineQuality", "B"), 22: ("LogicalPlacement", "BBB"),
    23: ("LyricVerseOffset", "hB"), 24: ("MidiPerformance", "llBB"),
    25: ("MultiNodeEndOfSyst", ""), 26: ("MultiNodeStartOfSyst", ""),
    27: ("NumberOfFlags", "B"), 28: ("NumberOfNodes", "h"), 29: ("NumStaffLines", "B"),
    30: ("Ossia", "B"), 31: ("PartDescOverride", "bbb"), 32: ("PartID", "h"),
    33: ("RefPtOverride", "BBBB"), 34: ("RehearsalOffset", "h"), 35: ("RestNumeral", "h"),
    36: ("Silent", ""), 37: ("SlashedStem", ""), 38: ("SmallSize", ""),
    39: ("SpacingByPart", ""), 40: ("SplitStem", ""), 41: ("StaffName", ""),
    42: ("StaffStep", "b"), 43: ("Thickness", "h"), 44: ("TieDirection", "B"),
    45: ("TupletDesc", "RRB"), 46: ("NumberStyle", "B"), 47: ("VoiceID", "h"), 48: ("Width", "h"),
    # A private tag: two identifying characters and five LONGs (the page's
    # image name, resolution and deskew).
    255: ("Private", "2lllll"),
}


def fmt_width(fmt):
    return sum(WIDTH[c] for c in fmt)


def fcc_text(raw):
    return raw.decode("latin-1")


def fcc_valid(raw):
    """Letters or digits from the first character, then only spaces."""
    spaces = False
    for byte in raw:
        c = chr(byte)
        if spaces:
            if c != " ":
                return False
        elif not (c.isascii() and c.isalnum()):
            if c != " ":
                return False
            spaces = True
    return True


def decode(fmt, data):
    values, pos = [], 0
    for c in fmt:
        w = WIDTH[c]
        chunk = data[pos:pos + w]
        if c == "B":
            values.append(chunk[0])
        elif c == "b":
            values.append(struct.unpack(">b", chunk)[0])
        elif c in "hF":
            values.append(struct.unpack(">h", chunk)[0])
        elif c in "lS":
            values.append(struct.unpack(">i", chunk)[0])
        elif c == "R":
            values.append(list(struct.unpack(">hh", chunk)))
        elif c == "C":
            values.append(fcc_text(chunk))
        else:  # raw characters
            values.append(chunk.rstrip(b"\0").decode("latin-1"))
        pos += w
    return values


class Checker:
    def __init__(self, data):
        self.data = data
        self.errors = []
        self.order = []
        self.items = []
        self.clt = None            # [(id, length)] from the file's 'clt ' chunk
        self.stbl = None           # (offset of data, bytes)
        self.stroffsets = []       # (item, field index, value)

    def error(self, offset, text):
        self.errors.append("at %d: %s" % (offset, text))

    def u32(self, pos):
        return struct.unpack(">I", self.data[pos:pos + 4])[0]

    def run(self):
        d = self.data
        if len(d) < 12:
            self.error(0, "file of %d bytes is shorter than a form header" % len(d))
            return
        if d[0:4] != b"RIFX":
            self.error(0, "form id is %r, not 'RIFX'" % fcc_text(d[0:4]))
            return
        size = self.u32(4)
        if d[8:12] != b"NIFF":
            self.error(8, "form type is %r, not 'NIFF'" % fcc_text(d[8:12]))
        end = 8 + size
        if size < 4:
            self.error(4, "form size %d is below 4" % size)
            return
        if end > len(d):
            self.error(4, "form size %d runs past the end of the file (%d bytes): truncated"
                       % (size, len(d)))
            end = len(d)
        else:
            padded = end + (size & 1)
            if padded > len(d):
                self.error(end, "form pad byte missing")
            elif padded < len(d):
                self.error(padded, "%d bytes after the form" % (len(d) - padded))
        self.order.append("form")
        self.items.append({"kind": "list", "id": "RIFX", "type": "NIFF", "offset": 0,
                           "size": size, "depth": 0})
        self.walk_list(12, end, 1)
        self.check_clt_covers_file()
        self.check_strings()

    def walk_list(self, pos, end, depth):
        d = self.data
        while pos < end:
            if end - pos < 8:
                self.error(pos, "%d bytes left in the list, too few for a chunk header" % (end - pos))
                return
            raw_id = d[pos:pos + 4]
            cid = fcc_text(raw_id)
            size = self.u32(pos + 4)
            data_end = pos + 8 + size
            if data_end > end:
                self.error(pos, "chunk %r of size %d runs past its parent (ends %d, parent %d)"
                           % (cid, size, data_end, end))
                return
            if cid == "LIST":
                if size < 4:
                    self.error(pos, "list size %d below four bytes" % size)
                    return
                ltype = fcc_text(d[pos + 8:pos + 12])
                if ltype not in LIST_TYPES:
                    self.error(pos, "unknown list type %r" % ltype)
                self.order.append(ltype)
                self.items.append({"kind": "list", "id": "LIST", "type": ltype, "offset": pos,
                                   "size": size, "depth": depth})
                if depth >= MAX_DEPTH:
                    self.error(pos, "lists nested deeper than %d" % MAX_DEPTH)
                    return
                self.walk_list(pos + 12, data_end, depth + 1)
            elif cid in ("RIFF", "RIFX"):
                self.error(pos, "form %r nested in a list" % cid)
                return
            else:
                self.order.append(cid)
                self.check_chunk(pos, cid, size, depth)
            if size & 1:
                if data_end >= end:
                    self.error(data_end, "pad byte after odd chunk %r missing" % cid)
                    return
                if d[data_end] != 0:
                    self.error(data_end, "pad byte after chunk %r is %d, not 0" % (cid, d[data_end]))
            pos = data_end + (size & 1)

    def check_chunk(self, pos, cid, size, depth):
        d = self.data
        item = {"kind": "chunk", "id": cid, "offset": pos, "size": size, "depth": depth,
                "fields": [], "tags": []}
        self.items.append(item)
        start = pos + 8
        body = d[start:start + size]
        if cid not in CHUNKS:
            self.error(pos, "unknown chunk id %r" % cid)
            return
        fmt, clt = CHUNKS[cid]
        fixed = fmt_width(fmt)
        if clt >= 0 and fixed != clt:
            raise AssertionError("checker table disagrees for %r" % cid)
        if size < fixed:
            self.error(pos, "chunk %r of size %d is shorter than its fixed part (%d)" % (cid, size, fixed))
            return
        item["fields"] = decode(fmt, body[:fixed])
        for i, c in enumerate(fmt):
            if c == "S":
                self.stroffsets.append((item, i, item["fields"][i]))
        if cid == "clt ":
            self.read_clt(pos, body)
        elif cid == "stbl":
            if self.stbl is not None:
                self.error(pos, "second 'stbl' chunk")
            if size and body[-1] != 0:
                self.error(pos, "string table does not end with a zero byte")
            self.stbl = (start, body)
        if clt < 0:
            return
        self.walk_tags(item, start + fixed, start + size)

    def walk_tags(self, item, pos, end):
        d = self.data
        while pos < end:
            if end - pos < 2:
                self.error(pos, "one byte left in chunk %r, too few for a tag" % item["id"])
                return
            tid, tsize = d[pos], d[pos + 1]
            data_end = pos + 2 + tsize
            if data_end > end:
                self.error(pos, "tag %d of size %d runs past chunk %r" % (tid, tsize, item["id"]))
                return
            tag = {"id": tid, "size": tsize}
            if tid not in TAGS:
                self.error(pos, "unknown tag id %d in chunk %r" % (tid, item["id"]))
            else:
                name, fmt = TAGS[tid]
                tag["name"] = name
                if tsize != fmt_width(fmt):
                    self.error(pos, "tag %s has size %d, not %d" % (name, tsize, fmt_width(fmt)))
                else:
                    tag["data"] = decode(fmt, d[pos + 2:data_end])
            item["tags"].append(tag)
            if tsize & 1:
                if data_end >= end:
                    self.error(data_end, "pad byte after odd tag %d missing" % tid)
                    return
                if d[data_end] != 0:
                    self.error(data_end, "pad byte after tag %d is %d, not 0" % (tid, d[data_end]))
            pos = data_end + (tsize & 1)

    def read_clt(self, pos, body):
        if self.clt is not None:
            self.error(pos, "second 'clt ' chunk")
        if len(body) % 8:
            self.error(pos, "chunk length table of %d bytes is not whole entries" % len(body))
        entries = []
        for i in range(0, len(body) - len(body) % 8, 8):
            raw = body[i:i + 4]
            length = struct.unpack(">i", body[i + 4:i + 8])[0]
            cid = fcc_text(raw)
            if not fcc_valid(raw):
                self.error(pos + 8 + i, "invalid chunk id %r in the chunk length table" % cid)
            elif cid not in CHUNKS:
                self.error(pos + 8 + i, "unknown chunk id %r in the chunk length table" % cid)
            elif CHUNKS[cid][1] != length:
                self.error(pos + 8 + i, "chunk length table gives %r length %d, not %d"
                           % (cid, length, CHUNKS[cid][1]))
            if entries and raw <= entries[-1][2]:
                self.error(pos + 8 + i, "chunk length table entry %r out of order after %r"
                           % (cid, entries[-1][0]))
            entries.append((cid, length, raw))
        self.clt = [(cid, length) for cid, length, _ in entries]

    def check_clt_covers_file(self):
        if self.clt is None:
            return
        listed = {cid for cid, _ in self.clt}
        for item in self.items:
            if item["kind"] == "chunk" and item["id"] in CHUNKS and item["id"] not in listed:
                self.error(item["offset"], "chunk %r missing from the chunk length table" % item["id"])

    def check_strings(self):
        starts = {}
        if self.stbl is not None:
            _, body = self.stbl
            begin = 0
            for i, byte in enumerate(body):
                if byte == 0:
                    starts[begin] = body[begin:i].decode("latin-1")
                    begin = i + 1
        for item, index, value in self.stroffsets:
            item.setdefault("texts", [])
            if value == -1:
                item["texts"].append(None)
                continue
            if self.stbl is None:
                self.error(item["offset"], "string offset %d with no 'stbl' chunk" % value)
                item["texts"].append(None)
            elif value not in starts:
                self.error(item["offset"], "string offset %d in %r is not the start of a string"
                           % (value, item["id"]))
                item["texts"].append(None)
            else:
                item["texts"].append(starts[value])
        self.strings = [starts[k] for k in sorted(starts)]


def expect_order(order, expected):
    want = [(name + "    ")[:4] if len(name) < 4 else name for name in expected]
    i = 0
    for name in order:
        if i < len(want) and name == want[i]:
            i += 1
    if i < len(want):
        after = ("after %r" % want[i - 1]) if i else "at all"
        return "expected order: %r not found %s" % (want[i], after)
    return None


def main(argv):
    args = argv[1:]
    expected = None
    if "--expect-order" in args:
        k = args.index("--expect-order")
        if k + 1 >= len(args):
            print("usage: niffcheck.py FILE [--expect-order NAME,NAME,...]", file=sys.stderr)
            return 2
        expected = args[k + 1].split(",")
        del args[k:k + 2]
    if len(args) != 1:
        print("usage: niffcheck.py FILE [--expect-order NAME,NAME,...]", file=sys.stderr)
        return 2
    try:
        with open(args[0], "rb") as f:
            data = f.read()
    except OSError as e:
        print(json.dumps({"ok": False, "errors": ["cannot read %s: %s" % (args[0], e.strerror)]}))
        return 1
    checker = Checker(data)
    checker.strings = []
    checker.run()
    if expected is not None:
        problem = expect_order(checker.order, expected)
        if problem:
            checker.errors.append(problem)
    summary = {
        "ok": not checker.errors,
        "errors": checker.errors,
        "size": len(data),
        "order": checker.order,
        "items": checker.items,
        "clt": checker.clt,
        "strings": checker.strings,
    }
    print(json.dumps(summary))
    return 0 if not checker.errors else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
