#!/usr/bin/env python3
"""How many bars rhythm correction restores after one reading error.

    inject_rhythm.py TOOL PAGE.tif... [--seeds FIRST-LAST] [--kinds K,K...]
                     [--keep DIR]

Each page is read by TOOL (tallowmere-tool) with `--advanced` (a PAGE.opt
is taken as such a read already made). A bar can
take an error when it fits its time signature and `correct-rhythm` leaves
it as it is. Seed S picks a page, such a bar and an error kind (the kinds
in turn: "dot-added", "dot-lost", "flag", "tuplet", "stray"), and
`correct-rhythm --inject KIND,STAVE,BAR,S` puts the error in and corrects
the document; the bar is restored when its bytes afterwards are the bytes
read. A seed whose bar has no event the kind fits tries the next bar.
Seeds 0-199 are the ones looked at while working on the correction; the
figures to report come from others (the default is 1000-1599).
Prints one JSON line: {"trials", "restored", "rate", "fitAfter" (bars
that fit after correction, restored or not), "kinds": {kind: {"trials",
"restored", "rate"}}, "missed": [[page, stave, bar, kind, seed, fits after]...]}.
"""
import json
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rhythm_common as rc  # noqa: E402

KINDS = ("dot-added", "dot-lost", "flag", "tuplet", "stray")


def option(argv, name, default):
    if name in argv:
        i = argv.index(name)
        value = argv[i + 1]
        del argv[i:i + 2]
        return value
    return default


def main(argv):
    first, last = (int(x) for x in option(argv, "--seeds", "1000-1599").split("-"))
    kinds = option(argv, "--kinds", ",".join(KINDS)).split(",")
    keep = option(argv, "--keep", None)
    if len(argv) < 3:
        sys.exit(__doc__)
    tool, pages = argv[1], argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        work = keep or tmp
        os.makedirs(work, exist_ok=True)
        read = []
        for page in pages:
            opt = os.path.join(work, os.path.splitext(os.path.basename(page))[0] + ".opt")
            if page.endswith(".opt"):
                opt = page
            else:
                rc.read(tool, page, opt, True)
            _, bars = rc.bars(tool, opt, os.path.join(work, "corrected.opt"))
            ready = sorted(k for k, v in bars.items() if v[0] and v[2] == v[3])
            if ready:
                read.append((os.path.basename(page), opt, bars, ready))
        per = {k: [0, 0] for k in kinds}
        fit_after = 0
        missed = []
        out = os.path.join(work, "injected.opt")
        for seed in range(first, last + 1):
            if not read:
                break
            pick = random.Random(seed)
            kind = kinds[seed % len(kinds)]
            name, opt, bars, ready = read[pick.randrange(len(read))]
            start = pick.randrange(len(ready))
            for step in range(len(ready)):
                stave, bar = ready[(start + step) % len(ready)]
                j, after = rc.bars(tool, opt, out, ["--inject", "%s,%d,%d,%d" % (kind, stave, bar, seed)])
                if j["injected"]:
                    break
            else:
                continue
            got = after.get((stave, bar))
            restored = got is not None and got[3] == bars[(stave, bar)][2]
            per[kind][0] += 1
            per[kind][1] += restored
            fit_after += bool(got and got[1])
            if not restored:
                missed.append([name, stave, bar, kind, seed, bool(got and got[1])])
    trials = sum(v[0] for v in per.values())
    restored = sum(v[1] for v in per.values())
    rate = lambda r, t: round(r / t, 4) if t else 1.0  # noqa: E731
    print(json.dumps({
        "trials": trials, "restored": restored, "rate": rate(restored, trials), "fitAfter": fit_after,
        "kinds": {k: {"trials": v[0], "restored": v[1], "rate": rate(v[1], v[0])} for k, v in per.items()},
        "missed": missed}))


if __name__ == "__main__":
    main(sys.argv)
