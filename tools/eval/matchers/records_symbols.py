"""Symbol records (`tallowmere-tool records IMAGE --until symbols --all`)
against a page's truth: clefs, time signatures and rests match when they
have the same code on the same stave, left edges within half the stave's
spacing and the same topPos. Key signatures are counted per stave.

    records_symbols.py TRUTH.json RECORDS.json

A true symbol's code is the record code its class reads as; its topPos the
one the reader gives a symbol at that place: for the application's own
finds the template convention (the band of the part's window, or the fixed
extent of a clef), for the engine's (ownBonus 100) that or the engine's box
rule (the even position at or above the box's top; the engine's boxes are
not the truth's). Prints one JSON line:
{"clefs", "times", "rests", "all": figures, "keys": {"staves", "right",
"rate", "trebleBassStaves", "trebleBassRight", "wrong"}} (the last two
counting the staves of a treble or bass clef).
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from matchers.common import figures, pair  # noqa: E402

ENGINE = 100
# music-classes code -> record code
RESTS = {40: 72, 41: 71, 42: 70, 43: 69, 44: 68, 45: 67, 46: 66}
DIGITS = {400 + d: 32 + d for d in range(10)}
TWO_DIGITS = {412: (33, 34), 416: (33, 38)}
TIMES = {490: 42, 491: 43}
# Where the templates stand a symbol: the band of its first part at the
# symbol's standard place (centre in stave positions, 4 the top line), or
# a fixed topPos.
BAND_AT = {68: (6, 8.0), 69: (6, 8.0), 67: (4, 9.0), 66: (4, 9.5), 70: (4, 7.5), 71: (4, 6.5), 72: (4, 7.0),
           43: (4, 8.0), 42: (4, 8.0)}
FIXED_TOP = {2: 0, 8: 4}
# Symbols matched in two parts a band pair apart: the merged record keeps
# the band of either part.
TWO_PARTS = {67: 4, 43: 4}
KIND = {}
for c in range(1, 16):
    KIND[c] = "clefs"
for c in range(32, 44):
    KIND[c] = "times"
for c in range(64, 74):
    KIND[c] = "rests"


class Stave:
    def __init__(self, s, found=None):
        # Truth without line rows takes the top line the reader found.
        self.rows = s.get("rows") or [found["y1"] if found else s.get("top", 0)]
        self.spacing = float(s.get("spacing", 20))
        self.left, self.right = s.get("left", 0), s.get("right", 0)

    def pos(self, row):
        """Stave position (4 the top line, one a half space) of a row."""
        return 4 + (row - self.rows[0]) * 2.0 / self.spacing


def _even_floor(p):
    return int(math.floor(p / 2.0)) * 2


def true_symbols(truth, records=None):
    """The truth's clefs, time signatures and rests as records would give
    them: code, stave, left, and both topPos readings."""
    read = (records or {}).get("staves", [])
    staves = [Stave(s, read[i] if i < len(read) else None) for i, s in enumerate(truth.get("staves", []))]
    out = []
    for s in truth.get("symbols", []):
        code, st = s.get("code"), s.get("stave", -1)
        if not 0 <= st < len(staves) or len(s.get("box", [])) != 4:
            continue
        S = staves[st]
        l, t, r, b = s["box"]
        centre = S.pos((t + b) / 2.0)
        pieces = []
        if code == 80:
            pieces = [(2, l, r)]
        elif code == 81:
            pieces = [(8, l, r)]
        elif code == 82:
            place = int(round((8 - centre) / 2.0)) * 2
            c = {4: 3, 2: 4, 0: 5, -2: 6, -4: 7}.get(place)
            pieces = [(c, l, r)] if c else []
        elif code in RESTS:
            pieces = [(RESTS[code], l, r)]
        elif code in DIGITS:
            pieces = [(DIGITS[code], l, r)]
        elif code in TWO_DIGITS:
            m = (l + r) // 2
            pieces = [(TWO_DIGITS[code][0], l, m), (TWO_DIGITS[code][1], m, r)]
        elif code in TIMES:
            pieces = [(TIMES[code], l, r)]
        for c, pl, pr in pieces:
            if c in FIXED_TOP:
                own = FIXED_TOP[c]
            elif 32 <= c <= 41:
                own = 4 if centre < 8 else 8
            else:
                band, at = BAND_AT.get(c, (4, 8.0))
                own = band + _even_floor(centre - at + 1)
            engine = max(0, min(15, _even_floor(S.pos(t + 2)) if S.pos(t + 2) >= 2 else 0))
            owns = (own, own + TWO_PARTS[c]) if c in TWO_PARTS else (own,)
            out.append({"code": c, "stave": st, "left": pl, "right": pr, "own": owns, "engine": engine,
                        "kind": KIND.get(c, "other"), "spacing": S.spacing})
    return out


def found_symbols(records):
    """Live records of every group, with their page stave."""
    out = []
    for g in records.get("groups", [records]):
        first = g.get("first", 0)
        for s in g.get("symbols", []):
            if s.get("dubiousness", 0) > 5:
                continue
            out.append(dict(s, page_stave=first + s.get("stave", 0)))
    return out


def match(truth, found, page=None):
    def distance(t, f):
        if f.get("code") != t["code"] or f.get("page_stave") != t["stave"]:
            return None
        tops = (t["engine"],) + t["own"] if f.get("ownBonus") == ENGINE else t["own"]
        if f.get("topPos") not in tops:
            return None
        d = abs(f.get("x1", 0) - t["left"])
        return d if d <= t["spacing"] / 2.0 else None

    return figures(truth, found, pair(truth, found, distance))


def read_keys(truth, found):
    """Per stave the opening key: the leftmost key record (16 flats, 17
    sharps, value the count) in the stave's first third."""
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from keysigs import true_keys  # noqa: E402
    staves = truth.get("staves", [])
    right, wrong, gf, gf_right = 0, [], 0, 0
    keys = true_keys(truth)
    for t in keys:
        st = staves[t["stave"]]
        end = st["left"] + (st["right"] - st["left"]) / 3.0
        best = None
        for f in found:
            if f.get("page_stave") != t["stave"] or f.get("code") not in (16, 17) or f.get("x1", 0) > end:
                continue
            if f.get("value", 0) > 7:  # a key-signature marker
                continue
            if best is None or f["x1"] < best["x1"]:
                best = f
        read = 0 if best is None else (best["value"] if best["code"] == 17 else -best["value"])
        treble_or_bass = t.get("clef", 80) in (80, 81)
        gf += treble_or_bass
        if read == t["key"]:
            right += 1
            gf_right += treble_or_bass
        else:
            wrong.append({"stave": t["stave"], "key": t["key"], "read": read})
    return {"staves": len(keys), "right": right, "rate": round(right / len(keys), 4) if keys else 1.0,
            "trebleBassStaves": gf, "trebleBassRight": gf_right, "wrong": wrong}


def page_figures(truth, records):
    t_all, f_all = true_symbols(truth, records), found_symbols(records)
    out = {}
    for kind in ("clefs", "times", "rests"):
        out[kind] = match([t for t in t_all if t["kind"] == kind], [f for f in f_all if KIND.get(f.get("code")) == kind])
    out["all"] = match(t_all, [f for f in f_all if f.get("code") in KIND])
    out["keys"] = read_keys(truth, f_all)
    return out


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: records_symbols.py TRUTH.json RECORDS.json")
    with open(argv[1]) as fh:
        truth = json.load(fh)
    with open(argv[2]) as fh:
        records = json.loads(fh.read().strip().splitlines()[-1])
    print(json.dumps(page_figures(truth, records), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
