// Chord names and chord diagrams of a read page as chord-diagram items of
// the stave stream, placed relative to the note or rest they hang on.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_CHORDDIAGRAMS_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_CHORDDIAGRAMS_H

#include "document/ItemCodec.h"
#include "reading/PageRecords.h"

namespace pagebuild {

// An offset in image pixels as whole millimetres, truncated toward zero and
// held to the +-127 a position byte keeps.
int OffsetMm(int pixels, double toMm);

// Root, type and bass of a chord name: false (all 0) when it does not start
// with a root; an unknown type is 0 and a missing bass is the root.
bool ReadChordName(const char16_t* name, int* root, int* type, int* bass);

// The item of diagram `frame` hanging on an owner whose left edge is
// `ownerLeft`, on a stave whose middle row is `staveMiddle`. False (nothing
// written) for a first fret that fits no grid (above 15 and not 255, which
// means a name without a grid) or a string value above 7.
bool WriteChordDiagram(itemcodec::ItemEncoder& out, const guitarframe& frame, int ownerLeft,
                       int staveMiddle, double toMm);

}  // namespace pagebuild

#endif
