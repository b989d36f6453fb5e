#!/usr/bin/env python3
"""Compares what `tallowmere-tool engine` read of a page with the page's truth.

    compare_engine.py ENGINE.json TRUTH.json

ENGINE.json is the subcommand's output line. TRUTH.json is a page
generator's truth: {"staves":[{"system", "brace"?, "bracket"?, ...}]} with
the staves from the top, or the same with "bars": the number of bars of
each stave (1 when missing: a page without barlines gets one invented bar a
stave). A stave's joined flag is expected where a brace or bracket joins it
to the next one, as the score model keeps such marks: of consecutive marks
only the lowest, never on a system's last stave, and, over the leading run
of systems of the first one's size, only where more than half of them have
it. Prints one JSON line of figures.
"""
import json
import sys


def expected_systems(truth):
    systems = []
    for stave in truth["staves"]:
        mark = 1 if stave.get("brace") or stave.get("bracket") else 0
        if not systems or systems[-1]["system"] != stave["system"]:
            systems.append({"system": stave["system"], "marks": [], "bars": []})
        systems[-1]["marks"].append(mark)
        systems[-1]["bars"].append(stave.get("bars", 1))
    for s in systems:
        m = s["marks"]
        for j in range(len(m) - 1):
            if m[j] and m[j + 1]:
                m[j] = 0
        m[-1] = 0
    if systems:
        size = len(systems[0]["marks"])
        regular = 0
        while regular < len(systems) and len(systems[regular]["marks"]) == size:
            regular += 1
        for j in range(size):
            votes = sum(systems[y]["marks"][j] for y in range(regular))
            keep = 1 if 2 * votes > regular else 0
            for y in range(regular):
                systems[y]["marks"][j] = keep
    return systems


def compare(engine, truth):
    want = expected_systems(truth)
    got = engine.get("systems", [])
    figures = {
        "ok": bool(engine.get("ok")),
        "result": engine.get("result"),
        "systems_true": len(want),
        "systems_found": len(got),
        "systems_exact": 0,
        "staves_true": sum(len(s["marks"]) for s in want),
        "staves_found": sum(len(s.get("staves", [])) for s in got),
        "joined_correct": 0,
        "bars_correct": 0,
    }
    for w, g in zip(want, got):
        staves = g.get("staves", [])
        if len(staves) != len(w["marks"]):
            continue
        figures["systems_exact"] += 1
        for mark, bars, stave in zip(w["marks"], w["bars"], staves):
            figures["joined_correct"] += int(bool(stave.get("joined")) == bool(mark))
            figures["bars_correct"] += int(len(stave.get("bars", [])) == bars)
    return figures


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            engine = json.loads(f.read().strip().splitlines()[-1])
        with open(argv[2], encoding="utf-8") as f:
            truth = json.load(f)
    except (OSError, ValueError, IndexError) as e:
        print(json.dumps({"ok": False, "error": str(e)}))
        return 1
    print(json.dumps(compare(engine, truth)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
