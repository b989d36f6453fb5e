#!/usr/bin/env python3
"""Note F1 of an exported MusicXML score against the notes truly on the page.

    note_f1.py SCORE.xml TRUTH [TRUTH ...] [--onsets]

TRUTH is what LilyPond's event listener wrote for the engraving (one
"*.notes" file a stave: onset in whole notes, "note", MIDI pitch, the
duration as written, the duration in whole notes, ...), or a JSON file of
the generator's truth: a list of notes, or {"notes": [...]}, each
{"pitch": MIDI number, "duration": whole notes as a number or "n/d",
"onset": optional}. Several truth files are taken together.

A note is its pitch and its duration (grace notes left out); with --onsets
also its onset from the start of the part. Notes are matched one to one
as multisets, so a missing note costs recall and a wrong one precision
without shifting the rest. Prints one JSON line:
  {"truth", "found", "matched", "precision", "recall", "f1"}.
"""
import collections
import json
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

STEP = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi(step, alter, octave):
    return 12 * (octave + 1) + STEP[step] + alter


def musicxml_notes(path, onsets):
    """The notes of every part: (pitch, duration[, onset]) with durations in
    whole notes."""
    root = ET.parse(path).getroot()
    out = []
    for part in root.iter("part"):
        divisions = 1
        time = Fraction(0)
        last_start = Fraction(0)
        for measure in part.iter("measure"):
            for el in measure:
                if el.tag == "attributes" and el.find("divisions") is not None:
                    divisions = int(el.find("divisions").text)
                elif el.tag in ("backup", "forward"):
                    d = Fraction(int(el.find("duration").text), 4 * divisions)
                    time += -d if el.tag == "backup" else d
                elif el.tag == "note":
                    if el.find("grace") is not None:
                        continue
                    dur_el = el.find("duration")
                    d = Fraction(int(dur_el.text), 4 * divisions) if dur_el is not None else Fraction(0)
                    chord = el.find("chord") is not None
                    start = last_start if chord else time
                    if not chord:
                        last_start = time
                        time += d
                    pitch = el.find("pitch")
                    if pitch is None:
                        continue  # a rest
                    alter = pitch.find("alter")
                    p = midi(pitch.find("step").text, int(float(alter.text)) if alter is not None else 0,
                             int(pitch.find("octave").text))
                    out.append((p, d, start) if onsets else (p, d))
    return out


def as_fraction(v):
    if isinstance(v, str):
        return Fraction(v)
    return Fraction(v).limit_denominator(1024)


def truth_notes(path, onsets):
    out = []
    if path.endswith(".json"):
        with open(path) as f:
            data = json.load(f)
        for n in data["notes"] if isinstance(data, dict) else data:
            item = (int(n["pitch"]), as_fraction(n["duration"]))
            out.append(item + (as_fraction(n.get("onset", 0)),) if onsets else item)
        return out
    with open(path) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 5 and cols[1] == "note":
                item = (int(cols[2]), Fraction(cols[4]).limit_denominator(1024))
                out.append(item + (Fraction(cols[0]).limit_denominator(1024),) if onsets else item)
    return out


def figures(truth, found):
    t, f = collections.Counter(truth), collections.Counter(found)
    matched = sum((t & f).values())
    precision = matched / len(found) if found else 0.0
    recall = matched / len(truth) if truth else 0.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    return {"truth": len(truth), "found": len(found), "matched": matched,
            "precision": round(precision, 4), "recall": round(recall, 4), "f1": round(f1, 4)}


def main(argv):
    onsets = "--onsets" in argv
    args = [a for a in argv if a != "--onsets"]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    found = musicxml_notes(args[0], onsets)
    truth = []
    for path in args[1:]:
        truth += truth_notes(path, onsets)
    print(json.dumps(figures(truth, found)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
