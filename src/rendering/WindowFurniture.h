// The score window's furniture around the drawn page: the page background,
// the band of the stave being edited and of the bar being played, the desk
// outside the page, the window frame; after the page the cursor column,
// the selection frame, the rubber band of a selection drag, the message of
// a page without scanned objects, and the performance view's caption and
// miniature. Only the message is ever drawn when printing (and then not),
// nothing when laying out. Main thread only.
#ifndef TALLOWMERE_RENDERING_WINDOWFURNITURE_H
#define TALLOWMERE_RENDERING_WINDOWFURNITURE_H

#include "host/Port.h"
#include "platform/Gfx.h"  // RGBColor

// Height of the score window's work area in pixels (WinSizeX, the width,
// is the renderer's).
extern int WinSizeY;
// The caret column's colour (the object highlight's is cursor_colour).
extern int cursor_colour2;

// The page colour: MyColours 0 without a scan strip or in the
// performance view, else 1.
RGBColor PageColour();
// Colour index of the desk outside the page.
int DeskColour();

// Off: the screen drawing is the page alone, as paper shows it (to set a
// drawing beside a printed page). On by default.
extern bool g_DrawWindowFurniture;

// Before the ground pass or the single pass on the screen.
void DrawWindowBackground(bool hasRects);
// After the page has been copied into `window` (screen, outside the
// performance view): cursor, selection frame, drag rectangle.
void DrawWindowMarks(host::Port* window);
// The message of a page without object rectangles, drawn into `window`
// on the screen (never on paper).
void DrawNoObjectsMessage(host::Port* window);
// The performance view's caption and miniature of the page.
void DrawPerformanceOverlay();

// A timing aid: with `text` (room for 32 chars), writes into it the seconds
// since the previous call for `slot` (" %.3f secs\n"); stores the tick
// count (1/60 s) of the slot. Slots 0 to 4; others are ignored.
void DebugReportTiming(int slot, char* text);
// The tick counts DebugReportTiming reads; replaceable for tests.
extern long (*g_TickCount)();

#endif
