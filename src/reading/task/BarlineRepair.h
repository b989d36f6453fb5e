// Barline repair of a stave group: the staves of a system share their
// barlines, the clefs at their start and their key and time signatures.
// Where one stave lacks what most show, or shows what the others do not,
// records are added, copied, moved or deleted; notes and symbols standing
// where clefs, signatures and barlines are go, the start of a split stave is
// marked, and an empty bar gets a whole-bar rest.
#ifndef TALLOWMERE_READING_TASK_BARLINEREPAIR_H
#define TALLOWMERE_READING_TASK_BARLINEREPAIR_H

#include "reading/PageRecords.h"

// Repairs the group starting at page stave `first`. `image` (the line-free
// page, row length `rowWords` words less one, `rows` rows less one) is what
// a key-signature search reads; null reads none.
void sortoutBarlines(const char* image, int rowWords, int rows, symbol* symbols, int* symbolCount, stave* staves,
                     int first, int staveCount, note* notes, int* noteCount);

// True when a sure object of group stave `k` (a symbol of doubt below 0
// other than codes 40 and 67-71, or a normal-size head of doubt below 0 and
// value 5 or shorter) overlaps the box strictly. `dubiousness` is unused.
bool betterNoteorSymbol(int x1, int y1, int x2, int y2, int dubiousness, const stave* staves, int staveCount,
                        int first, const note* notes, int noteCount, const symbol* symbols, int symbolCount, int k);

// Working storage of one repair: the barlines a stave can hold in the vote
// (more are left out).
constexpr int kRepairBarlinesPerStave = 128;

#endif
