// Ties in the gap between two close chords: engravers set the tie of two
// chords a spacing or so apart as a short, nearly flat arc between the heads,
// too short for the curve search to seed or grow.
#ifndef TALLOWMERE_RECOGNITION_GAPTIES_H
#define TALLOWMERE_RECOGNITION_GAPTIES_H

#include <cstdint>

#include "reading/PageRecords.h"

// On a five-line stave `st` (none on tablature), for each live head of
// stave k (place in its group) and the nearest head right of it at the same
// position, its gap at least a third of a spacing and at most two (`gap`,
// the stave's line spacing), with no other head in between: the columns of
// the gap, a quarter of a spacing in from both heads, are searched in the
// band three quarters of a spacing round the heads' row for a thin run of
// ink (at most a third of a spacing tall, the rows of the stave's lines and
// of ledger lines, predicted from the heads' positions, left out). A line
// of such runs that keeps to its row within an eighth of a spacing from
// column to column through four fifths of the gap and rises or falls at
// most half a spacing is a tie: it is appended to `curves` (while fewer
// than 512 are held) and linked to the two heads (start and end items),
// once for a pair of chords, and not where a curve already joins the two
// chords. `bits` is the page image, 1 bit a pixel, rows `rowBytes` long,
// bit 0 of a byte its leftmost pixel, 1 ink, rows 0..lastRow. Returns the
// number of ties added.
int FindGapTies(const uint8_t* bits, int rowBytes, int lastRow, const stave& st, int gap, int k, note* notes,
                int noteCount, slurtie* curves, int* curveCount);

#endif
