#!/usr/bin/python3
"""Makes the six instrument-name files from resources/instruments.tsv.

Remake them with (from the top of the work tree):

    python3 tools/instruments/make_instrument_files.py

and check that the committed files are current with --check.

Output, in Windows-1252 (the program turns the upper letters into Mac Roman
when it loads them):
  insttypetext[D|I]  the nine group names, each zero-terminated;
  instrtext[D|I]     per group its entries: name, 0, [abbreviation, 0],
                     1 v, [2 v]; groups separated by 3 v; a final 0.
The value bytes: 0 after code 1, the table's pair2 after code 2, and after
code 3 the number of the group that follows. Entries line up by position
across the three languages, so a name in any language finds its English form.
"""

import argparse
import csv
import os
import sys

LANGUAGES = [("", "en"), ("D", "de"), ("I", "it")]
GROUPS = 9
MAX_NAME_UNITS = 31  # a stave's instrument name holds 31 units


class TableError(Exception):
    pass


def encode(text, where):
    """Windows-1252 bytes of a name; refuses what the files cannot hold."""
    try:
        data = text.encode("cp1252")
    except UnicodeEncodeError:
        raise TableError(f"{where}: {text!r} is not in Windows-1252")
    if not data:
        raise TableError(f"{where}: empty name")
    if not 4 <= data[0] <= 127:
        raise TableError(f"{where}: {text!r} must start with a plain character")
    for b in data:
        if b < 32 or b == 127:
            raise TableError(f"{where}: {text!r} holds a control code")
        # Only 0xC0-0xFF are turned into Mac Roman at load; other upper bytes
        # would read back as different letters.
        if 128 <= b < 0xC0:
            raise TableError(f"{where}: {text!r} holds byte {b:#x}, which the loader keeps as is")
    if len(text) > MAX_NAME_UNITS:
        raise TableError(f"{where}: {text!r} is longer than {MAX_NAME_UNITS} characters")
    return data


def read_table(path):
    groups = {}
    instruments = []
    with open(path, encoding="utf-8", newline="") as f:
        lines = [ln for ln in f if not ln.startswith("#")]
    reader = csv.DictReader(lines, delimiter="\t", quoting=csv.QUOTE_NONE)
    for n, row in enumerate(reader, start=2):
        where = f"{path}: row {n}"
        if None in row or any(v is None for v in row.values()):
            raise TableError(f"{where}: wrong number of columns")
        group = int(row["group"])
        if not 0 <= group < GROUPS:
            raise TableError(f"{where}: group {group} outside 0-{GROUPS - 1}")
        if row["kind"] == "group":
            if group in groups:
                raise TableError(f"{where}: group {group} named twice")
            groups[group] = row
        elif row["kind"] == "instrument":
            if instruments and group < instruments[-1][0]:
                raise TableError(f"{where}: instruments must follow their groups' order")
            pair2 = row["pair2"].strip()
            instruments.append((group, int(pair2) if pair2 else None, row, where))
        else:
            raise TableError(f"{where}: unknown kind {row['kind']!r}")
    if sorted(groups) != list(range(GROUPS)):
        raise TableError(f"{path}: the table must name groups 0-{GROUPS - 1}")
    for g in range(GROUPS):
        members = [i for i in instruments if i[0] == g]
        if not members:
            raise TableError(f"{path}: group {g} has no instruments")
        if members[-1][1] is not None:
            raise TableError(f"{members[-1][3]}: the last entry of a group has no second pair")
    return groups, instruments


def group_file(groups, lang):
    out = bytearray()
    for g in range(GROUPS):
        out += encode(groups[g][lang], f"group {g} ({lang})") + b"\0"
    return bytes(out)


def name_file(instruments, lang):
    out = bytearray()
    current = 0
    for group, pair2, row, where in instruments:
        while current < group:
            current += 1
            out += bytes([3, current])
        out += encode(row[lang], f"{where} ({lang})") + b"\0"
        abbr = row[lang + "_abbr"]
        if abbr:
            out += encode(abbr, f"{where} ({lang} abbreviation)") + b"\0"
        out += bytes([1, 0])
        if pair2 is not None:
            if not 0 <= pair2 <= 255:
                raise TableError(f"{where}: pair2 outside 0-255")
            out += bytes([2, pair2])
    out += b"\0"
    return bytes(out)


def main():
    top = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--table", default=os.path.join(top, "resources", "instruments.tsv"))
    ap.add_argument("--out", default=os.path.join(top, "resources"))
    ap.add_argument("--check", action="store_true",
                    help="compare with the files in --out instead of writing them")
    args = ap.parse_args()
    try:
        groups, instruments = read_table(args.table)
        files = {}
        for suffix, lang in LANGUAGES:
            files["insttypetext" + suffix] = group_file(groups, lang)
            files["instrtext" + suffix] = name_file(instruments, lang)
    except (TableError, ValueError, KeyError) as e:
        print(f"make_instrument_files: {e}", file=sys.stderr)
        return 1
    stale = []
    for name, data in files.items():
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            tmp = path + ".tmp"
            with open(tmp, "wb") as f:
                f.write(data)
            os.replace(tmp, path)
    if stale:
        print("make_instrument_files: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
