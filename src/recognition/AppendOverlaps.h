// Clean-up passes for the items attached to notes (accidentals, dots,
// marks): where an attached item and a head, a stem, a symbol or another
// note's item claim the same ink, these decide which one stays.
//
// All passes work in place on the arrays of the stave group being finished.
// Deleting moves the later records down; a scan that deletes goes on at the
// same index so the record that moved in is examined next.
#ifndef TALLOWMERE_RECOGNITION_APPENDOVERLAPS_H
#define TALLOWMERE_RECOGNITION_APPENDOVERLAPS_H

#include "reading/PageRecords.h"

struct text16;
struct text256;

// Deletes item `item` of note `n`; later items move down one place.
void removeAppend(note* notes, int n, int item);

// An application head under another note's accidental goes; so does an open
// or small application head standing where a dotted note's dot is.
void removeNoteheadAppendOverlaps(note* notes, int* count);

// An application note's item lying more than a gap left of its note goes,
// unless a nearer head or a neighbour's accidental explains the distance.
void deleteDistantOnes(note* notes, int* count);
// Splits the double accidentals (codes 132-134) that meet an item of a later note.
void updateDoubles(note* notes, int* count);
// Items of two application notes 1-3 positions apart on one spot: the more
// doubtful one goes.
void removeAppendAppendOverlaps(note* notes, int* count);
// A quaver or crotchet rest not from the engine in an item's columns goes.
void removeSymbolAppendOverlaps(symbol* symbols, int* symbolCount, note* notes, int* count);
// An application minim head, or a short stem, through another note's item:
// that note goes.
void removeNotetailAppendOverlaps(note* notes, int* count, const stave* staves, int staveCount,
                                  int first);
// Any named symbol in an item's columns: the item goes (not the engine's
// notes' items while its key signatures are taken, nor its accidentals
// while its accidentals are).
void removeSymbolAppendOverlaps2(symbol* symbols, int* symbolCount, note* notes, int* count);

// Marks the top (`isHighest`) and bottom (`isLowest`) head of each chord
// among notes first.. of one stave, value and stem direction.
void setLowHighNotes(note* notes, int* count, int first);

// The articulation marks of the stave group that begins at `first`: with the
// engine's marks in use, those of its chords hang on the notes (item codes
// 144-159); the application reads none of its own. Always true.
bool FindNoteArticulation(const uint8_t* image, int words, const stave* staves, int staveCount,
                          note* notes, int* count, symbol* symbols, int* symbolCount, int first,
                          const text16* shortTexts, int shortTextCount, const text256* longTexts,
                          int longTextCount);

// Operations on marks (item codes 144-159) for an articulation reader.
// A symbol in a mark's columns: the more doubtful goes, the symbol on a tie.
void removeSymbolArticOverlaps(symbol* symbols, int* symbolCount, note* notes, int* count);
// A mark lying on a beam band goes.
void removeBeamArticOverlaps(note* notes, int* count);
// Texts against marks: nothing to settle yet.
void removeTextArticOverlaps(text16* shortTexts, int* shortTextCount, text256* longTexts,
                             int* longTextCount, note* notes, int* count);
// True when the box (edges included) touches a mark of a sure symbol or of a
// live note, or an object of the engine's result other than chord items.
bool withinArticulationEtc(int x1, int x2, int y1, int y2, const stave* staves, int staveCount,
                           int s, const note* notes, int count, const symbol* symbols,
                           int symbolCount, unsigned flags);

#endif
