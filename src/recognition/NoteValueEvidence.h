// The evidence of beams and flags along the stems of noteheads: the raw
// blocks one stem search finds (`beamflagdata`), their analysis into beam
// and flag counts per stem and side (`notebfdata`), and the transfer of the
// analysed counts into each note's value and stem fields.
//
// Rows are page-image rows (y down). A search measures its blocks as
// distances from a reference row y0 half a space beyond the head: for an
// upward search a block from offset t to offset b covers rows y0 - b to
// y0 - t, for a downward one rows y0 + t to y0 + b. hg is half the stave
// spacing in pixels; S the stave's SlightShift.
#ifndef TALLOWMERE_RECOGNITION_NOTEVALUEEVIDENCE_H
#define TALLOWMERE_RECOGNITION_NOTEVALUEEVIDENCE_H

#include <cstdint>

#include "reading/PageRecords.h"
#include "recognition/BeamCleanup.h"

// The search record `beamflagdata` and the analysed records `notebfdata`
// (with their `sideFlags` bits) are declared with the clean-up passes that
// read them.
constexpr int kLevelSlant = 14;
constexpr int kMaxBeams = 5;         // beam lines kept per side
constexpr int kMaxStubLines = 10;    // stub lines kept per side
constexpr int kEvidenceRecords = kNoteCapacity;  // one record per note and stem

// The number of beams a block `thickness` rows thick stands for: up to
// 1.25 spaces one, up to 2.5 spaces two, beyond that thickness / hg
// rounded up to even and halved. A small head (cue, grace) counts with
// 0.6 hg.
int calcnbeams(int thickness, float hg, int small);

// Fills side `side` (0 left, 1 right) of `rec` from the search in `bfd`
// and the matching `sideFlags` bits, and sets the note's `beamTop` and
// `beamBottom` (0 and 0 when the side holds nothing). S and sm are the
// stave's SlightShift and smSlightShift. Long-beam groups are rated by
// their lines and length; stubs next to the chosen long beam add beams (up
// to 5 in all); flags count only when no beam is found.
void FNVanalysedata(const beamflagdata* bfd, int side, notebfdata* rec, float hg, note* n, int S, int sm);

// The array of stem k: 1 up-left (A), 2 up-right (B), 3 down-left (C),
// 4 down-right (D); null for any other k.
notebfdata* chooseNotetails(notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D, int k);

// Writes every note's stem direction, stem side, beaming and value from
// the evidence of its chosen stem. A head with stems both ways and no head
// of its stave above or below splits into a down-stem record (`layer` 1)
// followed by an up-stem copy, the four arrays moving with the notes; no
// split when the array holds more than 4,094. Heads with no stem left get
// `dodgy` 100. The shortest value given is a semiquaver: two or more marks
// give `type` 3.
void FNVtransferdata(note* notes, int* count, notebfdata* A, notebfdata* B, notebfdata* C, notebfdata* D);

#endif
