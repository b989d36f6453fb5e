#!/usr/bin/env python3
"""The commonest errors of reads of the evaluation set, counted by kind.

    eval_errors.py SET_DIR READS_DIR [--split held] [--variant 300] [--top 10]

SET_DIR is tools/engrave/make-eval-set's output, READS_DIR the reads
bench/reading/eval-sweep left (PAGE.xml, with OUT_DIR/reads). Each page of
the split and variant is scored bar by bar (tools/eval/score_model.py) and
its notes matched as (pitch, duration) multisets; every loss is put in a
kind: a wrong clef, key or time (with the value read and the truth), a
wrong bar count, a note read with another duration or another pitch (one
or two semitones off: an accidental or a step; or an octave), a note missed or one read
that is not there, and a tie, slur, dynamic, hairpin, articulation, fret,
text or lyric syllable missed or extra. Prints one JSON line: the top
kinds with their counts and the pages they come from most.
"""
import collections
import json
import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import eval_page  # noqa: E402
import note_f1  # noqa: E402
import score_model  # noqa: E402


def note_losses(truth, found):
    """Kinds of the notes of two (pitch, duration) multisets that do not match."""
    t, f = collections.Counter(truth), collections.Counter(found)
    common = t & f
    missed, extra = list((t - common).elements()), list((f - common).elements())
    out = []
    for p, d in missed:
        same_pitch = next((x for x in extra if x[0] == p), None)
        if same_pitch:
            extra.remove(same_pitch)
            out.append("note duration %s read %s" % (d, same_pitch[1]))
            continue
        octave = next((x for x in extra if x[1] == d and abs(x[0] - p) == 12), None)
        if octave:
            extra.remove(octave)
            out.append("note an octave off")
            continue
        near = next((x for x in extra if x[1] == d and 0 < abs(x[0] - p) <= 2), None)
        if near:
            extra.remove(near)
            out.append("note pitch off by %+d" % (near[0] - p))
            continue
        out.append("note missed")
    out += ["note extra"] * len(extra)
    return out


def page_errors(xml, truth_path):
    out = []
    try:
        model = score_model.read_model(xml)
    except Exception:  # an unreadable export loses everything
        model = []
    _, wrong = score_model.score(model, truth_path)
    for staff, bar, what in wrong:
        if what == "notes":
            continue
        head = what.split(" for ")[0].split(" ")[0]
        if head == "bar":
            out.append("bar count")
        else:
            out.append(what)
    with open(truth_path) as f:
        truth = json.load(f)
    found = note_f1.musicxml_notes(xml, False) if model else []
    tabs = eval_page.tab_parts(xml) if model else set()
    if tabs:
        found = eval_page.found_notes(xml, tabs)
    out += note_losses([(n["pitch"], Fraction(n["duration"])) for n in truth["notes"]], found)
    fig = eval_page.score_page(xml, truth_path)
    for k in ("ties", "slurs", "dynamics", "wedges", "articulations", "frets", "texts", "lyrics"):
        out += ["%s missed" % k] * (fig[k]["truth"] - fig[k]["right"])
        out += ["%s extra" % k] * (fig[k]["found"] - fig[k]["right"])
    return out


def main(argv):
    opts = {"--split": "held", "--variant": "300", "--top": "10"}
    args = list(argv)
    for key in opts:
        if key in args:
            i = args.index(key)
            opts[key] = args[i + 1]
            del args[i:i + 2]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(os.path.join(args[0], "index.json")) as f:
        entries = json.load(f)["entries"]
    counts, pages = collections.Counter(), collections.defaultdict(collections.Counter)
    for e in entries:
        if "page" not in e or e["split"] != opts["--split"] or e["variant"] != opts["--variant"]:
            continue
        xml = os.path.join(args[1], e["page"] + ".xml")
        for what in page_errors(xml, os.path.join(args[0], "pages", e["page"] + ".json")):
            counts[what] += 1
            pages[what][e["page"]] += 1
    top = [{"error": what, "count": n, "pages": [p for p, _ in pages[what].most_common(3)]}
           for what, n in counts.most_common(int(opts["--top"]))]
    print(json.dumps({"errors": top}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
