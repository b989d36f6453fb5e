"""Stave texts: the found words against the true texts' words, each true
word {"text", "box", "type"} (type 1 a chord name). A found word pairs with
a true one whose box it overlaps by at least a third of the smaller box
(nearest first); it is exactly right when the texts are equal and, for a
chord name, the found line is of type 1. Figures for chord names and for
other words apart."""
from matchers.common import figures, pair
from matchers.lyriclines import shared


def match(truth, found, page):
    words = [dict(w, type=l.get("type", 0)) for l in found for w in l["words"] if w["text"]]
    pairs = pair(truth, words, lambda t, f: None if shared(t["box"], f["box"]) < 1 / 3 else 1 - shared(t["box"], f["box"]))
    out = figures(truth, words, pairs)
    for kind, name in ((1, "chords"), (0, "words")):
        t = [i for i, x in enumerate(truth) if x["type"] == kind]
        ok = sum(1 for ti, fi in pairs if truth[ti]["type"] == kind and words[fi]["text"] == truth[ti]["text"]
                 and (kind == 0 or words[fi]["type"] == 1))
        out[name] = {"truth": len(t), "exact": ok, "rate": round(ok / len(t), 4) if t else 1.0}
    return out
