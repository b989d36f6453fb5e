// Chord-symbol text: the vocabulary between a chord symbol's three numbers
// (root key, chord type, bass key) and its text.
//
//   isGuitarKey, isGuitarChordType, isGuitarBassValue
//       parse a root, a type suffix or a "/bass" at the start of a text;
//   couldBeGChordText
//       decides whether a recognised text can be a chord symbol, after
//       mending the characters text recognition confuses (8 -> B, O -> D...);
//   constructGuitarChordSymbol
//       the display string from the three numbers (key names are string
//       resources 1040 + key, type suffixes 1106 + type).
//
// Keys 0-16: C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#, Ab, A, A#, Bb, B.
// C and F (with or without #) are matched in either case, the other keys in
// exact case, so that a lower-case "d" or "b" in a text is not taken for a
// key. Types 1-48 are matched ignoring case, longest spelling first; type 0
// is the plain major chord (no suffix).
#ifndef TALLOWMERE_EXPORT_CHORDSYMBOL_H
#define TALLOWMERE_EXPORT_CHORDSYMBOL_H

#include "document/InstrumentAbbr.h"  // alphanumeric: letters and digits, CJK included

constexpr int kChordKeys = 17;
constexpr int kChordTypes = 49;  // 0-48
constexpr int kChordKeyNameResource = 1040;
constexpr int kChordTypeResource = 1106;

// The key at the start of `text`, or -1; `*length` the characters matched
// (0 when none).
int isGuitarKey(const char16_t* text, int* length);
// The chord type (1-48) at the start of `text`, or -1.
int isGuitarChordType(const char16_t* text, int* length);
// A slash (or "I", "l", "1", "|", "t", which recognition mistakes for one)
// and a key: the key, or -1; the length counts both.
int isGuitarBassValue(const char16_t* text, int* length);
// True when the text can be a chord symbol; `cleaned` (room for at least 16
// units) receives the mended text. The box values are not used.
bool couldBeGChordText(const char16_t* text, int left, int top, int right, int bottom,
                       char16_t* cleaned);
// The display string: root name, type suffix, and "/" with the bass name
// when the bass differs from the root. One static buffer, overwritten by the
// next call.
const char16_t* constructGuitarChordSymbol(unsigned root, unsigned type, unsigned bass);

#endif
