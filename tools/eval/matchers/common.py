"""What every object matcher shares: the page's staves and one-to-one
pairing of true and found objects."""


class Page:
    """The truth's staves: spacing by stave index (staves count from the
    top of the page, from 0, on both sides)."""

    def __init__(self, truth):
        self.staves = truth.get("staves", [])
        self.dpi = truth.get("dpi", 300)

    def spacing(self, stave):
        if 0 <= stave < len(self.staves):
            s = self.staves[stave]
            if "spacing" in s:
                return float(s["spacing"])
            rows = s.get("rows", [])
            if len(rows) > 1:
                return (rows[-1] - rows[0]) / (len(rows) - 1)
        return 20.0 * self.dpi / 300.0


def pair(truth, found, distance):
    """Pairs true and found objects one to one, nearest first.

    distance(t, f) is a number, or None where the two cannot match. Returns
    [(ti, fi)], ties broken by list order so that a page always scores the
    same."""
    candidates = []
    for ti, t in enumerate(truth):
        for fi, f in enumerate(found):
            d = distance(t, f)
            if d is not None:
                candidates.append((d, ti, fi))
    candidates.sort()
    used_t, used_f, pairs = set(), set(), []
    for _, ti, fi in candidates:
        if ti in used_t or fi in used_f:
            continue
        used_t.add(ti)
        used_f.add(fi)
        pairs.append((ti, fi))
    return sorted(pairs)


def figures(truth, found, pairs, **extra):
    """The figures every matcher reports, with its own added."""
    n_t, n_f, n_m = len(truth), len(found), len(pairs)
    out = {
        "truth": n_t,
        "found": n_f,
        "matched": n_m,
        "recall": round(n_m / n_t, 4) if n_t else 1.0,
        "precision": round(n_m / n_f, 4) if n_f else 1.0,
    }
    out.update(extra)
    return out


def overlap(a0, a1, b0, b1):
    """Length of the overlap of [a0, a1) and [b0, b1)."""
    return max(0, min(a1, b1) - max(a0, b0))
