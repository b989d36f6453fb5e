#!/usr/bin/env python3
"""Matches the rests of whole bars a read found with a page's truth.

    multirests.py TRUTH.json RECORDS.json

TRUTH.json is a page's truth from tools/engrave/make-corpus ("multirests":
stave, bars and box of every rest that fills whole bars); RECORDS.json is
what `tallowmere-tool read PAGE OUT.opt --records RECORDS.json` wrote: the
page's staves and, group by group, the symbols handed to the score, whose
code-73 records are rests of `value` bars (their `stave` the place in the
group). A true and a found rest match when they lie on the same stave and
their columns overlap or come within half a line spacing (one to one,
nearest centres first: a breve and a whole rest read as one rest of three
bars keep the breve's box); a match is
counted right when the bar counts agree. Prints one JSON line:
  {"truth", "found", "matched", "right", "recall", "precision"}
where recall and precision count the matches with the right bar count.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from matchers.common import pair  # noqa: E402

MULTI_BAR_REST = 73


def found_rests(records):
    staves = records.get("staves", [])
    firsts = [i for i, s in enumerate(staves) if i == 0 or s["group"] != staves[i - 1]["group"]]
    out = []
    for g, group in enumerate(records.get("groups", [])):
        first = firsts[g] if g < len(firsts) else 0
        for s in group.get("symbols", []):
            if s["code"] == MULTI_BAR_REST:
                out.append({"stave": first + s["stave"], "left": s["x1"], "right": s["x2"], "bars": s["value"]})
    return out, staves


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: multirests.py TRUTH.json RECORDS.json")
    with open(argv[1]) as f:
        truth = json.load(f).get("multirests", [])
    with open(argv[2]) as f:
        found, staves = found_rests(json.load(f))

    def distance(t, f):
        if t["stave"] != f["stave"] or not 0 <= f["stave"] < len(staves):
            return None
        st = staves[f["stave"]]
        spacing = (st["y2"] - st["y1"]) / max(1, st["nlines"] - 1)
        apart = max(t["left"] - f["right"], f["left"] - t["right"], 0)
        if apart > spacing / 2:
            return None
        return abs((t["left"] + t["right"]) - (f["left"] + f["right"])) / 2.0

    pairs = pair(truth, found, distance)
    right = sum(1 for ti, fi in pairs if truth[ti]["bars"] == found[fi]["bars"])
    print(json.dumps({"truth": len(truth), "found": len(found), "matched": len(pairs), "right": right,
                      "recall": round(right / len(truth), 4) if truth else 1.0,
                      "precision": round(right / len(found), 4) if found else 1.0}))


if __name__ == "__main__":
    main(sys.argv)
