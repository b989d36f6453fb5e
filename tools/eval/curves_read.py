#!/usr/bin/env python3
"""Scores a read page's slurs, ties and hairpins against its truth.

    curves_read.py TRUTH.json RECORDS.json [MODEL.xml]

RECORDS.json is what `tallowmere-tool records PAGE --until group --all`
prints: each stave group's curves, hairpin lines and notes with their link
items (162 a curve's start, 167 its end, 164 a curve leaving the stave
from its note; 160 crescendo, 161 diminuendo, value the first line of the
pair). TRUTH.json is the page's truth (tools/engrave/make-corpus).

A truth slur or tie is anchored to the truth head nearest each of its ends,
a head's stem counting as part of it (none when that is farther than two
spacings, or three for an end within the columns of the stave's heads:
a curve cut by a system break). The half after a system break (no head at its left end) is not
counted: the half before it, leaving its stave from the last note, stands
for the curve ("continued" counts them). A read stave is taken as the
truth stave whose top line is nearest its own. A read curve joined to no
note is not counted (it is no part of the page's music). A read curve is right when its start note and end note lie on the
truth's two heads (a curve leaving the stave: its one note on the head of
the anchored end) and it bows to the same side. A hairpin is right when a
paired read wedge covers the truth's columns (within a spacing at both
ends), has its kind, and is attached to the head nearest its left end of
a stave of the system. With MODEL.xml (the read's MusicXML export) also
the ties and wedges written there against the truth's.

Prints one JSON line:
  {"curves": {"truth", "found", "right", "side", "recall", "precision", "continued"},
   "hairpins": {"truth", "found", "right", "kind", "recall", "precision"},
   "exported": {"ties_truth", "ties", "ties_right", "wedges_truth", "wedges"}}
("ties" counts every tie start written, "ties_right" those on the first
note of a truth tie: its staff, bar and pitch.)
"""
import collections
import json
import math
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import eval_page  # noqa: E402


def head_distance(h, row, col):
    dx = max(h["left"] - col, 0, col - h["right"])
    dy = max(h["top"] - row, 0, row - h["bottom"])
    return math.hypot(dx, dy)


def nearest_head(heads, stave, row, col, limit, stems=()):
    """The head nearest (row, col), its stem counting as part of it (a
    slur on the stems' side ends at their tips); the head itself decides
    between the heads of one stem."""
    best, bd = None, (limit, limit)
    for i, h in enumerate(heads):
        if h["stave"] != stave:
            continue
        d = head_distance(h, row, col)
        for s in stems:
            if s.get("stave", stave) == stave and s["left"] <= h["right"] + 2 and s["right"] >= h["left"] - 2 \
                    and s["top"] <= h["bottom"] and s["bottom"] >= h["top"]:
                d2 = head_distance(s, row, col)
                if d2 < d:
                    d = d2
        key = (d, head_distance(h, row, col))
        if d <= limit and key <= bd:
            best, bd = i, key
    return best


def head_of_note(heads, stave, n, spacing):
    """The truth head a read note lies on: the most overlap, within a spacing."""
    cx, cy = (n["x1"] + n["x2"]) / 2, (n["y1"] + n["y2"]) / 2
    best, bd = None, spacing
    for i, h in enumerate(heads):
        if h["stave"] != stave:
            continue
        d = math.hypot((h["left"] + h["right"]) / 2 - cx, (h["top"] + h["bottom"]) / 2 - cy)
        if d <= bd:
            best, bd = i, d
    return best


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    truth = json.load(open(argv[1]))
    recs = json.load(open(argv[2]))
    heads = truth.get("heads", [])
    stems = truth.get("stems", [])
    staves = truth.get("staves", [])
    spacing = sum(s["spacing"] for s in staves) / max(1, len(staves))
    system_of = [s.get("system", 0) for s in staves]

    # A read page stave is the truth stave whose top line lies nearest its
    # own (a stave the read missed or added shifts the numbers).
    read_staves = recs.get("staves", [])

    def truth_stave(ps):
        if ps >= len(read_staves) or not staves:
            return ps
        y = read_staves[ps]["y1"]
        return min(range(len(staves)), key=lambda i: abs(staves[i]["rows"][0] - y))

    # Read curves with their anchored truth heads.
    curves, wedges = [], []
    for g in recs.get("groups", []):
        first = g["first"]
        starts, ends = {}, {}
        pins = {}
        for n in g["notes"]:
            if n.get("dodgy", 0) > 5:
                continue
            ps = truth_stave(first + n["stave"])
            for it in n.get("items", []):
                code, v = it.get("code"), it.get("value")
                if code in (162, 164):
                    starts[v] = (ps, n)
                if code in (167, 164):
                    ends[v] = (ps, n)
                if code in (160, 161):
                    pins[v] = (code, ps, n)
        for i, c in enumerate(g["slurs"]):
            if c["centre"] == 255:
                continue
            a = starts.get(i)
            b = ends.get(i)
            ha = head_of_note(heads, a[0], a[1], spacing) if a else None
            hb = head_of_note(heads, b[0], b[1], spacing) if b else None
            if a is None and b is None:
                continue  # joined to no note: not part of the page's music
            curves.append({"start": ha, "end": hb, "up": bool(c["height"] & 0x80),
                           "beyond": a is not None and b is not None and a[1] is b[1]})
        for i, (code, ps, n) in pins.items():
            h = g["hairpins"][i]
            wedges.append({"x1": h["x1"], "x2": h["x2"], "row": (h["y1"] + h["y2"]) / 2, "cres": code == 160,
                           "stave": ps, "head": head_of_note(heads, ps, n, spacing)})

    # The second half of a tie or slur broken by a system break (no head at
    # its left end) is not a curve of its own: the first half, leaving its
    # stave from the last note, carries it.
    # An end lying within the columns of its stave's heads is no cut end
    # even when farther than two spacings from a head: a slur over a
    # stem-down note ends high above it. Such an end takes the nearest head
    # within three spacings.
    def anchor(t, end, left):
        row, col = t[end]
        h = nearest_head(heads, t["stave"], row, col, 2 * spacing, stems)
        cols = [x[k] for x in heads if x["stave"] == t["stave"] for k in ("left", "right")]
        inside = cols and (col >= min(cols) if left else col <= max(cols))
        if h is None and inside:
            h = nearest_head(heads, t["stave"], row, col, 3 * spacing, stems)
        return h

    anchored = []
    for t in truth.get("slurs", []):
        anchored.append((t, anchor(t, "left", True), anchor(t, "right", False)))
    continued = sum(1 for _, la, ra in anchored if la is None and ra is not None)
    anchored = [(t, la, ra) for t, la, ra in anchored if not (la is None and ra is not None)]
    right = side = 0
    used = set()
    for t, la, ra in anchored:
        for k, c in enumerate(curves):
            if k in used or c["start"] is None:
                continue
            if la is not None and ra is not None:
                ok = c["start"] == la and c["end"] == ra
            else:
                ok = c["beyond"] and c["start"] in (la, ra)
            if ok:
                used.add(k)
                right += 1
                side += c["up"] == bool(t["above"])
                break

    hright = hkind = 0
    hused = set()
    for t in truth.get("hairpins", []):
        l, top, r, b = t["box"]
        sysno = system_of[t["stave"]] if t["stave"] < len(system_of) else -1
        for k, w in enumerate(wedges):
            if k in hused or abs(w["x1"] - l) > spacing or abs(w["x2"] - r) > spacing:
                continue
            if not (top - spacing <= w["row"] <= b + spacing):
                continue
            hused.add(k)
            hkind += w["cres"] == bool(t["cres"])
            # The anchor: the head nearest the wedge's left end on its stave.
            cands = [i for i, h in enumerate(heads) if h["stave"] == w["stave"]]
            near = min(cands, key=lambda i: abs(heads[i]["left"] - w["x1"])) if cands else None
            same_system = w["stave"] < len(system_of) and system_of[w["stave"]] == sysno
            if w["cres"] == bool(t["cres"]) and same_system and w["head"] is not None and \
                    abs(heads[w["head"]]["left"] - heads[near]["left"]) <= 1:
                hright += 1
            break

    def rate(a, b):
        return round(a / b, 4) if b else 1.0

    nt, nf = len(anchored), len(curves)
    ht, hf = len(truth.get("hairpins", [])), len(wedges)
    out = {"curves": {"truth": nt, "found": nf, "right": right, "side": side, "recall": rate(right, nt),
                      "precision": rate(right, nf), "continued": continued},
           "hairpins": {"truth": ht, "found": hf, "right": hright, "kind": hkind, "recall": rate(hright, ht),
                        "precision": rate(hright, hf)}}
    if len(argv) > 3:
        root = ET.parse(argv[3]).getroot()
        ties = sum(1 for e in root.iter("tie") if e.get("type") == "start")
        wedges_x = sum(1 for e in root.iter("wedge") if e.get("type") in ("crescendo", "diminuendo"))
        # A written tie is right when it starts on the truth tie's first
        # note: same staff, bar and pitch (as the evaluation set scores it).
        by_head = {n["head"]: n for n in truth.get("notes", []) if "head" in n}
        key = lambda x: (x["staff"], x["bar"], x["pitch"])
        want = collections.Counter(key(by_head[heads[la]["id"]]) for t, la, _ in anchored
                                   if t["tie"] and la is not None and heads[la].get("id") in by_head)
        got = collections.Counter(key(x) for x in eval_page.model_music(argv[3])["ties"])
        out["exported"] = {"ties_truth": sum(1 for t, _, _ in anchored if t["tie"]), "ties": ties,
                           "ties_right": sum((want & got).values()), "wedges_truth": ht, "wedges": wedges_x}
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv)
