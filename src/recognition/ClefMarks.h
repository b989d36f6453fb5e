// The octave mark of a clef: the small "8" printed just below a clef (it
// sounds an octave lower, the guitar's treble clef) or just above it (an
// octave higher). The mark stands apart from the clef and the stave lines,
// so it is read from the page image once the clef is known.
#ifndef TALLOWMERE_RECOGNITION_CLEFMARKS_H
#define TALLOWMERE_RECOGNITION_CLEFMARKS_H

#include "reading/PageRecords.h"
#include "reading/StaveGeometry.h"

// The mark in the rows from `from` (next to the stave's outer line) towards
// `to` (exclusive; below the stave when to > from, above it otherwise), in
// the clef's columns x1 to x2: true for a small figure eight of about a
// space's height that stands apart, after at most the clef's own ink that
// reaches the line; below the clef also one whose hairlines a blurred or
// thinned print lost (its spine and flecks, neither solid nor a ring, with
// nothing running on beside it).
bool ClefOctaveMarkIn(const PageBits& image, int x1, int x2, int from, int to, double gap);

// Sets the octave code (`value`: 1 an octave down, 2 up) of every clef
// record (codes 1 to 8) of stave n from index `first` on that has none,
// from a mark below or above it.
void readClefOctaveMarks(const char* image, int rowWords, int rows, stave* staves, int staveCount, int n,
                         symbol* symbols, int first, int count);

#endif
