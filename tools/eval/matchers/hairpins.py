"""Hairpins: a found hairpin matches a true one when their boxes overlap by
at least half their union; it counts as found when it also opens the same
way."""
from .common import figures, overlap, pair


def _iou(a, b):
    inter = overlap(a[0], a[2], b[0], b[2]) * overlap(a[1], a[3], b[1], b[3])
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


def match(truth, found, page):
    def distance(t, f):
        iou = _iou(t["box"], f["box"])
        return 1 - iou if iou >= 0.5 else None

    pairs = pair(truth, found, distance)
    right = [(ti, fi) for ti, fi in pairs if bool(truth[ti].get("cres")) == bool(found[fi].get("cres"))]
    return figures(truth, found, right, paired=len(pairs))
