// The engine object mask: whether a candidate rectangle of one stave meets
// something the recognition engine has already read there, so that the
// application's own recognisers skip it.
#ifndef TALLOWMERE_READING_ENGINEMASK_H
#define TALLOWMERE_READING_ENGINEMASK_H

#include "reading/PageRecords.h"

// Classes of engine objects a caller may leave out of the test (`flags`).
enum : unsigned {
  kMaskHeads = 1,           // noteheads of kinds 0-4
  kMaskRests = 2,           // rest "heads", kinds 6-13
  kMaskClefs = 4,
  kMaskKeySignatures = 8,
  kMaskBarlines = 16,
  kMaskTimeSignatures = 32,
  kMaskDynamics = 64,
  kMaskLyrics = 256,
  kMaskFlowControls = 512,
  kMaskFloatingSymbols = 1024,
  kMaskStems = 2048,
  kMaskAccidentals = 4096,  // the two further objects of each note
  kMaskChordItems = 8192,   // the attached objects of each chord
};

// Columns x1..x2 by rows y1..y2 of page stave s (of `count`) against the
// engine's model of that stave: -1 when nothing is met; otherwise the right
// edge (at least 0) of the first object met, in the model's order (per bar:
// heads with their stem and attached objects, clefs, key signatures, the
// closing barline, the time signature; then the stave's dynamics, lyrics,
// flow controls and floating symbols). 0 when the model has no such system
// or stave place; -1 when there is no model at all (handwritten reading,
// or a read measured without the engine). Each stave's boxes are gathered
// once per model.
int Varden_RectWithinVardenObject(const stave* staves, int count, int s, int x1, int y1, int x2, int y2, unsigned flags);

#endif
