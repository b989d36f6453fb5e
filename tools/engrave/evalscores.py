"""Scores of the evaluation set, drawn from seeded generators and written
both as LilyPond (for tools/engrave/make-corpus) and as MusicXML (for
MuseScore 3), so the two engravers draw the same music and the truth of
every page is the score itself.

A score's kind says what it exercises:
  melody    one stave: its clef, key and time vary with the seed
  figures   beams, chords, ties, slurs and triplets on one stave
  piano     a grand staff (two staves joined by a brace)
  marks     dynamics, hairpins and articulations
  lyrics1   a tune with one verse under it
  lyrics2   a tune with two verses
  texts     title, composer, tempo and expression words
  long      a piano score of several pages
  guitar    a guitar stave over its tablature
  voices    two voices on one stave, stems up and down
"""
import random
from fractions import Fraction
from xml.sax.saxutils import escape

STEPS = "CDEFGAB"
KINDS = ("melody", "figures", "piano", "marks", "lyrics1", "lyrics2", "texts", "long", "guitar", "voices")
# Clefs as (sign, line, octave change) with the diatonic step (C4 = 28) of
# their middle line and their LilyPond name.
CLEFS = {
    "treble": ("G", 2, 0, 34), "bass": ("F", 4, 0, 22), "alto": ("C", 3, 0, 28),
    "tenor": ("C", 4, 0, 26), "soprano": ("C", 1, 0, 32), "mezzosoprano": ("C", 2, 0, 30),
    "varbaritone": ("F", 3, 0, 24), "treble_8": ("G", 2, -1, 27),
}
MELODY_CLEFS = ("treble", "bass", "alto", "tenor", "soprano", "mezzosoprano", "varbaritone")
TIMES = ((4, 4), (3, 4), (2, 4), (2, 2), (6, 8), (3, 8), (9, 8), (5, 4), (12, 8))
SHARP_ORDER = "FCGDAEB"
DYNAMICS = ("pp", "p", "mp", "mf", "f", "ff", "sf")
ARTICULATIONS = {"staccato": "-.", "accent": "->", "tenuto": "--", "strong-accent": "-^"}
TEMPI = ("Allegro", "Andante", "Moderato", "Adagio", "Presto", "Lento")
EXPRESSIONS = ("dolce", "espressivo", "cantabile", "legato", "leggiero", "marcato")
TITLES = ("Morning Song", "Little Dance", "Winter Air", "Study in Motion", "River Tune", "Evening Hymn",
          "Country Round", "Garden Walk", "Harbour Lights", "Quiet Hours")
COMPOSERS = ("Anna Berg", "Tom Hale", "Clara Moss", "Peter Lind", "Ruth Vale")
# Words of one to three syllables for the lyrics.
WORDS = ("sun", "light", "morn-ing", "riv-er", "gold-en", "sing", "the", "and", "all", "bright", "hap-pi-ly",
         "o-ver", "hills", "wind", "gent-ly", "sea", "a-gain", "won-der", "day", "night", "beau-ti-ful",
         "home", "come", "far", "a-way", "stars", "shine", "slow-ly", "green", "fields")
# Guitar strings from the lowest (6) to the highest (1): MIDI pitch of the open string.
STRINGS = {6: 40, 5: 45, 4: 50, 3: 55, 2: 59, 1: 64}


class Ev:
    """One chord (pitches as (step 0-6, alter, octave)) or rest ([]) of a
    voice: its written length (log 0 whole ... 4 semiquaver), dots and
    tuplet factor, and what hangs on it."""

    def __init__(self, pitches, log, dots=0, scale=Fraction(1)):
        self.pitches, self.log, self.dots, self.scale = pitches, log, dots, scale
        self.tie = False  # tied to the next chord of the voice
        self.slur = None  # "start" or "stop"
        self.dyn = None
        self.wedge = None  # "crescendo", "diminuendo" or "stop"
        self.artic = None
        self.words = None  # an expression above
        self.tuplet = None  # "start" or "stop" of a bracket
        self.lyrics = []  # (text, syllabic) a verse
        self.strings = []  # a guitar string a pitch

    def length(self):
        return Fraction(1, 2 ** self.log) * (2 - Fraction(1, 2 ** self.dots)) * self.scale


class Staff:
    def __init__(self, name, clef, key, time, bars, tab=False):
        self.name, self.clef, self.key, self.time = name, clef, key, time
        self.bars = bars  # a bar: a list of voices, a voice a list of Ev
        self.tab = tab


class Score:
    def __init__(self, name, kind, seed, staves, title=None, composer=None, tempo=None, size=20,
                 brace=False):
        self.name, self.kind, self.seed, self.staves = name, kind, seed, staves
        self.title, self.composer, self.tempo, self.size, self.brace = title, composer, tempo, size, brace


def midi(p):
    step, alter, octave = p
    return 12 * (octave + 1) + (0, 2, 4, 5, 7, 9, 11)[step] + alter


def key_alter(key, step):
    """The alteration a key signature gives a step."""
    name = STEPS[step]
    if key > 0 and name in SHARP_ORDER[:key]:
        return 1
    if key < 0 and name in SHARP_ORDER[::-1][:-key]:
        return -1
    return 0


def pitch_of(d, key, rng, chromatic=0.05):
    """The pitch of diatonic step d (C4 = 28) in a key, now and then altered."""
    octave, step = divmod(d, 7)
    alter = key_alter(key, step)
    if rng.random() < chromatic:
        alter = max(-1, min(1, alter + rng.choice((-1, 1))))
    return (step, alter, octave)


# Lengths in whole notes of the plain values a bar is filled with.
PLAIN = [(0, 0), (1, 1), (1, 0), (2, 1), (2, 0), (3, 0), (4, 0)]


def value_len(log, dots):
    return Fraction(1, 2 ** log) * (2 - Fraction(1, 2 ** dots))


def fill(rng, bar_len, allowed, compound):
    """Written values (log, dots) filling a bar, one beat group at a time so
    that values fit the beat."""
    beat = Fraction(3, 8) if compound else Fraction(1, 4)
    out, left = [], bar_len
    while left > 0:
        pos = bar_len - left
        choices = []
        for log, dots in allowed:
            ln = value_len(log, dots)
            if ln > left:
                continue
            # Values shorter than a beat stay inside their beat; longer ones
            # start on a beat.
            if ln < beat and (pos % beat) + ln > beat:
                continue
            if ln >= beat and pos % beat and ln != left:
                continue
            choices.append((log, dots))
        if not choices:
            choices = [(log, dots) for log, dots in PLAIN if value_len(log, dots) <= left and
                       (pos % beat) + value_len(log, dots) <= beat] or [(4, 0)]
        log, dots = rng.choice(choices)
        out.append((log, dots))
        left -= value_len(log, dots)
    return out


def line(rng, staff_clef, key, time, bars, allowed, low=-4, high=4, chord=0.0, rest=0.06, triplets=0.0):
    """Bars of one voice moving mostly by step around the stave's middle line
    (low/high in steps from it)."""
    mid = CLEFS[staff_clef][3]
    num, den = time
    bar_len = Fraction(num, den)
    compound = den == 8 and num % 3 == 0
    out, d = [], mid + rng.randint(low, high)
    for _ in range(bars):
        evs = []
        values = fill(rng, bar_len, allowed, compound)
        i = 0
        while i < len(values):
            log, dots = values[i]
            if triplets and not compound and (log, dots) == (2, 0) and rng.random() < triplets:
                group = []
                for k in range(3):
                    d = min(mid + high, max(mid + low, d + rng.choice((-1, 1, 2, -2))))
                    e = Ev([pitch_of(d, key, rng)], 3, 0, Fraction(2, 3))
                    group.append(e)
                group[0].tuplet, group[-1].tuplet = "start", "stop"
                evs += group
                i += 1
                continue
            if rng.random() < rest:
                evs.append(Ev([], log, dots))
            else:
                d = min(mid + high, max(mid + low, d + rng.choice((-2, -1, -1, 1, 1, 2, 3, -3))))
                ps = [pitch_of(d, key, rng)]
                if rng.random() < chord:
                    for up in ((2, 4) if rng.random() < 0.5 else (3,)):
                        ps.append(pitch_of(d + up, key, rng, 0.0))
                evs.append(Ev(ps, log, dots))
            i += 1
        out.append([evs])
    return out


def chords_of(bars, voice=0):
    return [e for bar in bars for e in bar[voice] if e.pitches]


def add_ties(rng, bars, share):
    """Ties between neighbouring chords: the second takes the first's pitches."""
    evs = [e for bar in bars for e in bar[0]]
    for a, b in zip(evs, evs[1:]):
        if a.pitches and b.pitches and a.tuplet is None and b.tuplet is None and not a.tie \
                and rng.random() < share:
            b.pitches = list(a.pitches)
            a.tie = True


def add_slurs(rng, bars, share):
    """Slurs over two to four notes of one bar."""
    for bar in bars:
        evs = bar[0]
        i = 0
        while i < len(evs) - 1:
            n = rng.randint(2, 4)
            run = evs[i:i + n]
            if len(run) >= 2 and all(e.pitches for e in run) and not any(e.tie for e in run[:-1]) \
                    and rng.random() < share:
                run[0].slur, run[-1].slur = "start", "stop"
                i += len(run)
            else:
                i += 1


def add_lyrics(rng, bars, verses):
    """Syllables on every chord that starts a sound (not the end of a tie)."""
    notes, held = [], False
    for bar in bars:
        for e in bar[0]:
            if e.pitches and not held:
                notes.append(e)
            held = bool(e.pitches) and e.tie
    for v in range(verses):
        sylls = []
        while len(sylls) < len(notes):
            parts = rng.choice(WORDS).split("-")
            for k, s in enumerate(parts):
                kind = "single" if len(parts) == 1 else "begin" if k == 0 else "end" if k == len(parts) - 1 \
                    else "middle"
                sylls.append((s, kind))
        sylls = sylls[:len(notes)]
        # A word cut at the end closes.
        if sylls and sylls[-1][1] in ("begin", "middle"):
            sylls[-1] = (sylls[-1][0], "single" if sylls[-1][1] == "begin" else "end")
        for e, s in zip(notes, sylls):
            e.lyrics.append(s)


def add_marks(rng, bars):
    """Dynamics, hairpins and articulations on the chords of a voice."""
    evs = chords_of(bars)
    i = 0
    while i < len(evs):
        e = evs[i]
        r = rng.random()
        if r < 0.12:
            e.dyn = rng.choice(DYNAMICS)
        elif r < 0.2 and i + 3 < len(evs) and not any(x.dyn or x.wedge for x in evs[i:i + 4]):
            e.wedge = rng.choice(("crescendo", "diminuendo"))
            evs[i + 3].wedge = "stop"
            i += 4
            continue
        if rng.random() < 0.25:
            e.artic = rng.choice(sorted(ARTICULATIONS))
        i += 1


def guitar_strings(rng, bars):
    """A string for every pitch (frets 0 to 12), from the lowest string up."""
    for bar in bars:
        for e in bar[0]:
            taken = set()
            for p in sorted(e.pitches, key=midi):
                m = midi(p)
                options = [s for s in STRINGS if s not in taken and 0 <= m - STRINGS[s] <= 12]
                s = max(options) if len(e.pitches) > 1 else (rng.choice(options) if options else None)
                if s is None:
                    s = min(STRINGS, key=lambda k: abs(m - STRINGS[k] - 6))
                taken.add(s)
                e.strings.append((p, s, m - STRINGS[s]))


def make(kind, seed):
    rng = random.Random("eval-%s-%d" % (kind, seed))
    name = "%s%d" % (kind, seed)
    title = rng.choice(TITLES)
    composer = rng.choice(COMPOSERS)
    keys = list(range(-6, 7))
    key = rng.choice(keys)
    time = rng.choice(TIMES)
    plain = [(1, 0), (2, 0), (2, 1), (3, 0), (4, 0)]
    if kind == "melody":
        # Seeds walk through the clefs so every clef is on the set's pages.
        clef = MELODY_CLEFS[seed % len(MELODY_CLEFS)]
        bars = line(rng, clef, key, time, 32, plain + [(0, 0)])
        return Score(name, kind, seed, [Staff("", clef, key, time, bars)], title=title)
    if kind == "figures":
        time = rng.choice(((4, 4), (3, 4), (2, 4)))
        bars = line(rng, "treble", key, time, 24, [(2, 0), (3, 0), (3, 0), (4, 0), (2, 1), (1, 0)],
                    chord=0.25, triplets=0.2)
        add_ties(rng, bars, 0.1)
        add_slurs(rng, bars, 0.25)
        return Score(name, kind, seed, [Staff("", "treble", key, time, bars)], title=title)
    if kind in ("piano", "long"):
        count = 24 if kind == "piano" else 120
        time = rng.choice(((4, 4), (3, 4), (2, 4), (6, 8)))
        up = line(rng, "treble", key, time, count, [(2, 0), (3, 0), (3, 0), (1, 0)], chord=0.3)
        down = line(rng, "bass", key, time, count, [(1, 0), (2, 0), (2, 0), (1, 1)], chord=0.3, rest=0.03)
        add_ties(rng, up, 0.05)
        return Score(name, kind, seed, [Staff("Piano", "treble", key, time, up), Staff("", "bass", key, time, down)],
                     title=title, composer=composer, size=18, brace=True)
    if kind == "marks":
        bars = line(rng, "treble", key, time, 24, plain)
        add_marks(rng, bars)
        return Score(name, kind, seed, [Staff("", "treble", key, time, bars)], title=title)
    if kind in ("lyrics1", "lyrics2"):
        time = rng.choice(((4, 4), (3, 4), (2, 4)))
        bars = line(rng, "treble", key, time, 24, [(1, 0), (2, 0), (2, 0), (2, 1), (3, 0)], rest=0.04)
        add_ties(rng, bars, 0.05)
        add_lyrics(rng, bars, 1 if kind == "lyrics1" else 2)
        return Score(name, kind, seed, [Staff("", "treble", key, time, bars)], title=title, composer=composer)
    if kind == "texts":
        bars = line(rng, "treble", key, time, 20, plain)
        evs = chords_of(bars)
        for e in rng.sample(evs, min(3, len(evs))):
            e.words = rng.choice(EXPRESSIONS)
        return Score(name, kind, seed, [Staff("", "treble", key, time, bars)], title=title, composer=composer,
                     tempo=rng.choice(TEMPI))
    if kind == "guitar":
        key = rng.choice((0, 1, 2, 3, 4, -1))
        time = rng.choice(((4, 4), (3, 4)))
        bars = line(rng, "treble_8", key, time, 20, [(1, 0), (2, 0), (3, 0), (3, 0), (2, 1)], chord=0.2,
                    rest=0.05)
        guitar_strings(rng, bars)
        tab = Staff("", "tab", key, time, bars, tab=True)
        return Score(name, kind, seed, [Staff("Guitar", "treble_8", key, time, bars), tab], title=title)
    if kind == "voices":
        time = rng.choice(((4, 4), (3, 4), (2, 4)))
        up = line(rng, "treble", key, time, 24, [(1, 0), (2, 0), (3, 0), (2, 1)], low=0, high=5, rest=0.03)
        down = line(rng, "treble", key, time, 24, [(0, 0), (1, 0), (2, 0), (1, 1)], low=-6, high=-1, rest=0.03)
        bars = [[a[0], b[0]] for a, b in zip(up, down)]
        return Score(name, kind, seed, [Staff("", "treble", key, time, bars)], title=title)
    raise ValueError(kind)


# ---- LilyPond ---------------------------------------------------------------

def ly_pitch(p):
    step, alter, octave = p
    name = STEPS[step].lower() + {2: "isis", 1: "is", 0: "", -1: "es", -2: "eses"}[alter]
    octave -= 3  # LilyPond's c is C3
    return name + ("'" * octave if octave > 0 else "," * -octave)


def ly_key(key):
    majors = {0: "c", 1: "g", 2: "d", 3: "a", 4: "e", 5: "b", 6: "fis", 7: "cis",
              -1: "f", -2: "bes", -3: "es", -4: "aes", -5: "des", -6: "ges", -7: "ces"}
    return "\\key %s \\major" % majors[key]


def ly_ev(e, tab):
    ln = str(2 ** e.log) if e.log >= 0 else "\\breve"
    ln += "." * e.dots
    if not e.pitches:
        out = "r" + ln
    elif tab or e.strings:
        by = {p: s for p, s, _ in e.strings}
        inner = " ".join(ly_pitch(p) + ("\\%d" % by[p] if p in by else "") for p in e.pitches)
        out = "<%s>%s" % (inner, ln)
    elif len(e.pitches) == 1:
        out = ly_pitch(e.pitches[0]) + ln
    else:
        out = "<%s>%s" % (" ".join(ly_pitch(p) for p in e.pitches), ln)
    if e.tie:
        out += "~"
    if e.artic:
        out += ARTICULATIONS[e.artic]
    if e.dyn:
        out += "\\" + e.dyn
    if e.wedge == "crescendo":
        out += "\\<"
    elif e.wedge == "diminuendo":
        out += "\\>"
    elif e.wedge == "stop":
        out += "\\!"
    if e.slur == "start":
        out += "("
    elif e.slur == "stop":
        out += ")"
    if e.words:
        out += '^\\markup { \\italic "%s" }' % e.words
    if e.tuplet == "start":
        out = "\\tuplet 3/2 { " + out
    elif e.tuplet == "stop":
        out += " }"
    return out


def ly_voice(evs, tab):
    return " ".join(ly_ev(e, tab) for e in evs)


def ly_music(staff, score, tempo):
    head = "" if staff.tab else "\\clef \"%s\" " % staff.clef
    head += "%s \\time %d/%d " % (ly_key(staff.key), staff.time[0], staff.time[1])
    if tempo:
        head += '\\tempo "%s" ' % tempo
    voices = max(len(bar) for bar in staff.bars)
    lines = [" |\n  ".join(ly_voice(bar[v], staff.tab) for bar in staff.bars) for v in range(voices)]
    if voices == 1:
        return head + lines[0] + ' \\bar "|."'
    return head + "<< { \\voiceOne %s \\bar \"|.\" } \\new Voice { \\voiceTwo %s } >>" % (lines[0], lines[1])


def lilypond(score):
    body = []
    for k, st in enumerate(score.staves):
        music = ly_music(st, score, score.tempo if k == 0 else None)
        if st.tab:
            body.append('\\new TabStaff \\with { \\override TabNoteHead.font-name = "TeX Gyre Heros" } '
                        '{ %s }' % music)
            continue
        with_ = '\\with { instrumentName = "%s" \\omit StringNumber }' % st.name
        verses = max((len(e.lyrics) for bar in st.bars for e in bar[0]), default=0)
        if verses:
            body.append('\\new Staff %s \\new Voice = "v%d" { %s }' % (with_, k, music))
            for v in range(verses):
                words = []
                held = False
                for bar in st.bars:
                    for e in bar[0]:
                        if e.pitches and not held:
                            text, kind = e.lyrics[v]
                            words.append(text + (" --" if kind in ("begin", "middle") else ""))
                        held = bool(e.pitches) and e.tie
                body.append('\\new Lyrics \\lyricsto "v%d" { %s }' % (k, " ".join(words)))
        else:
            body.append("\\new Staff %s { %s }" % (with_, music))
    inner = "\n".join(body)
    if score.brace:
        inner = "\\new PianoStaff << %s >>" % inner
    header = "tagline = ##f"
    if score.title:
        header += ' title = "%s"' % score.title
    if score.composer:
        header += ' composer = "%s"' % score.composer
    return ('\\version "2.24.0"\n\\header { %s }\n\\paper { #(set-paper-size "a4") }\n'
            '#(set-global-staff-size %d)\n\\score { << %s >> \\layout { } }\n' % (header, score.size, inner))


# ---- MusicXML ---------------------------------------------------------------

TYPES = {-1: "breve", 0: "whole", 1: "half", 2: "quarter", 3: "eighth", 4: "16th", 5: "32nd"}
DIVISIONS = 12  # a quarter: room for triplet quavers and semiquavers


def beams_of(evs, time):
    """Beam states of a voice's notes, grouped by beats."""
    compound = time[1] == 8 and time[0] % 3 == 0
    beat = Fraction(3, 8) if compound else Fraction(1, 4)
    states = [None] * len(evs)
    groups, cur, pos, at = [], [], Fraction(0), None
    for i, e in enumerate(evs):
        b = pos // beat
        if b != at:
            groups.append(cur)
            cur, at = [], b
        if e.log >= 3 and e.pitches:
            cur.append(i)
        else:
            groups.append(cur)
            cur = []
        pos += e.length()
    groups.append(cur)
    for g in groups:
        if len(g) < 2:
            continue
        for k, i in enumerate(g):
            states[i] = "begin" if k == 0 else "end" if k == len(g) - 1 else "continue"
            # Semiquavers side by side share a second beam.
    return states


def xml_direction(e, staff_tempo):
    out = []
    if e.dyn:
        out.append('<direction placement="below"><direction-type><dynamics><%s/></dynamics>'
                   '</direction-type></direction>' % e.dyn)
    if e.wedge:
        out.append('<direction placement="below"><direction-type><wedge type="%s"/></direction-type>'
                   '</direction>' % e.wedge)
    if e.words:
        out.append('<direction placement="above"><direction-type><words font-style="italic">%s</words>'
                   '</direction-type></direction>' % escape(e.words))
    return out


def xml_notes(e, voice, beam, tab):
    out = []
    typ = TYPES[e.log]
    dur = int(e.length() * 4 * DIVISIONS)
    tail = "<type>%s</type>%s" % (typ, "<dot/>" * e.dots)
    tm = ""
    if e.scale != 1:
        tm = "<time-modification><actual-notes>%d</actual-notes><normal-notes>%d</normal-notes>" \
             "</time-modification>" % (e.scale.denominator, e.scale.numerator)
    if not e.pitches:
        return ['<note><rest/><duration>%d</duration><voice>%d</voice>%s%s</note>' % (dur, voice, tail, tm)]
    by = {p: (s, f) for p, s, f in e.strings}
    for j, p in enumerate(e.pitches):
        step, alter, octave = p
        pitch = "<step>%s</step>%s<octave>%d</octave>" % (STEPS[step], "<alter>%d</alter>" % alter if alter else "",
                                                          octave)
        ties = ""
        if e.tie:
            ties += '<tie type="start"/>'
        if getattr(e, "tied_from", False):
            ties = '<tie type="stop"/>' + ties
        notations = ""
        if e.tie:
            notations += '<tied type="start"/>'
        if getattr(e, "tied_from", False):
            notations = '<tied type="stop"/>' + notations
        if j == 0:
            if e.slur:
                notations += '<slur type="%s" number="1"/>' % e.slur
            if e.tuplet:
                notations += '<tuplet type="%s"/>' % e.tuplet
            if e.artic:
                notations += "<articulations><%s/></articulations>" % e.artic
        if tab and p in by:
            notations += "<technical><string>%d</string><fret>%d</fret></technical>" % by[p]
        extra = ""
        if beam and j == 0:
            extra += '<beam number="1">%s</beam>' % beam
        if notations:
            extra += "<notations>%s</notations>" % notations
        if j == 0:
            for v, (text, kind) in enumerate(e.lyrics, 1):
                extra += '<lyric number="%d"><syllabic>%s</syllabic><text>%s</text></lyric>' % (v, kind, escape(text))
        chord = "<chord/>" if j else ""
        out.append("<note>%s<pitch>%s</pitch><duration>%d</duration>%s<voice>%d</voice>%s%s%s</note>"
                   % (chord, pitch, dur, ties, voice, tail, tm, extra))
    return out


def mark_tied(score):
    for st in score.staves:
        for v in range(max(len(b) for b in st.bars)):
            prev = None
            for bar in st.bars:
                for e in bar[v] if v < len(bar) else []:
                    e.tied_from = bool(prev is not None and prev.tie)
                    prev = e


def musicxml(score, systems=None):
    """The score as MusicXML; with systems ((first, last) bars of each, as
    page_truth takes them) only those bars, each system after the first
    opening with a new-system print: what a perfect read of that page
    exports."""
    mark_tied(score)
    first, last = (systems[0][0], systems[-1][1]) if systems else (0, len(score.staves[0].bars) - 1)
    starts = {a for a, _ in systems[1:]} if systems else set()
    heading = first == 0
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<score-partwise version="3.1">']
    if score.title and heading:
        out.append("<work><work-title>%s</work-title></work>" % escape(score.title))
    if score.composer and heading:
        out.append('<identification><creator type="composer">%s</creator></identification>' % escape(score.composer))
    out.append("<defaults><scaling><millimeters>%.4f</millimeters><tenths>40</tenths></scaling></defaults>"
               % (score.size * 0.3528))
    if score.title and heading:
        out.append('<credit page="1"><credit-words justify="center" valign="top" font-size="20">%s</credit-words>'
                   '</credit>' % escape(score.title))
    if score.composer and heading:
        out.append('<credit page="1"><credit-words justify="right" valign="top" font-size="11">%s'
                   '</credit-words></credit>' % escape(score.composer))
    out.append("<part-list>")
    if score.brace:
        out.append('<part-group type="start" number="1"><group-symbol>brace</group-symbol></part-group>')
    for k, st in enumerate(score.staves):
        out.append('<score-part id="P%d"><part-name>%s</part-name></score-part>' % (k + 1, escape(st.name)))
    if score.brace:
        out.append('<part-group type="stop" number="1"/>')
    out.append("</part-list>")
    for k, st in enumerate(score.staves):
        out.append('<part id="P%d">' % (k + 1))
        bar_dur = int(Fraction(st.time[0], st.time[1]) * 4 * DIVISIONS)
        for m, bar in enumerate(st.bars):
            if not first <= m <= last:
                continue
            out.append('<measure number="%d">' % (m + 1))
            if m in starts:
                out.append('<print new-system="yes"/>')
            if m == first:
                attrs = "<divisions>%d</divisions><key><fifths>%d</fifths></key>" % (DIVISIONS, st.key)
                if heading:
                    attrs += "<time><beats>%d</beats><beat-type>%d</beat-type></time>" % st.time
                if st.tab:
                    attrs += "<clef><sign>TAB</sign><line>5</line></clef><staff-details><staff-lines>6</staff-lines>"
                    for line_no, s in enumerate(sorted(STRINGS, reverse=True), 1):
                        m_ = STRINGS[s]
                        octave, semis = divmod(m_, 12)
                        step = {0: "C", 2: "D", 4: "E", 5: "F", 7: "G", 9: "A", 11: "B"}[semis]
                        attrs += '<staff-tuning line="%d"><tuning-step>%s</tuning-step><tuning-octave>%d' \
                                 '</tuning-octave></staff-tuning>' % (line_no, step, octave - 1)
                    attrs += "</staff-details>"
                else:
                    sign, line_, change, _ = CLEFS[st.clef]
                    attrs += "<clef><sign>%s</sign><line>%d</line>%s</clef>" % (
                        sign, line_, "<clef-octave-change>%d</clef-octave-change>" % change if change else "")
                out.append("<attributes>%s</attributes>" % attrs)
                if k == 0 and score.tempo and heading:
                    out.append('<direction placement="above"><direction-type><words font-weight="bold">%s</words>'
                               '</direction-type></direction>' % escape(score.tempo))
            for v, evs in enumerate(bar, 1):
                if v > 1:
                    out.append("<backup><duration>%d</duration></backup>" % bar_dur)
                beams = beams_of(evs, st.time)
                for e, beam in zip(evs, beams):
                    if not st.tab:
                        out += xml_direction(e, None)
                    out += xml_notes(e, v, beam, st.tab)
            if m == len(st.bars) - 1:
                out.append('<barline location="right"><bar-style>light-heavy</bar-style></barline>')
            out.append("</measure>")
        out.append("</part>")
    out.append("</score-partwise>")
    return "\n".join(out) + "\n"


# ---- truth ------------------------------------------------------------------

def clef_name(staff):
    if staff.tab:
        return "TAB5"
    sign, line_, _, _ = CLEFS[staff.clef]
    return "%s%d" % (sign, line_)


def position(staff, p):
    """Half spacings below the middle line of a pitch on a stave."""
    if staff.tab:
        return None
    step, _, octave = p
    # As tools/eval/score_model.py places notes: from the clef's sign and
    # line, its octave mark left out.
    sign, line_, change, mid = CLEFS[staff.clef]
    return mid - 7 * change - (7 * octave + step)


def events(score):
    """Every sounding event of the score, bar by bar: dicts of staff, bar
    (from 0), voice, onset in the bar, the Ev and the staff."""
    mark_tied(score)
    out = []
    for k, st in enumerate(score.staves):
        for b, bar in enumerate(st.bars):
            for v, evs in enumerate(bar):
                at = Fraction(0)
                for e in evs:
                    out.append({"staff": k, "bar": b, "voice": v, "onset": at, "ev": e, "st": st})
                    at += e.length()
    return out


def page_truth(score, systems):
    """The truth of one page of a score: systems are the (first, last) bars
    (counted from 0) of each of its systems. In the fields
    tools/eval/score_model.py reads (staves with their system, bars with
    clef, key, barline and, on the page that opens the score and prints
    it, time, notes and rests with their page bar,
    heads with their pitch position), and under "music" what the page's
    MusicXML is scored on beyond them: ties, slurs, dynamics, hairpins,
    articulations, lyric syllables, tablature frets and texts, each keyed
    by staff (in the system) and page bar."""
    first = systems[0][0]
    n = len(score.staves)
    staves, bars, notes, rests, heads = [], [], [], [], []
    music = {"ties": [], "slurs": [], "dynamics": [], "wedges": [], "articulations": [], "lyrics": [],
             "frets": [], "texts": []}
    stave_of = {}
    for s, (a, b) in enumerate(systems):
        for k, st in enumerate(score.staves):
            stave_of.update({(k, bar): len(staves) for bar in range(a, b + 1)})
            staves.append({"system": s, "staff": k, "lines": 6 if st.tab else 5})
            for bar in range(a, b + 1):
                item = {"stave": len(staves) - 1, "staff": k, "bar": bar - first, "number": bar + 1,
                        "barline": "final" if bar == len(st.bars) - 1 else "single"}
                # Tablature shows no clef, key or time of its own. The time
                # is printed once, at the score's start: a later page shows
                # none, so nothing on it says what the time is.
                if not st.tab:
                    item.update({"clef": clef_name(st), "key": st.key})
                    if first == 0:
                        item["time"] = "%d/%d" % st.time
                bars.append(item)
    last = systems[-1][1]
    for ev in events(score):
        if not first <= ev["bar"] <= last:
            continue
        e, st, k = ev["ev"], ev["st"], ev["staff"]
        stave, bar = stave_of[(k, ev["bar"])], ev["bar"] - first
        common = {"stave": stave, "staff": k, "voice": ev["voice"], "onset": str(ev["onset"]), "grace": "0",
                  "duration": str(e.length()), "bar": bar, "log": e.log, "dots": e.dots, "scale": str(e.scale)}
        at = {"staff": k, "bar": bar, "onset": str(ev["onset"])}
        if st.tab:
            for p, string, fret in e.strings:
                music["frets"].append(dict(at, string=string, fret=fret))
            continue
        if not e.pitches:
            rests.append(dict(common, rest="r%d" % len(rests)))
            continue
        for p in e.pitches:
            hid = "h%d" % len(heads)
            heads.append({"id": hid, "stave": stave, "p": position(st, p)})
            step, alter, octave = p
            notes.append(dict(common, pitch=midi(p), step=STEPS[step], alter=alter, octave=octave, head=hid))
            if e.tie:
                music["ties"].append(dict(at, pitch=midi(p)))
        if e.slur == "start":
            music["slurs"].append(at)
        if e.dyn:
            music["dynamics"].append(dict(at, text=e.dyn))
        if e.wedge in ("crescendo", "diminuendo"):
            music["wedges"].append(dict(at, kind=e.wedge))
        if e.artic:
            music["articulations"].append(dict(at, kind=e.artic))
        if e.words:
            music["texts"].append(e.words)
        for v, (text, kind) in enumerate(e.lyrics, 1):
            music["lyrics"].append(dict(at, verse=v, text=text, pitch=midi(e.pitches[0])))
    if first == 0:
        music["texts"] += [t for t in (score.title, score.composer, score.tempo) if t]
    return {"staves": staves, "bars": bars, "notes": notes, "rests": rests, "heads": heads, "music": music,
            "score": score.name, "kind": score.kind, "systems": [list(s) for s in systems]}


def main(argv):
    """evalscores.py TRUTH.json: prints the MusicXML a perfect read of the
    page of that truth (make-eval-set) exports."""
    import json
    import sys
    if len(argv) != 1:
        sys.exit("usage: evalscores.py TRUTH.json")
    with open(argv[0]) as f:
        truth = json.load(f)
    score = make(truth["kind"], int(truth["score"][len(truth["kind"]):]))
    sys.stdout.write(musicxml(score, [tuple(s) for s in truth["systems"]]))


if __name__ == "__main__":
    import sys
    main(sys.argv[1:])
