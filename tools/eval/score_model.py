#!/usr/bin/env python3
"""Scores a read score, bar by bar, against a page's truth.

    score_model.py MODEL.xml TRUTH.json [--bars]

MODEL.xml is the MusicXML that `tallowmere-tool export musicxml` writes for
the page (`tallowmere-tool read PAGE.tif S.opt` first): one part a stave of
the system, its measures the page's bars in order, `<print new-system>`
where a system starts; a part of several staves (the engine's own export
of a grand stave) counts as one part a staff. TRUTH.json is the page's truth as
tools/engrave/make-corpus writes it (notes and rests with their bar,
written length, dots and tuplet factor; "bars" with barlines, clefs, keys
and times), or as a `pagegen` generator writes it (heads and barlines
only: bars are then taken from the barlines' columns and notes from the
heads, scored on position alone).

Within each bar of each staff the chords (notes of one voice and onset) of
the truth and the model are put in order (onset, then top to bottom) and
aligned, so a missed or extra chord costs only itself. A note is right when
it lies in the right bar, at the right pitch position (half spacings from
the middle line, from the model's clef in force) and has the right written
length, dots and tuplet factor. Rests likewise, without the position.
A bar's barline, clef, key and time are right when the model's measure of
the same staff and number has them; a stave's bar count when the model's
system holds as many measures. Prints one JSON line:
  {"notes": {"truth", "found", "right", "position", "duration", "pitch",
             "rate", "precision", "recall", "f1"},
   "rests": {"truth", "found", "right", "rate"},
   "bars": {"truth", "found", "staves", "right", "rate"},   (bar counts)
   "barlines", "clefs", "keys", "times": {"truth", "right", "rate"},
   "note_f1": tools/eval/note_f1.py's figures (pitch and duration)}
A multi-bar rest (a measure-style multiple-rest of N) is one bar and one
rest, as the page shows it: a breve rest for two bars, else N bars. A
model without a key signature has no sharps or flats. A figure with
nothing in the truth rates 1. With --bars also "wrong": the
bars where something is wrong, as [staff, bar, what].
"""
import collections
import json
import os
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import note_f1  # noqa: E402

STEPS = "CDEFGAB"
TYPES = {"maxima": -3, "long": -2, "breve": -1, "whole": 0, "half": 1, "quarter": 2, "eighth": 3, "16th": 4,
         "32nd": 5, "64th": 6, "128th": 7, "256th": 8}
# The note each clef sign names sits on its line (line 1 the lowest), as
# diatonic steps from C0.
CLEF_NOTE = {"G": 7 * 4 + 4, "F": 7 * 3 + 3, "C": 7 * 4}


def diatonic(step, octave):
    return 7 * octave + STEPS.index(step)


def middle_line(clef):
    """Diatonic steps of the middle line of a five-line stave under a clef
    ("G2"), or None for one without notes. A clef's octave mark moves the
    sound, not the place on the stave, so it is not part of the name."""
    if not clef or clef[0] not in CLEF_NOTE:
        return None
    try:
        line = int(clef[1:])
    except ValueError:
        return None
    return CLEF_NOTE[clef[0]] + 2 * (3 - line)


def position(clef, step, octave):
    """Half spacings below the middle line."""
    m = middle_line(clef)
    return None if m is None else m - diatonic(step, octave)


# ------------------------------------------------------------------ model

def barline_kind(bar):
    """The kind of a MusicXML barline element."""
    style = bar.findtext("bar-style") or "regular"
    rep = bar.find("repeat")
    direction = rep.get("direction") if rep is not None else None
    if direction == "backward":
        return "back-to-back" if style == "heavy-heavy" else "end-repeat"
    if direction == "forward":
        return "start-repeat"
    return {"regular": "single", "light-light": "double", "light-heavy": "final", "heavy-light": "thick-thin",
            "dashed": "dashed", "dotted": "dotted", "none": "none"}.get(style, style)


class Measure:
    def __init__(self):
        self.notes, self.rests = [], []
        self.clef = self.key = self.time = None
        self.close = "single"
        self.open = None  # a forward repeat on its left
        self.system_start = False
        self.multi = 0  # a multi-bar rest of this many measures starts here
        self.continued = False  # a later measure of a multi-bar rest


def multi_rest_value(bars):
    """The written value of a multi-bar rest: two bars are a breve rest,
    more their count of bars."""
    return (TYPES["breve"], 0, Fraction(1)) if bars == 2 else ("bars", bars)


def settle_multi_rests(parts):
    """A multi-bar rest of N measures is one bar on the page: its first
    measure holds the rest (of the multi-bar value) and is closed by the
    barline after the last; the later measures hold nothing. Answers the
    measure numbers that continue a multi-bar rest in any part (parts share
    their measures), which the bar counts leave out: the other parts' bars
    there are the same drawn bar."""
    continued = set()
    for measures in parts:
        for i, m in enumerate(measures):
            if m.multi < 2:
                continue
            end = min(len(measures), i + m.multi)
            if m.rests:
                m.rests = [dict(m.rests[0], value=multi_rest_value(m.multi))]
            m.close = measures[end - 1].close
            for later in measures[i + 1:end]:
                later.rests = []
            continued.update(range(i + 1, end))
    return continued


def read_model(path):
    """Parts (one a staff) as lists of Measure. A part of several staves
    (`<staves>`) gives one part a staff, in staff order."""
    root = ET.parse(path).getroot()
    parts = []
    for part in root.iter("part"):
        nofstaves = max([int(t.text) for t in part.iter("staves") if (t.text or "").strip().isdigit()] + [1])
        staves = [[] for _ in range(nofstaves)]
        divisions = 1
        # No key signature is no sharps or flats.
        clef, key, time = {}, 0, None
        for mel in part.iter("measure"):
            ms = [Measure() for _ in range(nofstaves)]
            mr = mel.findtext("attributes/measure-style/multiple-rest")
            now, last_start, seen = Fraction(0), Fraction(0), [False] * nofstaves
            for m in ms:
                m.multi = int(mr) if mr and mr.strip().isdigit() else 0
                m.system_start = not staves[0]
            for el in mel:
                if el.tag == "print" and el.get("new-system") == "yes":
                    for m in ms:
                        m.system_start = True
                elif el.tag == "attributes":
                    if el.find("divisions") is not None:
                        divisions = int(el.findtext("divisions"))
                    k = el.find("key")
                    if k is not None and k.find("fifths") is not None:
                        key = int(k.findtext("fifths"))
                    t = el.find("time")
                    if t is not None and t.find("beats") is not None:
                        time = "%s/%s" % (t.findtext("beats"), t.findtext("beat-type"))
                    for c in el.findall("clef"):
                        clef[int(c.get("number", "1"))] = (c.findtext("sign") or "") + (c.findtext("line") or "")
                elif el.tag in ("backup", "forward"):
                    d = Fraction(int(el.findtext("duration")), 4 * divisions)
                    now += -d if el.tag == "backup" else d
                elif el.tag == "barline":
                    kind = barline_kind(el)
                    for m in ms:
                        if el.get("location") == "left":
                            if kind == "start-repeat":
                                m.open = kind
                        else:
                            m.close = kind
                elif el.tag == "note":
                    if el.find("grace") is not None:
                        continue
                    staff = int(el.findtext("staff") or 1)
                    j = min(max(staff, 1), nofstaves) - 1 if nofstaves > 1 else 0
                    m = ms[j]
                    if not seen[j]:
                        m.clef, m.key, m.time, seen[j] = clef.get(staff), key, time, True
                    d = Fraction(int(el.findtext("duration") or 0), 4 * divisions)
                    chord = el.find("chord") is not None
                    start = last_start if chord else now
                    if not chord:
                        last_start = now
                        now += d
                    tm = el.find("time-modification")
                    scale = Fraction(1)
                    if tm is not None:
                        scale = Fraction(int(tm.findtext("normal-notes")), int(tm.findtext("actual-notes")))
                    typ = el.findtext("type")
                    item = {"voice": el.findtext("voice") or "1", "onset": start,
                            "value": (TYPES.get(typ), len(el.findall("dot")), scale) if typ else None,
                            "duration": d}
                    p = el.find("pitch")
                    if p is None:
                        m.rests.append(item)
                        continue
                    step, octave = p.findtext("step"), int(p.findtext("octave"))
                    item.update({"p": position(clef.get(staff), step, octave),
                                 "pitch": (step, int(float(p.findtext("alter") or 0)), octave)})
                    m.notes.append(item)
            for j, m in enumerate(ms):
                if not seen[j]:
                    m.clef, m.key, m.time = clef.get(j + 1), key, time
                staves[j].append(m)
        parts.extend(staves)
    continued = settle_multi_rests(parts)
    # A forward repeat opens a bar: at a system's start it is the bar's own,
    # else it is the barline that closes the bar before.
    for measures in parts:
        for i in range(1, len(measures)):
            m, before = measures[i], measures[i - 1]
            if m.open and not m.system_start:
                before.close = "back-to-back" if before.close in ("end-repeat", "back-to-back") else "start-repeat"
                m.open = None
    for measures in parts:
        for i in continued:
            if i < len(measures):
                measures[i].continued = True
    return parts


# ------------------------------------------------------------------ truth

def value_of(o):
    """A note's or rest's written value: length (0 whole, 1 half, ...), dots,
    tuplet factor."""
    return (int(o["log"]), int(o.get("dots", 0)), Fraction(o.get("scale", "1")))


def pagegen_bars(truth):
    """Bars of a generator's page from its barlines: a stave's barlines in
    column order close its bars (one at the stave's start opens the first);
    heads after the last barline make one bar more."""
    staves = truth.get("staves", [])
    firsts = {}
    for i, s in enumerate(staves):
        firsts.setdefault(s.get("system", i), i)
    cuts = collections.defaultdict(list)
    for b in truth.get("barlines", []):
        s = staves[b["stave"]]
        if b.get("start") or b["right"] <= s["left"] + s["spacing"]:
            continue
        cuts[b["stave"]].append((b["left"] + b["right"]) / 2)
    heads = collections.defaultdict(list)
    for h in truth.get("heads", []):
        heads[h["stave"]].append(h)
    bars, notes, count = [], [], collections.Counter()
    for i, s in enumerate(staves):
        staff = i - firsts[s.get("system", i)]
        xs = sorted(cuts[i])
        n = len(xs) + (1 if any((h["left"] + h["right"]) / 2 > (xs[-1] if xs else -1) for h in heads[i]) else 0)
        for k in range(n):
            bars.append({"stave": i, "staff": staff, "bar": count[staff] + k, "barline": "single"})
        for h in heads[i]:
            x = (h["left"] + h["right"]) / 2
            k = sum(1 for c in xs if c < x)
            notes.append({"stave": i, "staff": staff, "bar": count[staff] + k, "p": h["p"], "x": x,
                          "voice": 0, "onset": x})
        count[staff] += n
    return bars, notes


def read_truth(path):
    with open(path) as f:
        t = json.load(f)
    if "bars" in t:
        heads = {h.get("id"): h for h in t.get("heads", [])}
        notes = []
        for n in t.get("notes", []):
            if Fraction(n.get("grace", "0")) != 0:
                continue
            h = heads.get(n.get("head"), {})
            notes.append(dict(n, p=h.get("p"), onset=Fraction(n["onset"]), value=value_of(n),
                              pitch=(n["step"], int(n["alter"]), int(n["octave"]))))
        rests = [dict(r, onset=Fraction(r["onset"]), value=value_of(r)) for r in t.get("rests", [])
                 if Fraction(r.get("grace", "0")) == 0]
        return t, t["bars"], notes, rests, True
    bars, notes = pagegen_bars(t)
    return t, bars, notes, [], False


# ------------------------------------------------------------------ scoring

def chords_of(notes):
    """Notes of one voice and onset together, in order: by onset, then the
    highest first."""
    groups = collections.defaultdict(list)
    for n in notes:
        groups[(n["onset"], str(n["voice"]))].append(n)
    out = [sorted(g, key=lambda n: (n["p"] is None, n["p"] if n["p"] is not None else 0)) for g in groups.values()]
    out.sort(key=lambda g: (g[0]["onset"], g[0]["p"] if g[0]["p"] is not None else 0))
    return out


def pair_notes(a, b):
    """Pairs the notes of two aligned chords: at equal positions first, then
    the rest top to bottom."""
    left, right, pairs = list(a), list(b), []
    for n in list(left):
        for m in right:
            if n["p"] is not None and n["p"] == m["p"]:
                pairs.append((n, m))
                left.remove(n)
                right.remove(m)
                break
    pairs += list(zip(left, right))
    return pairs


def similarity(a, b, durations):
    pairs = pair_notes(a, b)
    same = sum(1 for n, m in pairs if n["p"] is not None and n["p"] == m["p"])
    timed = durations and a[0]["value"] == b[0]["value"]
    return 2 * same + (1 if timed else 0)


def align(seq_a, seq_b, sim):
    """The best order-keeping pairing of two sequences (pairs with a
    similarity above 0 only)."""
    n, m = len(seq_a), len(seq_b)
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            s = sim(seq_a[i], seq_b[j])
            best[i][j] = max(best[i + 1][j], best[i][j + 1], best[i + 1][j + 1] + s if s > 0 else 0)
    out, i, j = [], 0, 0
    while i < n and j < m:
        s = sim(seq_a[i], seq_b[j])
        if s > 0 and best[i][j] == best[i + 1][j + 1] + s:
            out.append((seq_a[i], seq_b[j]))
            i, j = i + 1, j + 1
        elif best[i][j] == best[i + 1][j]:
            i += 1
        else:
            j += 1
    return out


def rate(right, truth):
    return round(right / truth, 4) if truth else 1.0


def score(model, truth_path):
    t, bars, notes, rests, timed = read_truth(truth_path)
    wrong = []
    # Notes, bar by bar.
    by_bar = collections.defaultdict(list)
    for n in notes:
        by_bar[(n["staff"], n["bar"])].append(n)
    found_notes = found_rests = 0
    model_bars = collections.defaultdict(list)
    model_rests = collections.defaultdict(list)
    for staff, measures in enumerate(model):
        for k, m in enumerate(measures):
            model_bars[(staff, k)] = m.notes
            model_rests[(staff, k)] = m.rests
            found_notes += len(m.notes)
            found_rests += len(m.rests)
    right = pos_right = dur_right = pitch_right = 0
    for key in sorted(set(by_bar) | set(model_bars)):
        ta, ma = chords_of(by_bar.get(key, [])), chords_of(model_bars.get(key, []))
        bar_right = 0
        for a, b in align(ta, ma, lambda x, y: similarity(x, y, timed)):
            for n, m in pair_notes(a, b):
                p_ok = n["p"] is not None and n["p"] == m["p"]
                d_ok = timed and n["value"] == m["value"]
                pos_right += p_ok
                dur_right += d_ok
                pitch_right += timed and n["pitch"] == m["pitch"]
                ok = p_ok and (d_ok or not timed)
                right += ok
                bar_right += ok
        if bar_right < len(by_bar.get(key, [])):
            wrong.append([key[0], key[1], "notes"])
    precision = right / found_notes if found_notes else 0.0
    recall = right / len(notes) if notes else 0.0
    out = {"notes": {"truth": len(notes), "found": found_notes, "right": right, "position": pos_right,
                     "duration": dur_right, "pitch": pitch_right, "rate": rate(right, len(notes)),
                     "precision": round(precision, 4), "recall": round(recall, 4),
                     "f1": round(2 * precision * recall / (precision + recall), 4) if precision + recall else 0.0}}
    # Rests: the same written value in the same bar, in order.
    rests_by_bar = collections.defaultdict(list)
    for r in rests:
        rests_by_bar[(r["staff"], r["bar"])].append(r)
    rest_right = 0
    for key, rs in rests_by_bar.items():
        a = sorted(rs, key=lambda r: r["onset"])
        b = sorted(model_rests.get(key, []), key=lambda r: r["onset"])
        rest_right += len(align(a, b, lambda x, y: 1 if x["value"] == y["value"] else 0))
    out["rests"] = {"truth": len(rests), "found": found_rests, "right": rest_right,
                    "rate": rate(rest_right, len(rests))}
    # Bar counts: a stave's bars against the measures of its staff's part in
    # the same system.
    staves = t.get("staves", [])
    per_stave = collections.Counter(b["stave"] for b in bars)
    systems = sorted(set(s.get("system", i) for i, s in enumerate(staves)))
    model_systems = []
    for staff, measures in enumerate(model):
        counts = []
        for m in measures:
            if m.system_start or not counts:
                counts.append(0)
            if not m.continued:
                counts[-1] += 1
        model_systems.append(counts)
    count_right = 0
    for i, s in enumerate(staves):
        sys_index = systems.index(s.get("system", i))
        staff = i - min(k for k, x in enumerate(staves) if x.get("system", k) == s.get("system", i))
        counts = model_systems[staff] if staff < len(model_systems) else []
        found = counts[sys_index] if sys_index < len(counts) else 0
        if found == per_stave[i]:
            count_right += 1
        else:
            wrong.append([staff, -1, "bar count of stave %d: %d for %d" % (i, found, per_stave[i])])
    out["bars"] = {"truth": len(bars), "found": sum(len(m) for m in model), "staves": len(staves),
                   "right": count_right, "rate": rate(count_right, len(staves))}
    # Barlines, clefs, keys and times of every bar.
    for what, field, get in (("barlines", "barline", lambda m: m.close), ("clefs", "clef", lambda m: m.clef),
                             ("keys", "key", lambda m: m.key), ("times", "time", lambda m: m.time)):
        considered = [b for b in bars if field in b]
        ok = 0
        for b in considered:
            measures = model[b["staff"]] if b["staff"] < len(model) else []
            m = measures[b["bar"]] if b["bar"] < len(measures) else None
            value = get(m) if m is not None else None
            if what == "barlines" and m is not None and b.get("open") != (m.open or None):
                value = None
            if value == b[field]:
                ok += 1
            else:
                wrong.append([b["staff"], b["bar"], "%s %s for %s" % (field, value, b[field])])
        out[what] = {"truth": len(considered), "right": ok, "rate": rate(ok, len(considered))}
    return out, wrong


def main(argv):
    show = "--bars" in argv
    args = [a for a in argv if a != "--bars"]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        model = read_model(args[0])
    except (ET.ParseError, OSError, ValueError) as e:
        sys.stderr.write("score_model: cannot read %s: %s\n" % (args[0], e))
        return 1
    out, wrong = score(model, args[1])
    with open(args[1]) as f:
        t = json.load(f)
    if "notes" in t and "bars" in t:
        out["note_f1"] = note_f1.figures(note_f1.truth_notes(args[1], False),
                                         note_f1.musicxml_notes(args[0], False))
    if show:
        out["wrong"] = wrong
    print(json.dumps(out, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
