#!/usr/bin/env python3
"""How many of a page's two-voice clumps the engine splits right.

    twovoice.py TRUTH.json ENGINE.json

TRUTH.json comes from `pagegen keyclumps` (heads and stems carry "voice",
0 upper and 1 lower, and "clump"); ENGINE.json is the line of
`tallowmere-tool engine --as-is --objects`, whose "objects" hold "heads",
"stems" (with "live") and "joints" with "graphheadstem" (the candidate
graph's head-stem joints between standing candidates, [head, stem, code on
head, code on stem]) after the whole run. A true head is paired with a
found one by the heads matcher (any head type). An upper-voice head is
right when it is joined only at its right (code 6 on the head) and only to
standing stems that rise from it (top at least a spacing above its row); a
lower-voice head when joined only at its left (4) to stems that fall from
it (bottom at least a spacing below). A clump is split right when all its
heads are.

Prints {"clumps","right","rate","heads","heads_found","heads_right"}.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from matchers import heads as heads_matcher  # noqa: E402
from matchers.common import Page, pair  # noqa: E402


def figures(truth, engine):
    objects = engine.get("objects", {})
    found = objects.get("heads", [])
    stems = objects.get("stems", [])
    joints = objects.get("joints", {}).get("graphheadstem", [])
    page = Page(truth)
    heads = truth.get("heads", [])
    pairs = dict(pair(heads, found, lambda a, b: heads_matcher._near(a, b, False)))
    of_head = {}
    for h, s, on_head, _ in joints:
        of_head.setdefault(h, []).append((s, on_head))
    clumps, right_heads = {}, 0
    for ti, h in enumerate(heads):
        S = page.spacing(h["stave"])
        ok = False
        if ti in pairs:
            fi = pairs[ti]
            js = of_head.get(fi, [])
            want = 6 if h["voice"] == 0 else 4
            ok = bool(js)
            for s, code in js:
                st = stems[s] if 0 <= s < len(stems) else None
                if code != want or st is None or not st.get("live", True):
                    ok = False
                elif want == 6 and h["row"] - st["top"] < S:
                    ok = False
                elif want == 4 and st["bottom"] - h["row"] < S:
                    ok = False
        right_heads += ok
        clumps.setdefault(h["clump"], []).append(ok)
    right = sum(1 for v in clumps.values() if all(v))
    n = len(clumps)
    return {
        "clumps": n,
        "right": right,
        "rate": round(right / n, 4) if n else 1.0,
        "heads": len(heads),
        "heads_found": len(pairs),
        "heads_right": right_heads,
    }


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: twovoice.py TRUTH.json ENGINE.json")
    with open(argv[1]) as f:
        truth = json.load(f)
    with open(argv[2]) as f:
        engine = json.loads(f.read().strip().splitlines()[-1])
    print(json.dumps(figures(truth, engine), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
