#!/usr/bin/env python3
"""Scores the items attached to notes and rests against an engraved page's
truth: accidentals (code, and on the right head) and augmentation dots after
notes and after rests.

    records_items.py TRUTH.json RECORDS.json

RECORDS.json is the line `tallowmere-tool records IMAGE --until
appenditures` printed. Prints one JSON line {"accidentals", "note_dots",
"dot_items", "rest_dots"}, each with the figures every matcher reports;
"accidentals" also counts the accidentals found in the right place with
another code ("wrong_code") or on another head ("wrong_head"). "note_dots"
pairs the dotted heads (a found note with `dots` above 0 on the head of a
dotted note of the truth); "dot_items" the dot items with the truth's dots
after notes.

The truth's accidentals are its "sharp", "flat" and "natural" symbols (not
a key signature's); each belongs to the head right of it whose row is the
accidental's pitch (a flat's pitch lies two thirds of a spacing above its bottom).
Its dots are the "dot" symbols; a dot belongs to a rest when the nearest
object left of it on its row is a rest."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from matchers.common import Page, figures, pair  # noqa: E402

CODES = {"natural": 128, "sharp": 129, "flat": 130}
LIVE = 5


def centre(box):
    return (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0


def meet(a, b, slack=0):
    return a[0] < b[2] + slack and b[0] < a[2] + slack and a[1] < b[3] + slack and b[1] < a[3] + slack


def head_box(h):
    return [h["left"], h["top"], h["right"], h["bottom"]]


def owner_of(acc, heads, sp):
    """The head an accidental stands before, or None."""
    box = acc["box"]
    pitch = box[3] - 0.65 * sp if acc["what"] == "flat" else (box[1] + box[3]) / 2.0
    best = None
    for h in heads:
        if h["stave"] != acc["stave"]:
            continue
        gap = h["left"] - box[2]
        dy = abs(h["row"] - pitch)
        if gap < -2 or gap > 5 * sp or dy > 0.6 * sp:
            continue
        key = (dy, gap)
        if best is None or key < best[0]:
            best = (key, h)
    return best[1] if best else None


def truth_items(truth, page):
    heads = truth.get("heads", [])
    accs, note_dots, rest_dots = [], [], []
    rests = [s for s in truth.get("symbols", []) if s["what"].startswith("rest")]
    for s in truth.get("symbols", []):
        sp = page.spacing(s["stave"])
        if s["what"] in CODES:
            h = owner_of(s, heads, sp)
            if h is not None:  # key cancellations belong to no head
                accs.append({"stave": s["stave"], "code": CODES[s["what"]], "box": s["box"], "head": head_box(h)})
        elif s["what"] == "dot":
            x, y = centre(s["box"])
            left = []
            for h in heads:
                if h["stave"] == s["stave"] and h["right"] <= s["box"][0] + 1 and abs(h["row"] - y) < 1.2 * sp:
                    left.append((s["box"][0] - h["right"], "note"))
            for r in rests:
                if r["stave"] == s["stave"] and r["box"][2] <= s["box"][0] + 1 and r["box"][1] - sp < y < r["box"][3] + sp:
                    left.append((s["box"][0] - r["box"][2], "rest"))
            kind = min(left)[1] if left else "note"
            (rest_dots if kind == "rest" else note_dots).append({"stave": s["stave"], "box": s["box"]})
    return accs, note_dots, rest_dots


def page_stave(staves, first, k):
    for i in range(first, len(staves)):
        if staves[i]["group"] != staves[first]["group"]:
            return -1
        if staves[i]["ingroup"] == k + 1:
            return i
    return -1


def dotted_heads(truth):
    dotted = {n["head"] for n in truth.get("notes", []) if n.get("dots", 0) > 0}
    return [{"stave": h["stave"], "box": head_box(h)} for h in truth.get("heads", []) if h.get("id") in dotted]


def found_dotted(records):
    staves = records.get("staves", [])
    out = []
    for g in records.get("groups", []):
        for n in g.get("notes", []):
            if n["dodgy"] <= LIVE and n["dots"] > 0:
                out.append({"stave": page_stave(staves, g["first"], n["stave"]),
                            "box": [n["x1"], n["y1"], n["x2"], n["y2"]]})
    return out


def found_items(records):
    staves = records.get("staves", [])
    accs, note_dots, rest_dots = [], [], []
    for g in records.get("groups", []):
        first = g["first"]
        for n in g.get("notes", []):
            if n["dodgy"] > LIVE:
                continue
            s = page_stave(staves, first, n["stave"])
            head = [n["x1"], n["y1"], n["x2"], n["y2"]]
            for it in n.get("items", []):
                box = [it["x1"], it["y1"], it["x2"], it["y2"]]
                if 128 <= it["code"] <= 130:
                    accs.append({"stave": s, "code": it["code"], "box": box, "head": head, "source": it["source"]})
                elif it["code"] == 32:
                    note_dots.append({"stave": s, "box": box})
        for y in g.get("symbols", []):
            if 64 <= y["code"] <= 72 and y["value"] >= 1 and y["dubiousness"] <= LIVE:
                s = page_stave(staves, first, y["stave"])
                rest_dots.append({"stave": s, "x2": y["x2"]})
    return accs, note_dots, rest_dots


def match_records(truth, records):
    page = Page(truth)
    t_acc, t_nd, t_rd = truth_items(truth, page)
    f_acc, f_nd, f_rd = found_items(records)

    def place(t, f):
        if t["stave"] != f["stave"] or not meet(t["box"], f["box"], 2):
            return None
        (tx, ty), (fx, fy) = centre(t["box"]), centre(f["box"])
        return abs(tx - fx) + abs(ty - fy)

    located = pair(t_acc, f_acc, place)
    right = [(ti, fi) for ti, fi in located
             if t_acc[ti]["code"] == f_acc[fi]["code"] and meet(t_acc[ti]["head"], f_acc[fi]["head"])]
    wrong_code = sum(1 for ti, fi in located if t_acc[ti]["code"] != f_acc[fi]["code"])
    wrong_head = sum(1 for ti, fi in located
                     if t_acc[ti]["code"] == f_acc[fi]["code"] and not meet(t_acc[ti]["head"], f_acc[fi]["head"]))

    def dot(t, f):
        if t["stave"] != f["stave"]:
            return None
        x, y = centre(t["box"])
        b = f["box"]
        if not (b[0] - 2 <= x <= b[2] + 2 and b[1] - 2 <= y <= b[3] + 2):
            return None
        return abs(x - (b[0] + b[2]) / 2.0) + abs(y - (b[1] + b[3]) / 2.0)

    t_heads, f_heads = dotted_heads(truth), found_dotted(records)

    def head(t, f):
        return place(t, f)

    def rest_dot(t, f):
        if t["stave"] != f["stave"]:
            return None
        d = t["box"][0] - f["x2"]
        sp = page.spacing(t["stave"])
        return abs(d) if -3 <= d <= 2.5 * sp else None

    return {
        "accidentals": figures(t_acc, f_acc, right, wrong_code=wrong_code, wrong_head=wrong_head,
                               engine=sum(1 for f in f_acc if f["source"] >= 100)),
        "note_dots": figures(t_heads, f_heads, pair(t_heads, f_heads, head)),
        "dot_items": figures(t_nd, f_nd, pair(t_nd, f_nd, dot)),
        "rest_dots": figures(t_rd, f_rd, pair(t_rd, f_rd, rest_dot)),
    }


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: records_items.py TRUTH.json RECORDS.json")
    with open(argv[1]) as fh:
        truth = json.load(fh)
    with open(argv[2]) as fh:
        records = json.load(fh)
    print(json.dumps(match_records(truth, records), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
