#!/usr/bin/env python3
"""How many bars of read pages fill their time signature in every voice.

    bar_fill.py TOOL PAGE.tif... [--keep DIR]

Each page is read twice by TOOL (tallowmere-tool): plainly and with
`--advanced` (voice assignment and rhythm correction in page finishing).
`correct-rhythm --bars --voices-only` then gives every bar's fit as each
read saved it (a bar fits when every voice fills the time signature in
force; a bar under no known time signature does not). Also the plain read
corrected by `correct-rhythm` on its own, bar by bar. Prints one JSON line:
  {"pages", "bars", "fit", "rate"          (the advanced reads),
   "plainFit", "plainRate"                 (the plain reads),
   "lost": bars that fit plainly and not in the advanced read,
   "compared": bars both reads have (same stave and number),
   "toolBars", "toolLost": correct-rhythm over the plain reads, bars that
       fitted before it and not after,
   "truthBars", "truthFit", "truthRate": the same measure on the pages'
       truth (PAGE.json beside PAGE.tif, from tools/engrave/make-corpus),
       the most a read can reach (a breve in 4/4 fills no bar),
   "perPage": [{"page", "bars", "fit", "plainFit", "lost", "toolLost",
                "truthBars", "truthFit"}]}
"""
import collections
import json
import os
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rhythm_common as rc  # noqa: E402


def truth_fit(path):
    """Bars of the truth and how many fill their time in every voice."""
    if not os.path.exists(path):
        return 0, 0
    with open(path) as f:
        truth = json.load(f)
    voices = collections.defaultdict(dict)  # (stave, bar) -> voice -> {onset: duration}
    for e in truth.get("notes", []) + truth.get("rests", []):
        if Fraction(e["grace"]) != 0:
            continue
        voices[(e["stave"], e["bar"])].setdefault(e["voice"], {})[e["onset"]] = Fraction(e["duration"])
    bars = truth.get("bars", [])
    fit = 0
    for b in bars:
        key = (b["stave"], b["bar"])
        if not b.get("time"):
            continue
        if key not in voices:  # within a rest of whole bars
            fit += 1
            continue
        n, d = b["time"].split("/")
        length = Fraction(int(n), int(d))
        if all(sum(v.values()) == length for v in voices[key].values()):
            fit += 1
    return len(bars), fit


def page_figures(tool, page, work):
    base = os.path.join(work, os.path.splitext(os.path.basename(page))[0])
    rc.read(tool, page, base + "-plain.opt", False)
    rc.read(tool, page, base + "-adv.opt", True)
    _, adv = rc.bars(tool, base + "-adv.opt", base + "-adv-v.opt", ["--voices-only"])
    _, plain = rc.bars(tool, base + "-plain.opt", base + "-plain-c.opt")
    shared = [k for k in plain if k in adv]
    truth_bars, truth_fits = truth_fit(os.path.splitext(page)[0] + ".json")
    return {
        "truthBars": truth_bars,
        "truthFit": truth_fits,
        "page": os.path.basename(page),
        "bars": len(adv),
        "fit": sum(1 for v in adv.values() if v[0]),
        "plainBars": len(plain),
        "plainFit": sum(1 for v in plain.values() if v[0]),
        "compared": len(shared),
        "lost": [list(k) for k in shared if plain[k][0] and not adv[k][0]],
        "toolLost": [list(k) for k, v in plain.items() if v[0] and not v[1]],
    }


def main(argv):
    keep = None
    if "--keep" in argv:
        i = argv.index("--keep")
        keep = argv[i + 1]
        del argv[i:i + 2]
    if len(argv) < 3:
        sys.exit(__doc__)
    tool, pages = argv[1], argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        work = keep or tmp
        os.makedirs(work, exist_ok=True)
        per = [page_figures(tool, p, work) for p in pages]
    total = lambda k: sum(p[k] for p in per)  # noqa: E731
    bars, fit = total("bars"), total("fit")
    plain_bars = total("plainBars")
    out = {
        "pages": len(per), "bars": bars, "fit": fit, "rate": round(fit / bars, 4) if bars else 1.0,
        "plainFit": total("plainFit"),
        "plainRate": round(total("plainFit") / plain_bars, 4) if plain_bars else 1.0,
        "compared": total("compared"), "lost": sum(len(p["lost"]) for p in per),
        "toolBars": plain_bars, "toolLost": sum(len(p["toolLost"]) for p in per),
        "truthBars": total("truthBars"), "truthFit": total("truthFit"),
        "truthRate": round(total("truthFit") / total("truthBars"), 4) if total("truthBars") else 1.0,
        "perPage": per,
    }
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv)
