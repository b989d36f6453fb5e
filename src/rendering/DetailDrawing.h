// The detail window: the page image at full size around the place under
// the pointer in the score window, with the item under the pointer
// highlighted in the image, or a plus sign at the window's centre. Main
// thread, inside the window's redraw (GlobalDC is the window's port and
// GlobalDCMutex is held).
#ifndef TALLOWMERE_RENDERING_DETAILDRAWING_H
#define TALLOWMERE_RENDERING_DETAILDRAWING_H

#include "host/Port.h"
#include "rendering/PageImageAA.h"

// Where the detail window looks while the pointer is over the score
// window: the pointer's position in that window's port (x, row) and the
// score window's scroll. The pointer tracking sets it.
struct DetailView {
  int x = -1, row = -1;
  int hscroll = 0, vscroll = 0;
};
extern DetailView g_DetailView;

// Redraws the whole detail window into GlobalDC; x, y: the window's
// work-area origin (window pixels).
void RedrawDetail(int x, int y);
// The detail window's entry in the redraw table.
void RedrawDetailRect(int x0, int y0, host::Port* port, PageRect* r);

#endif
