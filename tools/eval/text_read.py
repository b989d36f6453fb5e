#!/usr/bin/env python3
"""Figures of the text reading on engraved pages, against the scores.

    text_read.py TOOL PAGES_DIR [PAGE ...] [--held d,e,f]

Runs `TOOL read-text PAGE.tif` on each page of PAGES_DIR (make-corpus
output, every page of its pages.txt when none are named) and compares the
typed texts with the page's score (tools/engrave/corpus/SCORE.ly, the page
name less "-pK-DPI") and its truth (the lyric syllables, tempo mark and
markups with their boxes, the dynamics among the symbols, the heads):

  credits     title (1), subtitle (17), composer (2), lyricist (3) and
              copyright (4) of the header: the record nearest in edit
              distance, style codes and runs of spaces set aside; "exact"
              when equal, "typed" when exact and of its type; a page passes
              when title, composer, lyricist and copyright all are
  lyrics      each printed syllable against the records over its box:
              character accuracy 1 - edit distance / length over all
              syllables (hyphens set aside; of the records over a box the
              one that reads nearest); of the syllables typed 13
              that hang on a note, those on the syllable's own note (the
              head nearest above it) and on its verse's row
  directions  the tempo mark (8), dynamics (6), italic markups (expression,
              15) and plain markups (technique, 7): the record over each,
              rightly typed or not

Prints one JSON line: {"pages", "all": FIGURES, "tune": ..., "held": ...}
with the pages of the scores named by --held (default the scores ending in
d, e and f) apart from the others."""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "engrave", "corpus")
CREDITS = [("title", 1), ("subtitle", 17), ("composer", 2), ("poet", 3), ("copyright", 4)]
DYNAMICS = {"pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "ffff", "fp", "sf", "sfz", "fz", "rfz"}


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def plain(text):
    text = "".join(c for c in text if ord(c) >= 32 and not 127 <= ord(c) <= 159)
    return " ".join(text.split())


def header(source):
    fields = {}
    m = re.search(r"\\header\s*\{(.*?)\n\}", source, re.S)
    for key, value in re.findall(r'(\w+)\s*=\s*"([^"]*)"', m.group(1) if m else ""):
        fields[key] = value
    return fields


def markups(source):
    italic = re.findall(r'\\markup\s*\{\s*\\italic\s*"([^"]+)"\s*\}', source)
    plain_words = re.findall(r'\^"([^"]+)"', source)
    return set(italic), set(plain_words)


def overlap(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


def over(box, texts):
    """The records over a box, most shared area first."""
    found = [(overlap(box, t["box"]), i) for i, t in enumerate(texts)]
    return [texts[i] for a, i in sorted(found, key=lambda x: -x[0]) if a > 0]


def score_page(tool, folder, page):
    name = re.sub(r"-p\d+-\d+$", "", page)
    source = open(os.path.join(CORPUS, name + ".ly")).read()
    truth = json.load(open(os.path.join(folder, page + ".json")))
    done = subprocess.run([tool, "read-text", os.path.join(folder, page + ".tif")], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    lines = done.stdout.decode().strip().splitlines()
    read = json.loads(lines[-1]) if lines else {}
    texts = read.get("texts", [])
    fig = {"credits": {}, "lyrics": {}, "directions": {}}

    # Credits: on the first page only.
    fields = header(source)
    page_pass = True
    for key, code in CREDITS:
        want = fields.get(key)
        if not want or not page.endswith("-p1-" + page.rsplit("-", 1)[1]):
            continue
        best = min(texts, key=lambda t: distance(plain(t["text"]), want), default=None)
        exact = best is not None and plain(best["text"]) == want
        typed = exact and best["type"] == code
        f = fig["credits"].setdefault(key, {"truth": 0, "exact": 0, "typed": 0})
        f["truth"] += 1
        f["exact"] += int(exact)
        f["typed"] += int(typed)
        if key != "subtitle":
            page_pass = page_pass and typed
    fig["credits"]["pages"] = 1
    fig["credits"]["pagesPassed"] = int(page_pass)

    # Lyrics: each printed syllable, its verse by its row under its stave.
    others = truth.get("others", [])
    syllables = [o for o in others if o["what"].startswith("LyricText ")]
    rows = {}
    for s in syllables:
        rows.setdefault(s["stave"], set()).add(s["box"][3])
    verse_rows = {}
    for stave, bottoms in rows.items():
        merged = []
        for b in sorted(bottoms):
            if merged and b - merged[-1][-1] < 20:
                merged[-1].append(b)
            else:
                merged.append([b])
        verse_rows[stave] = [sum(m) / len(m) for m in merged]
    heads = truth.get("heads", [])
    spacing = truth["staves"][0]["spacing"] if truth.get("staves") else 20
    L = fig["lyrics"]
    for k in ("syllables", "chars", "errors", "typed", "attached", "onNote", "inVerse"):
        L.setdefault(k, 0)
    for s in syllables:
        want = s["what"].split(" ", 1)[1].strip()
        L["syllables"] += 1
        L["chars"] += len(want)
        # The truth's boxes reach past their ink at times: of the records
        # over the box, the one that reads nearest.
        cands = sorted(over(s["box"], texts), key=lambda t: distance(plain(t["text"]).strip("-\u2013"), want))
        got = plain(cands[0]["text"]).strip("-\u2013") if cands else ""
        L["errors"] += min(len(want), distance(got, want))
        if not cands or cands[0]["type"] != 13:
            continue
        L["typed"] += 1
        r = cands[0]
        if not r.get("owner"):
            continue
        L["attached"] += 1
        cx = (s["box"][0] + s["box"][2]) / 2
        above = [h for h in heads if h["bottom"] <= s["box"][1]]
        if above:
            near = min(above, key=lambda h: (abs((h["left"] + h["right"]) / 2 - cx), s["box"][1] - h["bottom"]))
            ob = r["owner"]["box"]
            if abs((ob[0] + ob[2]) / 2 - (near["left"] + near["right"]) / 2) < spacing:
                L["onNote"] += 1
        rowlist = verse_rows.get(s["stave"], [])
        mine = min(range(len(rowlist)), key=lambda i: abs(rowlist[i] - s["box"][3])) if rowlist else -1
        read_row = min(range(len(rowlist)), key=lambda i: abs(rowlist[i] - r["baseline"])) if rowlist else -2
        L["inVerse"] += int(mine == read_row)

    # Directions: the tempo mark, the dynamics, the markups.
    italic, plainwords = markups(source)
    items = []
    for o in others:
        kind, _, text = o["what"].partition(" ")
        if kind == "MetronomeMark":
            items.append(("tempo", 8, o["box"], text))
        elif kind == "TextScript":
            if text in italic:
                items.append(("expression", 15, o["box"], text))
            elif text in plainwords:
                items.append(("technique", 7, o["box"], text))
    for s in truth.get("symbols", []):
        if s["what"] in DYNAMICS:
            items.append(("dynamic", 6, s["box"], s["what"]))
    for kind, code, box, text in items:
        d = fig["directions"].setdefault(kind, {"truth": 0, "found": 0, "typed": 0, "exact": 0})
        d["truth"] += 1
        cands = sorted(over(box, texts), key=lambda t: distance(plain(t["text"]), text))
        if not cands:
            continue
        d["found"] += 1
        d["typed"] += int(cands[0]["type"] == code)
        d["exact"] += int(plain(cands[0]["text"]) == text)
    return fig


def add(total, fig):
    for k, v in fig.items():
        if isinstance(v, dict):
            add(total.setdefault(k, {}), v)
        else:
            total[k] = total.get(k, 0) + v


def rates(total):
    c = total.get("credits", {})
    if c.get("pages"):
        c["pageRate"] = round(c["pagesPassed"] / c["pages"], 4)
    for key, _ in CREDITS:
        f = c.get(key)
        if f and f["truth"]:
            f["typedRate"] = round(f["typed"] / f["truth"], 4)
    L = total.get("lyrics", {})
    if L.get("chars"):
        L["charAccuracy"] = round(1 - L["errors"] / L["chars"], 4)
        L["typedRate"] = round(L["typed"] / L["syllables"], 4)
    if L.get("attached"):
        L["onNoteRate"] = round(L["onNote"] / L["attached"], 4)
        L["inVerseRate"] = round(L["inVerse"] / L["attached"], 4)
    d = total.get("directions", {})
    t = sum(v["truth"] for v in d.values() if isinstance(v, dict))
    if t:
        d["typedRate"] = round(sum(v["typed"] for v in d.values() if isinstance(v, dict)) / t, 4)
    return total


def main(argv):
    args, held = [], ["d", "e", "f"]
    i = 1
    while i < len(argv):
        if argv[i] == "--held" and i + 1 < len(argv):
            held = argv[i + 1].split(",")
            i += 2
            continue
        args.append(argv[i])
        i += 1
    if len(args) < 2:
        sys.exit("usage: text_read.py TOOL PAGES_DIR [PAGE ...] [--held d,e,f]")
    tool, folder = args[0], args[1]
    pages = args[2:] or open(os.path.join(folder, "pages.txt")).read().split()
    out = {"all": {}, "tune": {}, "held": {}}
    for p in pages:
        fig = score_page(tool, folder, p)
        name = re.sub(r"-p\d+-\d+$", "", p)
        add(out["all"], fig)
        add(out["held" if any(name.endswith("-" + h) for h in held) else "tune"], fig)
    print(json.dumps({"pages": len(pages), **{k: rates(v) for k, v in out.items()}}))


if __name__ == "__main__":
    main(sys.argv)
