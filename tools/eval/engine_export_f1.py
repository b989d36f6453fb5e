#!/usr/bin/env python3
"""The engine's own MusicXML export of read pages against the program's.

    tools/eval/engine_export_f1.py TOOL SET_DIR [--split held|tune|all]
                                   [--variant 300] [--jobs N] [--list FILE]
                                   [--shared DIR]

For every page of the set (index.json) of the split and variant, `TOOL
engine IMAGE --export mxml OUT` reads the page and writes the engine's
MusicXML 1.0 file, which xmllint validates against the DTD (musicxml-1.0 in
--shared DIR); the program's road (`TOOL read`, `TOOL export musicxml`, as
bench/reading/eval-sweep runs it) writes the model's own file. Both are
scored against the page's truth by tools/eval/eval_page.py. Prints one JSON
line a page, then the totals per page set ("SPLIT ENGRAVER VARIANT" and
"SPLIT KIND VARIANT"): pages, valid files, and the note F1 (pitch and
duration, matched over the set's notes) of each file and the difference.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import engine_mxml  # noqa: E402


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def score(xml, truth):
    done = run([sys.executable, os.path.join(HERE, "eval_page.py"), xml, truth])
    if done.returncode != 0:
        return None
    return json.loads(done.stdout)["note_f1"]


def missed(truth):
    with open(truth) as f:
        notes = [n for n in json.load(f).get("notes", []) if n.get("grace", "0") in ("0", 0)]
    return {"truth": len(notes), "found": 0, "matched": 0}


def page(args, entry, work):
    name = entry["page"]
    image = os.path.join(args.set_dir, "pages", name + ".tif")
    truth = os.path.join(args.set_dir, "pages", name + ".json")
    row = {"page": name, "engraver": entry["engraver"], "kind": entry["kind"], "split": entry["split"]}
    xml = os.path.join(work, name + "-engine.xml")
    done = run([args.tool, "engine", image, "--export", "mxml", xml])
    try:
        answer = json.loads(done.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        answer = {}
    row["exported"] = bool(answer.get("ok")) and "exporterror" not in answer and os.path.exists(xml)
    row["valid"] = False
    if row["exported"]:
        row["valid"], messages = engine_mxml.xmllint(xml, "1.0", args.shared)
        if not row["valid"]:
            row["xmllint"] = messages
    row["engine"] = (score(xml, truth) if row["exported"] else None) or missed(truth)
    base = os.path.join(work, name)
    done = run([args.tool, "read", image, base + ".opt"])
    if done.returncode == 0:
        done = run([args.tool, "export", "musicxml", base + ".opt", base + ".xml"])
    row["model"] = (score(base + ".xml", truth) if done.returncode == 0 else None) or missed(truth)
    return row


def f1(t):
    p = t["matched"] / t["found"] if t["found"] else 0.0
    r = t["matched"] / t["truth"] if t["truth"] else 0.0
    return round(2 * p * r / (p + r), 4) if p + r else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("set_dir")
    ap.add_argument("--split", default="held")
    ap.add_argument("--variant", default="300")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--list")
    ap.add_argument("--shared", default=engine_mxml.SHARED)
    args = ap.parse_args()
    with open(os.path.join(args.set_dir, "index.json")) as f:
        entries = [e for e in json.load(f)["entries"] if e.get("variant") == args.variant
                   and (args.split == "all" or e.get("split") == args.split)]
    with tempfile.TemporaryDirectory() as work:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            rows = list(pool.map(lambda e: page(args, e, work), entries))
    totals = {}
    for row in rows:
        print(json.dumps(row))
        for key in ("%s %s %s" % (row["split"], row["engraver"], args.variant),
                    "%s %s %s" % (row["split"], row["kind"], args.variant)):
            t = totals.setdefault(key, {"pages": 0, "valid": 0, "engine": {"truth": 0, "found": 0, "matched": 0},
                                        "model": {"truth": 0, "found": 0, "matched": 0}})
            t["pages"] += 1
            t["valid"] += row["valid"]
            for side in ("engine", "model"):
                for k in ("truth", "found", "matched"):
                    t[side][k] += row[side][k]
    for t in totals.values():
        t["engine_f1"], t["model_f1"] = f1(t["engine"]), f1(t["model"])
        t["below"] = round(t["model_f1"] - t["engine_f1"], 4)
        del t["engine"], t["model"]
    print(json.dumps({"totals": totals}, sort_keys=True))
    if args.list:
        with open(args.list, "w") as f:
            for row in rows:
                if not row["valid"] or row["engine"] != row["model"]:
                    f.write(json.dumps(row) + "\n")
    ok = all(t["valid"] == t["pages"] and t["below"] <= 0.02 for t in totals.values())
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
