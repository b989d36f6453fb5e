// The score staves of a page being read: which of the score's instrument
// lines each stave of the page shows, growing the score's stave set to the
// page's largest system.
#ifndef TALLOWMERE_PAGETEXT_SCORESTAVES_H
#define TALLOWMERE_PAGETEXT_SCORESTAVES_H

#include <cstdint>

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// Run once a page, after its staves and texts are found and before its
// first stave group: raises the score's stave count (slot 0 included, in
// readScan) to the largest system's staves plus one (the score's first page
// sets it outright), gives each new score stave its line count, tablature
// and size flags from that system and an empty name (slot 0 is invisible and
// named by message 688), sets every text type but 255 to 0, and writes each
// page stave's score stave number (from 1) into its `ingroup`. Answers 1.
int processInstruments(text16* shorts, int* shortCount, text256* longs, int* longCount, stave* staves, int* n);

// Would read an instrument name from a text in front of the staves; answers
// no: names are not read.
bool TT_Instrument(const char16_t* text, int left, int top, int right, int bottom, const stave* staves, int n,
                   int16_t* staveNumbers, int staveNumberCount);

#endif
