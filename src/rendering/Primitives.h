// Drawing primitives of the score pages: lines, bands, rectangles,
// circles and texts in document units (y upwards, the page in negative y),
// drawn through the score renderer so that one call serves the screen and
// the printer.
//
// While BlankDraw is set (a layout-only pass) every primitive draws
// nothing and the text primitives measure 0, so one walk of the item
// streams serves both drawing and layout.
//
// Font handles are the 33 claimed at start-up, in claim order 0 .. 32;
// GetFontStyleMacOS turns one into family, style and size (the serif
// handles are drawn two points larger than their names say). A handle
// above 32 leaves the caller's values as they were.
//
// Inline control codes in texts (units below 32 or 127 .. 159) are not
// printed; SText reads 4 (an inline crotchet, 9 units wide), 13/14 bold
// on/off, 15/16 italic on/off, 17/18 underline on/off, and drops the rest.
//
// Main thread only: every primitive draws into the current port.
#ifndef TALLOWMERE_RENDERING_PRIMITIVES_H
#define TALLOWMERE_RENDERING_PRIMITIVES_H

#include "platform/Fonts.h"  // font2_block

// Nonzero while the current drawing pass only lays out.
extern unsigned char BlankDraw;

// True unless BlankDraw is set; the box is not consulted.
bool Rredraw(int x, int y, int width, int height);

// Line from (x, y) by (dx, dy).
void SLine(double x, double y, double dx, double dy, double thickness);
void SDottedLine(double x, double y, double dx, double dy, double thickness);
// Line between two absolute points.
void SLineA(double x1, double y1, double x2, double y2, double thickness);
// Filled band with one edge from (x1, y1) to (x2, y2), reaching the
// thickness vertically (upwards when positive, downwards when negative);
// its lower edge is extended one device pixel down.
void SLineThick(double x1, double y1, double x2, double y2, double thickness);
// The same band; used for beams.
void drawThickLine(double x1, double y1, double x2, double y2, double thickness);
void SRectangleFill(int x, int y, int width, int height);
void SRectangle(int x, int y, int width, int height);
void SCircle(int cx, int cy, int radius);
void SCircleFill(int cx, int cy, int radius);

// One run of text in one style at (x, y). With inDocumentUnits the point is
// mapped to the window, else (x, -y) are window pixels. With alignRight the
// text ends at x. Answers the width of the text as drawn in pixels plus 4
// (0 while BlankDraw is set).
int STextPrint(double x, double y, const char16_t* text, int colour, font2_block font,
               bool bold, bool italic, bool underline, bool inDocumentUnits, bool alignRight,
               bool scaleWithZoom);
// A text with inline control codes as a sequence of runs; answers the total
// width in pixels (0 while BlankDraw is set, and for a text of control
// codes only).
int SText(double x, double y, const char16_t* text, int colour, font2_block font,
          bool inDocumentUnits, bool alignRight, bool scaleWithZoom);

// Family, size and style bits (bold 1, italic 2, underline 4) of a handle.
// The family numbers of Helvetica and Times are looked up once.
void GetFontStyleMacOS(short* family, short* size, short* style, font2_block font);

// x * slope + intercept: a point of a straight line.
double yequals(int x, double slope, double intercept);

#endif
