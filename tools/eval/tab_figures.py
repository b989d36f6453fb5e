#!/usr/bin/env python3
"""Tablature figures of a read page against its truth.

    tab_figures.py TRUTH.json RECORDS.json

RECORDS.json is what `tallowmere-tool read IMAGE OUT.opt --records FILE`
writes (every group of the page) or the line `tallowmere-tool records IMAGE
--until group` prints (the first group). Found staves are matched to the
truth's by their top line. Prints one JSON line:
  frets      matchers/frets.py's figures (value and string)
  durations  of the fret numbers matched with their value: "right" have the
             written length and dots of their note ("rate" = right /
             matched); "above_right" counts those whose note in the stave
             above was itself read with the right length, and
             "right_given_above" how many of them are right
  rests      the rests of the stave above each tablature stave against the
             rests found on the tablature stave (overlapping columns, one to
             one): recall, precision, and "right_value" of the matched
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from matchers import frets as fret_matcher  # noqa: E402
from matchers.common import Page, figures, overlap, pair  # noqa: E402

LIVE = 5


def groups_of(records):
    if "groups" in records:
        return records["staves"], records["groups"]
    return records["staves"], [records["group"]]


def truth_stave_of(found_staves, truth_staves):
    """Page stave index in the truth of each found stave (nearest top line)."""
    out = []
    for s in found_staves:
        best = min(range(len(truth_staves)), key=lambda i: abs(truth_staves[i]["rows"][0] - s["y1"]))
        out.append(best)
    return out


def found_objects(records, truth):
    staves, groups = groups_of(records)
    to_truth = truth_stave_of(staves, truth["staves"])
    systems = sorted(set(s["group"] for s in staves))
    notes, rests = [], []
    for gi, g in enumerate(groups):
        if gi >= len(systems):
            break
        members = [i for i, s in enumerate(staves) if s["group"] == systems[gi]]
        by_k = {staves[i]["ingroup"] - 1: i for i in members}
        for n in g["notes"]:
            i = by_k.get(n["stave"])
            if i is None or n["dodgy"] > LIVE:
                continue
            notes.append({"stave": to_truth[i], "tab": staves[i]["kind"] == 1, "string": n["pos"], "fret": n["fret"],
                          "box": [n["x1"], n["y1"], n["x2"], n["y2"]], "type": n["type"], "dots": n["dots"]})
        for y in g["symbols"]:
            i = by_k.get(y["stave"])
            if i is None or y["dubiousness"] > LIVE or not 64 <= y["code"] <= 73:
                continue
            rests.append({"stave": to_truth[i], "tab": staves[i]["kind"] == 1, "x1": y["x1"], "x2": y["x2"],
                          "code": y["code"]})
    return notes, rests


def type_of(log):
    return 7 - log


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: tab_figures.py TRUTH.json RECORDS.json")
    with open(argv[1]) as f:
        truth = json.load(f)
    with open(argv[2]) as f:
        records = json.loads(f.readline())
    page = Page(truth)
    notes, rests = found_objects(records, truth)
    true_frets = truth.get("frets", [])
    found_frets = [n for n in notes if n["tab"]]
    out = {"frets": fret_matcher.match(true_frets, found_frets, page)}

    # Durations of the numbers read right, and of the notes above them.
    pairs = fret_matcher.paired(true_frets, found_frets)
    heads_above = [n for n in notes if not n["tab"]]
    right = above_right = right_given_above = 0
    for ti, fi in pairs:
        t, f = true_frets[ti], found_frets[fi]
        want = (type_of(t["log"]), t["dots"])
        ok = (f["type"], f["dots"]) == want
        right += ok
        tb = t["box"]
        over = [h for h in heads_above if h["stave"] == t["stave"] - 1 and overlap(tb[0], tb[2], h["box"][0], h["box"][2]) > 0]
        if any((h["type"], h["dots"]) == want for h in over):
            above_right += 1
            right_given_above += ok
    out["durations"] = {"matched": len(pairs), "right": right, "rate": round(right / len(pairs), 4) if pairs else 1.0,
                        "above_right": above_right, "right_given_above": right_given_above}

    # Rests: those of the stave above each tablature stave, on that stave.
    tab_staves = sorted(set(f["stave"] for f in true_frets))
    want_rests = []
    for T in tab_staves:
        for y in truth.get("symbols", []):
            if y["stave"] == T - 1 and y["what"].startswith("rest "):
                want_rests.append({"stave": T, "box": y["box"], "log": int(y["what"].split()[1])})
    got = [r for r in rests if r["tab"]]
    tol = {T: page.spacing(T) / 2 for T in tab_staves}

    def near(t, f):
        if t["stave"] != f["stave"]:
            return None
        l, r = t["box"][0] - tol[t["stave"]], t["box"][2] + tol[t["stave"]]
        if overlap(l, r, f["x1"], f["x2"]) <= 0:
            return None
        return abs((t["box"][0] + t["box"][2]) - (f["x1"] + f["x2"])) / 2.0

    rp = pair(want_rests, got, near)
    valued = sum(1 for ti, fi in rp if got[fi]["code"] == 64 + type_of(want_rests[ti]["log"]))
    out["rests"] = figures(want_rests, got, rp, right_value=valued)
    print(json.dumps(out, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
