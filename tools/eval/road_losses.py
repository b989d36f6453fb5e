#!/usr/bin/env python3
"""Where the notes of the engine's score model go on the whole road.

    road_losses.py TOOL PAGE.tif TRUTH.json [--keep DIR]

Reads the page three ways: the engine's model (`TOOL engine --as-is`), the
page's note records after the model is taken in (`TOOL read --records`),
and the MusicXML exported from the score read (`TOOL export musicxml`).
Each is brought to notes (stave place in the system, pitch position p in
half spacings below the middle line, duration in whole notes; grace notes
left out) and matched as multisets against the truth and against the
model. Prints one JSON line: the F1 of each stage against the truth; the
model's right notes lost at each later stage, by cause ("duration": there
with another duration, "pitch": a step or two away, "gone"); and of the
exported notes right in place and duration, how many sound right
("pitchInExport": "right", or wrong on a stave whose clef is not the
treble, or an altered note on a treble stave).
"""
import collections
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from fractions import Fraction

STEPS = "CDEFGAB"
SEMIS = [0, 2, 4, 5, 7, 9, 11]
HEADS = ("Breve", "SBreve", "Minim", "Solid")
# Diatonic number of the middle line of each clef (C4 = 28).
CLEF_MIDDLE = {("G", 2): 34, ("F", 4): 22, ("C", 3): 28, ("C", 4): 26, ("G", 1): 36, ("C", 1): 32}


def diatonic(step, octave):
    return 7 * octave + STEPS.index(step)


def dotted(d, dots):
    return d * (2 - Fraction(1, 2 ** dots))


def model_notes(model):
    out = []
    for sy in model["systems"]:
        for k, st in enumerate(sy["staves"]):
            for b, bar in enumerate(st["bars"]):
                for it in bar["items"]:
                    if it["kind"] != "chord":
                        continue
                    d = dotted(Fraction(it["basic"]) * Fraction(it["tuplet"]), it["dots"])
                    for n in it["notes"]:
                        if n["shape"] not in HEADS or d == 0:
                            continue  # grace heads and rests
                        out.append((k, n["p"], d))
    return out


def record_notes(records, staves_in_system):
    out = []
    for g in records["groups"]:
        for n in g["notes"]:
            if n.get("dodgy", 0) >= 6 or n["type"] < 1:
                continue
            d = dotted(Fraction(2) ** (n["type"] - 7), n["dots"])
            out.append((staves_in_system[n["stave"]], 16 - n["pos"], d))
    return out


def xml_notes(path, midi=False):
    root = ET.parse(path).getroot()
    out = []
    for k, part in enumerate(root.iter("part")):
        divisions, clefs = 1, {}
        for m in part.iter("measure"):
            for el in m:
                if el.tag == "attributes":
                    if el.find("divisions") is not None:
                        divisions = int(el.find("divisions").text)
                    for c in el.findall("clef"):
                        clefs[c.get("number", "1")] = CLEF_MIDDLE.get((c.find("sign").text, int(c.find("line").text)), 34)
                elif el.tag == "note" and el.find("grace") is None and el.find("pitch") is not None:
                    pit = el.find("pitch")
                    staff = el.find("staff").text if el.find("staff") is not None else "1"
                    mid = clefs.get(staff, 34)
                    p = mid - diatonic(pit.find("step").text, int(pit.find("octave").text))
                    d = Fraction(int(el.find("duration").text), 4 * divisions)
                    alter = pit.find("alter")
                    a = int(float(alter.text)) if alter is not None else 0
                    sound = 12 * (int(pit.find("octave").text) + 1) + SEMIS[STEPS.index(pit.find("step").text)] + a
                    out.append((k + int(staff) - 1, p, d) if not midi else ((k + int(staff) - 1, p, d), sound))
    return out


def truth_notes(truth, midi=False):
    heads = {h["id"]: h for h in truth["heads"]}
    out = []
    for n in truth["notes"]:
        if Fraction(n["grace"]) != 0:
            continue
        h = heads.get(n["head"])
        if h is None:
            continue
        key = (n["staff"], h["p"], Fraction(n["duration"]))
        if not midi:
            out.append(key)
            continue
        treble = diatonic(n["step"], n["octave"]) == 34 - h["p"]
        out.append((key, n["pitch"], "treble" if treble else "other clef", n["alter"]))
    return out


def f1(found, truth):
    m = sum((collections.Counter(found) & collections.Counter(truth)).values())
    p = m / len(found) if found else 0
    r = m / len(truth) if truth else 0
    return round(2 * p * r / (p + r), 4) if p + r else 0.0


def causes(right, later):
    """Why each of `right` (model notes also in the truth) is missing from
    `later`: "duration" (the place and pitch is there with another
    duration), "pitch" (the duration is there a step or two away), "gone"."""
    missing = collections.Counter(right) - collections.Counter(later)
    spare = collections.Counter(later) - collections.Counter(right)
    out = collections.Counter()
    detail = collections.Counter()
    for (k, p, d), c in sorted(missing.items()):
        for _ in range(c):
            alt = next((x for x in spare if spare[x] and x[0] == k and x[1] == p), None)
            if alt:
                spare[alt] -= 1
                out["duration"] += 1
                detail["%s->%s" % (d, alt[2])] += 1
                continue
            alt = next((x for x in spare if spare[x] and x[0] == k and x[2] == d and abs(x[1] - p) <= 2), None)
            if alt:
                spare[alt] -= 1
                out["pitch"] += 1
                detail["p%+d" % (alt[1] - p)] += 1
                continue
            out["gone"] += 1
            detail["gone %s" % d] += 1
    return dict(out), dict(detail.most_common(8))


def pitch_losses(truth, xml):
    """Of the exported notes right in place, pitch position and duration,
    those whose sounding pitch is wrong: on a stave whose clef is not the
    treble, or (treble) an altered note (key signature or accidental)."""
    by_key = collections.defaultdict(list)
    for key, sound in xml:
        by_key[key].append(sound)
    out = collections.Counter()
    for key, sound, clef, alter in truth:
        got = by_key.get(key)
        if not got:
            continue
        if sound in got:
            got.remove(sound)
            out["right"] += 1
        else:
            got.pop()
            out[clef if clef != "treble" else ("altered" if alter else "other")] += 1
    return dict(out)


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        keep = args[args.index("--keep") + 1]
        del args[args.index("--keep"):args.index("--keep") + 2]
    tool, page, truth_path = args
    work = keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    model = json.loads(subprocess.run([tool, "engine", page, "--as-is"], stdout=subprocess.PIPE, check=True).stdout)
    opt, rec, xml = (os.path.join(work, n) for n in ("page.opt", "records.json", "page.xml"))
    subprocess.run([tool, "read", page, opt, "--records", rec], stdout=subprocess.DEVNULL, check=True)
    subprocess.run([tool, "export", "musicxml", opt, xml], stdout=subprocess.DEVNULL, check=True)
    with open(rec) as f:
        records = json.load(f)
    with open(truth_path) as f:
        truth = json.load(f)
    place, run = {}, {}
    for i, s in enumerate(records["staves"]):
        system = s["group"]
        place[i] = run.get(system, 0)
        run[system] = place[i] + 1
    t = truth_notes(truth)
    m = model_notes(model)
    r = record_notes(records, place)
    x = xml_notes(xml)
    right = list((collections.Counter(m) & collections.Counter(t)).elements())
    rec_causes, rec_detail = causes(right, r)
    right_r = list((collections.Counter(right) & collections.Counter(r)).elements())
    xml_causes, xml_detail = causes(right_r, x)
    print(json.dumps({"page": os.path.basename(page), "truth": len(t), "f1": {"model": f1(m, t), "records": f1(r, t),
                      "export": f1(x, t)}, "modelRight": len(right),
                      "lostAtImport": rec_causes, "importDetail": rec_detail,
                      "lostAfterImport": xml_causes, "exportDetail": xml_detail,
                      "pitchInExport": pitch_losses(truth_notes(truth, True), xml_notes(xml, True)),
                      "spareInExport": sum((collections.Counter(x) - collections.Counter(t)).values())}))


if __name__ == "__main__":
    main()
