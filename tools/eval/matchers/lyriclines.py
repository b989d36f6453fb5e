"""Lyric lines: the found lines' words against the true syllables, each
true syllable {"text", "box", "stave"}. A found word pairs with a true
syllable whose box it overlaps by at least a third of the smaller box
(nearest first); it is exactly right when its text, without the hyphens
that join it to the next syllable, is the syllable's and its line lies
under the syllable's stave (the stave whose middle line is the last above
the line's baseline, as the engine assigns it)."""
from matchers.common import figures, overlap, pair

HYPHENS = "-\u2013"


def area(b):
    return max(0, b[2] - b[0]) * max(0, b[3] - b[1])


def shared(a, b):
    inter = overlap(a[0], a[2], b[0], b[2]) * overlap(a[1], a[3], b[1], b[3])
    small = min(area(a), area(b))
    return inter / small if small else 0.0


def stave_above(page, row):
    best = -1
    for i, s in enumerate(page.staves):
        rows = s.get("rows", [])
        if rows and rows[len(rows) // 2] < row:
            best = i
    return best


def found_words(lines, page):
    out = []
    for line in lines:
        row = (line["left"][0] + line["right"][0]) / 2
        stave = stave_above(page, row)
        for w in line["words"]:
            if w["text"]:
                out.append({"text": w["text"], "box": w["box"], "stave": stave})
    return out


def match(truth, found, page):
    words = found_words(found, page)
    pairs = pair(truth, words, lambda t, f: None if shared(t["box"], f["box"]) < 1 / 3 else 1 - shared(t["box"], f["box"]))
    exact = sum(1 for ti, fi in pairs
                if words[fi]["text"].strip(HYPHENS) == truth[ti]["text"] and words[fi]["stave"] == truth[ti]["stave"])
    f = figures(truth, words, pairs, exact=exact)
    f["exact_rate"] = round(exact / len(truth), 4) if truth else 1.0
    return f
