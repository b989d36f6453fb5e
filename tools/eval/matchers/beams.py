"""Beams: both ends within a third of a spacing; a hook (a half beam) only
pairs with a half beam, a full beam with a full one."""
import math

from matchers.common import figures, pair


def _end(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def distance(t, f, page):
    if bool(t.get("half")) != bool(f.get("half")):
        return None
    d = max(_end(t["left"], f["left"]), _end(t["right"], f["right"]))
    return d if d <= page.spacing(0) / 3.0 else None


def match(truth, found, page):
    pairs = pair(truth, found, lambda t, f: distance(t, f, page))
    halves = sum(1 for t in truth if t.get("half"))
    halves_found = sum(1 for ti, _ in pairs if truth[ti].get("half"))
    return figures(truth, found, pairs, hooks=halves, hooks_matched=halves_found)
