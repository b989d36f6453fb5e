#!/usr/bin/env python3
"""Keeps only the candidates that survived ambiguity resolution.

    live_objects.py ENGINE.json OUT.json

ENGINE.json is a `tallowmere-tool engine --objects` line; every object
list whose entries carry "live" loses the entries with "live": false, so
that tools/eval/match_objects.py scores what the engine finally kept.
"""
import json
import sys


def live_only(engine):
    objects = engine.get("objects", {})
    for kind, items in objects.items():
        if isinstance(items, list):
            objects[kind] = [x for x in items if not (isinstance(x, dict) and x.get("live") is False)]
    return engine


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: live_objects.py ENGINE.json OUT.json")
    with open(argv[1]) as fh:
        engine = json.loads(fh.readline())
    with open(argv[2], "w") as fh:
        fh.write(json.dumps(live_only(engine)) + "\n")


if __name__ == "__main__":
    main(sys.argv)
