#!/usr/bin/env python3
"""Head records (`tallowmere-tool records IMAGE --until heads [--own-only]`)
against a page's truth. A true head and a live record (dodgy at most 5)
match when they lie on the same page stave at the same position (the
record's pos is 16 - the truth's p), are of the same head type and their
centres are within half the stave's spacing. Record types: 0-5 filled, 6
open, 7 semibreve, 8 breve (truth types 0-3); grace heads (truth type 4)
are not read and are left out.

Stems of the matched own heads (bonus below 100): the record's longest
stem (entries up-left, up-right, down-left, down-right) against the true
stem that touches the head: the same direction and side and a length
within one space (in spaces beyond the head's top or bottom edge), or no
stem on either side.

    records_heads.py TRUTH.json RECORDS.json

Prints one JSON line: {"all", "filled", "open", "semibreve", "breve":
figures, "stems": {"heads", "right", "rate"}}.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from matchers.common import Page, figures, pair  # noqa: E402

CLASSES = ["filled", "open", "semibreve", "breve"]


def record_class(n):
    t = n.get("type", 99)
    if t <= 5:
        return 0
    if t in (6, 7, 8):
        return t - 5
    return None


def _near(t, f, page):
    if t["stave"] != f.get("pageStave") or 16 - t["p"] != f["pos"] or t["type"] != record_class(f):
        return None
    d = abs((t["left"] + t["right"]) - (f["x1"] + f["x2"])) / 2.0
    return d if d <= page.spacing(t["stave"]) / 2.0 else None


def true_stem(head, stems, spacing):
    """(up, right, length in spaces) of the stem at the head's side, or None."""
    best = None
    for s in stems:
        x = (s["left"] + s["right"]) / 2.0
        side = None
        if abs(x - head["left"]) <= 3:
            side = False
        elif abs(x - head["right"]) <= 3:
            side = True
        if side is None or not (s["top"] - spacing <= head["row"] <= s["bottom"] + spacing):
            continue
        up = (head["row"] - s["top"]) > (s["bottom"] - head["row"])
        # Stem lengths count from the head's edge, as the records keep them.
        length = (head["top"] - s["top"] if up else s["bottom"] - head["bottom"]) / spacing
        best = (up, side, length)
    return best


def found_stem(n):
    lens = n.get("tailLen", [0, 0, 0, 0])
    k = max(range(4), key=lambda i: lens[i])
    if lens[k] <= 1:
        return None
    return (k < 2, k % 2 == 1, float(lens[k]))


def match(truth, found, page):
    truth = [t for t in truth if t.get("type") in (0, 1, 2, 3)]
    found = [f for f in found if f.get("dodgy", 0) <= 5 and record_class(f) is not None]
    pairs = pair(truth, found, lambda t, f: _near(t, f, page))
    out = {"all": figures(truth, found, pairs)}
    for c, name in enumerate(CLASSES):
        ti = [i for i, t in enumerate(truth) if t["type"] == c]
        fi = [i for i, f in enumerate(found) if record_class(f) == c]
        m = [p for p in pairs if truth[p[0]]["type"] == c]
        out[name] = figures(ti, fi, m)
    return out


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: records_heads.py TRUTH.json RECORDS.json")
    with open(argv[1]) as fh:
        truth = json.load(fh)
    with open(argv[2]) as fh:
        records = json.load(fh)
    page = Page(truth)
    heads = [t for t in truth.get("heads", []) if t.get("type") in (0, 1, 2, 3)]
    found = [f for f in records.get("group", {}).get("notes", [])
             if f.get("dodgy", 0) <= 5 and record_class(f) is not None]
    out = match(heads, found, page)
    pairs = pair(heads, found, lambda t, f: _near(t, f, page))
    right = total = 0
    for ti, fi in pairs:
        f = found[fi]
        if f.get("bonus", 0) >= 100 or record_class(f) > 1:
            continue
        sp = page.spacing(heads[ti]["stave"])
        want, got = true_stem(heads[ti], truth.get("stems", []), sp), found_stem(f)
        total += 1
        if want is None or got is None:
            right += want is None and got is None
        else:
            right += want[0] == got[0] and want[1] == got[1] and abs(want[2] - got[2]) <= 1.0
    out["stems"] = {"heads": total, "right": right, "rate": round(right / total, 4) if total else 1.0}
    print(json.dumps(out, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
