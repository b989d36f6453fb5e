#!/usr/bin/env python3
"""Measures the engine's output preparation on perfect models of engraved
pages: attachments and sounding pitches.

    tools/eval/attach.py TOOL SET_DIR [--split tune|held|all] [--list FILE]

For every first page at 300 dpi of the set (pages/*-p1-300.json, its split
from tools/engrave/eval-set.json), tools/engrave/truth-to-mro --marks writes the
model a perfect reader would make of it, with its accidentals, ties, slurs
and lyric syllables, and what a right preparation gives; `TOOL engine-score
FILE --prepare` prepares it. Counted per kind: a slur or tie is right when
both its ends (its right end followed into the next system through its
partner) are the engraving's chords, and a tie also needs its tie flag (a
slur flagged as a tie is counted apart, as "slurs_taken_for_ties"); a
syllable when it is on its chord; a note when its sounding pitch (octave,
step and alteration) is the engraving's; a dynamic when it is on its chord,
a hairpin when both its ends are (hairpins that cross a system break are
left out and counted as skipped). Prints one JSON line per score kind and the totals;
--list writes every miss. A page that fails to prepare is counted under
"failed".
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
T2M = os.path.join(HERE, "..", "engrave", "truth-to-mro")
STEP_SEMITONES = (0, 2, 4, 5, 7, 9, 11)


def split_of(truth):
    """The split of the page's score in tools/engrave/eval-set.json."""
    with open(os.path.join(HERE, "..", "engrave", "eval-set.json"), encoding="utf-8") as f:
        scores = json.load(f)["scores"]
    kind, name = truth.get("kind", ""), str(truth.get("score", ""))
    try:
        seed = int(name[len(kind):])
    except ValueError:
        return None
    for split, seeds in scores.get(kind, {}).items():
        if seed in seeds:
            return split
    return None


def pages(set_dir, split):
    """The 300-dpi first pages of the set in the split."""
    folder = os.path.join(set_dir, "pages")
    out = []
    for n in sorted(os.listdir(folder)):
        if not n.endswith("-p1-300.json"):
            continue
        path = os.path.join(folder, n)
        with open(path, encoding="utf-8") as f:
            truth = json.load(f)
        if split == "all" or split_of(truth) == split:
            out.append(path)
    return out


def column_of(prepared, system, stave, bar, item):
    try:
        for c in prepared[0][system]["staves"][stave]["bars"][bar]["chords"]:
            if c["item"] == item:
                return c["column"]
    except (IndexError, KeyError, TypeError):
        pass
    return None


def resolve(prepared, system, slur, side):
    """[system, stave, bar, column] of a slur's end, through partners."""
    systems = prepared[0]
    s = systems[system]["slurs"][slur]
    end = s[side]
    if end[0] >= 0:
        return [system, end[0], end[1], column_of(prepared, system, end[0], end[1], end[2])]
    partner = s["rightpartner" if side == "right" else "leftpartner"]
    step = 1 if side == "right" else -1
    if partner < 0 or not 0 <= system + step < len(systems):
        return None
    return resolve(prepared, system + step, partner, side)


def measure(tool, truth_path, counts, misses):
    with open(truth_path) as f:
        truth = json.load(f)
    kind = truth.get("kind", "?")
    with tempfile.TemporaryDirectory() as work:
        mro, expect = os.path.join(work, "page.mro"), os.path.join(work, "expect.json")
        subprocess.run([sys.executable, T2M, truth_path, mro, "--marks", expect], check=True)
        with open(expect) as f:
            marks = json.load(f)
        run = subprocess.run([tool, "engine-score", mro, "--prepare"], capture_output=True, text=True)
    try:
        out = json.loads(run.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        out = {"ok": False, "error": run.stderr.strip()[:200]}
    c = counts[kind]
    if not out.get("ok"):
        c["failed"] += 1
        misses.append({"page": truth_path, "failed": out.get("error")})
        return
    prepared = [out["prepared"][0]]
    c["pages"] += 1
    for m in marks.get("slurs", []):
        kind_of = m["kind"]
        c[kind_of + "s"] += 1
        s = prepared[0][m["system"]]["slurs"][m["index"]]
        left = resolve(prepared, m["system"], m["index"], "left")
        right = resolve(prepared, m["system"], m["index"], "right")
        ok = left == m["left"] and (m["right"] is None or right == m["right"])
        if kind_of == "tie":
            ok = ok and s["tie"]
        elif s["tie"]:
            # On its chords, but read as a tie: two neighbouring notes of
            # one pitch.
            c["slurs_taken_for_ties"] += 1
            misses.append({"page": truth_path, "kind": "slur taken for a tie", "at": left})
        if ok:
            c[kind_of + "s_right"] += 1
        else:
            misses.append({"page": truth_path, "kind": kind_of, "expected": [m["left"], m["right"]],
                           "found": [left, right], "tie": s["tie"]})
    for m in marks.get("lyrics", []):
        c["syllables"] += 1
        stave = prepared[0][m["system"]]["staves"][m["stave"]]
        e = stave["lyrics"][m["line"]][m["element"]]
        found = [m["system"], m["stave"], e["bar"], column_of(prepared, m["system"], m["stave"], e["bar"], e["item"])]
        if found == m["end"]:
            c["syllables_right"] += 1
        else:
            misses.append({"page": truth_path, "kind": "syllable", "text": e["text"], "expected": m["end"],
                           "found": found})
    for y, system in enumerate(marks.get("systems", [])):
        for n, stave in enumerate(system["staves"]):
            for b, bar in enumerate(stave["bars"]):
                # Chords of two voices may share a column: their notes are
                # pooled.
                got, wanted = defaultdict(Counter), defaultdict(Counter)
                for ch in prepared[0][y]["staves"][n]["bars"][b]["chords"]:
                    got[ch["column"]].update(12 * o + STEP_SEMITONES[s] + a for o, s, a in ch["pitches"])
                for chord in bar["chords"]:
                    wanted[chord["column"]].update(chord["pitches"])
                for column, want in sorted(wanted.items()):
                    c["notes"] += sum(want.values())
                    pitches = got.get(column, Counter())
                    right = sum((want & pitches).values())
                    c["notes_right"] += right
                    if right < sum(want.values()):
                        misses.append({"page": truth_path, "kind": "pitch", "at": [y, n, b, column],
                                       "expected": sorted(want.elements()), "found": sorted(pitches.elements())})
    for m in marks.get("dynamics", []):
        kind_of = m["kind"] + "s"
        c[kind_of] += 1
        system, stave = m["system"], m["stave"]
        d = prepared[0][system]["staves"][stave]["dynamics"][m["index"]]
        found = [system, stave, d["bar"], column_of(prepared, system, stave, d["bar"], d["item"])]
        ok = found == m["end"]
        if m["kind"] == "hairpin":
            endfound = [system, stave, d["endbar"], column_of(prepared, system, stave, d["endbar"], d["enditem"])]
            ok = ok and endfound == m["endend"]
            found = [found, endfound]
        if ok:
            c[kind_of + "_right"] += 1
        else:
            misses.append({"page": truth_path, "kind": m["kind"], "expected": [m["end"], m.get("endend")],
                           "found": found})
    for why, n in marks.get("skipped", {}).items():
        c["skipped: " + why] += n


def figures(c):
    out = {"pages": c["pages"], "failed": c["failed"]}
    for kind in ("slurs", "ties", "syllables", "dynamics", "hairpins", "notes"):
        out[kind] = c[kind]
        out[kind + "_share"] = round(c[kind + "_right"] / c[kind], 4) if c[kind] else None
    out["slurs_taken_for_ties"] = c["slurs_taken_for_ties"]
    out.update({k: v for k, v in c.items() if k.startswith("skipped")})
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("set_dir")
    ap.add_argument("--split", default="all")
    ap.add_argument("--list")
    args = ap.parse_args()
    counts = defaultdict(Counter)
    misses = []
    for path in pages(args.set_dir, args.split):
        measure(args.tool, path, counts, misses)
    total = Counter()
    for kind in sorted(counts):
        total.update(counts[kind])
        print(json.dumps(dict(figures(counts[kind]), kind=kind), sort_keys=True))
    print(json.dumps(dict(figures(total), kind="all"), sort_keys=True))
    if args.list:
        with open(args.list, "w") as f:
            for m in misses:
                f.write(json.dumps(m, sort_keys=True) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
