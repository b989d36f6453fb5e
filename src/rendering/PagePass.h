// The page drawing pass: walks the item streams of the shown page system by
// system (in each system stave slot 1 up to its system-end marker, then
// slot 2 and so on, slot 0 last), draws every object and records each one,
// drawn or only counted, in the drawn-object table (rendering/DrawnObjects.h).
//
// On the screen the page is drawn twice (a ground pass of stave lines,
// barlines and page texts, then the rest on top); printing and layout-only
// calls (BlankDraw) walk once. Pages without scan rectangles are laid out by
// fixed advances, repeating the pass (at most 10 times) until the barlines
// of each system line up across its staves.
//
// Drawing never changes the score: no stream and no stored page data are
// written (rectangles moved to keep objects in order stay in memory).
#ifndef TALLOWMERE_RENDERING_PAGEPASS_H
#define TALLOWMERE_RENDERING_PAGEPASS_H

#include <cstdint>

#include "rendering/Primitives.h"  // BlankDraw

// BlankDraw (rendering/Primitives.h) asks for layout only: the walk and the
// table run, nothing is drawn. The pass clears it on every exit.
// The page changed since it was last drawn; cleared at the end of a page.
extern bool FirstRedraw;
// The barline positions of pages without rectangles are to be worked out
// afresh, and passes are still moving them.
extern bool redobarlinex;
extern bool redoing;

// Update rectangle in window pixels.
struct PassRect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// What the last call did, for the tool and the tests.
struct PassSummary {
  int passes = 0;
  bool empty = false;          // nothing to walk (no slots, no valid page)
  bool refused = false;        // a window update during printing
  int uncountedStaves = 0;     // stave parts past the 13 drawn-stave entries
  bool buttonsChanged = false;
};
const PassSummary& LastPassSummary();

// Draws page CurrentPage. originX, originY: window position of the
// document origin in pixels; `update` the rectangle to draw (window
// pixels); `printing` selects the printer path (one pass, the view
// switches off for its duration). `port` (a host::Port) is where the
// update rectangle is copied to, or the printer page; null draws only into
// the pass's own picture.
void RedrawOutput(int originX, int originY, void* port, const PassRect* update, bool printing,
                  const void* session);

// Start-up state of the pass.
void ResetPagePass();

#endif
