#!/usr/bin/env python3
"""Scores the MusicXML export of a read page of the evaluation set
(tools/engrave/make-eval-set) against the page's truth.

    eval_page.py MODEL.xml TRUTH.json
    eval_page.py --doc MODEL.xml DOC.json

The notes, rests, bar counts, barlines, clefs, keys and times are
tools/eval/score_model.py's (with tools/eval/note_f1.py's note F1 of pitch
and duration). Beyond them, from the truth's "music", each as
{"truth", "found", "right", "precision", "recall", "f1"} over items
matched one to one:
  ties           a tie's start: staff, page bar and pitch of the note
  slurs          a slur's start: staff, page bar and onset in the bar
  dynamics       staff, page bar and the mark (p, mf, ...)
  wedges         a hairpin's start: staff, page bar and kind
  articulations  staff, page bar, onset and kind
  frets          tablature numbers: staff, page bar, string and fret
  texts          title, composer, tempo and expression words (each once,
                 case and runs of spaces set aside)
  lyrics         syllables of each staff and verse in order: "right" the
                 syllables read right and on the right note (its bar and
                 pitch), "text" those read right wherever they hang (a
                 hyphen left at a syllable's end set aside)
  ties_slurs     ties and slurs together
A part is a stave of the system and its measures the page's bars in
order, as score_model.py reads them. With --doc the model is the export of
a whole document read at once and DOC.json the truth of its pages: the
figures are the note F1 over the whole and the measure count of the first
staff ("measures": right 1 when the count is the truth's).
Prints one JSON line.
"""
import collections
import json
import os
import sys
import tempfile
import xml.etree.ElementTree as ET
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import note_f1  # noqa: E402
import score_model  # noqa: E402

MUSIC = ("ties", "slurs", "dynamics", "wedges", "articulations", "frets", "texts", "lyrics")


def norm(text):
    return " ".join((text or "").lower().split())


def timed_elements(part):
    """Each element of a part's bars in order, as (bar, element, start):
    start is the time from the bar's start in whole notes where the element
    stands (a chord's notes where its first note stands), after backups and
    forwards, in the divisions last set. Grace notes take no time and are
    left out."""
    divisions = 1
    for bar, measure in enumerate(part.iter("measure")):
        now = last = Fraction(0)
        for el in measure:
            if el.tag == "attributes" and el.find("divisions") is not None:
                divisions = int(el.findtext("divisions"))
            elif el.tag in ("backup", "forward"):
                d = Fraction(int(el.findtext("duration")), 4 * divisions)
                now += -d if el.tag == "backup" else d
            elif el.tag == "note":
                if el.find("grace") is not None:
                    continue
                chord = el.find("chord") is not None
                start = last if chord else now
                if not chord:
                    last = now
                    now += Fraction(int(el.findtext("duration") or 0), 4 * divisions)
                yield bar, el, start
                continue
            yield bar, el, now


def model_music(path):
    """The items of every kind in MUSIC of an exported score."""
    root = ET.parse(path).getroot()
    out = {k: [] for k in MUSIC}
    lyrics = collections.defaultdict(list)
    for tag in ("work/work-title", "movement-title", "identification/creator", "credit/credit-words"):
        for el in root.findall(tag):
            if norm(el.text):
                out["texts"].append(norm(el.text))
    for staff, part in enumerate(root.iter("part")):
        for bar, el, start in timed_elements(part):
            if el.tag == "direction":
                at = {"staff": staff, "bar": bar}
                for dt in el.iter("dynamics"):
                    for mark in dt:
                        out["dynamics"].append(dict(at, text=mark.tag))
                for w in el.iter("wedge"):
                    if w.get("type") in ("crescendo", "diminuendo"):
                        out["wedges"].append(dict(at, kind=w.get("type")))
                for w in el.iter("words"):
                    if norm(w.text):
                        out["texts"].append(norm(w.text))
            elif el.tag == "note":
                p = el.find("pitch")
                if p is None:
                    continue
                pitch = note_f1.midi(p.findtext("step"), int(float(p.findtext("alter") or 0)),
                                     int(p.findtext("octave")))
                at = {"staff": staff, "bar": bar, "onset": str(start)}
                if any(t.get("type") == "start" for t in el.findall("tie")) or \
                        any(t.get("type") == "start" for t in el.iter("tied")):
                    out["ties"].append(dict(at, pitch=pitch))
                for s in el.iter("slur"):
                    if s.get("type") == "start":
                        out["slurs"].append(dict(at))
                for arts in el.iter("articulations"):
                    for a in arts:
                        out["articulations"].append(dict(at, kind=a.tag))
                for tech in el.iter("technical"):
                    if tech.find("fret") is not None and tech.find("string") is not None:
                        out["frets"].append({"staff": staff, "bar": bar, "string": int(tech.findtext("string")),
                                             "fret": int(tech.findtext("fret"))})
                for ly in el.findall("lyric"):
                    # A hyphen left on the syllable is its join to the next:
                    # the syllable itself is scored.
                    text = "".join(t.text or "" for t in ly.findall("text")).strip().rstrip("-_").strip()
                    if text:
                        lyrics[(staff, int(ly.get("number", "1") or 1))].append(
                            {"text": text, "bar": bar, "pitch": pitch})
    out["lyrics"] = lyrics
    return out


def fig(truth, found, right):
    p = right / found if found else (1.0 if not truth else 0.0)
    r = right / truth if truth else 1.0
    return {"truth": truth, "found": found, "right": right, "precision": round(p, 4), "recall": round(r, 4),
            "f1": round(2 * p * r / (p + r), 4) if p + r else 0.0}


def multiset(truth, found, keys):
    t = collections.Counter(tuple(x[k] for k in keys) for x in truth)
    f = collections.Counter(tuple(x[k] for k in keys) for x in found)
    return fig(sum(t.values()), sum(f.values()), sum((t & f).values()))


def lcs(a, b):
    prev = [0] * (len(b) + 1)
    for x in a:
        cur = [0]
        for j, y in enumerate(b, 1):
            cur.append(prev[j - 1] + 1 if x == y else max(prev[j], cur[j - 1]))
        prev = cur
    return prev[-1]


def score_music(truth, model):
    out = {}
    keys = {"ties": ("staff", "bar", "pitch"), "slurs": ("staff", "bar", "onset"),
            "dynamics": ("staff", "bar", "text"), "wedges": ("staff", "bar", "kind"),
            "articulations": ("staff", "bar", "onset", "kind"), "frets": ("staff", "bar", "string", "fret")}
    for k, ks in keys.items():
        out[k] = multiset(truth[k], model[k], ks)
    t, f = set(norm(x) for x in truth["texts"]), set(model["texts"])
    out["texts"] = fig(len(t), len(f), len(t & f))
    seqs = collections.defaultdict(list)
    for s in truth["lyrics"]:
        seqs[(s["staff"], s["verse"])].append(s)
    found = sum(len(v) for v in model["lyrics"].values())
    placed = text = 0
    for key, seq in seqs.items():
        got = model["lyrics"].get(key, [])
        placed += lcs([(s["text"], s["bar"], s["pitch"]) for s in seq], [(s["text"], s["bar"], s["pitch"]) for s in got])
        text += lcs([s["text"] for s in seq], [s["text"] for s in got])
    truth_n = sum(len(v) for v in seqs.values())
    out["lyrics"] = dict(fig(truth_n, found, placed), text=text)
    both = [out["ties"], out["slurs"]]
    out["ties_slurs"] = fig(sum(x["truth"] for x in both), sum(x["found"] for x in both), sum(x["right"] for x in both))
    return out


def tab_parts(path):
    """Parts drawn as tablature: their numbers are scored as frets, not as
    notes (the truth's notes are those of the five-line staves)."""
    out = set()
    for k, part in enumerate(ET.parse(path).getroot().iter("part")):
        if any(c.findtext("sign") == "TAB" for c in part.iter("clef")) or \
                any((d.findtext("staff-lines") or "").strip() == "6" for d in part.iter("staff-details")):
            out.add(k)
    return out


def found_notes(path, tabs):
    """note_f1's notes of the parts that are not tablature."""
    tree = ET.parse(path)
    for k, part in enumerate(tree.getroot().iter("part")):
        if k in tabs:
            for m in part.iter("measure"):
                for n in m.findall("note"):
                    m.remove(n)
    with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
        tree.write(f)
    try:
        return note_f1.musicxml_notes(f.name, False)
    finally:
        os.remove(f.name)


def score_page(model_path, truth_path):
    try:
        model = score_model.read_model(model_path)
        music = model_music(model_path)
        tabs = tab_parts(model_path)
        found = found_notes(model_path, tabs)
    except (ET.ParseError, OSError, ValueError):
        model, music, tabs, found = [], {k: ([] if k != "lyrics" else {}) for k in MUSIC}, set(), []
    for k in tabs:
        for m in model[k]:
            m.notes, m.rests = [], []
    out, _ = score_model.score(model, truth_path)
    out["note_f1"] = note_f1.figures(note_f1.truth_notes(truth_path, False), found)
    with open(truth_path) as f:
        truth = json.load(f)
    out.update(score_music(truth["music"], music))
    return out


def score_doc(model_path, doc_path):
    with open(doc_path) as f:
        pages = json.load(f)["pages"]
    truth = [(n["pitch"], Fraction(n["duration"])) for p in pages for n in p["notes"]]
    try:
        found = note_f1.musicxml_notes(model_path, False)
        parts = list(ET.parse(model_path).getroot().iter("part"))
        measures = len(list(parts[0].iter("measure"))) if parts else 0
    except (ET.ParseError, OSError, ValueError):
        found, measures = [], 0
    bars = sum(1 for p in pages for b in p["bars"] if b["staff"] == 0)
    return {"note_f1": note_f1.figures(truth, found),
            "measures": {"truth": 1, "found": measures, "bars": bars, "right": int(measures == bars)}}


def main(argv):
    doc = "--doc" in argv
    args = [a for a in argv if a != "--doc"]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    print(json.dumps(score_doc(*args) if doc else score_page(*args), sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
