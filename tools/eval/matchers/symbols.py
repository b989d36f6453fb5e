"""Symbols: a found symbol matches a true one of the same code on the same
stave whose box it overlaps by at least a third of the smaller box's area
(nearest first, by how little the two boxes overlap). Also reports the
codes found wrong: found symbols that overlap an unmatched true one of
another code on the same stave."""
from matchers.common import figures, overlap, pair


def _area(b):
    return max(0, b[2] - b[0]) * max(0, b[3] - b[1])


def _shared(a, b):
    """The overlap of two boxes [l, t, r, b) as a share of the smaller's area."""
    inter = overlap(a[0], a[2], b[0], b[2]) * overlap(a[1], a[3], b[1], b[3])
    small = min(_area(a), _area(b))
    return inter / small if small else 0.0


def _same_stave(t, f):
    return "stave" not in t or "stave" not in f or t["stave"] == f["stave"]


def match(truth, found, page):
    def distance(t, f):
        if t.get("code") != f.get("code") or not _same_stave(t, f):
            return None
        s = _shared(t["box"], f["box"])
        return None if s < 1 / 3 else 1 - s

    pairs = pair(truth, found, distance)
    used_t = {ti for ti, _ in pairs}
    used_f = {fi for _, fi in pairs}
    wrong = 0
    for fi, f in enumerate(found):
        if fi in used_f:
            continue
        if any(ti not in used_t and _same_stave(t, f) and _shared(t["box"], f["box"]) >= 1 / 3
               for ti, t in enumerate(truth)):
            wrong += 1
    return figures(truth, found, pairs, wrong_code=wrong)
