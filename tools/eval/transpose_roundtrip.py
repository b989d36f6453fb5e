#!/usr/bin/env python3
"""Read pages transposed up an interval with their keys and back down:
do they sound as they did?

    transpose_roundtrip.py TOOL PAGE.tif|SCORE.opt... [--interval STEPS,QUALITY]

A page image is read by TOOL (tallowmere-tool read) first. Every stave of
each score is transposed up the interval (a major second, 1,1, unless
given) with its key signatures, then back down; the program's own playing
of each step (its MIDI export, notes in time order) is compared with the
score's: "up" counts the notes moved by the interval, "back" the notes
sounding as before, chord by chord; "folded" the notes the command wrote
whole octaves nearer, either way, because they would have left the steps a
note can take. Prints one
JSON line:
  {"scores", "notes", "up", "back", "folded", "upRate", "backRate",
   "perScore": [{"score", "staves", "notes", "up", "back", "folded"}]}
"""
import json
import os
import subprocess
import sys
import tempfile

SEMITONES = {(0, 0): 1, (0, 1): 0, (0, 2): -1, (1, 0): 3, (1, 1): 2, (1, 2): 1,
             (2, 0): 5, (2, 1): 4, (2, 2): 3, (3, 0): 6, (3, 1): 5, (3, 2): 4,
             (4, 0): 8, (4, 1): 7, (4, 2): 6, (5, 0): 10, (5, 1): 9, (5, 2): 8,
             (6, 0): 12, (6, 1): 11, (6, 2): 10}


def run(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else "{}"
    return done.returncode, json.loads(line)


def midi_notes(path):
    """(track, onset, key) of every note-on of a Standard MIDI File."""
    d = open(path, "rb").read()
    notes = []
    at, tracks = 14, 0
    while at + 8 <= len(d):
        length = int.from_bytes(d[at + 4:at + 8], "big")
        p, end, track = at + 8, min(len(d), at + 8 + length), d[at:at + 4] == b"MTrk"
        at = end
        if not track:
            continue
        tracks += 1
        now, status = 0, 0

        def var():
            nonlocal p
            v = 0
            while p < end:
                b = d[p]
                p += 1
                v = v << 7 | (b & 0x7F)
                if not b & 0x80:
                    break
            return v
        while p < end:
            now += var()
            if p >= end:
                break
            if d[p] & 0x80:
                status = d[p]
                p += 1
            if status == 0xFF:
                p += 1
                skip = var()  # read before p is: var() moves it
                p += skip
            elif status in (0xF0, 0xF7):
                skip = var()
                p += skip
            else:
                kind = status & 0xF0
                size = 1 if kind in (0xC0, 0xD0) else 2
                if kind == 0x90 and p + 1 < end and d[p + 1] > 0:
                    notes.append((tracks, now, d[p]))
                p += size
    return sorted(notes)


def matched(before, after, shift):
    """Notes of `after` that are notes of `before` moved by `shift`, chord by
    chord (the notes a track starts at one time, in any order)."""
    if len(before) != len(after):
        return 0
    want, got = {}, {}
    for t, now, k in before:
        want.setdefault((t, now), []).append(k + shift)
    for t, now, k in after:
        got.setdefault((t, now), []).append(k)
    count = 0
    for at, keys in got.items():
        left = list(want.get(at, []))
        for k in keys:
            if k in left:
                left.remove(k)
                count += 1
    return count


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    steps, quality = 1, 1
    if "--interval" in args:
        i = args.index("--interval")
        steps, quality = (int(v) for v in args[i + 1].split(","))
        del args[i:i + 2]
    shift = SEMITONES[(steps % 7, quality)] + 12 * (steps // 7)
    tool, inputs = args[0], args[1:]
    with tempfile.TemporaryDirectory(prefix="transpose-roundtrip-") as work:
        print(json.dumps(sweep(tool, inputs, work, steps, quality, shift)))


def sweep(tool, inputs, work, steps, quality, shift):
    total = {"scores": 0, "notes": 0, "up": 0, "back": 0, "folded": 0, "perScore": []}
    for n, source in enumerate(inputs):
        opt = source
        if not source.endswith(".opt"):
            opt = os.path.join(work, "%d.opt" % n)
            status, _ = run([tool, "read", source, opt])
            if status != 0:
                print("%s: not read" % source, file=sys.stderr)
                continue
        played = os.path.join(work, "%d-before.mid" % n)
        status, info = run([tool, "export", "midi", opt, played])
        if status != 0:
            continue
        staves = info.get("parts", 0)
        steps_arg = "%d,%d" % (steps, quality)
        score = {"score": os.path.basename(source), "staves": staves, "folded": 0}
        ok = True
        for direction, out in (([], "up"), (["--down"], "back")):
            src = opt if out == "up" else os.path.join(work, "%d-up.opt" % n)
            dst = os.path.join(work, "%d-%s.opt" % (n, out))
            for stave in range(staves):
                status, r = run([tool, "transpose", src, dst, "--stave", str(stave),
                                 "--interval", steps_arg, "--keys"] + direction)
                if status != 0:
                    # A tablature stave stays as it is.
                    if src != dst:
                        open(dst, "wb").write(open(src, "rb").read())
                    continue
                score["folded"] += r.get("notesMovedAnOctave", 0)
                src = dst
            if run([tool, "export", "midi", dst, dst + ".mid"])[0] != 0:
                ok = False
        if not ok:
            continue
        before = midi_notes(played)
        up = midi_notes(os.path.join(work, "%d-up.opt.mid" % n))
        back = midi_notes(os.path.join(work, "%d-back.opt.mid" % n))
        score["notes"] = len(before)
        score["up"] = matched(before, up, shift)
        score["back"] = matched(before, back, 0)
        total["scores"] += 1
        for k in ("notes", "up", "back", "folded"):
            total[k] += score[k]
        total["perScore"].append(score)
    total["upRate"] = round(total["up"] / total["notes"], 4) if total["notes"] else 0
    total["backRate"] = round(total["back"] / total["notes"], 4) if total["notes"] else 0
    return total


if __name__ == "__main__":
    main()
