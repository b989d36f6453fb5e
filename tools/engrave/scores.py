"""Scores for the engraved test pages, written as LilyPond and as MusicXML.

A score is drawn from a seeded random generator by its kind:
  beams    one stave of long beamed semiquaver runs
  dense    a piano score at a small stave size, quavers and chords
  sparse   a few bars of long notes: a page that is mostly paper
  systems  four instruments a system, several systems a page
  lyrics   a voice with sung words under it and a piano below
The same score goes to both engravers, so a page's content is known exactly.
"""
import random
from xml.sax.saxutils import escape

STEPS = "CDEFGAB"
WORDS = ("la", "ri", "so", "mi", "do", "the", "sun", "will", "rise", "a", "gain",
         "o", "ver", "hills", "and", "sea", "sing", "to", "me", "gent", "ly")
KINDS = ("beams", "dense", "sparse", "systems", "lyrics")


class Note:
    """Pitches as diatonic steps from middle C (0 = C4), [] for a rest;
    length in semiquavers; alter -1, 0 or 1 for the lowest pitch."""

    def __init__(self, pitches, length, alter=0, word=None):
        self.pitches, self.length, self.alter, self.word = pitches, length, alter, word


class Part:
    def __init__(self, name, clef, bars):
        self.name, self.clef, self.bars = name, clef, bars  # bars: lists of Note


class Score:
    def __init__(self, name, kind, title, staff_size, parts, brace=False, seed=0):
        self.name, self.kind, self.title, self.seed = name, kind, title, seed
        self.staff_size, self.parts, self.brace = staff_size, parts, brace


def _run(rng, bars, low, high, lengths, chord=0.0, rest=0.05, words=False, bar=16):
    """Bars of notes moving mostly by step between low and high."""
    out = []
    p = rng.randint(low, high)
    for _ in range(bars):
        left, notes = bar, []
        while left > 0:
            ln = rng.choice([x for x in lengths if x <= left])
            left -= ln
            if rng.random() < rest:
                notes.append(Note([], ln))
                continue
            p = min(high, max(low, p + rng.choice((-2, -1, -1, 1, 1, 2, 3, -3))))
            ps = [p]
            if rng.random() < chord:
                ps += [p + 2, p + 4] if rng.random() < 0.5 else [p + 3]
            alter = 1 if rng.random() < 0.08 else (-1 if rng.random() < 0.05 else 0)
            word = rng.choice(WORDS) if words else None
            notes.append(Note(ps, ln, alter, word))
        out.append(notes)
    return out


def make(kind, seed):
    score = _make(kind, seed)
    score.seed = seed
    return score


def _make(kind, seed):
    rng = random.Random(f"{kind}-{seed}")
    name = f"{kind}{seed}"
    title = f"{kind.capitalize()} study no. {seed + 1}"
    if kind == "beams":
        parts = [Part("Violin", "G", _run(rng, 28 + 8 * seed, 0, 13, (1,), rest=0.0))]
        return Score(name, kind, title, 20, parts)
    if kind == "dense":
        bars = 44 + 6 * seed
        parts = [Part("Piano", "G", _run(rng, bars, 2, 14, (2, 2, 1, 4), chord=0.35)),
                 Part("", "F", _run(rng, bars, -12, -1, (2, 4, 4), chord=0.3))]
        return Score(name, kind, title, 14, parts, brace=True)
    if kind == "sparse":
        parts = [Part("Horn", "G", _run(rng, 6 + 2 * seed, 0, 9, (16, 8), rest=0.1))]
        return Score(name, kind, title, 20, parts)
    if kind == "systems":
        bars = 18 + 4 * seed
        parts = [Part("Violin I", "G", _run(rng, bars, 2, 13, (4, 2, 2))),
                 Part("Violin II", "G", _run(rng, bars, 0, 10, (4, 4, 2))),
                 Part("Viola", "C", _run(rng, bars, -5, 5, (4, 8))),
                 Part("Cello", "F", _run(rng, bars, -12, -2, (8, 4)))]
        return Score(name, kind, title, 17, parts)
    if kind == "lyrics":
        bars = 20 + 4 * seed
        parts = [Part("Voice", "G", _run(rng, bars, 1, 10, (4, 4, 8, 2), rest=0.08, words=True)),
                 Part("Piano", "G", _run(rng, bars, 0, 12, (4, 2), chord=0.5)),
                 Part("", "F", _run(rng, bars, -12, -2, (8, 4)))]
        return Score(name, kind, title, 18, parts)
    raise ValueError(kind)


# ---- LilyPond ---------------------------------------------------------------

_LY_LEN = {1: "16", 2: "8", 3: "8.", 4: "4", 6: "4.", 8: "2", 12: "2.", 16: "1"}
_LY_CLEF = {"G": "treble", "F": "bass", "C": "alto"}


def _ly_pitch(step, alter):
    octave, s = divmod(step, 7)
    name = STEPS[s].lower() + {1: "is", -1: "es", 0: ""}[alter]
    octave += 1  # LilyPond's c' is middle C
    return name + ("'" * octave if octave > 0 else "," * -octave)


def _ly_part(part):
    items = []
    for bar in part.bars:
        for n in bar:
            ln = _LY_LEN[n.length]
            if not n.pitches:
                items.append("r" + ln)
            elif len(n.pitches) == 1:
                items.append(_ly_pitch(n.pitches[0], n.alter) + ln)
            else:
                ps = [_ly_pitch(n.pitches[0], n.alter)] + [_ly_pitch(p, 0) for p in n.pitches[1:]]
                items.append("<" + " ".join(ps) + ">" + ln)
        items.append("|\n")
    return " ".join(items)


def lilypond(score):
    staves = []
    for k, part in enumerate(score.parts):
        words = [n.word for bar in part.bars for n in bar if n.pitches and n.word]
        body = (f"\\new Staff \\with {{ instrumentName = \"{part.name}\" }} "
                f"{{ \\clef {_LY_CLEF[part.clef]} \\time 4/4 {_ly_part(part)} }}")
        if words:
            body = (f"\\new Voice = \"v{k}\" {{ \\clef {_LY_CLEF[part.clef]} \\time 4/4 "
                    f"{_ly_part(part)} }}")
            body = (f"\\new Staff \\with {{ instrumentName = \"{part.name}\" }} << {body} >>\n"
                    f"\\new Lyrics \\lyricsto \"v{k}\" {{ {' '.join(words)} }}")
        staves.append(body)
    if score.brace:
        inner = "\\new PianoStaff << " + "\n".join(staves) + " >>"
    else:
        inner = "\n".join(staves)
    return (f"\\version \"2.24.0\"\n"
            f"#(set-global-staff-size {score.staff_size})\n"
            f"\\paper {{ #(set-paper-size \"a4\") }}\n"
            f"\\header {{ title = \"{score.title}\" composer = \"Tallowmere tests\" tagline = ##f }}\n"
            f"\\score {{ << {inner} >> \\layout {{ }} }}\n")


# ---- MusicXML ---------------------------------------------------------------

_XML_TYPE = {1: ("16th", 0), 2: ("eighth", 0), 3: ("eighth", 1), 4: ("quarter", 0),
             6: ("quarter", 1), 8: ("half", 0), 12: ("half", 1), 16: ("whole", 0)}
_XML_CLEF = {"G": ("G", 2), "F": ("F", 4), "C": ("C", 3)}


def _beams(bar):
    """Beam states of the notes of a bar, grouped by crotchet beats."""
    states = [None] * len(bar)
    pos, groups, cur, beat = 0, [], [], 0
    for i, n in enumerate(bar):
        b = pos // 4
        if b != beat:
            groups.append(cur)
            cur, beat = [], b
        if n.length < 4 and n.pitches:
            cur.append(i)
        else:
            groups.append(cur)
            cur = []
        pos += n.length
    groups.append(cur)
    for g in groups:
        if len(g) < 2:
            continue
        for k, i in enumerate(g):
            states[i] = "begin" if k == 0 else "end" if k == len(g) - 1 else "continue"
    return states


def musicxml(score):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<score-partwise version="3.1">',
           f'<work><work-title>{escape(score.title)}</work-title></work>',
           '<identification><creator type="composer">Tallowmere tests</creator></identification>',
           # Millimetres per 40 tenths: the stave size.
           f'<defaults><scaling><millimeters>{score.staff_size * 0.3528 * 0.8:.4f}</millimeters>'
           '<tenths>40</tenths></scaling></defaults>',
           '<part-list>']
    for k, part in enumerate(score.parts):
        out.append(f'<score-part id="P{k + 1}"><part-name>{escape(part.name)}</part-name>'
                   f'<score-instrument id="P{k + 1}-I1"><instrument-name>{escape(part.name or "Piano")}'
                   '</instrument-name></score-instrument></score-part>')
    out.append('</part-list>')
    for k, part in enumerate(score.parts):
        out.append(f'<part id="P{k + 1}">')
        for m, bar in enumerate(part.bars):
            out.append(f'<measure number="{m + 1}">')
            if m == 0:
                sign, line = _XML_CLEF[part.clef]
                out.append('<attributes><divisions>4</divisions><key><fifths>0</fifths></key>'
                           '<time><beats>4</beats><beat-type>4</beat-type></time>'
                           f'<clef><sign>{sign}</sign><line>{line}</line></clef></attributes>')
            beams = _beams(bar)
            for i, n in enumerate(bar):
                typ, dots = _XML_TYPE[n.length]
                tail = f'<type>{typ}</type>' + '<dot/>' * dots
                if not n.pitches:
                    out.append(f'<note><rest/><duration>{n.length}</duration>{tail}</note>')
                    continue
                for j, p in enumerate(n.pitches):
                    octave, s = divmod(p, 7)
                    alter = n.alter if j == 0 else 0
                    pitch = f'<step>{STEPS[s]}</step>'
                    if alter:
                        pitch += f'<alter>{alter}</alter>'
                    pitch += f'<octave>{octave + 4}</octave>'
                    extra = ''
                    if alter:
                        extra += '<accidental>' + ('sharp' if alter > 0 else 'flat') + '</accidental>'
                    if beams[i] and j == 0:
                        extra += f'<beam number="1">{beams[i]}</beam>'
                        if n.length == 1:
                            extra += f'<beam number="2">{beams[i]}</beam>'
                    if n.word and j == 0:
                        extra += f'<lyric><syllabic>single</syllabic><text>{n.word}</text></lyric>'
                    chord = '<chord/>' if j else ''
                    out.append(f'<note>{chord}<pitch>{pitch}</pitch><duration>{n.length}</duration>'
                               f'{tail}{extra}</note>')
            out.append('</measure>')
        out.append('</part>')
    out.append('</score-partwise>')
    return "\n".join(out) + "\n"
