"""Noteheads: a true head and a found one match when they lie on the same
stave at the same pitch position, overlap by at least half the true head's
columns and are of the same head type (0 solid, 1 open, 2 semibreve,
3 breve, 4 grace). The finder lists every candidate that survives its
classifier, so recall here is the share of true heads that some candidate
of the right type covers; "recall_any_type" drops the type.
"in_reach_truth" and "in_reach_matched" count only the heads the finder
searches for: not breves (they come from the fixed-size symbols) and no
further out than the space beyond the fourth ledger line."""
from matchers.common import figures, overlap, pair


def _near(t, f, typed):
    if t.get("stave") != f.get("stave") or t.get("p") != f.get("p"):
        return None
    if typed and t.get("type") != f.get("type"):
        return None
    w = t["right"] - t["left"]
    if 2 * overlap(t["left"], t["right"], f["left"], f["right"]) < w:
        return None
    return abs((t["left"] + t["right"]) - (f["left"] + f["right"])) / 2.0 + abs(t.get("row", 0) - f.get("row", 0))


def match(truth, found, page):
    pairs = pair(truth, found, lambda t, f: _near(t, f, True))
    loose = pair(truth, found, lambda t, f: _near(t, f, False))
    n = len(truth)
    by_type = {}
    for ti, _ in pairs:
        k = str(truth[ti].get("type"))
        by_type[k] = by_type.get(k, 0) + 1
    totals = {}
    for t in truth:
        k = str(t.get("type"))
        totals[k] = totals.get(k, 0) + 1
    recall_by_type = {k: round(by_type.get(k, 0) / v, 4) for k, v in sorted(totals.items())}
    reach = [i for i, t in enumerate(truth) if t.get("type") != 3 and abs(t.get("p", 0)) <= 17]
    matched = set(ti for ti, _ in pairs)
    return figures(truth, found, pairs, recall_any_type=round(len(loose) / n, 4) if n else 1.0,
                   recall_by_type=recall_by_type, in_reach_truth=len(reach),
                   in_reach_matched=sum(1 for i in reach if i in matched))
