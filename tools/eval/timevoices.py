#!/usr/bin/env python3
"""Compares the engine's times and voices with the engraving's, bar by bar.

    tools/eval/timevoices.py TOOL SET_DIR [--split tune|held|all] [--spec N] [--list FILE]

For every 300-dpi page of the set (index.json), the page's truth becomes a
score text file as a perfect reader would make it (tools/engrave/
truth-to-mro), `TOOL engine-score FILE --until timevoices` times it, and
each stave's bar is checked: its onsets are right when every chord (by its
pitch positions, rest or not) starts where the engraving has it; its voice
split is right when the chords group into voices as the engraving's do
(whatever the voices' numbers). Staves are single-voice, two-voice (a bar
with two voices somewhere on the page) or piano (a stave joined to the one
below, and that one). Prints one JSON line per page set (the score kind)
and the totals; --list writes each differing bar with what the analyser did.
"""

import argparse
import importlib.machinery
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))


def load_truth_to_mro():
    path = os.path.join(HERE, "..", "engrave", "truth-to-mro")
    loader = importlib.machinery.SourceFileLoader("truth_to_mro", path)
    spec = importlib.util.spec_from_loader("truth_to_mro", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def rat(text):
    return None if text in (None, "-") else Fraction(text)


def truth_bars(t2m, truth):
    """(stave, bar) -> list of (key, voice) of its chords, grace ones left out."""
    heads = {h["id"]: h["p"] for h in truth.get("heads", [])}
    events = defaultdict(list)
    for e in truth.get("notes", []) + truth.get("rests", []):
        events[(e["stave"], e["bar"])].append(e)
    out = {}
    for (k, bar), evs in events.items():
        two = len({e["voice"] for e in evs}) > 1
        groups = defaultdict(list)
        for e in evs:
            if e.get("grace", "0") != "0":
                continue
            groups[(e["voice"], Fraction(e["onset"]), "rest" in e)].append(e)
        chords = []
        for (voice, onset, rest), g in groups.items():
            if rest:
                ps = ((-4 if voice == 0 else 4) if two else 0,)
            else:
                ps = tuple(sorted(heads[e["head"]] for e in g if e.get("head") in heads))
                if not ps:
                    continue
            chords.append(((ps, rest, onset), voice))
        out[(k, bar)] = chords
    return out


def found_bars(result, truth):
    """(page stave, truth bar) -> (chords [(ps, rest, time), voice], barok, actual)."""
    out = {}
    page = result["pages"][0]
    times = result["timevoices"][0]
    k0 = 0
    for y, system in enumerate(page["systems"]):
        first = truth["systems"][y][0]
        for k, stave in enumerate(system["staves"]):
            for b, bar in enumerate(stave["bars"]):
                timed = times[y][k][b]
                chords = []
                for item, t in zip(bar["items"], timed["items"]):
                    if item["kind"] != "chord":
                        continue
                    shapes = [n["shape"] for n in item["notes"]]
                    if all(s == "Grace" for s in shapes):
                        continue
                    rest = shapes[0].endswith("Rest")
                    ps = tuple(sorted(n["p"] for n in item["notes"]))
                    chords.append(((ps, rest, rat(t["time"])), t["voiceID"]))
                out[(k0 + k, first + b)] = (chords, timed["barok"], timed["actual"])
        k0 += len(system["staves"])
    return out


def partition(chords):
    groups = defaultdict(list)
    for key, voice in chords:
        groups[voice].append(key)
    return Counter(tuple(sorted(g, key=repr)) for g in groups.values())


def stave_kinds(truth):
    kinds = {}
    staves = truth.get("staves", [])
    voices = defaultdict(set)
    for e in truth.get("notes", []) + truth.get("rests", []):
        voices[(e["stave"], e["bar"])].add(e["voice"])
    for k, s in enumerate(staves):
        nxt = staves[k + 1] if k + 1 < len(staves) else None
        prv = staves[k - 1] if k > 0 else None
        five = lambda x: x is not None and x.get("lines", 5) == 5
        if five(s) and ((s.get("staff") == 0 and five(nxt) and nxt["system"] == s["system"] and nxt.get("staff") == 1) or (
                s.get("staff") == 1 and five(prv) and prv["system"] == s["system"] and prv.get("staff") == 0)):
            kinds[k] = "piano"
        elif s.get("lines", 5) != 5:
            kinds[k] = "tablature"
        elif any(len(v) > 1 for (kk, _), v in voices.items() if kk == k):
            kinds[k] = "two-voice"
        else:
            kinds[k] = "single-voice"
    return kinds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("set_dir")
    ap.add_argument("--split", default="all")
    ap.add_argument("--spec", default="1")
    ap.add_argument("--list")
    args = ap.parse_args()
    t2m = load_truth_to_mro()
    with open(os.path.join(args.set_dir, "index.json"), encoding="utf-8") as f:
        entries = [e for e in json.load(f)["entries"] if e.get("variant") == "300"]
    if args.split != "all":
        entries = [e for e in entries if e.get("split") == args.split]
    figures = defaultdict(Counter)  # (set, stave kind) -> counts
    listing = []
    with tempfile.TemporaryDirectory() as tmp:
        for e in entries:
            with open(os.path.join(args.set_dir, "pages", e["page"] + ".json"), encoding="utf-8") as f:
                truth = json.load(f)
            mro = os.path.join(tmp, "page.mro")
            with open(mro, "w", encoding="latin-1", errors="replace") as f:
                f.write(t2m.page_mro(truth))
            run = subprocess.run([args.tool, "engine-score", mro, "--until", "timevoices", "--spec", args.spec],
                                 capture_output=True, text=True)
            result = json.loads(run.stdout or "{}")
            kinds = stave_kinds(truth)
            if not result.get("ok"):
                figures[(e["kind"], "refused")]["pages"] += 1
                listing.append({"page": e["page"], "error": result.get("error")})
                continue
            want = truth_bars(t2m, truth)
            got = found_bars(result, truth)
            for key, (chords, barok, actual) in sorted(got.items()):
                truth_chords = want.get(key, [])
                kind = kinds.get(key[0], "single-voice")
                c = figures[(e["kind"] + "/" + e["engraver"], kind)]
                c["bars"] += 1
                onsets = Counter(k for k, _ in truth_chords) == Counter(k for k, _ in chords)
                split = onsets and partition(truth_chords) == partition(chords)
                c["onsets"] += onsets
                c["split"] += split
                c["barok"] += bool(barok)
                if not truth_chords:
                    c["empty"] += 1  # nothing to fill the bar: barok is rightly false
                if not (onsets and split):
                    listing.append({"page": e["page"], "stave": key[0], "bar": key[1], "actual": actual,
                                    "barok": barok,
                                    "truth": [[list(k[0]), k[1], str(k[2]), v] for k, v in truth_chords],
                                    "found": [[list(k[0]), k[1], str(k[2]) if k[2] is not None else None, v]
                                              for k, v in chords]})
    totals = defaultdict(Counter)
    for (pageset, kind), c in sorted(figures.items()):
        totals[kind].update(c)
        if c["bars"]:
            print(json.dumps({"set": pageset, "staves": kind, "bars": c["bars"],
                              "onsets": round(c["onsets"] / c["bars"], 4), "split": round(c["split"] / c["bars"], 4),
                              "barok": round(c["barok"] / c["bars"], 4), "empty": c["empty"]}))
    print(json.dumps({"totals": {kind: {"bars": c["bars"], "onsets": round(c["onsets"] / max(1, c["bars"]), 4),
                                        "split": round(c["split"] / max(1, c["bars"]), 4),
                                        "barok": round(c["barok"] / max(1, c["bars"]), 4), "empty": c["empty"]}
                                 for kind, c in sorted(totals.items())}}))
    if args.list:
        with open(args.list, "w", encoding="utf-8") as f:
            for row in listing:
                f.write(json.dumps(row) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
