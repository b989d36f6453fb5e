#!/usr/bin/python3
"""Checks that the engine's writers agree on the notes of a model.

    tools/eval/output-notes.py TOOL MODEL.mro... [--legs midi,niff,mxml,mxml11]
                               [--jobs N] [--list FILE]

Each model is written by `TOOL engine-export` in every leg's format and
the note lists are compared, output slot by output slot, as multisets of
(onset, duration) in whole notes from the start of the first bar:
  midi  python3-mido's notes of each stave track, the initial silence
        (the engine-export answer's "initialsilence") taken off;
  niff  the 'note' chunks of each staff (written without grey notes) as
        tests/export/niffio/niffcheck.py walks them: onset the measure-start
        slice plus the event slice, duration the note's (times its tuplet's
        ratio), grace notes left out, tied notes joined and two notes of
        one staff step at one onset taken as one, the longer, as the MIDI
        writer sounds them.
  mxml, mxml11
        the MusicXML 1.0 or 1.1 file as MuseScore 3 plays it (its MIDI
        file, `mscore3 -o`, QT_QPA_PLATFORM=offscreen), taken whole, with
        pitches: compared with the engine's MIDI file taken the same way,
        overlapping notes of one pitch counted as one (a channel sounds one
        note a pitch) and a note's end allowed a 16th of a quarter short
        (MuseScore ends every note a few ticks early), as
        tools/eval/engine_mxml.py compares them.
A leg is a function from (TOOL, MODEL, work folder) to {slot: Counter} (or,
for a whole-score leg, a sorted list of (pitch, onset, length) in 48ths of
a quarter); one more writer's leg is one more entry in LEGS. --jobs runs
that many models at once. Prints one JSON line: models, notes (of the first
leg), agreeing models, and per leg the models that disagree; --list writes
each disagreement (the notes one leg has and the other lacks).
"""

import argparse
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from collections import Counter
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
CHECKER = os.path.join(ROOT, "tests", "export", "niffio", "niffcheck.py")

sys.path.insert(0, HERE)
import engine_mxml  # noqa: E402


def export(tool, model, fmt, out):
    run = subprocess.run([tool, "engine-export", fmt, model, out], capture_output=True, text=True)
    try:
        answer = json.loads(run.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        answer = {"ok": False, "error": run.stderr.strip()[:200]}
    if not answer.get("ok"):
        raise RuntimeError("%s: %s" % (fmt, answer.get("error")))
    return answer


def midi_leg(tool, model, work):
    import mido

    out = os.path.join(work, "out.mid")
    silence = export(tool, model, "midi", out).get("initialsilence", 0)
    mid = mido.MidiFile(out)
    whole = 4 * mid.ticks_per_beat
    slots = {}
    for t, track in enumerate(mid.tracks[1:]):
        notes = Counter()
        now, sounding = 0, {}
        for msg in track:
            now += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                sounding.setdefault((msg.channel, msg.note), []).append(now)
            elif msg.type in ("note_on", "note_off") and sounding.get((msg.channel, msg.note)):
                on = sounding[(msg.channel, msg.note)].pop(0)
                notes[(Fraction(on - silence, whole), Fraction(now - on, whole))] += 1
        slots[t] = notes
    return slots


def load_checker():
    spec = importlib.util.spec_from_file_location("niffcheck", CHECKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def tags_of(item):
    """Tag name to data; a tag of one value gives the value."""
    out = {}
    for t in item.get("tags", []):
        data = t.get("data")
        out[t.get("name")] = data[0] if isinstance(data, list) and len(data) == 1 else data
    return out


def niff_leg(tool, model, work):
    out = os.path.join(work, "out.nif")
    export(tool, model, "niff-nogrey", out)
    with open(out, "rb") as f:
        data = f.read()
    checker = load_checker().Checker(data)
    checker.strings = []
    checker.run()
    if checker.errors:
        raise RuntimeError("niff: %s" % checker.errors[0])
    slots, slot = {}, -1
    measure = event = Fraction(0)
    ratios, ratio = {}, Fraction(1)
    staffnotes, ties, joined, last = [], {}, {}, None
    in_chord_tuplet = False

    staves = []  # (slot, notes) of every staff; counted at the end, once ties over system breaks are joined

    def close_staff():
        if slot >= 0:
            staves.append((slot, staffnotes))

    for item in checker.items:
        if item["kind"] == "list":
            if item["type"] == "syst":
                close_staff()
                staffnotes, slot = [], -1
            elif item["type"] == "staf":
                close_staff()
                staffnotes = []
                slot = slot + 1 if slot >= 0 else 0
            continue
        cid, fields, tags = item["id"], item["fields"], tags_of(item)
        if cid == "tmsl":
            t = Fraction(fields[1][0], fields[1][1])
            if fields[0] == 1:
                measure = t
            else:
                event = t
        elif cid == "stem":
            ratio, in_chord_tuplet = Fraction(1), False
        elif cid == "tupl":
            if "TupletDesc" in tags:
                a, b, _ = tags["TupletDesc"]
                ratios[tags["ID"]] = Fraction(b[0], b[1]) / Fraction(a[0], a[1])
            ratio, in_chord_tuplet = ratios.get(tags.get("ID"), Fraction(1)), True
        elif cid == "note":
            if "GraceNote" in tags:
                last = None
                continue
            dur = Fraction(fields[2][0], fields[2][1]) * (ratio if in_chord_tuplet else 1)
            staffnotes.append([measure + event, dur, fields[1]])
            last = len(staffnotes) - 1
        elif cid == "tie " and last is not None:
            tid = tags.get("ID")
            # A note already joined to the one before it carries a further
            # tie on from that one.
            here = joined.get((id(staffnotes), last), (staffnotes, last))
            if "NumberOfNodes" in tags:
                ties[tid] = here
            elif "MultiNodeEndOfSyst" in tags or "MultiNodeStartOfSyst" in tags:
                pass
            elif tid in ties:
                notes, i = ties.pop(tid)
                if notes[i][1] is not None and staffnotes[last][1] is not None:
                    notes[i][1] += staffnotes[last][1]
                    staffnotes[last][1] = None
                    joined[(id(staffnotes), last)] = (notes, i)
        elif cid in ("augd", "acdl", "lyrc", "slur", "beam", "artc", "ornm"):
            pass
        else:
            last = None
    close_staff()
    for n, notes in staves:
        merged = {}
        for on, dur, step in notes:
            if dur is None:
                continue
            key = (on, step)
            merged[key] = max(merged.get(key, Fraction(0)), dur)
        c = slots.setdefault(n, Counter())
        for (on, _), dur in merged.items():
            c[(on, dur)] += 1
    return slots


def engine_sounding(tool, model, work):
    """The engine's MIDI file taken whole: (pitch, onset, length) in 48ths
    of a quarter, the initial silence taken off."""
    out = os.path.join(work, "whole.mid")
    silence = export(tool, model, "midi", out).get("initialsilence", 0)
    notes = engine_mxml.midi_notes(out)
    division = 96
    with open(out, "rb") as f:
        head = f.read(14)
    if len(head) == 14:
        division = int.from_bytes(head[12:14], "big")
    shift = round(Fraction(silence, division) * engine_mxml.UNIT)
    return sorted((p, on - shift, length) for p, on, length in notes)


def musescore_leg(fmt):
    def leg(tool, model, work):
        xml = os.path.join(work, "out-%s.xml" % fmt)
        export(tool, model, fmt, xml)
        mid = os.path.join(work, "out-%s-ms.mid" % fmt)
        if not engine_mxml.musescore(xml, mid, work):
            raise RuntimeError("%s: MuseScore did not import the file" % fmt)
        return engine_mxml.midi_notes(mid)
    return leg


LEGS = {"midi": midi_leg, "niff": niff_leg, "mxml": musescore_leg("mxml"), "mxml11": musescore_leg("mxml11")}
WHOLE = {"mxml", "mxml11"}


def compare_whole(a, b):
    """The whole-score notes each side has and the other lacks; nothing when
    they agree within engine_mxml.near's allowance."""
    if engine_mxml.near(a, b):
        return []
    a, b = engine_mxml.unisons(a), engine_mxml.unisons(b)
    x, y = Counter(a), Counter(b)
    return [{"slot": "whole",
             "only_first": sorted("%d@%d+%d" % k for k in (x - y).elements())[:10],
             "only_second": sorted("%d@%d+%d" % k for k in (y - x).elements())[:10]}]


def compare(a, b):
    """The notes each side has and the other lacks, slot by slot."""
    out = []
    for slot in sorted(set(a) | set(b)):
        x, y = a.get(slot, Counter()), b.get(slot, Counter())
        if x != y:
            out.append({"slot": slot,
                        "only_first": sorted("%s+%s" % k for k in (x - y).elements())[:10],
                        "only_second": sorted("%s+%s" % k for k in (y - x).elements())[:10]})
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("models", nargs="+")
    ap.add_argument("--legs", default="midi,niff")
    ap.add_argument("--list")
    ap.add_argument("--jobs", type=int, default=1)
    args = ap.parse_args()
    legs = args.legs.split(",")
    for leg in legs:
        if leg not in LEGS:
            ap.error("unknown leg %s (known: %s)" % (leg, ", ".join(sorted(LEGS))))
    result = {"models": 0, "notes": 0, "agree": 0, "failed": 0, "disagree": {leg: 0 for leg in legs[1:]}}
    misses = []

    def one(model):
        with tempfile.TemporaryDirectory() as work:
            try:
                lists = {leg: LEGS[leg](args.tool, model, work) for leg in legs}
                if WHOLE & set(legs):
                    lists["whole"] = engine_sounding(args.tool, model, work)
            except Exception as e:  # a refused model is counted and listed
                return model, None, str(e)
        return model, lists, None

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        done = list(pool.map(one, args.models))
    for model, lists, error in done:
        result["models"] += 1
        if lists is None:
            result["failed"] += 1
            misses.append({"model": model, "failed": error})
            continue
        first = lists[legs[0]]
        if legs[0] in WHOLE:
            result["notes"] += len(first)
        else:
            result["notes"] += sum(sum(c.values()) for c in first.values())
        ok = True
        for leg in legs[1:]:
            if leg in WHOLE:
                diff = compare_whole(lists["whole"], lists[leg])
            elif legs[0] in WHOLE:
                ap.error("a whole-score leg cannot come first before %s" % leg)
            else:
                diff = compare(first, lists[leg])
            if diff:
                ok = False
                result["disagree"][leg] += 1
                misses.append({"model": model, "leg": leg, "differences": diff})
        result["agree"] += ok
    if args.list:
        with open(args.list, "w") as f:
            json.dump(misses, f, indent=1)
    print(json.dumps(result))
    return 0 if result["agree"] == result["models"] else 1


if __name__ == "__main__":
    sys.exit(main())
