#!/usr/bin/env python3
"""On how many staves the engine reads the key signature right in sign and
count.

    keysigs.py TRUTH.json ENGINE.json

TRUTH.json holds "keys" [{"stave","key"}] (sharps positive, flats
negative; `pagegen keyclumps`); ENGINE.json is the line of `tallowmere-tool
engine --as-is --objects`, whose "objects" list "symbols" {"code","box",
"live"}. A stave's read key is that of its leftmost standing key-signature
symbol (codes 500-507 sharps, 510-517 flats) whose box centre lies within
its lines (and a spacing beyond) in its first third; none reads as 0. Engraved truth without "keys" gives
each stave's key from its symbols (true_keys).

Prints {"staves","right","rate","wrong":[{"stave","key","read"}]}.
"""
import json
import sys


def read_key(code):
    if 500 <= code <= 507:
        return code - 500
    if 510 <= code <= 517:
        return -(code - 510)
    return None


def true_keys(truth):
    """The truth's keys, or, for engraved pages whose symbols list a key
    signature's accidentals one by one ("what" "key sharp" / "key flat"),
    each stave's opening run of them: left of the stave's first head, one
    kind, each within a spacing and a half of the one before (a key change
    further on is another key)."""
    if "keys" in truth:
        return truth["keys"]
    out = []
    heads = truth.get("heads", [])
    for si, st in enumerate(truth.get("staves", [])):
        S = float(st.get("spacing", 20))
        first = min([h["left"] for h in heads if h.get("stave") == si] or [st["right"]])
        run = sorted((s for s in truth.get("symbols", [])
                      if s.get("stave") == si and str(s.get("what", "")).startswith("key") and s["box"][2] <= first
                      and s["code"] in (90, 91)), key=lambda s: s["box"][0])
        n = 0
        for k, s in enumerate(run):
            if k and (s["code"] != run[0]["code"] or s["box"][0] - run[k - 1]["box"][2] > 1.5 * S):
                break
            n += 1
        out.append({"stave": si, "key": n if not run or run[0]["code"] == 90 else -n})
    return out


def figures(truth, engine):
    staves = truth.get("staves", [])
    symbols = engine.get("objects", {}).get("symbols", [])
    keys = [(s, read_key(s.get("code", 0))) for s in symbols if s.get("live", True)]
    keys = [(s, k) for s, k in keys if k is not None]
    right, wrong = 0, []
    keys_true = true_keys(truth)
    for t in keys_true:
        st = staves[t["stave"]]
        rows = st["rows"]
        S = float(st.get("spacing", 20))
        left, right_end = st["left"] - S, st["left"] + (st["right"] - st["left"]) / 3.0
        best = None
        for s, k in keys:
            l, tp, r, b = s["box"]
            x, y = (l + r) / 2.0, (tp + b) / 2.0
            if rows[0] - S <= y <= rows[-1] + S and left <= x <= right_end:
                if best is None or l < best[0]:
                    best = (l, k)
        read = best[1] if best else 0
        if read == t["key"]:
            right += 1
        else:
            wrong.append({"stave": t["stave"], "key": t["key"], "read": read})
    n = len(keys_true)
    return {"staves": n, "right": right, "rate": round(right / n, 4) if n else 1.0, "wrong": wrong}


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: keysigs.py TRUTH.json ENGINE.json")
    with open(argv[1]) as f:
        truth = json.load(f)
    with open(argv[2]) as f:
        engine = json.loads(f.read().strip().splitlines()[-1])
    print(json.dumps(figures(truth, engine), sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
