// The note value finder: for every filled head of a stave group, follow
// each of its measured stems to the end, sample the ink leaving the stem
// along the beam and flag slants (LineTemplates.h), analyse it into beams
// and flags per stem and side (NoteValueEvidence.h), clean up the heads,
// stems and beams in a fixed sequence of passes, and write each head's
// value, stem direction and stem side.
//
// Images are 1 bit a pixel, bit (x mod 8) of byte x / 8 of a row, 1 = ink.
// The searches run on the line-free copy of the page.
#ifndef TALLOWMERE_RECOGNITION_NOTEVALUES_H
#define TALLOWMERE_RECOGNITION_NOTEVALUES_H

#include "reading/PageRecords.h"
#include "reading/StaveGeometry.h"
#include "recognition/NoteValueEvidence.h"

// Take the engine's beams and flags as they are (no own value search).
struct text16;
struct text256;

extern bool g_UseVardenBeamsFlags;  // off
// Tests: 1 fails the search record's allocation, 2-5 one stem's array.
extern int g_FailValueAllocation;

// Values of the notes of the stave group whose first stave is `group`.
// `image` is the line-free page, `words` its row length in 32-bit words
// less one and `rows` its row count less one. False when the read was
// stopped (values unchanged) or memory ran out (message 458); true and
// nothing changed with the engine's beams and flags chosen or when the
// page is read in the handwritten-music mode (`handwritten`, the reading
// task's mode of the page). The texts are not used.
bool FindNoteValues(const char* image, int words, int rows, stave* staves, int* nStaves, note* notes, int* nNotes,
                    symbol* symbols, int* nSymbols, int group, const text16* shorts, int nShorts,
                    const text256* longs, int nLongs, bool handwritten);

// The search tolerances and sizes of one stave that the searches use.
struct ValueStave {
  int s = 0;          // page stave
  int S = 1;          // SlightShift
  int sm = 1;         // smSlightShift
  float hg = 1.0f;    // half the line spacing
  int h = 1;          // hg truncated
  int thick = 1;      // line thickness
};
ValueStave ValueStaveOf(const stave* staves, int nStaves, int s);

// Fill `bfd` with what leaves stem `stemX` of note i on side `side` (0 left,
// 1 right): up from the top of the head (stems 0, 1) or down from its
// bottom (stems 2, 3), the stem `searchLen` pixels long.
void FNVsearchup(const PageBits& image, note* notes, int* nNotes, int i, const stave* staves, int nStaves,
                 const ValueStave& vs, beamflagdata* bfd, int side, int searchLen, int stemX);
void FNVsearchdown(const PageBits& image, note* notes, int* nNotes, int i, const stave* staves, int nStaves,
                   const ValueStave& vs, beamflagdata* bfd, int side, int searchLen, int stemX);

// Moves *y to the furthest head (its `y1`; down: its `y1` plus the
// spacing) of note i's chord in the stem's direction: heads a second or a
// third apart overlapping note i in x, same stave and size.
void skipNotes(int x1, int x2, int s, int* y, bool up, const stave* staves, int nStaves, const note* notes,
               const int* nNotes, int i);

// The line tests at one row. LB: how far a level-or-slanted run of ink
// reaches from the stem, in steps of S; plain: hits x 100 / p over the
// first p points of a slant (the first miss after point 0 ends); F: 100
// when every point after point 0 of a flag slant has ink near it.
int FNVlinevalueLB(const PageBits& image, int stemX, int dir, int row, int slope, int S);
int FNVlinevalue(const PageBits& image, int stemX, int dir, int p, int row, const int* xs, const int* ys);
int FNVlinevalueF(const PageBits& image, int stemX, int dir, int p, int row, const int* xs, const int* ys);

// The scanners: blocks of rows whose line value reaches the threshold,
// per slant, rows from y0 in steps of `step` (negative: upwards) until the
// first row at or beyond `end`. False from the long-beam scan when a block
// holds more than 255 rows.
bool FNVgetdataLB(const PageBits& image, beamflagdata* bfd, int stemX, int dir, int y0, int end, int step,
                  int minLen, int S);
void FNVgetdata(const PageBits& image, beamflagdata* bfd, int stemX, int dir, int y0, const int* yend, int step,
                int p);
void FNVgetdataF(const PageBits& image, beamflagdata* bfd, int stemX, int dir, int y0, int end, int step, int p,
                 const int (*xs)[7], const int (*ys)[7]);
// The length of a long-beam block from its rows' run lengths (steps of S).
int getBlockLength(const int* lengths, int n, int S);

// Filters of one search's tables.
void FNVdeletetoothin(beamflagdata* bfd, int limit);
void FNVdeletetoothin2(beamflagdata* bfd, int limit);
void FNVdeletetoothick(beamflagdata* bfd, int maxThick, int minTop);
// A long-beam line no longer than 3 spaces (2 when level) stays only when it
// reaches the stem of another chord (on a neighbouring stave: marked
// cross-stave).
void FNVdeleteshortlongbeams(beamflagdata* bfd, int dir, const note* notes, int nNotes, const ValueStave& vs,
                             int stemX, int i);
// A flag block is dropped where a head, or an accidental read for a note
// and standing clear of the stem, lies in the flag's box.
void FNVdeletenoteflags(beamflagdata* bfd, const int (*xs)[7], const int (*ys)[7], const note* notes, int nNotes,
                        const ValueStave& vs, int stemX);

#endif
