"""Ledger lines: a true line and a found one match when they belong to the
same stave at the same pitch position and overlap by at least half the
true line's columns."""
from matchers.common import figures, overlap, pair


def _near(t, f):
    if t.get("stave") != f.get("stave") or t.get("p") != f.get("p"):
        return None
    if 2 * overlap(t["left"], t["right"], f["left"], f["right"]) < t["right"] - t["left"]:
        return None
    return abs((t["left"] + t["right"]) - (f["left"] + f["right"])) / 2.0


def match(truth, found, page):
    return figures(truth, found, pair(truth, found, _near))
