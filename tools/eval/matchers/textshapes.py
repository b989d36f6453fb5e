"""Text shapes: boxes [left, top, right, bottom] (right and bottom
excluded) of the ink shapes of a page's texts, a found box matching a true
one when their intersection over union is at least 0.5."""
from matchers.common import figures

IOU = 0.5


def iou(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter
    return inter / union if union > 0 else 0.0


def _cells(box, size):
    for cy in range(box[1] // size, (box[3] - 1) // size + 1):
        for cx in range(box[0] // size, (box[2] - 1) // size + 1):
            yield cx, cy


def match(truth, found, page):
    # Only boxes sharing a grid cell can overlap: pairs are looked for there.
    size = max(16, page.dpi // 4)
    grid = {}
    for fi, f in enumerate(found):
        for c in _cells(f, size):
            grid.setdefault(c, []).append(fi)
    near = []
    for t in truth:
        near.append({fi for c in _cells(t, size) for fi in grid.get(c, ())})
    candidates = []
    for ti, t in enumerate(truth):
        for fi in sorted(near[ti]):
            v = iou(t, found[fi])
            if v >= IOU:
                candidates.append((1.0 - v, ti, fi))
    # One to one, best overlap first (as common.pair pairs, on near pairs only).
    candidates.sort()
    used_t, used_f, pairs = set(), set(), []
    for _, ti, fi in candidates:
        if ti in used_t or fi in used_f:
            continue
        used_t.add(ti)
        used_f.add(fi)
        pairs.append((ti, fi))
    pairs.sort()
    return figures(truth, found, pairs, unmatched_found=len(found) - len(pairs))
