// Sorting out the note reader's heads: grading their doubt, removing the
// many overlapping readings of one printed head, measuring the four possible
// stems of each head, and settling heads against the other symbols of a
// stave group. All passes work on the page's note array in place; a live
// head has `dodgy` at most 5, an own head `bonus` at most 99.
#ifndef TALLOWMERE_RECOGNITION_NOTESORTING_H
#define TALLOWMERE_RECOGNITION_NOTESORTING_H

#include <cstdint>

#include "reading/PageRecords.h"

// Grades every head's doubt from its certainty (thresholds lo and hi; 92
// and 96 for types 5 to 7); a head below the lower threshold is deleted.
void calcDodgys(note* notes, int* noteCount, int16_t lo, int16_t hi);
// Of two live heads at one place of one stave, deletes the weaker reading;
// true when the count is below 4,095 afterwards.
bool removeNoteNoteOverlaps(const stave* staves, int groupFirst, int staveCount, note* notes, int* noteCount,
                            int first);
// Tidies the heads of stave s just read (from `first`) and measures their
// stems.
void sortoutNotes(const uint8_t* image, int lastWord, note* notes, int* noteCount, const stave* staves,
                  int staveCount, int s, int groupFirst, float halfGap, int first);
// Measures the four stems (up-left, up-right, down-left, down-right) of the
// heads from `first`.
void setTailData(const uint8_t* image, int lastWord, note* notes, int* noteCount, int groupFirst,
                 const stave* staves, int staveCount, int s, int first, float halfGap);
// Follows one stem from (x0, y0) in strips `w` wide and `step` rows long;
// its length (steps) in *len, its offset and run bytes in pair[0], pair[1].
void getTail(const uint8_t* image, int lastWord, int x0, int y0, int w, int step, int16_t* len, uint8_t* pair,
             const note* notes, int noteCount, const stave* staves, int staveCount, int groupFirst, int self,
             bool headBeside, bool rightSide, bool down);
// One strip of a stem: 1 a clean stem, 2 a stem touching other ink, 0 none,
// -1 nothing stem-like at all; the stem's column offset in *offset.
int verticalLines2(const uint8_t* image, int lastWord, int x0, int y0, int w, int h, int16_t* offset,
                   int lastOffset, bool rightSide, bool wide, bool first);
// The smallest type of the live normal-size heads (other than `self`) in
// the rectangle; -1 none. Their longest stem and largest chord when asked.
int noteinXY(const note* notes, int noteCount, const stave* staves, int staveCount, int groupFirst, int xa, int xb,
             int ya, int yb, int self, int* maxTail, int* chordSize);
// Tidies the page's own heads once their values are known.
void sortoutNotes2(note* notes, int* noteCount, const stave* staves, int staveCount, int);
// Settles heads against the other symbols of the stave group at groupFirst.
void removeNoteSymbolOverlaps(note* notes, int* noteCount, symbol* symbols, int* symbolCount, const stave* staves,
                              int staveCount, int groupFirst);
// The plausibility bonus of head i: its bonus, plus 1, 2, 4 ... for each
// head of its chord.
int dodgyNoteBonus(const note* notes, int noteCount, int i, const stave* staves, int staveCount, int groupFirst);
// x1 moved past the first sure symbol of the stave that the range overlaps
// by a quarter of the narrower width.
int withinSymbol(const symbol* symbols, int symbolCount, int x1, int x2, int, int stave);
// Of n + 1 heads stacked on ledger lines (their rows in ys), deletes those
// beyond the largest gap.
void setLedgerLimit(note* notes, int* noteCount, int* ys, int* indices, int16_t n);

#endif
