"""Barlines: a true barline and a found one match when they cross the same
stave with centres within half the stave's spacing and agree on whether the
barline runs on to the next stave ("below"). "matched_any_join" drops the
join."""
from matchers.common import figures, pair


def _near(t, f, page, joins):
    if t.get("stave") != f.get("stave"):
        return None
    if joins and bool(t.get("below")) != bool(f.get("below")):
        return None
    d = abs((t["left"] + t["right"]) - (f["left"] + f["right"])) / 2.0
    return d if d <= page.spacing(t["stave"]) / 2.0 else None


def match(truth, found, page):
    pairs = pair(truth, found, lambda t, f: _near(t, f, page, True))
    loose = pair(truth, found, lambda t, f: _near(t, f, page, False))
    return figures(truth, found, pairs, matched_any_join=len(loose))
