#!/usr/bin/env python3
"""Writes a page's truth (tools/engrave/make-corpus) as the MusicXML a
perfect read would export, to stdout:

    truth_musicxml.py TRUTH.json

One part a staff, one measure a bar, `<print new-system>` where the
staff's next stave starts, each bar's clef, key and time, its voices one
after the other (backup between), chords, rests, written lengths, dots,
tuplet factors and barlines. tools/eval/score_model.py scores it as all
right; the scorer's tests start from it and spoil one thing at a time.
"""
import collections
import json
import sys
from fractions import Fraction

TYPES = {-1: "breve", 0: "whole", 1: "half", 2: "quarter", 3: "eighth", 4: "16th", 5: "32nd", 6: "64th",
         7: "128th"}
STYLES = {"single": ("regular", None), "start-repeat": ("regular", None), "double": ("light-light", None), "final": ("light-heavy", None),
          "end-repeat": ("light-heavy", "backward"), "back-to-back": ("heavy-heavy", "backward"),
          "thick-thin": ("heavy-light", None), "dashed": ("dashed", None), "dotted": ("dotted", None),
          "none": ("none", None)}
DIVISIONS = 480  # a quarter: every length down to a 128th in sevenths and fifths


def units(whole):
    return int(Fraction(whole) * 4 * DIVISIONS)


def note_xml(e, chord):
    if "rest" in e:
        body = "<rest/>"
    else:
        alter = "<alter>%d</alter>" % e["alter"] if e["alter"] else ""
        body = ("<chord/>" if chord else "") + "<pitch><step>%s</step>%s<octave>%d</octave></pitch>" % (
            e["step"], alter, e["octave"])
    scale = Fraction(e.get("scale", "1"))
    tm = ""
    if scale != 1:
        tm = "<time-modification><actual-notes>%d</actual-notes><normal-notes>%d</normal-notes></time-modification>" % (
            scale.denominator, scale.numerator)
    return "<note>%s<duration>%d</duration><voice>%d</voice><type>%s</type>%s%s</note>" % (
        body, units(e["duration"]), e["voice"] + 1, TYPES[e["log"]], "<dot/>" * e.get("dots", 0), tm)


def musicxml(t):
    bars = t["bars"]
    events = [e for e in t["notes"] + t["rests"] if Fraction(e.get("grace", "0")) == 0]
    starts = {}
    for e in events:
        starts[e["bar"]] = min(starts.get(e["bar"], Fraction(e["onset"])), Fraction(e["onset"]))
    out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<score-partwise>", "<part-list>"]
    staffs = sorted(set(b["staff"] for b in bars))
    opened = {(b["staff"], b["bar"] + 1) for b in bars if b["barline"] == "start-repeat"}
    out += ["<score-part id=\"P%d\"><part-name/></score-part>" % (s + 1) for s in staffs]
    out.append("</part-list>")
    for staff in staffs:
        out.append("<part id=\"P%d\">" % (staff + 1))
        stave = None
        for b in sorted((b for b in bars if b["staff"] == staff), key=lambda b: b["bar"]):
            out.append("<measure number=\"%d\">" % (b["bar"] + 1))
            if stave is not None and b["stave"] != stave:
                out.append("<print new-system=\"yes\"/>")
            stave = b["stave"]
            attrs = "<divisions>%d</divisions>" % DIVISIONS
            if "key" in b:
                attrs += "<key><fifths>%d</fifths></key>" % b["key"]
            if "time" in b and "/" in b["time"]:
                beats, kind = b["time"].split("/")
                attrs += "<time><beats>%s</beats><beat-type>%s</beat-type></time>" % (beats, kind)
            if "clef" in b:
                attrs += "<clef><sign>%s</sign><line>%s</line></clef>" % (b["clef"][0], b["clef"][1:])
            out.append("<attributes>%s</attributes>" % attrs)
            # A start-repeat that closes the bar before is this bar's left barline.
            if b.get("open") == "start-repeat" or (staff, b["bar"]) in opened:
                out.append("<barline location=\"left\"><bar-style>heavy-light</bar-style>"
                           "<repeat direction=\"forward\"/></barline>")
            start = starts.get(b["bar"], Fraction(0))
            voices = collections.defaultdict(lambda: collections.defaultdict(list))
            for e in events:
                if e["staff"] == staff and e["bar"] == b["bar"]:
                    voices[e["voice"]][Fraction(e["onset"])].append(e)
            for k, (voice, chords) in enumerate(sorted(voices.items())):
                now = start
                for onset in sorted(chords):
                    if onset > now:
                        out.append("<forward><duration>%d</duration></forward>" % units(onset - now))
                    group = sorted(chords[onset], key=lambda e: e.get("pitch", 0))
                    out += [note_xml(e, i > 0) for i, e in enumerate(group)]
                    now = onset + Fraction(group[0]["duration"])
                if k + 1 < len(voices) and now > start:
                    out.append("<backup><duration>%d</duration></backup>" % units(now - start))
            style, repeat = STYLES.get(b["barline"], ("regular", None))
            out.append("<barline location=\"right\"><bar-style>%s</bar-style>%s</barline>" % (
                style, "<repeat direction=\"%s\"/>" % repeat if repeat else ""))
            out.append("</measure>")
        out.append("</part>")
    out.append("</score-partwise>")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[0]) as f:
        sys.stdout.write(musicxml(json.load(f)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
