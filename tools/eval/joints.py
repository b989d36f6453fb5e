#!/usr/bin/env python3
"""How many of a page's true head-stem and beam-stem pairs the engine's
joint tests join with the right direction codes.

    joints.py TRUTH.json ENGINE.json

ENGINE.json is the line of `tallowmere-tool engine --objects`, whose
"objects" hold "heads", "stems", "beams" and "joints" ({"headstem":
[[head, stem, code on head, code on stem]], "beamstem": [[beam, stem, ...]]}).
The true pairs come from the truth's geometry: a head whose side touches a
stem's end, a beam whose line meets a stem's end. Each true object is paired
with a found one by the kind's matcher; a true pair counts as joined when
its two found objects carry a joint with the codes the pair's shape asks
for (head: 4 stem at its left, 6 at its right; stem: 9 head at the top of
a stem at its left, 10 at the bottom of one at its right, 11 further along
it, as a chord's other heads and a head on the far side of its stem in a
second; beam: 4 left end, 6 right end, 11 inside; stem: 1 near its top, 3
near its bottom, 11 between). The stem codes divide at 0.9 and 1 spacing
from the ends (a stem's end in a beam taken to the beam's outer edge); a
pair within a tenth of a spacing (at least two pixels, what a steep beam
adds to a stem's end) of such a border takes either code.

Prints {"headstem": {"truth","both_found","joined","recall","recall_found"},
"beamstem": {...}}: recall over all true pairs, recall_found over those
whose two objects were found.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from matchers import beams as beams_matcher  # noqa: E402
from matchers import heads as heads_matcher  # noqa: E402
from matchers import stems as stems_matcher  # noqa: E402
from matchers.common import Page, pair  # noqa: E402


def index_pairs(truth, found, distance):
    return dict(pair(truth, found, distance))


def stem_pairs(page, t, f):
    return index_pairs(t, f, lambda a, b: stems_matcher.distance(a, b, page))


def beam_pairs(page, t, f):
    return index_pairs(t, f, lambda a, b: beams_matcher.distance(a, b, page))


def head_pairs(t, f):
    return index_pairs(t, f, lambda a, b: heads_matcher._near(a, b, False))


def beam_row(b, col):
    (r0, c0), (r1, c1) = b["left"], b["right"]
    return r0 if c1 == c0 else r0 + (r1 - r0) * (col - c0) / float(c1 - c0)


def true_headstem(truth, S):
    """(head, stem, code on head, code on stem) of the truth's geometry."""
    out = []
    for hi, h in enumerate(truth.get("heads", [])):
        if h.get("type", 0) in (2, 3):
            continue
        for si, s in enumerate(truth.get("stems", [])):
            if not (s["top"] - S / 2 <= h["row"] <= s["bottom"] + S / 2):
                continue
            mid = (s["left"] + s["right"]) / 2.0
            if abs(mid - h["left"]) <= S / 4:
                side = 4
            elif abs(mid - h["right"]) <= S / 4:
                side = 6
            else:
                continue
            # A stem at the head's left runs down from it (the head at its
            # top, or lower down a chord: 11), one at its right up from it.
            codes = set()
            for d in (-border(S), 0, border(S)):
                if side == 4:
                    codes.add(9 if h["row"] - s["top"] + d <= 0.9 * S else 11)
                else:
                    codes.add(10 if s["bottom"] - h["row"] + d <= 0.9 * S else 11)
            out.append((hi, si, side, frozenset(codes)))
    return out


def stem_end_code(row, s, S):
    if abs(row - s["top"]) <= S:
        return 1
    if abs(row - (s["bottom"] - 1)) > S:
        return 11
    return 3


def stem_end_codes(row, s, S):
    """The codes a beam row may take, either code near a border."""
    b = border(S)
    return frozenset(stem_end_code(row + d, s, S) for d in (-b, 0, b))


def border(S):
    return max(0.1 * S, 2.0)


def beam_ends(truth, S):
    """The truth's stems with an end in a beam taken to the outer edge of the
    outermost beam there: a stem's ink runs on through its beams, whether
    the truth ends it at the beam's middle line or beyond it."""
    out = []
    for s in truth.get("stems", []):
        s = dict(s)
        mid = (s["left"] + s["right"]) / 2.0
        for b in truth.get("beams", []):
            if not (b["left"][1] - S / 3 <= mid <= b["right"][1] + S / 3):
                continue
            row, half = beam_row(b, mid), b.get("thickness", 0) / 2.0
            if abs(row - s["top"]) <= S / 2:
                s["top"] = min(s["top"], int(round(row - half)))
            if abs(row - s["bottom"]) <= S / 2:
                s["bottom"] = max(s["bottom"], int(round(row + half)))
        out.append(s)
    return out


def true_beamstem(truth, S):
    out = []
    stems = beam_ends(truth, S)
    for bi, b in enumerate(truth.get("beams", [])):
        for si, s in enumerate(stems):
            mid = (s["left"] + s["right"]) / 2.0
            if not (b["left"][1] - S / 3 <= mid <= b["right"][1] + S / 3):
                continue
            row = beam_row(b, mid)
            if not (s["top"] - S / 3 <= row <= s["bottom"] + S / 3):
                continue
            if abs(mid - b["left"][1]) <= S / 2:
                code = 4
            elif abs(mid - b["right"][1]) <= S / 2:
                code = 6
            else:
                code = 11
            out.append((bi, si, code, stem_end_codes(row, s, S)))
    return out


def figures(pairs, mapa, mapb, found):
    joined = both = 0
    for a, s, ca, cs in pairs:
        if a not in mapa or s not in mapb:
            continue
        both += 1
        if any((mapa[a], mapb[s], ca, c) in found for c in cs):
            joined += 1
    n = len(pairs)
    return {"truth": n, "both_found": both, "joined": joined,
            "recall": round(joined / n, 4) if n else 1.0,
            "recall_found": round(joined / both, 4) if both else 1.0}


def match_page(truth, engine):
    page = Page(truth)
    S = page.spacing(0)
    o = engine.get("objects", {})
    joints = o.get("joints", {})
    hs = set(tuple(j) for j in joints.get("headstem", []))
    bs = set(tuple(j) for j in joints.get("beamstem", []))
    smap = stem_pairs(page, truth.get("stems", []), o.get("stems", []))
    bmap = beam_pairs(page, truth.get("beams", []), o.get("beams", []))
    hmap = head_pairs(truth.get("heads", []), o.get("heads", []))
    return {"headstem": figures(true_headstem(truth, S), hmap, smap, hs),
            "beamstem": figures(true_beamstem(truth, S), bmap, smap, bs)}


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: joints.py TRUTH.json ENGINE.json")
    with open(argv[1]) as fh:
        truth = json.load(fh)
    with open(argv[2]) as fh:
        engine = json.loads(fh.readline())
    print(json.dumps(match_page(truth, engine), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
