#!/usr/bin/env python3
# Makes resources/"General MIDI.txt", the instrument table of playback and
# export, from the General MIDI program list and the English instrument
# names of resources/instruments.tsv.
#
# Remake it with one command, from the top of the work tree:
#     python3 tools/generalmidi/make_general_midi.py
# With --check it only compares the committed file with what it would write
# (exit 1 when they differ).
#
# Every English instrument name of the instrument dialogs must have a row in
# INSTRUMENTS below (the script stops otherwise), so that a stave named from
# the dialogs always finds its program by exact match.
#
# Line format (8-bit Windows-1252 text, one entry a line):
#   number "name":field:field, "name":field ...
# number 1-128 a General MIDI program, 1000 + n the drum map of staves of n
# lines. Fields: a clef (TREBLE&BASS, FRENCHTREBLE, TREBLE, SOPRANO,
# MEZZOSOPRANO, ALTO, TENOR, BARITONE, BASS, with "8" or "15" after it for
# octaves down, before it for octaves up), a transposition +n / -n in
# semitones (sounding minus written), or for drum maps pairs p:k with
# p = 48 + stave position (20 the top line, 12 the bottom line of five) and
# k = General MIDI key + 1.
import argparse
import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TSV = os.path.join(ROOT, "resources", "instruments.tsv")
OUT = os.path.join(ROOT, "resources", "General MIDI.txt")

GM = """Acoustic Grand Piano|Bright Acoustic Piano|Electric Grand Piano|Honky-tonk Piano|
Electric Piano 1|Electric Piano 2|Harpsichord|Clavi|Celesta|Glockenspiel|Music Box|Vibraphone|
Marimba|Xylophone|Tubular Bells|Dulcimer|Drawbar Organ|Percussive Organ|Rock Organ|
Church Organ|Reed Organ|Accordion|Harmonica|Tango Accordion|Acoustic Guitar (nylon)|
Acoustic Guitar (steel)|Electric Guitar (jazz)|Electric Guitar (clean)|Electric Guitar (muted)|
Overdriven Guitar|Distortion Guitar|Guitar harmonics|Acoustic Bass|Electric Bass (finger)|
Electric Bass (pick)|Fretless Bass|Slap Bass 1|Slap Bass 2|Synth Bass 1|Synth Bass 2|Violin|
Viola|Cello|Contrabass|Tremolo Strings|Pizzicato Strings|Orchestral Harp|Timpani|
String Ensemble 1|String Ensemble 2|SynthStrings 1|SynthStrings 2|Choir Aahs|Voice Oohs|
Synth Voice|Orchestra Hit|Trumpet|Trombone|Tuba|Muted Trumpet|French Horn|Brass Section|
SynthBrass 1|SynthBrass 2|Soprano Sax|Alto Sax|Tenor Sax|Baritone Sax|Oboe|English Horn|
Bassoon|Clarinet|Piccolo|Flute|Recorder|Pan Flute|Blown Bottle|Shakuhachi|Whistle|Ocarina|
Lead 1 (square)|Lead 2 (sawtooth)|Lead 3 (calliope)|Lead 4 (chiff)|Lead 5 (charang)|
Lead 6 (voice)|Lead 7 (fifths)|Lead 8 (bass + lead)|Pad 1 (new age)|Pad 2 (warm)|
Pad 3 (polysynth)|Pad 4 (choir)|Pad 5 (bowed)|Pad 6 (metallic)|Pad 7 (halo)|Pad 8 (sweep)|
FX 1 (rain)|FX 2 (soundtrack)|FX 3 (crystal)|FX 4 (atmosphere)|FX 5 (brightness)|
FX 6 (goblins)|FX 7 (echoes)|FX 8 (sci-fi)|Sitar|Banjo|Shamisen|Koto|Kalimba|Bag pipe|Fiddle|
Shanai|Tinkle Bell|Agogo|Steel Drums|Woodblock|Taiko Drum|Melodic Tom|Synth Drum|
Reverse Cymbal|Guitar Fret Noise|Breath Noise|Seashore|Bird Tweet|Telephone Ring|Helicopter|
Applause|Gunshot"""
GM_NAMES = [n.strip() for n in GM.replace("\n", "").split("|")]
assert len(GM_NAMES) == 128

# name: (program, fields). Names beyond the dialogs' lists are common
# spellings of the same instruments, found by partial match.
INSTRUMENTS = {
    "Piano": (1, ":TREBLE&BASS"), "Pianoforte": (1, ":TREBLE&BASS"),
    "Organ": (20, ":TREBLE&BASS"), "Harpsichord": (7, ":TREBLE&BASS"),
    "Celesta": (9, ":+12:TREBLE&BASS"), "Accordion": (22, ":TREBLE&BASS"),
    "Keyboard": (1, ":TREBLE&BASS"),
    "Violin": (41, ":TREBLE"), "Viola": (42, ":ALTO:TREBLE"),
    "Violoncello": (43, ":BASS:TENOR:TREBLE"), "Cello": (43, ":BASS:TENOR:TREBLE"),
    "Double Bass": (44, ":-12:BASS8"), "Contrabass": (44, ":-12:BASS8"),
    "Piccolo": (73, ":+12:TREBLE"), "Flute": (74, ":TREBLE"), "Recorder": (75, ":+12:TREBLE"),
    "Oboe": (69, ":TREBLE"), "Cor Anglais": (70, ":-7:TREBLE"), "English Horn": (70, ":-7:TREBLE"),
    "Clarinet": (72, ":-2:TREBLE"), "Clarinet in A": (72, ":-3:TREBLE"),
    "Bass Clarinet": (72, ":-14:TREBLE:BASS"), "Bassoon": (71, ":BASS:TENOR"),
    "Contrabassoon": (71, ":-12:BASS"),
    "Soprano Saxophone": (65, ":-2:TREBLE"), "Alto Saxophone": (66, ":-9:TREBLE"),
    "Tenor Saxophone": (67, ":-14:TREBLE"), "Baritone Saxophone": (68, ":-21:TREBLE"),
    "Saxophone": (66, ":-9:TREBLE"),
    "Horn": (61, ":-7:TREBLE:BASS"), "French Horn": (61, ":-7:TREBLE:BASS"),
    "Trumpet": (57, ":-2:TREBLE"), "Trumpet in C": (57, ":TREBLE"),
    "Cornet": (57, ":-2:TREBLE"), "Flugelhorn": (57, ":-2:TREBLE"),
    "Trombone": (58, ":BASS:TENOR"), "Euphonium": (59, ":BASS"), "Tuba": (59, ":BASS"),
    "Timpani": (48, ":BASS"), "Glockenspiel": (10, ":+24:TREBLE"),
    "Xylophone": (14, ":+12:TREBLE"), "Vibraphone": (12, ":TREBLE"), "Marimba": (13, ":TREBLE&BASS"),
    "Soprano": (53, ":TREBLE"), "Mezzo-soprano": (53, ":TREBLE"), "Alto": (53, ":TREBLE"),
    "Tenor": (53, ":-12:TREBLE8"), "Baritone": (53, ":BASS"), "Bass": (53, ":BASS"),
    "Choir": (53, ":TREBLE:BASS"), "Voice": (54, ":TREBLE"),
    "Guitar": (25, ":-12:TREBLE8"), "Classical Guitar": (25, ":-12:TREBLE8"),
    "Acoustic Guitar": (26, ":-12:TREBLE8"), "Electric Guitar": (28, ":-12:TREBLE8"),
    "Bass Guitar": (34, ":-12:BASS8"), "Harp": (47, ":TREBLE&BASS"),
    "Mandolin": (26, ":TREBLE"), "Lute": (25, ":-12:TREBLE8"), "Banjo": (106, ":TREBLE"),
    "Ukulele": (25, ":TREBLE"), "Harmonica": (23, ":TREBLE"), "Bagpipes": (110, ":TREBLE"),
    "Melody": (1, ":TREBLE"),
}

# Unpitched instruments: drum maps by stave line count. Each map is
# {stave position: General MIDI key}.
DRUM_NAMES = ["Percussion", "Drum Set", "Drum Kit", "Drums", "Snare Drum", "Bass Drum",
              "Cymbals", "Triangle"]
ONE_LINE = {"Percussion": 38, "Drum Set": 38, "Drum Kit": 38, "Drums": 38, "Snare Drum": 38,
            "Bass Drum": 36, "Cymbals": 49, "Triangle": 81}
# The usual drum-kit placing on five lines.
KIT = {11: 44, 13: 36, 14: 41, 15: 43, 16: 45, 17: 38, 18: 47, 19: 50, 20: 51, 21: 42,
       22: 49, 23: 57}


def fields_for_map(mapping):
    return "".join(":%d:%d" % (48 + pos, key + 1) for pos, key in sorted(mapping.items()))


def drum_line(lines):
    parts = []
    for name in DRUM_NAMES:
        if lines == 1:
            key = ONE_LINE[name]
            # The line and the spaces either side of it.
            mapping = {pos: key for pos in range(17, 24)}
        elif lines == 5 and name in ("Percussion", "Drum Set", "Drum Kit", "Drums"):
            mapping = KIT
        else:
            key = ONE_LINE[name]
            mapping = {pos: key for pos in range(20 - 2 * (lines - 1) - 1, 22)}
        parts.append('"%s"%s' % (name, fields_for_map(mapping)))
    return "%d %s" % (1000 + lines, ", ".join(parts))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--out", default=OUT, help="the file to write (or compare with)")
    args = parser.parse_args()
    english = []
    with open(TSV, encoding="utf-8") as f:
        for row in csv.reader((l for l in f if not l.startswith("#")), delimiter="\t"):
            if row and row[0] == "instrument":
                english.append(row[3])
    missing = [n for n in english if n not in INSTRUMENTS and n not in DRUM_NAMES]
    if missing:
        sys.exit("make_general_midi: no program for: " + ", ".join(missing))

    by_program = {}
    for name, (program, fields) in INSTRUMENTS.items():
        by_program.setdefault(program, []).append((name, fields))

    out = ["// Instrument table: General MIDI programs, transpositions, clefs and drum maps.",
           "// Made by tools/generalmidi/make_general_midi.py; do not edit by hand."]
    # Drum maps first, so that an unpitched name never reaches a program line.
    for lines in range(1, 6):
        out.append(drum_line(lines))
    for program in range(1, 129):
        gm = GM_NAMES[program - 1]
        names = by_program.get(program, [])
        parts = []
        # The program's own name comes first (the name of the program);
        # when an instrument shares it, that instrument's fields go with it.
        own = [fields for name, fields in names if name.lower() == gm.lower()]
        parts.append('"%s"%s' % (gm, own[0] if own else ""))
        for name, fields in names:
            if name.lower() != gm.lower():
                parts.append('"%s"%s' % (name, fields))
        out.append("%d %s" % (program, ", ".join(parts)))
    text = "\n".join(out) + "\n"
    assert max(len(l) for l in out) < 1000
    data = text.encode("cp1252")
    if args.check:
        with open(args.out, "rb") as f:
            if f.read() != data:
                sys.exit("make_general_midi: %s is out of date" % args.out)
        return
    with open(args.out, "wb") as f:
        f.write(data)
    print("wrote %s (%d lines)" % (args.out, len(out)))


if __name__ == "__main__":
    main()
