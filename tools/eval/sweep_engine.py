#!/usr/bin/env python3
"""Runs `tallowmere-tool engine` over generated pages and totals the figures
of compare_engine.py.

    sweep_engine.py BUILD_DIR [--seeds A-B]

BUILD_DIR holds tools/pagegen/pagegen and tools/tallowmere-tool/tallowmere-tool
(a release build is much faster). For each seed it draws pages of systems
of 1, 2, 4 and 6 staves (`pagegen staves --systems K --symbols`: the
barlines join each system's staves) and a page of braced groups (`pagegen
symbols --brace`), reads each with `engine --as-is` and compares. Prints
one JSON line per page kind and a total. bench/varden/engine-sweep.jsonl
keeps the figures of seeds 101-120, so that a change in what the engine
reads shows in its diff.
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_engine  # noqa: E402

KINDS = {
    "1 a system": ["staves", "--staves", "6", "--spacing", "16", "--thickness", "2", "--symbols"],
    "2 a system": ["staves", "--staves", "8", "--systems", "4", "--spacing", "16", "--thickness", "2", "--symbols"],
    "4 a system": ["staves", "--staves", "8", "--systems", "2", "--spacing", "14", "--thickness", "2", "--symbols"],
    "6 a system": ["staves", "--staves", "12", "--systems", "2", "--spacing", "12", "--thickness", "2", "--symbols"],
    "braced groups": ["symbols", "--staves", "8", "--spacing", "18", "--thickness", "2", "--brace"],
}
KEYS = ["systems_true", "systems_found", "systems_exact", "staves_true", "staves_found", "joined_correct",
        "bars_correct"]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    build = argv[1]
    first, last = 1, 10
    if len(argv) == 4 and argv[2] == "--seeds":
        first, last = (int(v) for v in argv[3].split("-"))
    pagegen = os.path.join(build, "tools", "pagegen", "pagegen")
    tool = os.path.join(build, "tools", "tallowmere-tool", "tallowmere-tool")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    total = {k: 0 for k in KEYS}
    total["pages"] = total["failed"] = 0
    with tempfile.TemporaryDirectory() as tmp:
        page, truth = os.path.join(tmp, "p.tif"), os.path.join(tmp, "p.json")
        for kind, args in KINDS.items():
            sums = {k: 0 for k in KEYS}
            sums["pages"] = sums["failed"] = 0
            for seed in range(first, last + 1):
                subprocess.run([pagegen] + args + ["--seed", str(seed), "--out", page, "--truth", truth],
                               check=True, capture_output=True, env=env)
                run = subprocess.run([tool, "engine", page, "--as-is"], capture_output=True, text=True, env=env)
                sums["pages"] += 1
                if run.returncode != 0:
                    sums["failed"] += 1
                    continue
                with open(truth, encoding="utf-8") as f:
                    figures = compare_engine.compare(json.loads(run.stdout), json.load(f))
                for k in KEYS:
                    sums[k] += figures[k]
            print(json.dumps(dict(kind=kind, **sums)))
            for k in sums:
                total[k] += sums[k]
    print(json.dumps(dict(kind="total", **total)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
