// Stem directions of beamed chords, which re-spelling and the editor call
// after a chord changed: a re-spelled chord moves by whole steps with its
// stem, and the group it is beamed with is then put right.
#ifndef TALLOWMERE_DOCUMENT_TRANSPOSE_NOTETAILS_H
#define TALLOWMERE_DOCUMENT_TRANSPOSE_NOTETAILS_H

#include <cstdint>

// Recomputes the stem direction of the chord at `offset` of slot `slot` and
// of the chords beamed to it in its voice within the bar.
void updateNoteTailDirection(int slot, int32_t offset);

#endif
