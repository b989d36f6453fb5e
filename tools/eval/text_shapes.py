#!/usr/bin/env python3
"""Scores the text shapes `tallowmere-tool text-regions` found on a page
drawn by `pagegen texts` against the page's truth, the ink components of its
text layer.

    text_shapes.py TRUTH.json FOUND.json

Prints one JSON line: {"truth","found","matched","recall","precision",
"unmatched_found","unmatched_share" (of the found boxes),"outside" (truth
components lying in no searched region),"inside_share"}.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from matchers.common import Page  # noqa: E402
from matchers import textshapes  # noqa: E402


def inside(box, region):
    # A region searches columns left to right - 1 and rows top to bottom.
    return box[0] >= region[0] and box[1] >= region[1] and box[2] <= region[2] and box[3] - 1 <= region[3]


def score(truth, found):
    comps = truth.get("components", [])
    shapes = found.get("shapes", [])
    regions = found.get("regions", [])
    out = textshapes.match(comps, shapes, Page(truth))
    outside = sum(1 for c in comps if not any(inside(c, r) for r in regions))
    out["unmatched_share"] = round(out["unmatched_found"] / len(shapes), 4) if shapes else 0.0
    out["outside"] = outside
    out["inside_share"] = round(1 - outside / len(comps), 4) if comps else 1.0
    return out


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: text_shapes.py TRUTH.json FOUND.json")
    with open(argv[1]) as fh:
        truth = json.load(fh)
    with open(argv[2]) as fh:
        found = json.loads(fh.readline())
    print(json.dumps(score(truth, found), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
