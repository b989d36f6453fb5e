#!/usr/bin/env python3
"""Matches what `tallowmere-tool engine --objects` found on a page with the
page's truth.

    match_objects.py TRUTH.json ENGINE.json [KIND ...]

TRUTH.json is the truth a page generator (tools/pagegen) or the engraving
tools (tools/engrave) wrote for the page; ENGINE.json is the subcommand's
output line. Both list objects by kind under the same names ("heads",
"ledger", "barlines", "stems", "beams", "slurs", "hairpins", "tuplets",
...): the truth at its top level, the engine under "objects". Each kind is
matched by its own module, matchers/KIND.py, whose match(truth, found,
page) pairs the two lists and returns its figures (the helpers in
matchers/common.py pair one to one, nearest first). Kinds named on the
command line are matched even when one side lists none; with no kinds,
every kind that has a matcher and appears on either side.

Prints one JSON line: {KIND: {"truth", "found", "matched", "recall",
"precision", ...}, ...}.
"""
import importlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from matchers.common import Page  # noqa: E402


def matcher_names():
    names = []
    for f in sorted(os.listdir(os.path.join(HERE, "matchers"))):
        if f.endswith(".py") and f not in ("__init__.py", "common.py"):
            names.append(f[:-3])
    return names


def match_page(truth, engine, kinds=None):
    found = engine.get("objects", {})
    page = Page(truth)
    if not kinds:
        kinds = [k for k in matcher_names() if k in truth or k in found]
    out = {}
    for kind in kinds:
        module = importlib.import_module("matchers." + kind)
        t, f = truth.get(kind, []), found.get(kind, [])
        if not isinstance(t, list) or not isinstance(f, list):
            sys.exit("match_objects: %s is not a list on both sides" % kind)
        out[kind] = module.match(t, f, page)
    return out


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: match_objects.py TRUTH.json ENGINE.json [KIND ...]")
    with open(argv[1]) as fh:
        truth = json.load(fh)
    with open(argv[2]) as fh:
        engine = json.loads(fh.readline())
    known = matcher_names()
    for k in argv[3:]:
        if k not in known:
            sys.exit("match_objects: no matcher for %r (known: %s)" % (k, ", ".join(known)))
    print(json.dumps(match_page(truth, engine, argv[3:]), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
