"""Slurs and ties: a found slur matches a true one when both its ends lie
within half a spacing of the true ends; it counts as found when it also
bulges to the same side.

Short curves (under one and a half spacings: ties, and pieces of clefs or
open heads) are found at the cost 1,023, as likely false as true, and left
for the ambiguity resolution; "matching_none_below_1023" is the share of
the found slurs costing less that match none."""
import math

from .common import figures, pair


def _ends(o):
    return o["left"], o["right"]


def match(truth, found, page):
    limit = page.spacing(0) / 2

    def distance(t, f):
        (tl, tr), (fl, fr) = _ends(t), _ends(f)
        d = max(math.hypot(tl[0] - fl[0], tl[1] - fl[1]), math.hypot(tr[0] - fr[0], tr[1] - fr[1]))
        return d if d <= limit else None

    pairs = pair(truth, found, distance)
    right = [(ti, fi) for ti, fi in pairs if bool(truth[ti].get("above")) == bool(found[fi].get("above"))]
    ties = [t for t in truth if t.get("tie")]
    ties_found = sum(1 for ti, _ in right if truth[ti].get("tie"))
    paired = {fi for _, fi in pairs}
    sure = [fi for fi, f in enumerate(found) if f.get("cost", 0) < 1023]
    sure_none = sum(1 for fi in sure if fi not in paired)
    return figures(truth, found, right,
                   matching_none_below_1023=round(sure_none / len(sure), 4) if sure else 0.0,
                   paired=len(pairs),
                   matching_none=round((len(found) - len(pairs)) / len(found), 4) if found else 0.0,
                   ties=len(ties), ties_found=ties_found)
