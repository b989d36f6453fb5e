"""Tuplet brackets: a found bracket matches a true one when both its ends
lie within half a spacing of the true ends; it counts as found when its
hooks (side and ends) are right.

The finder sees a bracket broken around its number as two pieces, each
with the hook at its own end. A true bracket marked "broken" (as the
engraved truth gives it) is matched as those two pieces, each on its outer
end alone; pages that list the pieces themselves (pagegen curves) are
matched as they are."""
import math

from .common import figures, pair


def _pieces(truth):
    out = []
    for t in truth:
        if not t.get("broken"):
            out.append((t, ("left", "right")))
            continue
        up = bool(t.get("up"))
        out.append(({"left": t["left"], "up": up, "lefthook": t.get("lefthook"), "righthook": False}, ("left",)))
        out.append(({"right": t["right"], "up": up, "lefthook": False, "righthook": t.get("righthook")}, ("right",)))
    return out


def match(truth, found, page):
    limit = page.spacing(0) / 2
    pieces = _pieces(truth)

    def distance(p, f):
        t, ends = p
        d = max(math.hypot(t[e][0] - f[e][0], t[e][1] - f[e][1]) for e in ends)
        return d if d <= limit else None

    def hooks(o):
        return bool(o.get("up")), bool(o.get("lefthook")), bool(o.get("righthook"))

    pairs = pair(pieces, found, distance)
    right = [(ti, fi) for ti, fi in pairs if hooks(pieces[ti][0]) == hooks(found[fi])]
    return figures(pieces, found, right, paired=len(pairs))
