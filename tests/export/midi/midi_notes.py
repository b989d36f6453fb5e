#!/usr/bin/python3
# Prints the notes of a Standard MIDI File as parsed by python3-mido, one a
# line: "pitch onset length channel velocity" (ticks, channel 1-16), sorted;
# then "tracks N" and "division N". Exits 2 when mido refuses the file.
import sys

import mido

try:
    mid = mido.MidiFile(sys.argv[1])
except Exception as e:  # any parse failure fails the test
    print("mido: %s" % e)
    sys.exit(2)
notes = []
for track in mid.tracks:
    now = 0
    sounding = {}
    for msg in track:
        now += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            sounding.setdefault((msg.channel, msg.note), []).append((now, msg.velocity))
        elif msg.type in ("note_on", "note_off"):
            started = sounding.get((msg.channel, msg.note))
            if started:
                onset, velocity = started.pop(0)
                notes.append((msg.note, onset, now - onset, msg.channel + 1, velocity))
for n in sorted(notes, key=lambda n: (n[1], n[3], n[0])):
    print("%d %d %d %d %d" % n)
print("tracks %d" % len(mid.tracks))
print("division %d" % mid.ticks_per_beat)
