#!/usr/bin/env python3
"""Scores the accidentals and augmentation dots of an exported read against
a page's musical truth (the evaluation set's NAME.json: notes with step,
alter, octave and dots, rests with dots, bars with their keys).

    attached_items.py SCORE.xml TRUTH.json

The truth gives no places, so a page's printed accidentals are worked out
from its notes: in each part and bar, a note shows one when its alteration
differs from the one in force for its step and octave (the key's, or the
last note's of that step and octave in the bar); a note tied over from the
note before shows none. The read's accidentals are the <accidental>
elements it exported, its dots the <dot/> elements; tablature parts are
left out.

In each part and bar the truth's notes and the read's (grace notes left
out), each in onset order, are paired as the longest common sequence of
their step and octave; rests are paired at the same onset. Prints one
JSON line {"accidentals", "note_dots", "rest_dots"}, each {"truth",
"found", "right", "precision", "recall"}: an accidental is right on a
paired note with the same sign, a dot on a paired note or rest with the
same number of dots above none. Everything the read shows counts as found,
so a missed or extra note costs what it carries."""
import collections
import json
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

from eval_page import timed_elements

SIGNS = {-2: "flat-flat", -1: "flat", 0: "natural", 1: "sharp", 2: "double-sharp"}
READ_SIGNS = {"sharp": "sharp", "flat": "flat", "natural": "natural", "double-sharp": "double-sharp",
              "sharp-sharp": "double-sharp", "flat-flat": "flat-flat", "double-flat": "flat-flat"}
ORDER = "CDEFGAB"
SHARPS = "FCGDAEB"


def key_alters(fifths):
    out = {s: 0 for s in ORDER}
    for i in range(abs(fifths)):
        out[SHARPS[i] if fifths > 0 else SHARPS[6 - i]] = 1 if fifths > 0 else -1
    return out


def truth_items(truth):
    """{(staff, bar): ([note], [rest])}, each note {step, octave, onset,
    sign (the accidental it shows, or None), dots}."""
    keys = {(b["staff"], b["bar"]): b.get("key", 0) for b in truth.get("bars", [])}
    ties = {(t["staff"], t["bar"], Fraction(t["onset"]), t["pitch"]) for t in truth.get("music", {}).get("ties", [])}
    bars = collections.defaultdict(lambda: ([], []))
    notes = sorted((n for n in truth.get("notes", []) if n.get("grace", "0") == "0"),
                   key=lambda n: (n["staff"], n["bar"], Fraction(n["onset"]), n["pitch"]))
    tied_to = set()  # (staff, pitch, bar, onset) reached by a tie
    bar_len = {}
    for b in truth.get("bars", []):
        if "time" in b:
            num, den = b["time"].split("/")
            bar_len[(b["staff"], b["bar"])] = Fraction(int(num), int(den))
    for n in notes:
        at = Fraction(n["onset"])
        if (n["staff"], n["bar"], at, n["pitch"]) in ties:
            end, bar = at + Fraction(n["duration"]), n["bar"]
            length = bar_len.get((n["staff"], bar))
            if length is not None and end >= length:
                end, bar = end - length, bar + 1
            tied_to.add((n["staff"], n["pitch"], bar, end))
    state = {}
    for n in notes:
        where = (n["staff"], n["bar"])
        if where not in state:
            state[where] = {}
        force = state[where]
        now = force.get((n["step"], n["octave"]), key_alters(keys.get(where, 0))[n["step"]])
        tied = (n["staff"], n["pitch"], n["bar"], Fraction(n["onset"])) in tied_to
        sign = None if tied or n["alter"] == now else SIGNS.get(n["alter"])
        force[(n["step"], n["octave"])] = n["alter"]
        bars[where][0].append({"step": n["step"], "octave": n["octave"], "onset": Fraction(n["onset"]),
                               "sign": sign, "dots": n.get("dots", 0)})
    for r in truth.get("rests", []):
        if r.get("grace", "0") == "0":
            bars[(r["staff"], r["bar"])][1].append({"onset": Fraction(r["onset"]), "dots": r.get("dots", 0)})
    return bars


def read_items(path):
    """The read's notes and rests in the same form, from its MusicXML."""
    bars = collections.defaultdict(lambda: ([], []))
    root = ET.parse(path).getroot()
    for staff, part in enumerate(root.iter("part")):
        # Tablature shows the stave above's notes again, as frets: the
        # truth's notes are those of the five-line staves.
        if any(c.findtext("sign") == "TAB" for c in part.iter("clef")) or \
                any((d.findtext("staff-lines") or "").strip() == "6" for d in part.iter("staff-details")):
            continue
        for bar, el, start in timed_elements(part):
            if el.tag == "note":
                dots = len(el.findall("dot"))
                if el.find("rest") is not None:
                    bars[(staff, bar)][1].append({"onset": start, "dots": dots})
                    continue
                p = el.find("pitch")
                if p is None:
                    continue
                acc = (el.findtext("accidental") or "").strip()
                bars[(staff, bar)][0].append({"step": p.findtext("step"), "octave": int(p.findtext("octave")),
                                              "onset": start, "sign": READ_SIGNS.get(acc) if acc else None,
                                              "dots": dots})
    for notes, _ in bars.values():
        notes.sort(key=lambda n: (n["onset"], ORDER.index(n["step"]) + 7 * n["octave"]))
    return bars


def pairs(a, b, same):
    """The index pairs of a longest common sequence of a and b."""
    n, m = len(a), len(b)
    t = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            t[i][j] = t[i + 1][j + 1] + 1 if same(a[i], b[j]) else max(t[i + 1][j], t[i][j + 1])
    out, i, j = [], 0, 0
    while i < n and j < m:
        if same(a[i], b[j]):
            out.append((i, j))
            i, j = i + 1, j + 1
        elif t[i + 1][j] >= t[i][j + 1]:
            i += 1
        else:
            j += 1
    return out


def fig(truth, found, right):
    return {"truth": truth, "found": found, "right": right,
            "precision": round(right / found, 4) if found else 1.0,
            "recall": round(right / truth, 4) if truth else 1.0}


def score(truth, read):
    count = collections.Counter()
    for where in set(truth) | set(read):
        tn, tr = truth[where] if where in truth else ([], [])
        fn, fr = read[where] if where in read else ([], [])
        count["acc_t"] += sum(1 for n in tn if n["sign"])
        count["acc_f"] += sum(1 for n in fn if n["sign"])
        count["nd_t"] += sum(1 for n in tn if n["dots"])
        count["nd_f"] += sum(1 for n in fn if n["dots"])
        count["rd_t"] += sum(1 for r in tr if r["dots"])
        count["rd_f"] += sum(1 for r in fr if r["dots"])
        for i, j in pairs(tn, fn, lambda x, y: (x["step"], x["octave"]) == (y["step"], y["octave"])):
            if tn[i]["sign"] and tn[i]["sign"] == fn[j]["sign"]:
                count["acc_r"] += 1
            if tn[i]["dots"] and tn[i]["dots"] == fn[j]["dots"]:
                count["nd_r"] += 1
        for i, j in pairs(tr, fr, lambda x, y: x["onset"] == y["onset"]):
            if tr[i]["dots"] and tr[i]["dots"] == fr[j]["dots"]:
                count["rd_r"] += 1
    return {k: fig(count[p + "_t"], count[p + "_f"], count[p + "_r"])
            for k, p in (("accidentals", "acc"), ("note_dots", "nd"), ("rest_dots", "rd"))}


def score_page(model_path, truth_path):
    with open(truth_path) as f:
        truth = truth_items(json.load(f))
    try:
        read = read_items(model_path)
    except (ET.ParseError, OSError, ValueError):
        read = {}
    return score(truth, read)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: attached_items.py SCORE.xml TRUTH.json")
    print(json.dumps(score_page(argv[1], argv[2]), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
