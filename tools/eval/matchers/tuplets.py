"""Tuplet brackets: a found bracket (or piece of a bracket broken around its
number) matches a true one when both its ends lie within half a spacing of
the true ends; it counts as found when its hooks (side and ends) are right."""
import math

from .common import figures, pair


def match(truth, found, page):
    limit = page.spacing(0) / 2

    def distance(t, f):
        d = max(math.hypot(t["left"][0] - f["left"][0], t["left"][1] - f["left"][1]),
                math.hypot(t["right"][0] - f["right"][0], t["right"][1] - f["right"][1]))
        return d if d <= limit else None

    def hooks(o):
        return bool(o.get("up")), bool(o.get("lefthook")), bool(o.get("righthook"))

    pairs = pair(truth, found, distance)
    right = [(ti, fi) for ti, fi in pairs if hooks(truth[ti]) == hooks(found[fi])]
    return figures(truth, found, right, paired=len(pairs))
