// The clean-up passes that turn the raw template matches of one stave into
// one record per symbol, run after the stave's search in this order: sort,
// convertQRests, convertSmallClefs, removeRubbish, amplifyTimeSigs, (the
// barline finder,) removeOverlaps. Each works on the records from `first`
// (the count before the stave's search) to the end of the array.
//
// The part tables (NumComponents, DoubleWidth) and the neighbour tables come
// from the symbol template file; without it every symbol has one part and
// no neighbours.
#ifndef TALLOWMERE_RECOGNITION_SYMBOLCLEANUP_H
#define TALLOWMERE_RECOGNITION_SYMBOLCLEANUP_H

#include <cstdint>

#include "reading/PageRecords.h"

// The eighth, sixteenth and 32nd rests share the eighth-rest hook: each live
// one is copied as the other two readings (while the count is at most 1,021
// before a pair), for the part merger to choose from.
void convertQRests(symbol* symbols, int first, int* count);

// Small clefs (80-87) become the clefs they stand for (1-8).
void convertSmallClefs(symbol* symbols, int first, int count);

// Merges the parts of each symbol into one record, whose certainty is the
// weighted mean of its parts' (a missing part counts 0); records below
// `low` are deleted, the others get their doubt from the pair (low, high).
// A clef at the stave's start of which some part was found counts as found
// at `low`. h is half the line spacing.
void removeRubbish(const stave* staves, int staveCount, int n, symbol* symbols, int first, int* count,
                   float h, int16_t low, int16_t high);

// Time-signature digits with a partner above or below end at doubt -64 or
// lower (protected from removeOverlaps); a lone digit gains 10.
void amplifyTimeSigs(symbol* symbols, int first, int count);

// Plausibility of record `index` (larger is more plausible): its own bonus
// plus the neighbour-table bonuses of the records beside it, 64 for a
// barline followed by a full time signature, 10 for clefs 1 and 2.
int dodgySymbBonus(const symbol* symbols, int count, int index);

// Of two records whose boxes overlap, the one of larger doubt less bonus is
// deleted (the later one on a tie). Barlines conflict only with time digits
// that do not stand right of them; protected digits only with time records
// and barlines 49-57. n is the page stave the records were read on.
void removeOverlaps(const stave* staves, int staveCount, int n, symbol* symbols, int first, int* count);

// Eighth and quarter rests (68, 69) of doubt 0 or more off the middle band
// (topPos other than 6) are deleted unless a live note of their stave
// overlaps them horizontally. Not part of the reading sequence.
void removeBadOffsetRests(const note* notes, int noteCount, symbol* symbols, int* count,
                          const stave* staves, int staveCount, int groupFirst);

#endif
