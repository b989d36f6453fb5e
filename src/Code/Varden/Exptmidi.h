// exptmidi: the engine's score model as a Standard MIDI File.
//
// Format 1 at 96 ticks a quarter note: a tempo track (producer text, key,
// tempo and time signatures) and one track per output slot of the first
// system. Notes of a stave start after the initial silence (the rest of an
// opening upbeat bar); tied notes sound as one, unisons of two voices as
// the longer note. Channel 10 is never used: a stave with split voices
// takes two channels, a stave joined to the one below shares that stave's.
//
// The score must be prepared (timed, attached, pitches and bar start
// times). Options come from the engine's configuration: tempo, velocity,
// repeats (played twice unless the file is for MCI playback), lyrics, which
// of a split stave's channels the up-stem voice takes.
//
// The file is written to a temporary file beside `path` that is renamed
// over it once complete and closed, so a failure leaves the old file.
// Tags: "Xopenmidi" (cannot be made), "Xwritmidi" (writing "MThd", "MTrk",
// a track's bytes, or the close failed), "Xputcmidi" (writing a 16- or
// 32-bit value failed), "Xmidimem" (no memory for a list). A note whose key
// falls outside 0..127 is left out and counted (exptMIDI_nofkeysleftout).
#ifndef TALLOWMERE_CODE_VARDEN_EXPTMIDI_H
#define TALLOWMERE_CODE_VARDEN_EXPTMIDI_H

#include "Code/Varden/Mscript.h"

// A bar of the score: page, system, stave in the system, bar. A negative
// page names the whole score.
struct exptmidi_barplace {
  int page, system, stave, bar;
};

enum { EXPTMIDI_TICKSPERQUARTER = 96 };

// `mci` non-zero: no repeats, the staves' mute flags silence their voices.
// `from` (null: the whole score) starts the file at that bar.
const char* exptMIDI_mscripttofile(MScriptScore* score, const char* path, int mci, const exptmidi_barplace* from);
// Milliseconds of the bar's actual length (a negative page: the first bar).
int exptMIDI_millisecsinbar(const MScriptScore* score, int page, int system, int stave, int bar);
// Milliseconds from the start of the file to the bar (0 for a negative page).
int exptMIDI_millisecsuntil(const MScriptScore* score, int page, int system, int stave, int bar);
// Repeats played (1) or not (0) in place of the configured option, for
// the files that follow; -1 goes back to the option.
void exptMIDI_overriderepeats(int on);
// Ticks of silence before the first bar: the rest of an opening upbeat.
int exptMIDI_initialsilence(const MScriptScore* score);
// Notes of the last file left out for a key outside 0..127.
int exptMIDI_nofkeysleftout();
// The producer text of the tempo track.
const char* exptMIDI_producedbymessage();
void exptMIDI_tidyup();

#endif
