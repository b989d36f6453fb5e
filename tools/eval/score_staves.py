#!/usr/bin/env python3
"""Scores stave finding and stave-line removal on engraved pages whose
truth tools/engrave/make-corpus wrote.

    score_staves.py TOOL PAGEGEN DIR [PAGE ...]

TOOL is tallowmere-tool, PAGEGEN the pagegen program, DIR a corpus folder
(its pages.txt names the pages; or name them). For each page it runs
`find-staves PAGE.tif --raw` and compares the staves, systems and each
line's rows at the stave's three sample columns with the truth; then
`remove-stave-lines` and `pagegen compare-erasure` against the page's
twin without stave lines (PAGE-layers). Prints one JSON line a page:
  {"page", "dpi", "staves": [true, found], "systems": [true, found],
   "systems_right", "rows_rms", "rows_worst", "line_erased", "symbols_kept"}
and a last line {"pages", "exact", "rows_rms", "rows_worst",
"line_erased", "symbols_kept"} with the worst page's figures (rms over all
pages). Exits 1 when a subcommand fails.
"""
import json
import math
import os
import subprocess
import sys
import tempfile


def run_json(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("score_staves: %s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
    return json.loads(done.stdout.decode().splitlines()[-1])


def score_page(tool, pagegen, base, work):
    with open(base + ".json") as f:
        truth = json.load(f)
    found = run_json([tool, "find-staves", base + ".tif", "--raw"])
    ts, fs = truth["staves"], found.get("staves", [])
    sq, n, worst, systems_right = 0.0, 0, 0.0, len(ts) == len(fs)
    if len(ts) == len(fs):
        for t, f in zip(ts, fs):
            systems_right = systems_right and f.get("group") == t["system"] and f.get("nlines") == t["lines"]
            for k, rows in enumerate(f.get("lines", [])[:t["lines"]]):
                for r in rows:
                    e = r - t["rows"][k]
                    sq += e * e
                    n += 1
                    worst = max(worst, abs(e))
    out = os.path.join(work, "erased.tif")
    run_json([tool, "remove-stave-lines", base + ".tif", out, "--raw"])
    erasure = run_json([pagegen, "compare-erasure", base + "-layers", out])
    true_systems = ts[-1]["system"] + 1 if ts else 0
    return {"page": os.path.basename(base), "dpi": truth["dpi"], "staves": [len(ts), len(fs)],
            "systems": [true_systems, found.get("systems", 0)],
            "systems_right": bool(systems_right and found.get("systems") == true_systems),
            "rows_sq": sq, "rows_n": n,
            "rows_rms": round(math.sqrt(sq / n), 4) if n else None, "rows_worst": round(worst, 3),
            "line_erased": erasure["line_erased"], "symbols_kept": erasure["symbols_kept"]}


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: score_staves.py TOOL PAGEGEN DIR [PAGE ...]")
    tool, pagegen, folder = argv[1:4]
    names = argv[4:]
    if not names:
        with open(os.path.join(folder, "pages.txt")) as f:
            names = [line.strip() for line in f if line.strip()]
    pages = []
    with tempfile.TemporaryDirectory(prefix="tm-score-staves-") as work:
        for name in names:
            p = score_page(tool, pagegen, os.path.join(folder, name), work)
            pages.append(p)
            print(json.dumps({k: v for k, v in p.items() if k not in ("rows_sq", "rows_n")}, sort_keys=True))
    sq = sum(p["rows_sq"] for p in pages)
    n = sum(p["rows_n"] for p in pages)
    print(json.dumps({
        "pages": len(pages),
        "exact": sum(1 for p in pages if p["systems_right"] and p["staves"][0] == p["staves"][1]),
        "rows_rms": round(math.sqrt(sq / n), 4) if n else None,
        "rows_worst": max((p["rows_worst"] for p in pages), default=0),
        "line_erased": min((p["line_erased"] for p in pages), default=1),
        "symbols_kept": min((p["symbols_kept"] for p in pages), default=1),
    }, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
