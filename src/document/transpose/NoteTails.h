// The editor's stem-direction service, as re-spelling calls it. Until the
// score editor is built this keeps every stem as it is: a re-spelled chord
// moves by whole steps with its stem, which the editor puts right when it
// recomputes the stems of the chords beamed with it.
#ifndef TALLOWMERE_DOCUMENT_TRANSPOSE_NOTETAILS_H
#define TALLOWMERE_DOCUMENT_TRANSPOSE_NOTETAILS_H

#include <cstdint>

// Recomputes the stem direction of the chord at `offset` of slot `slot` and
// of the chords beamed to it in its voice within the bar.
void updateNoteTailDirection(int slot, int32_t offset);

#endif
