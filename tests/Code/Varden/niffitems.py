#!/usr/bin/python3
"""The items of a NIFF file as the structure checker walks them, one a line.

    niffitems.py CHECKER FILE

First "ok 1" or "ok 0" and the checker's errors ("error ..."), then per
list "LIST type" and per chunk "ID @offset size fields | Tag=data ..." with
rationals as n/d and string offsets followed by their text in brackets.
"""
import importlib.util
import sys


def one(v):
    """A value: a rational as n/d."""
    if isinstance(v, list):
        return "%d/%d" % tuple(v)
    return str(v)


def text(values):
    return ",".join(one(v) for v in values) if isinstance(values, list) else str(values)


def main(argv):
    spec = importlib.util.spec_from_file_location("niffcheck", argv[1])
    niffcheck = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(niffcheck)
    with open(argv[2], "rb") as f:
        data = f.read()
    checker = niffcheck.Checker(data)
    checker.strings = []
    checker.run()
    print("ok", 1 if not checker.errors else 0)
    for e in checker.errors:
        print("error", e)
    for item in checker.items:
        if item["kind"] == "list":
            print("LIST", item["type"])
            continue
        fields = [one(f) for f in item["fields"]]
        for t in item.get("texts", []):
            fields.append("[%s]" % t)
        tags = ["%s=%s" % (t.get("name", t["id"]), text(t.get("data", ""))) for t in item["tags"]]
        print("%s @%d %d %s | %s" % (item["id"], item["offset"], item["size"], " ".join(fields), " ".join(tags)))


if __name__ == "__main__":
    main(sys.argv)
