"""Stems: top and bottom rows and the middle column each within a third of
a spacing."""
from matchers.common import figures, pair


def _centre(s):
    return (s["left"] + s["right"]) / 2.0


def match(truth, found, page):
    limit = page.spacing(0) / 3.0

    def distance(t, f):
        d = max(abs(t["top"] - f["top"]), abs(t["bottom"] - f["bottom"]), abs(_centre(t) - _centre(f)))
        return d if d <= limit else None

    return figures(truth, found, pair(truth, found, distance))
