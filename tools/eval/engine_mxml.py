#!/usr/bin/env python3
"""Checks the engine's MusicXML writers on perfect models of engraved pages.

    tools/eval/engine_mxml.py TOOL SET_DIR [--split tune|held|all]
                              [--musescore] [--limit N] [--list FILE]
                              [--shared DIR]

For every first page at 300 dpi of the set (pages/*-p1-300.json, its split
from tools/engrave/eval-set.json), tools/engrave/truth-to-mro --marks writes
the model a perfect reader would make of it; `TOOL engine-export mxml` and
`mxml11` write it as MusicXML 1.0 and 1.1, and xmllint validates each
against its DTD (musicxml-1.0 and -1.1 in --shared DIR, by default
../shared beside the repository;
the 1.1 DTD's own remark that its page-layout model is not deterministic is
the one message allowed).

--musescore also has MuseScore 3 import each file and write its MIDI file:
its notes (pitch, onset and length in quarters, by
tests/export/midi/midi_notes.py) must be the prepared model's (`TOOL
engine-score --prepare`: onset the bar's starttime plus the chord's time,
length basicduration times tuplettransform, tied notes joined, grace notes
and rests left out; notes of one pitch that overlap counted as one, as
MIDI plays them), and MuseScore's own file of the 1.1 export must break
the line at each new system. "engraving_equal" marks the pages whose
prepared model has the engraving's notes (the timing step read them
right); "*_notes_equal_on_engraving_pages" counts MuseScore's agreement
there.

Prints one JSON line per page and the totals; --list writes every failure.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
T2M = os.path.join(ROOT, "tools", "engrave", "truth-to-mro")
MIDI_NOTES = os.path.join(ROOT, "tests", "export", "midi", "midi_notes.py")
SHARED = os.path.normpath(os.path.join(ROOT, "..", "shared"))
MSCORE = "/usr/bin/mscore3"
STEP_SEMITONES = (0, 2, 4, 5, 7, 9, 11)
ALLOWED_11 = re.compile(r"Content model of page-layout is not determinist")
# Times compared in 48ths of a quarter: MuseScore ends every note a few
# ticks early.
UNIT = 48

sys.path.insert(0, HERE)
from attach import pages  # noqa: E402


def xmllint(path, version, shared):
    catalog = os.path.join(shared, "musicxml-%s" % version, "catalog.xml")
    env = dict(os.environ, XML_CATALOG_FILES=catalog)
    run = subprocess.run(["/usr/bin/xmllint", "--noout", "--nonet", "--valid", path], capture_output=True,
                         text=True, env=env)
    lines = [l for l in run.stderr.splitlines() if l.strip()]
    if version == "1.1":
        # The remark comes as a line naming the DTD and two more showing
        # where.
        kept, skip = [], 0
        for l in lines:
            if skip:
                skip -= 1
                continue
            if ALLOWED_11.search(l):
                skip = 2
                continue
            kept.append(l)
        lines = kept
    return run.returncode == 0 and not lines, lines[:6]


def rat(text):
    if "/" not in text:
        return None
    n, d = text.split("/")
    return Fraction(int(n), int(d)) if int(d) else None


def model_notes(tool, mro):
    """(pitch, onset, length) in 48ths of a quarter, from the prepared model."""
    run = subprocess.run([tool, "engine-score", mro, "--prepare"], capture_output=True, text=True)
    out = json.loads(run.stdout.strip().splitlines()[-1])
    if not out.get("ok"):
        raise RuntimeError(out.get("error"))
    times, prepared = out["timevoices"], out["prepared"]
    notes = {}  # (page, system, stave, bar, item, note) -> [pitch, onset, length]
    for p, page in enumerate(prepared):
        for y, system in enumerate(page):
            for k, stave in enumerate(system["staves"]):
                for b, bar in enumerate(stave["bars"]):
                    start = rat(bar["starttime"])
                    items = times[p][y][k][b]["items"]
                    for chord in bar["chords"]:
                        it = items[chord["item"]]
                        if not chord["pitches"]:
                            continue
                        t, d, tr = rat(it["time"]), rat(it["basicduration"]), rat(it["tuplettransform"])
                        if t is None or d is None or tr is None or d == 0:
                            continue
                        for n, (octave, step, alteration) in enumerate(chord["pitches"]):
                            pitch = 12 * octave + STEP_SEMITONES[step] + alteration
                            notes[(p, y, k, b, chord["item"], n)] = [pitch, (start + t) * 4, d * tr * 4]
    unjoined = sorted(scaled(n) for n in notes.values())
    # Tied notes sound as one: the right end's length joins the left's.
    joined = {}
    for p, page in enumerate(prepared):
        for y, system in enumerate(page):
            slurs = system["slurs"]
            for i, s in enumerate(slurs):
                if not s["tie"] or s["left"][0] < 0:
                    continue
                right, yy, j = s["right"], y, i
                while right is not None and right[0] < 0:
                    partner = page[yy]["slurs"][j]["rightpartner"]
                    if partner < 0 or yy + 1 >= len(page):
                        right = None
                    else:
                        yy, j = yy + 1, partner
                        right = page[yy]["slurs"][j]["right"]
                if right is None or right[0] < 0:
                    continue
                joined[(p, yy) + tuple(right)] = (p, y) + tuple(s["left"])
    for key in sorted(joined, key=lambda k: notes.get(k, [0, 0])[1]):
        left = joined[key]
        while left in joined:
            left = joined[left]
        if key in notes and left in notes:
            notes[left][2] += notes[key][2]
            del notes[key]
    return sorted(scaled(n) for n in notes.values()), unjoined


def scaled(n):
    """(pitch, onset, length) in quarters as whole 48ths."""
    return (n[0], round(n[1] * UNIT), round((n[1] + n[2]) * UNIT) - round(n[1] * UNIT))


def truth_notes(truth):
    """The engraving's notes (grace notes left out), each bar starting where
    the bars before it in the first stave end by their time signatures."""
    starts, at = {}, Fraction(0)
    for bar in sorted(truth["bars"], key=lambda b: b["bar"]):
        if bar["bar"] in starts:
            continue
        starts[bar["bar"]] = at
        top, bottom = bar["time"].split("/")
        at += Fraction(int(top), int(bottom))
    out = []
    for n in truth["notes"]:
        if Fraction(n.get("grace", "0")) != 0:
            continue
        onset = starts.get(n["bar"], Fraction(0)) + Fraction(n["onset"])
        out.append(scaled([n["pitch"], onset * 4, Fraction(n["duration"]) * 4]))
    return sorted(out)


def musescore(xml, out, home):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen", "HOME": home,
           "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home, "XDG_CACHE_HOME": home, "XDG_RUNTIME_DIR": home}
    run = subprocess.run([MSCORE, "-o", out, xml], capture_output=True, text=True, env=env, timeout=120)
    return run.returncode == 0 and os.path.exists(out)


def midi_notes(path):
    run = subprocess.run(["/usr/bin/python3", MIDI_NOTES, path], capture_output=True, text=True)
    division = 480
    raw = []
    for line in run.stdout.splitlines():
        f = line.split()
        if f[0] == "division":
            division = int(f[1])
        elif f[0] != "tracks":
            raw.append((int(f[0]), int(f[1]), int(f[2])))
    out = []
    for pitch, onset, length in raw:
        a = round(Fraction(onset, division) * UNIT)
        e = round(Fraction(onset + length, division) * UNIT)
        out.append((pitch, a, e - a))
    return sorted(out)


def unisons(notes):
    """Notes of one pitch that overlap sound as one, from the first onset to
    the last end: a MIDI channel holds one note a pitch, and MuseScore
    strikes no pitch that is already sounding."""
    out = []
    last = {}  # pitch -> index in out of its latest note
    for pitch, onset, length in sorted(notes, key=lambda n: (n[1], n[0], -n[2])):
        k = last.get(pitch)
        if k is not None and onset < out[k][1] + out[k][2]:
            end = max(out[k][1] + out[k][2], onset + length)
            out[k] = (pitch, out[k][1], end - out[k][1])
            continue
        last[pitch] = len(out)
        out.append((pitch, onset, length))
    return sorted(out)


def near(a, b):
    """Note lists equal, a note's end allowed a 16th of a quarter short."""
    a, b = unisons(a), unisons(b)
    if len(a) != len(b):
        return False
    return all(x[0] == y[0] and x[1] == y[1] and 0 <= x[2] - y[2] <= UNIT // 16 for x, y in zip(a, b))


def check(tool, truth_path, args, work):
    name = os.path.basename(truth_path)[: -len(".json")]
    mro = os.path.join(work, name + ".mro")
    subprocess.run([sys.executable, T2M, truth_path, mro, "--marks", os.path.join(work, name + "-expect.json")],
                   check=True)
    row = {"page": name}
    files = {}
    for fmt, version in (("mxml", "1.0"), ("mxml11", "1.1")):
        xml = os.path.join(work, "%s-%s.xml" % (name, fmt))
        run = subprocess.run([tool, "engine-export", fmt, mro, xml], capture_output=True, text=True)
        try:
            out = json.loads(run.stdout.strip().splitlines()[-1])
        except (ValueError, IndexError):
            out = {"ok": False, "tag": run.stderr.strip()[:200]}
        row[fmt] = {"ok": bool(out.get("ok")), "tag": out.get("tag")}
        if not out.get("ok"):
            continue
        row[fmt]["measures"] = out["measures"]
        valid, messages = xmllint(xml, version, args.shared)
        row[fmt]["valid"] = valid
        if not valid:
            row[fmt]["xmllint"] = messages
        files[fmt] = xml
    if args.musescore and files:
        expected, unjoined = model_notes(tool, mro)
        with open(truth_path) as f:
            truth = json.load(f)
        systems = len(truth.get("systems", []))
        # The pages whose perfect model the timing step reads as engraved.
        row["engraving_equal"] = unjoined == truth_notes(truth)
        for fmt, xml in files.items():
            mid = xml[:-4] + "-ms.mid"
            if not musescore(xml, mid, work):
                row[fmt]["imported"] = False
                continue
            row[fmt]["imported"] = True
            got = midi_notes(mid)
            row[fmt]["notes"] = len(expected)
            row[fmt]["notes_equal"] = near(expected, got)
            if not row[fmt]["notes_equal"]:
                missing = sorted((Counter(expected) - Counter(got)).elements())[:5]
                extra = sorted((Counter(got) - Counter(expected)).elements())[:5]
                row[fmt]["differ"] = {"expected_only": missing, "musescore_only": extra}
            if fmt == "mxml11":
                mscx = xml[:-4] + "-ms.mscx"
                if musescore(xml, mscx, work):
                    with open(mscx, encoding="utf-8") as f:
                        text = f.read()
                    breaks = len(re.findall(r"<LayoutBreak>\s*<subtype>line</subtype>", text))
                    row[fmt]["line_breaks"] = breaks
                    row[fmt]["breaks_ok"] = breaks >= systems - 1
    return row


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("set_dir")
    ap.add_argument("--split", default="all")
    ap.add_argument("--musescore", action="store_true")
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--list")
    ap.add_argument("--shared", default=SHARED)
    args = ap.parse_args()
    total = Counter()
    failures = []
    paths = pages(args.set_dir, args.split)
    if args.limit:
        paths = paths[: args.limit]
    with tempfile.TemporaryDirectory() as work:
        for path in paths:
            row = check(args.tool, path, args, work)
            print(json.dumps(row), flush=True)
            total["pages"] += 1
            if "engraving_equal" in row:
                total["engraving_equal"] += 1 if row["engraving_equal"] else 0
                for fmt in ("mxml", "mxml11"):
                    if row["engraving_equal"] and fmt in row and "notes_equal" in row[fmt]:
                        total["%s_notes_equal_on_engraving_pages" % fmt] += 1 if row[fmt]["notes_equal"] else 0
            for fmt in ("mxml", "mxml11"):
                r = row.get(fmt, {})
                for key in ("ok", "valid", "imported", "notes_equal", "breaks_ok"):
                    if key in r:
                        total["%s_%s" % (fmt, key)] += 1 if r[key] else 0
                        total["%s_%s_checked" % (fmt, key)] += 1
                if any(r.get(key) is False for key in ("ok", "valid", "imported", "notes_equal", "breaks_ok")):
                    failures.append(row)
    print(json.dumps(dict(total, kind="all")))
    if args.list:
        with open(args.list, "w") as f:
            for row in failures:
                f.write(json.dumps(row) + "\n")


if __name__ == "__main__":
    main()
