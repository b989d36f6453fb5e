#!/usr/bin/env python3
"""Figures of the text finder on the evaluation set's pages.

    text_words.py TOOL SET_DIR [--split S] [--variant V] [--kind K,...] [--pages]

Runs `TOOL engine PAGE.tif --as-is --objects` on each page of SET_DIR
(tools/engrave/make-eval-set output; its index.json, every page of split S
and variant V, default "held" and "300"; --split all for both) and scores
the found lyric lines and stave texts against the page's truth:

  lyrics      each true syllable (music.lyrics, put on its page stave by
              its bar) against the lyric elements of that stave (its
              syllables less the hyphens and extenders that follow them):
              "right" is the multiset intersection, stave by stave
  words       the expression and tempo words (music.texts less the title
              and composer), word by word, against the words of the
              staves' type-0 texts ("right"), and against any word the
              staves hold ("anywhere")
  chords      chord names (music.chords, when the truth has them) against
              the staves' type-1 texts
  false       the text finder's words that are no word of the page's truth
              (its syllables, its texts' words, its chord names, its bar
              numbers; a word with hyphens inside, piece by piece) and overlap
              none of the music the engine found (heads, symbols, barlines,
              stems): "rate" over the words found on pages with text,
              "worst" the most on one page without text

Prints one JSON line: {"pages", "lyrics", "words", "chords", "false"}, each
with its counts and "rate"; --pages first prints one line a page."""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "engrave"))

from evalscores import COMPOSERS, TITLES  # noqa: E402

TRIM = "-_\u2013\u2014"


def bag(words):
    out = {}
    for w in words:
        out[w] = out.get(w, 0) + 1
    return out


def common(a, b):
    a, b = bag(a), bag(b)
    return sum(min(n, b.get(w, 0)) for w, n in a.items())


def music_boxes(objs):
    """Boxes [l, t, r, b] of the music the engine found."""
    out = []
    for h in objs.get("heads", []):
        half = max(4, (h["right"] - h["left"]) // 2)
        out.append([h["left"], h["row"] - half, h["right"], h["row"] + half])
    for s in objs.get("symbols", []):
        if "box" in s:
            out.append(s["box"])
    for b in objs.get("barlines", []) + objs.get("stems", []):
        if all(k in b for k in ("left", "right", "top", "bottom")):
            out.append([b["left"], b["top"], b["right"], b["bottom"]])
    return out


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def page_truth(truth):
    """True syllables by page stave, expression and tempo words, chord
    names, and every true word of the page."""
    music = truth.get("music", {})
    stave_of = {(b["staff"], b["bar"]): b["stave"] for b in truth.get("bars", [])}
    lyrics = {}
    for s in music.get("lyrics", []):
        text = s["text"].strip(TRIM)
        if text:
            lyrics.setdefault(stave_of.get((s["staff"], s["bar"]), -1), []).append(text)
    credits = set(TITLES) | set(COMPOSERS)
    words = [w for t in music.get("texts", []) if t not in credits for w in t.split()]
    chords = list(music.get("chords", []))
    every = set(w for v in lyrics.values() for w in v) | set(chords)
    every |= set(w for t in music.get("texts", []) for w in t.split())
    # Bar numbers printed at the systems' starts are text on the page too.
    every |= set(str(b["number"]) for b in truth.get("bars", []) if "number" in b)
    return lyrics, words, chords, every


def score_page(truth, engine):
    lyrics, words, chords, every = page_truth(truth)
    staves = [st for sy in engine.get("systems", []) for st in sy["staves"]]
    found_lyrics, typed, found = {}, {0: [], 1: []}, []
    for i, st in enumerate(staves):
        for line in st.get("lyrics", []):
            for el in line.get("elements", []):
                text = el["text"].rstrip(TRIM)
                if text:
                    found_lyrics.setdefault(i, []).append(text)
                    found.append(text)
        for t in st.get("texts", []):
            for w in t["text"].split():
                typed.setdefault(t.get("type", 0), []).append(w)
                found.append(w)
    # The finder's words with their boxes, for the place of those that
    # match nothing.
    objs = engine.get("objects", {})
    music = music_boxes(objs)
    false = 0
    for line in objs.get("lyriclines", []) + objs.get("stavetexts", []):
        for w in line["words"]:
            parts = [x for x in re.split("[" + TRIM + "]+", w["text"]) if x]
            if parts and not all(x in every for x in parts) and not any(overlaps(w["box"], b) for b in music):
                false += 1
    return {
        "lyrics": {"truth": sum(len(v) for v in lyrics.values()),
                   "found": sum(len(v) for v in found_lyrics.values()),
                   "right": sum(common(v, found_lyrics.get(k, [])) for k, v in lyrics.items())},
        "words": {"truth": len(words), "found": len(typed.get(0, [])), "right": common(words, typed.get(0, [])),
                  "anywhere": common(words, found)},
        "chords": {"truth": len(chords), "found": len(typed.get(1, [])), "right": common(chords, typed.get(1, []))},
        "false": {"found": sum(len(l["words"]) for l in objs.get("lyriclines", []) + objs.get("stavetexts", [])),
                  "false": false, "text": 1 if every else 0},
    }


def main(argv):
    args, opts, flags = [], {"--split": "held", "--variant": "300", "--kind": ""}, set()
    i = 1
    while i < len(argv):
        if argv[i] in opts and i + 1 < len(argv):
            opts[argv[i]] = argv[i + 1]
            i += 2
            continue
        if argv[i] == "--pages":
            flags.add("pages")
        else:
            args.append(argv[i])
        i += 1
    if len(args) != 2:
        sys.exit("usage: text_words.py TOOL SET_DIR [--split S] [--variant V] [--kind K,...] [--pages]")
    tool, folder = args
    kinds = set(k for k in opts["--kind"].split(",") if k)
    entries = [e for e in json.load(open(os.path.join(folder, "index.json")))["entries"]
               if e.get("page") and e.get("variant") == opts["--variant"]
               and opts["--split"] in ("all", e.get("split")) and (not kinds or e.get("kind") in kinds)]
    total = {"lyrics": {}, "words": {}, "chords": {}, "false": {"worst": 0}}
    for e in entries:
        page = e["page"]
        truth = json.load(open(os.path.join(folder, "pages", page + ".json")))
        done = subprocess.run([tool, "engine", os.path.join(folder, "pages", page + ".tif"), "--as-is", "--objects"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lines = done.stdout.decode(errors="replace").strip().splitlines()
        if done.returncode != 0 or not lines:
            sys.exit("text_words: the engine failed on %s: %s" % (page, done.stderr.decode(errors="replace")[-300:]))
        fig = score_page(truth, json.loads(lines[-1]))
        if "pages" in flags:
            print(json.dumps({"page": page, **fig}))
        for k, v in fig.items():
            t = total[k]
            if k == "false" and not v["text"]:
                t["worst"] = max(t["worst"], v["false"])
                continue
            for n, x in v.items():
                if n != "text":
                    t[n] = t.get(n, 0) + x
    for k in ("lyrics", "words", "chords"):
        t = total[k]
        t["rate"] = round(t["right"] / t["truth"], 4) if t.get("truth") else 1.0
        if "anywhere" in t:
            t["anywhere_rate"] = round(t["anywhere"] / t["truth"], 4) if t["truth"] else 1.0
    f = total["false"]
    f["rate"] = round(f.get("false", 0) / f["found"], 4) if f.get("found") else 0.0
    print(json.dumps({"pages": len(entries), **total}))


if __name__ == "__main__":
    main(sys.argv)
