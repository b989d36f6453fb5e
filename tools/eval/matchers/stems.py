"""Stems: top and bottom rows and the middle column each within a third of
a spacing. A stem's end at a notehead is drawn to where it meets the head,
but its ink runs on through the head in its column and a finder sees it
there: a found end may lie up to half a spacing further out than the true
one (above the top, below the bottom) on top of the third."""
from matchers.common import figures, pair


def _centre(s):
    return (s["left"] + s["right"]) / 2.0


def _end(d, third, half):
    """d: how far the found end lies outward of the true one."""
    if -third <= d <= third:
        return abs(d)
    if third < d <= third + half:
        return third
    return None


def distance(t, f, page):
    third = page.spacing(0) / 3.0
    half = page.spacing(0) / 2.0
    top = _end(t["top"] - f["top"], third, half)
    bottom = _end(f["bottom"] - t["bottom"], third, half)
    column = abs(_centre(t) - _centre(f))
    if top is None or bottom is None or column > third:
        return None
    return max(top, bottom, column)


def match(truth, found, page):
    return figures(truth, found, pair(truth, found, lambda t, f: distance(t, f, page)))
