// exptniff: the engine's score model as a NIFF 6b file ("RIFX", big-endian).
//
// The writer has its own chunk and tag code. The setup section holds the
// chunk length table (73 entries in ascending byte order), an INFO list
// with "ISFT" only, the 'nnfo' chunk, one part per part of the score with a
// LyricVerseOffset tag per verse, the string table ("?*?" at offset 0, so a
// string never put in the table names it) and the fonts (two lyric fonts,
// then one per group of stave-text size-styles). The data section holds
// pages (with the private tag 255 naming the page image), systems and
// staves of time slices with the notation at each moment: chords, rests,
// clefs, keys, times, barlines and repeat signs, texts and chord symbols,
// dynamics, hairpins, slurs and ties (four nodes over a system break).
//
// Units: 1/720 inch from output units by the page spacing and the
// configured scan resolution; vertical positions from the bottom line.
//
// A grey note is a chord without a known time: exptNIFFg writes it in the
// time group where it stands, exptNIFFm leaves it out. The score must be
// prepared (timed, attached, pitches and bar start times).
//
// The file is built in memory and written to a temporary file beside
// `path`, renamed over it once complete and closed: a failure leaves the
// old file. Tags: "Xmemniff" (no memory for the slur or hairpin tables),
// "Xopenniff" (the file cannot be made), "Xwritniff" (a write or the close
// failed, or no memory for the file or string buffers).
#ifndef TALLOWMERE_CODE_VARDEN_EXPTNIFF_H
#define TALLOWMERE_CODE_VARDEN_EXPTNIFF_H

#include "Code/Varden/Mscript.h"

const char* exptNIFFg_mscripttofile(MScriptScore* score, const char* path);
const char* exptNIFFm_mscripttofile(MScriptScore* score, const char* path);
// Frees the slur and hairpin tables; any number of calls.
void exptniff_tidyup();

// The stave-text conversion: a chord symbol (type 1), unless chord symbols
// are written as text, is cut to 31 characters with its flats ("b" second,
// or two after a "/") written "@". `out` holds MSCRIPT_STAVETEXTSIZE.
void exptniff_convertstexttonifftext(const MScriptStaveText* text, char* out);

#endif
