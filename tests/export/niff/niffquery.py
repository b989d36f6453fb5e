#!/usr/bin/python3
"""Facts about a NIFF file for the export tests, from the structure checker.

    niffquery.py CHECKER FILE ORDER

Prints one fact a line, "name value": ok (1/0) and the checker's errors,
the part names and abbreviations as the string table resolves them, the
'keys' codes, the multi-node symbol checks (for each beam, tie, slur, tuplet
and hairpin ID: chunks seen against the NumberOfNodes tag of its first
chunk), each tie node's tag names in file order ("tienode ID,TAG,TAG"), per staff list its chunk ids in order, and for every chunk with a
string offset the strings it resolves to ("string ID TEXT|TEXT").
"""
import importlib.util
import sys


def main(argv):
    checker_path, path, order = argv[1], argv[2], argv[3]
    spec = importlib.util.spec_from_file_location("niffcheck", checker_path)
    niffcheck = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(niffcheck)
    with open(path, "rb") as f:
        data = f.read()
    checker = niffcheck.Checker(data)
    checker.strings = []
    checker.run()
    problem = niffcheck.expect_order(checker.order, order.split(","))
    if problem:
        checker.errors.append(problem)
    print("ok", 1 if not checker.errors else 0)
    for e in checker.errors:
        print("error", e)
    symbols = {}
    staff = None
    staff_end = 0
    staffs = []
    for item in checker.items:
        if item["kind"] == "list":
            if item.get("type") == "staf":
                staff = []
                staffs.append(staff)
                staff_end = item["offset"] + 8 + item["size"]
            continue
        cid = item["id"]
        if staff is not None and item["offset"] < staff_end:
            staff.append(cid.strip())
        if cid != "part" and item.get("texts"):
            print("string", cid.strip(), "|".join(t if t is not None else "?" for t in item["texts"]))
        if cid == "part":
            texts = item.get("texts", [])
            print("part", "|".join(t if t is not None else "?" for t in texts))
        if cid == "keys":
            print("keys", item["fields"][0])
        if cid in ("beam", "tie ", "slur", "tupl", "hrpn"):
            ident = nodes = None
            for tag in item["tags"]:
                if tag.get("name") == "ID":
                    ident = tag["data"][0]
                if tag.get("name") == "NumberOfNodes":
                    nodes = tag["data"][0]
            if cid == "tie ":
                print("tienode", ",".join(tag.get("name", "?") for tag in item["tags"]))
            entry = symbols.setdefault((cid.strip(), ident), [0, None])
            entry[0] += 1
            if entry[1] is None:
                entry[1] = nodes
    for (cid, ident), (seen, nodes) in sorted(symbols.items(), key=lambda k: (k[0][0], str(k[0][1]))):
        print("symbol %s %s %d %s" % (cid, ident, seen, nodes))
    for k, s in enumerate(staffs):
        print("staff", k, ",".join(s))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
