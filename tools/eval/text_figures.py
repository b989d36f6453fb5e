#!/usr/bin/env python3
"""Figures of the text finder on engraved pages.

    text_figures.py TOOL PAGES_DIR [PAGE ...]

Runs `TOOL engine PAGE.tif --as-is --objects` on each page of PAGES_DIR
(tools/engrave/make-corpus output; every page of its pages.txt when none
are named), turns the truth's texts ("others": LyricText, TextScript,
MetronomeMark, ChordName pieces) into the lyric and stave-text truth the
matchers read, and prints one JSON line: the matchers' figures summed over
the pages, and the found words that overlap no true ink of text ("false";
words above the first stave, where titles go, apart as "header")."""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from match_objects import match_page  # noqa: E402
from matchers.lyriclines import shared  # noqa: E402


def split_item(text, box, **extra):
    words = text.split()
    total = sum(len(w) for w in words) + max(0, len(words) - 1)
    out, at = [], 0
    for w in words:
        l = box[0] + (box[2] - box[0]) * at // max(1, total)
        r = box[0] + (box[2] - box[0]) * (at + len(w)) // max(1, total)
        out.append(dict(extra, text=w, box=[l, box[1], max(r, l + 1), box[3]]))
        at += len(w) + 1
    return out


def text_truth(truth):
    lyrics, texts, chords = [], [], []
    spacing = truth["staves"][0]["spacing"] if truth.get("staves") else 20
    for o in truth.get("others", []):
        kind, _, text = o["what"].partition(" ")
        if kind == "LyricText" and text:
            lyrics.append({"text": text, "box": o["box"], "stave": o["stave"]})
        elif kind in ("TextScript", "MetronomeMark") and text.strip():
            texts.extend(split_item(text, o["box"], type=0))
        elif kind == "ChordName" and text:
            chords.append(o)
    chords.sort(key=lambda o: (o["box"][0], o["box"][1]))
    merged = []
    for o in chords:
        b, text = o["box"], o["what"].partition(" ")[2]
        for m in merged:
            mb = m["box"]
            if b[0] <= mb[2] + spacing / 2 and abs((b[1] + b[3]) - (mb[1] + mb[3])) < 4 * spacing:
                m["text"] += text
                m["box"] = [min(mb[0], b[0]), min(mb[1], b[1]), max(mb[2], b[2]), max(mb[3], b[3])]
                break
        else:
            merged.append({"text": text, "box": list(b), "type": 1})
    return lyrics, texts + merged


def add(total, fig):
    for k, v in fig.items():
        if isinstance(v, dict):
            add(total.setdefault(k, {}), v)
        elif isinstance(v, int):
            total[k] = total.get(k, 0) + v


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: text_figures.py TOOL PAGES_DIR [PAGE ...]")
    tool, folder = argv[1], argv[2]
    pages = argv[3:] or open(os.path.join(folder, "pages.txt")).read().split()
    total, false, header, nofpages = {}, 0, 0, 0
    for p in pages:
        truth = json.load(open(os.path.join(folder, p + ".json")))
        done = subprocess.run([tool, "engine", os.path.join(folder, p + ".tif"), "--as-is", "--objects"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        engine = json.loads(done.stdout.decode().strip().splitlines()[-1])
        lyrics, texts = text_truth(truth)
        truth = dict(truth, lyriclines=lyrics, stavetexts=texts)
        add(total, match_page(truth, engine, ["lyriclines", "stavetexts"]))
        ink = [o["box"] for o in truth.get("others", [])]
        top = min((s["rows"][0] for s in truth.get("staves", []) if s.get("rows")), default=0)
        objs = engine.get("objects", {})
        for line in objs.get("lyriclines", []) + objs.get("stavetexts", []):
            for w in line["words"]:
                if w["text"] and not any(shared(w["box"], b) > 0 for b in ink):
                    if w["box"][3] < top:
                        header += 1
                    else:
                        false += 1
        # The truth's text boxes are not always the ink of their own text:
        # count texts regardless of place too (a multiset intersection).
        def bag(words):
            out = {}
            for w in words:
                out[w] = out.get(w, 0) + 1
            return out

        def common(a, b):
            return sum(min(n, b.get(w, 0)) for w, n in a.items())

        fl = [w["text"].strip("-\u2013") for l in objs.get("lyriclines", []) for w in l["words"] if w["text"]]
        fc = [w["text"] for l in objs.get("stavetexts", []) if l.get("type") == 1 for w in l["words"] if w["text"]]
        fo = [w["text"] for l in objs.get("stavetexts", []) if l.get("type") == 0 for w in l["words"] if w["text"]]
        bytext = total.setdefault("bytext", {})
        for name, tw, fw in (("lyrics", [x["text"] for x in lyrics], fl),
                             ("chords", [x["text"] for x in texts if x["type"] == 1], fc),
                             ("words", [x["text"] for x in texts if x["type"] == 0], fo)):
            b = bytext.setdefault(name, {"truth": 0, "found": 0, "exact": 0})
            b["truth"] += len(tw)
            b["found"] += len(fw)
            b["exact"] += common(bag(tw), bag(fw))
        nofpages += 1
    for k in ("lyriclines", "stavetexts"):
        t = total.get(k, {})
        t["recall"] = round(t.get("matched", 0) / t["truth"], 4) if t.get("truth") else 1.0
    if "lyriclines" in total and total["lyriclines"].get("truth"):
        total["lyriclines"]["exact_rate"] = round(total["lyriclines"]["exact"] / total["lyriclines"]["truth"], 4)
    for name in ("chords", "words"):
        s = total.get("stavetexts", {}).get(name)
        if s and s.get("truth"):
            s["rate"] = round(s["exact"] / s["truth"], 4)
    for b in total.get("bytext", {}).values():
        b["rate"] = round(b["exact"] / b["truth"], 4) if b["truth"] else 1.0
    print(json.dumps({"pages": nofpages, **total, "false": false, "header": header}))


if __name__ == "__main__":
    main(sys.argv)
