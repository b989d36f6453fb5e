// The one redraw entry of the content windows, and the scan strip's
// drawing.
//
// The dispatcher takes GlobalDCMutex, makes the window's port GlobalDC and
// calls WindowRedrawRect with the window's work-area origin and the
// rectangle to draw; the entry keeps the scroll bars undrawn, records the
// rectangle for the drawing layer and hands it to the window's own redraw
// routine from the table. Main thread only.
#ifndef TALLOWMERE_RENDERING_REDRAWENTRY_H
#define TALLOWMERE_RENDERING_REDRAWENTRY_H

#include <cstdint>

#include "host/Port.h"
#include "rendering/PageImageAA.h"

enum class RedrawWindow { Scanned, Strip, Score, ViewPages, Detail };
constexpr int kRedrawWindows = 5;

// A window's redraw routine: origin in window pixels, its port and the
// update rectangle (port pixels, right and bottom excluded).
using WindowRedrawFn = void (*)(int x0, int y0, host::Port* port, PageRect* r);
// The table the windows fill. The score window and the strip are set at
// start-up (the page drawing pass and RedrawOutImage); null draws nothing.
extern WindowRedrawFn g_WindowRedraw[kRedrawWindows];

// The update rectangle in the drawing layer's y-up convention.
extern int bminx, bmaxx, bminy, bmaxy;

// Width of the scroll bars the scanned-image and score windows keep clear.
constexpr int kScrollBarBand = 15;
// Band between the scan strip and the score page, pixels.
constexpr int kStripGap = 26;

void WindowRedrawRect(RedrawWindow window, int x0, int y0, host::Port* port, PageRect* r);

// The scan strip's state (set by the score window as the pointer moves):
// the scan point the strip is centred on, -1 none; the mark round the
// object under the pointer (work-area units) and its colours.
extern int outimageDispx, outimageDispy;
extern int irectx1, irecty1, irectx2, irecty2;
extern int spritecol, cursor_colour;
// Draws the strip's frame; set by whoever draws the window furniture.
extern void (*g_DrawOutimageBorder)(int x0, int y0);

// The scale the strip draws the shown page's scan at (scan pixels to
// window pixels through the zoom and the page's image zoom), and into
// `table` (256 entries, may be null) the scan's colour translation.
sprite_scalefactors StripScanScale(unsigned char* table);

// Draws the scan strip for r into `port`; r's right and bottom each grow
// by one.
void RedrawOutImage(int x0, int y0, host::Port* port, PageRect* r);

// The placeholder image's 12-byte sprite name.
extern const char kWaitImageName[12];

#endif
