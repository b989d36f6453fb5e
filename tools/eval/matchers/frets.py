"""Fret numbers of tablature staves: a true number and a found one match
when they lie on the same stave and string and overlap by at least half the
true number's columns; "recall_any_value" counts those, "recall" and
"precision" also want the value. Both sides list {"stave", "string" (0 the
bottom line), "fret", "box": [l, t, r, b]}; "misread" counts the found
values of position-matched numbers that differ ("12>2")."""
from matchers.common import figures, overlap, pair


def _near(t, f, valued):
    if t.get("stave") != f.get("stave") or t.get("string") != f.get("string"):
        return None
    if valued and t.get("fret") != f.get("fret"):
        return None
    tb, fb = t["box"], f["box"]
    if 2 * overlap(tb[0], tb[2], fb[0], fb[2]) < tb[2] - tb[0]:
        return None
    return abs((tb[0] + tb[2]) - (fb[0] + fb[2])) / 2.0 + abs((tb[1] + tb[3]) - (fb[1] + fb[3])) / 2.0


def paired(truth, found, valued=True):
    """[(ti, fi)] of the numbers that match (valued: with the value too)."""
    return pair(truth, found, lambda t, f: _near(t, f, valued))


def match(truth, found, page):
    pairs = paired(truth, found)
    loose = paired(truth, found, False)
    misread = {}
    for ti, fi in loose:
        if truth[ti]["fret"] != found[fi]["fret"]:
            k = "%d>%d" % (truth[ti]["fret"], found[fi]["fret"])
            misread[k] = misread.get(k, 0) + 1
    n = len(truth)
    return figures(truth, found, pairs, recall_any_value=round(len(loose) / n, 4) if n else 1.0,
                   misread=dict(sorted(misread.items())))
