// Text items of the page drawing pass, by type: page texts at fixed page
// positions (fitted to their scan rectangles), texts attached to the stave
// near the preceding chord, rehearsal boxes, coda and segno signs with
// their words, channel markers and their lines over bars, chord diagrams
// and chord symbols, and the items that only open something for the next
// chord (fingering, hairpins). Private to the rendering library.
#ifndef TALLOWMERE_RENDERING_TEXTDRAWING_H
#define TALLOWMERE_RENDERING_TEXTDRAWING_H

#include <cstdint>

#include "rendering/PassState.h"

namespace pagepass {

// Draws and records one text item (kind 7) of `len` bytes at `offset`.
void TextItem(PassState& st, const uint8_t* item, int len, int32_t offset);

// A barline of slot st.slot was drawn ending at x: open channel markers of
// the slot draw their line over the bar just ended.
void TextsAtBarline(PassState& st, int x);

// A page text was fitted to its scan rectangle in this pass: answers true
// once, and the pass walks the page once more.
bool TakeTextRefit();

// Fitted page-text positions are the shown page's: forgets them.
void ResetTextFitting();

// The fingering waiting for the next chord of a slot: item offset, its
// drawn-object index and colour; offset -1 when none waits.
struct PendingFingering {
  int32_t offset = -1;
  int index = -1;
  int colour = 7;
};
PendingFingering& PendingFingeringOf(int slot);

// Fitting arithmetic of a page text to its scan rectangle (image pixels):
// `width` is the drawn text's width in image pixels, `pageWidth` the scan's
// width in image pixels. Answers 0 when nothing moves, 1 left-aligned (only
// the right end moves), 2 right-aligned, 3 centred; the rectangle's ends
// are updated.
int FitTextRectangle(int* left, int* right, int width, int pageWidth);

}  // namespace pagepass

#endif
