// The cut buffer (one item, filled by copy and cut), placing mode (a new
// item follows the pointer until the next click in the score window places
// it) and pasting the cut buffer into the score.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_CUTBUFFER_H
#define TALLOWMERE_EDITOR_CUTBUFFER_H

#include <cstdint>

// The longest item of any kind: a text of the largest 16-bit length.
constexpr int kCutBufferBytes = 65538;
extern uint8_t cuttingBlock[kCutBufferBytes];
extern bool cuttingBlockEmpty;
// Placing mode's drawn stave (-2 the page level) and the score window's
// caret kind (0-3, -1 none). placeobject is the drawing's
// (rendering/EditorState.h).
extern int placestave;
extern int currentcaret;
// The cut buffer is being pasted: the attaching operations take it as it
// is and open no dialog.
extern bool g_PastingObject;

// Copies the selection into the cut buffer: the edit block of a single
// selection (a chord with its chosen notes only), or the first item of a
// multi-selection. A tuplet goes back to its template form (n in the time
// of m). Nothing without a selection.
void fillCuttingBlock();
// The length of the item in the cut buffer (0 when empty).
int CutBufferLength();
// Enters placing mode for the edit block.
void PlaceObject();
// Puts the cut buffer into the score: attached to the selected chord or
// rest, over the selected item when the two are compatible, or placed
// with the pointer when nothing is selected.
void pasteCuttingBlock();

#endif
