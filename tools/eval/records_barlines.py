#!/usr/bin/env python3
"""Scores the barlines of a read page's records against the page's truth,
system by system.

    records_barlines.py TRUTH.json RECORDS.json

RECORDS.json is what `tallowmere-tool read PAGE.tif S.opt --records FILE`
writes (the page's staves and, group by group, the records as they are
written as items); TRUTH.json is the page's truth (tools/engrave/make-corpus
or a pagegen generator). The truth's barlines (the system's opening line
left out) are gathered per stave into places (the strokes of a double or
final barline are one place); a record barline (codes 48-56, doubt at most
5) matches the nearest place of its stave within 1.5 line spacings, one to
one. A bar of a system (one place across its staves) is right when every
stave of the system has its place matched; the system agrees when its
staves hold as many record barlines, each within 1.5 spacings of the first
stave's. Prints one JSON line:
  {"places": {"truth", "found", "matched", "recall", "precision"},
   "bars": {"truth", "right", "rate", "inReach", "rightInReach"},
   "systems": {"truth", "agree"}}
where the bars in reach are those of the systems whose staves were all read
(a page is read to its 13th stave).
"""
import json
import sys


def places_of(xs, reach):
    """Centres of runs of sorted strokes closer than `reach`."""
    out, run = [], []
    for x in sorted(xs):
        if run and x - run[-1] > reach:
            out.append(sum(run) / len(run))
            run = []
        run.append(x)
    if run:
        out.append(sum(run) / len(run))
    return out


def match(truth, found, reach):
    """Pairs nearest first, one to one; answers the matched truth indices."""
    pairs = sorted((abs(t - f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)
                   if abs(t - f) <= reach)
    used_t, used_f = set(), set()
    for _, i, j in pairs:
        if i in used_t or j in used_f:
            continue
        used_t.add(i)
        used_f.add(j)
    return used_t


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    truth = json.load(open(argv[1]))
    records = json.load(open(argv[2]))
    tstaves = truth["staves"]
    rstaves = records["staves"]
    spacing = [s["spacing"] for s in tstaves]
    # Truth places per page stave.
    strokes = {k: [] for k in range(len(tstaves))}
    for b in truth.get("barlines", []):
        if not b.get("start"):
            strokes[b["stave"]].append((b["left"] + b["right"]) / 2)
    tplaces = {k: places_of(xs, spacing[k]) for k, xs in strokes.items()}
    # Record barlines per page stave: group g holds the staves of system g.
    firsts = [i for i, s in enumerate(rstaves) if i == 0 or s["group"] != rstaves[i - 1]["group"]]
    found = {k: [] for k in range(len(rstaves))}
    agree = 0
    for g, group in enumerate(records.get("groups", [])):
        if g >= len(firsts):
            break
        first = firsts[g]
        count = sum(1 for s in rstaves if s["group"] == rstaves[first]["group"])
        for sym in group["symbols"]:
            if 48 <= sym["code"] <= 56 and sym["dubiousness"] <= 5 and sym["stave"] < count:
                found[first + sym["stave"]].append((sym["x1"] + sym["x2"]) / 2)
        lists = [sorted(found[first + k]) for k in range(count)]
        reach = 1.5 * (rstaves[first]["y2"] - rstaves[first]["y1"]) / 4
        if all(len(l) == len(lists[0]) and all(abs(a - b) <= reach for a, b in zip(l, lists[0])) for l in lists):
            agree += 1
    n_truth = n_found = n_matched = 0
    matched = {}
    for k in range(min(len(tstaves), len(rstaves))):
        m = match(tplaces[k], found[k], 1.5 * spacing[k])
        matched[k] = m
        n_truth += len(tplaces[k])
        n_found += len(found[k])
        n_matched += len(m)
    # Bars of each truth system: the first stave's places.
    systems = {}
    for k, s in enumerate(tstaves):
        systems.setdefault(s["system"], []).append(k)
    bars = right = reach_bars = reach_right = 0
    for ks in systems.values():
        top = ks[0]
        whole = max(ks) < len(rstaves)
        for i, x in enumerate(tplaces[top]):
            bars += 1
            reach_bars += whole
            ok = True
            for k in ks:
                near = [j for j, y in enumerate(tplaces[k]) if abs(y - x) <= 1.5 * spacing[k]]
                if not near or not any(j in matched.get(k, ()) for j in near):
                    ok = False
            right += ok
            reach_right += ok and whole
    rate = lambda a, b: round(a / b, 4) if b else 1.0
    print(json.dumps({
        "places": {"truth": n_truth, "found": n_found, "matched": n_matched,
                   "recall": rate(n_matched, n_truth), "precision": rate(n_matched, n_found)},
        "bars": {"truth": bars, "right": right, "rate": rate(right, bars), "inReach": reach_bars,
                 "rightInReach": reach_right},
        "systems": {"truth": len(records.get("groups", [])), "agree": agree}}))


if __name__ == "__main__":
    main(sys.argv)
