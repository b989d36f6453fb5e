// The scroll bars of the two document windows as controls: drawn by the
// window layer into the 15-pixel bands at the right and the bottom of the
// window's port (which the content's drawing never covers), found under
// the pointer as part codes, and tracked while the primary button is held.
//
// A press on an arrow or the track hands its part to the window layer's
// scrollBarPart hook once (the action repeats it while the button is held, on null events);
// the thumb follows the pointer and every change of the bar's value is
// handed on as part 129 (live tracking), once more at the release.
// Main thread only.
#ifndef TALLOWMERE_PLATFORM_SCROLLBARS_H
#define TALLOWMERE_PLATFORM_SCROLLBARS_H

#include "host/Port.h"
#include "platform/WindowLayer.h"

// Part codes of a scroll bar.
enum ScrollBarPart {
  kBarNoPart = 0,
  kBarUpArrow = 20,    // up or left
  kBarDownArrow = 21,  // down or right
  kBarPageUp = 22,     // the track before the thumb
  kBarPageDown = 23,   // the track after the thumb
  kBarThumb = 129,
};
// Controls of a document window, in the order its record keeps them.
enum ScrollBarControl { kVerticalBar = 0, kHorizontalBar = 1 };

// A bar's place in a client area of width x height (local pixels, right
// and bottom excluded): the horizontal bar at (-1, height - 15), width - 13
// long and 16 thick; the vertical bar at (width - 15, -1), height - 12 long.
host::PortRect ScrollBarBounds(int width, int height, int control);

// Where the parts of one bar lie along it (pixels from its start): the
// arrows take `arrow` at each end; the thumb (when the bar is enabled and
// there is room for it) spans thumbStart .. thumbEnd.
struct ScrollBarLayout {
  int length = 0, arrow = 0;
  bool thumb = false;
  int thumbStart = 0, thumbEnd = 0;
};
// `view`: the window's visible size along the bar, so the thumb's share of
// the track is the view's share of view + maximum.
ScrollBarLayout LayOutScrollBar(const ScrollBar& bar, int length, int view);
// The part at `along` pixels from the bar's start.
int ScrollBarPartAt(const ScrollBarLayout& layout, int along);
// The value that puts the thumb's start at `thumbStart`, held within the
// bar's minimum and maximum.
int ScrollBarValueAt(const ScrollBar& bar, const ScrollBarLayout& layout, int thumbStart);

// The bar record of a document window's control (null for other windows).
ScrollBar* ScrollBarOf(WindowRef window, int control);
// The control and part under a local point of a document window; false
// when the point is on neither bar.
bool FindScrollBarPart(WindowRef window, host::PortPoint local, int* control, int* part);

// Draws both bars of a document window (and the corner between them) into
// its port and shows them.
void DrawScrollBars(WindowRef window);

// Tracking, fed by the window's pointer events (local pixels). Press
// answers whether a bar took the press (it then takes the drags and the
// release); a press on a disabled bar is taken and does nothing.
bool ScrollBarPress(WindowRef window, host::PortPoint local);
void ScrollBarDrag(host::PortPoint local);
void ScrollBarRelease(host::PortPoint local);
// The part held down (highlighted), kBarNoPart when none.
int ScrollBarPartHeld();

// Makes a document window's bars take its primary-button presses, drags
// and releases (once per window; the handler goes with the window).
void TrackScrollBars(WindowRef window);

#endif
