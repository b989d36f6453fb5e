#!/usr/bin/env python3
"""Scores the note values of a read page against its truth.

    note_values.py TOOL PAGE.tif TRUTH.json [--first-group] [--own-only]

Reads the page with `TOOL read --records` (every stave group, the records
as they are written out) or, with --own-only, `TOOL records --until values
--own-only --all` (every group just after its values are found, the
engine's model left empty, so that only the program's own heads are
there); --first-group takes the first group alone. The heads are
matched with matchers/records_values.py. Prints one JSON line: the page
and the matcher's figures (value, stem, beam_groups, ...).
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from matchers import records_values  # noqa: E402
from matchers.common import Page  # noqa: E402


def read_records(tool, page, first_group, own_only):
    if first_group or own_only:
        args = [tool, "records", page, "--until", "values"] + (["--own-only"] if own_only else [])
        if not first_group:
            args.append("--all")
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit("note_values: %s" % done.stderr.decode(errors="replace").strip())
        return json.loads(done.stdout.decode().splitlines()[-1])
    with tempfile.TemporaryDirectory(prefix="tm-values-") as tmp:
        rec = os.path.join(tmp, "records.json")
        done = subprocess.run([tool, "read", page, os.path.join(tmp, "page.opt"), "--records", rec],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0 or not os.path.exists(rec):
            sys.exit("note_values: the read failed: %s" % done.stderr.decode(errors="replace").strip())
        with open(rec) as f:
            return json.load(f)


def score(tool, page, truth_path, first_group=False, own_only=False):
    with open(truth_path) as f:
        truth = json.load(f)
    records = read_records(tool, page, first_group, own_only)
    heads = records_values.truth_heads(truth)
    if first_group:
        first = records.get("first", 0)
        system = records["staves"][first]["group"] if records.get("staves") else 0
        staves = [i for i, s in enumerate(records.get("staves", [])) if s["group"] == system]
        heads = [h for h in heads if h.get("stave") in staves]
    found = records_values.found_notes(records)
    return records_values.match(heads, found, Page(truth))


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) != 3:
        sys.exit(__doc__)
    out = score(args[0], args[1], args[2], "--first-group" in argv, "--own-only" in argv)
    print(json.dumps(dict(out, page=os.path.basename(args[1])), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
