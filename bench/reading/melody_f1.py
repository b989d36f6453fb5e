#!/usr/bin/env python3
"""Note F1 of whole reads of engraved one-stave melodies at 300 dpi.

    melody_f1.py TOOL [--pages N] [--seed S]

Each melody is drawn from a seeded generator (4/4, quarter to whole notes,
pitches on and around the treble stave), engraved by LilyPond with its
event listener (the truth), rendered by Ghostscript as a 1-bit 300-dpi
TIFF, read by `TOOL read`, exported by `TOOL export musicxml` and scored by
tools/eval/note_f1.py (pitch and duration). Seeds from 1000 on: the tests
and the tuning pages never use them. A page whose score cannot be exported
counts every true note as missed. One JSON line a page, then the totals.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "eval"))
import note_f1  # noqa: E402

PITCHES = ["c'", "d'", "e'", "f'", "g'", "a'", "b'", "c''", "d''", "e''", "f''", "g''"]
DURATIONS = [(4, 1), (2, 2), (1, 4)]  # quarters, LilyPond duration


def melody(seed, bars=8):
    rnd = random.Random(seed)
    notes = []
    for b in range(bars):
        left = 4
        while left:
            q, d = rnd.choice([x for x in DURATIONS if x[0] <= left])
            notes.append("%s%d" % (rnd.choice(PITCHES), d))
            left -= q
        notes.append("|")
    return " ".join(notes[:-1])


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def main(argv):
    if not argv:
        sys.stderr.write(__doc__)
        return 2
    tool = argv[0]
    pages = int(argv[argv.index("--pages") + 1]) if "--pages" in argv else 5
    first = int(argv[argv.index("--seed") + 1]) if "--seed" in argv else 1000
    totals = {"truth": 0, "found": 0, "matched": 0}
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(first, first + pages):
            base = os.path.join(tmp, "m%d" % seed)
            with open(base + ".ly", "w") as f:
                f.write('\\version "2.22.0"\n\\include "event-listener.ly"\n\\header { tagline = ##f }\n'
                        '\\score { \\new Staff { \\clef treble \\time 4/4 %s \\bar "|." } \\layout {} }\n'
                        % melody(seed))
            if run(["lilypond", "-o", base, base + ".ly"]).returncode != 0:
                print(json.dumps({"seed": seed, "error": "lilypond failed"}))
                continue
            run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=tiffg4", "-r300", "-sOutputFile=" + base + ".tif",
                 base + ".pdf"])
            truth = note_f1.truth_notes(base + "-unnamed-staff.notes", False)
            read = run([tool, "read", base + ".tif", base + ".opt"])
            exported = read.returncode == 0 and run([tool, "export", "musicxml", base + ".opt", base + ".xml"]).returncode == 0
            found = note_f1.musicxml_notes(base + ".xml", False) if exported else []
            fig = note_f1.figures(truth, found)
            for k in totals:
                totals[k] += fig[k]
            fig.update({"seed": seed, "exported": exported})
            print(json.dumps(fig))
    p = totals["matched"] / totals["found"] if totals["found"] else 0.0
    r = totals["matched"] / totals["truth"] if totals["truth"] else 0.0
    totals.update({"precision": round(p, 4), "recall": round(r, 4),
                   "f1": round(2 * p * r / (p + r), 4) if p + r else 0.0, "pages": pages})
    print(json.dumps(totals))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
