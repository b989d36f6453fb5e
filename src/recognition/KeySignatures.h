// The key-signature reader of five-line staves: after a clef near the
// stave's start, and after a barline that can bring a key change, a row of
// flats and then a row of sharps is looked for at the places the clef in
// force gives them, each accidental checked by its vertical strokes; the
// longer row (flats on equal counts) becomes one record of code 16 or 17
// whose value is the number of accidentals.
//
// Images as for the big-symbol finder (line-free, rows less one).
#ifndef TALLOWMERE_RECOGNITION_KEYSIGNATURES_H
#define TALLOWMERE_RECOGNITION_KEYSIGNATURES_H

#include "reading/PageRecords.h"

// Band positions (a band b spans positions b to b + 4) of the accidentals,
// first to last, for clef codes 1 to 8 (row code - 1).
extern const int keysigPoses_Flat[8][7];
extern const int keysigPoses_Sharp[8][7];

// Reads stave n, triggered by the records first..*count-1 (records it adds
// are passed over). `groupFirst` and the notes are not used.
void getKeySigs(const char* image, int rowWords, int rows, const stave* staves, int staveCount, int groupFirst, int n,
                int staveNumber, symbol* symbols, int first, int* count, note* notes, int* noteCount);

// Pruning of one record per accidental by the order accidentals are
// written in after the clef in force: records that start too far from the
// clef or out of order are deleted. The second also ends a row at a note.
void removeDodgyKeySigsPre(symbol* symbols, int* count);
void removeDodgyKeySigs(const note* notes, int noteCount, symbol* symbols, int* count);

#endif
