// The staves found on a scan drawn over its image: line positions from the
// line tables, the test whether a point lies on a stave, the drawing of the
// staves with their system joins, labels and handles, the window areas a
// stave and a join cover, and the exclusive-or pen of the drag outlines.
//
// Drawing goes into GlobalDC with GlobalDCMutex held by the caller. Image
// pixel (x, y) is drawn at (x0 + trunc(x * sx), y0 - trunc(y * sy)) in
// work-area units (y upwards) for the origin and scale a caller hands in.
// Main thread only.
#ifndef TALLOWMERE_UI_STAVEOVERLAY_H
#define TALLOWMERE_UI_STAVEOVERLAY_H

#include "document/PageRecord.h"
#include "platform/Sprite.h"

// The stave editor's selection (-1 none) and the stave under the pointer.
extern int selStave;
extern int selStavePtr;

// Palette numbers of the overlay.
constexpr int g_SystemJoinColour = 49;
constexpr int g_NormalStaveColour = 50;
constexpr int g_NormalStaveSelectedColour = 51;
constexpr int g_UneditableStaveColour = 52;

// Row of stave k's top line (or of line `line`) at image column x: its line
// table's sample there plus the top-line row at the left end. The table is
// built first when the stave has none.
int GetStaveY2(readscanattr* page, int k, int x);
int GetStaveY2L(readscanattr* page, int k, int line, int x);
// Whether image point (x, y) lies on stave k vertically at zoom factor z; a
// stave less than 4 window pixels tall counts 4 window pixels either side
// of its middle.
bool withinStaffVertically(int x, int y, readscanattr* page, int k, double z, bool useSlope);

// One stave's lines and end lines in the current colour with a pen of
// `pen` pixels.
void drawStave(readscanattr* page, int k, int x0, int y0, double sx, double sy, int pen);
// Every stave of openScan with its system joins; without scale factors at
// scannedZoom with labels and handles, with them bare and 1 pixel wide.
void drawStaves(int x0, int y0, const sprite_scalefactors* scale);
int getStaveColour(bool uneditable, bool selected);
void drawDrawLine(int x1, int y1, int x2, int y2, int width);

// Window pixels (y downwards, the 26-pixel band above the image included)
// that stave k with its labels and handles covers, and the join between
// staves k and k + 1. Both leave the outputs alone for a stave that is not
// there. False then.
bool staveArea(int k, int* x1, int* y1, int* x2, int* y2);
bool stavejoinArea(int k, int* x1, int* y1, int* x2, int* y2);
// Ask the scanned-image window to redraw those areas.
void redrawStave(int k);
void redrawStaveJoin(int k);

// The exclusive-or pen: drawing over colour a shows colour b, and drawing
// twice restores the picture.
void setEORCol(int a, int b);
void drawRotateLine(int x1, int y1, int x2, int y2);

#endif
