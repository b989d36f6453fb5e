// Augmentation dots after notes and rests, and giving the heads of a chord
// one number of dots.
#ifndef TALLOWMERE_RECOGNITION_DOTS_H
#define TALLOWMERE_RECOGNITION_DOTS_H

#include "reading/PageRecords.h"
#include "recognition/Appenditures.h"

// Whether the dots of the engine's own notes and rests stand for the dot
// search's (off: the application searches every five-line stave).
extern bool g_UseVardenDots;

// Whether columns x1..x2 by rows y1..y2 hold one dot: a blob at most
// `widest` columns wide and from SlightShift to `tallest` rows high, with a
// blank row above and below it, clear of the area's left column and of its
// right part. `left` and `right` receive the dot's columns, `rowsFrom` and
// `rowsTo` (when given) its rows.
bool DotinArea(const ItemImage& image, int x1, int y1, int x2, int y2, int widest, int tallest, int slightShift,
               int& left, int& right, int* rowsFrom = nullptr, int* rowsTo = nullptr);

// Moves the right edge of note i's dot area back to the next head on its
// stave; `h` is half the stave's gap.
void restricttoNoteN(int* right, int, int, int i, const note* notes, const int* count, float h);
// The same for the dot area of rest k.
void restricttoNoteS(int* right, int k, const note* notes, const int* count, const symbol* symbols);
// Right edge of the rightmost chord mate overlapping note i (same stave,
// value and size), or -1. Sets note i's `isLowest` and `isHighest`.
int findotherstartx(note* notes, const int* count, int i);
// Gives the heads of each chord the rounded mean of their dots.
void APequalisechords(note* notes, int* count, const stave* staves, int staveCount, int first, bool);

// The dot searches of the notes and of the rests of the stave group at page
// stave `first`; false when stopped.
bool FindNoteDots(const ItemImage& image, const stave* staves, int staveCount, note* notes, int* count,
                  symbol* symbols, int* symbolCount, int first);
bool FindRestDots(const ItemImage& image, const stave* staves, int staveCount, note* notes, int* count,
                  symbol* symbols, int* symbolCount, int first);

#endif
