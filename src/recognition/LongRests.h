// The rests that fill whole bars of one stave group, settled just before
// the group is written: a multi-bar rest (73) stands alone between two
// barlines, a breve rest (72) is two bars (three with a whole rest after
// it), and a half or whole rest alone in its bar is one bar.
//
// The symbol array must be sorted by stave and x (sortSymbols2), so that
// neighbours in the array are neighbours on the stave.
#ifndef TALLOWMERE_RECOGNITION_LONGRESTS_H
#define TALLOWMERE_RECOGNITION_LONGRESTS_H

#include "reading/PageRecords.h"

// Right bound of a bar that nothing closes.
constexpr int kOpenBarEnd = 65536;

void convertLongRests(symbol* symbols, int* count, const note* notes, int noteCount);

// True when a live note (dodgy at most 5) of `staveIndex` lies wholly
// within columns xFrom to xTo.
bool noteBetween(const note* notes, int noteCount, int staveIndex, int xFrom, int xTo);

#endif
