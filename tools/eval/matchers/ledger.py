"""Ledger lines: a true line and a found one match when they belong to the
same stave at the same pitch position and overlap by at least half the
true line's columns. "in_reach_truth" and "in_reach_matched" count only
the lines the finder searches for: up to four on either side of a stave."""
from matchers.common import figures, overlap, pair


def _near(t, f):
    if t.get("stave") != f.get("stave") or t.get("p") != f.get("p"):
        return None
    if 2 * overlap(t["left"], t["right"], f["left"], f["right"]) < t["right"] - t["left"]:
        return None
    return abs((t["left"] + t["right"]) - (f["left"] + f["right"])) / 2.0


def match(truth, found, page):
    pairs = pair(truth, found, _near)
    reach = [i for i, t in enumerate(truth) if abs(t.get("p", 0)) <= 16]
    matched = set(ti for ti, _ in pairs)
    return figures(truth, found, pairs, in_reach_truth=len(reach),
                   in_reach_matched=sum(1 for i in reach if i in matched))
