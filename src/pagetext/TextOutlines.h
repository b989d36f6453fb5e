// The outlines of the text characters of a page being read: the regions
// where text can stand (above the first stave, between staves, below the
// last stave and left of each system, where instrument names stand) are
// searched with the outline tracer, and the box of every character shape
// found goes into the page's shape table for the text reader.
//
// Images as the reading task holds them: 1 bit a pixel, 1 = ink, bit 0 of a
// byte the leftmost pixel, rows of 4 x (n + 1) bytes. The page's width,
// height and dpi come from readScan.
#ifndef TALLOWMERE_PAGETEXT_TEXTOUTLINES_H
#define TALLOWMERE_PAGETEXT_TEXTOUTLINES_H

#include <cstdint>

struct stave;

// The shape table: two 32-bit words a shape in the tracer's box format
// (first column | last column << 16, then first row | last row << 16).
constexpr int kShapeTableBytes = 48000;
constexpr int kMaxShapes = kShapeTableBytes / 8;  // 6,000 boxes
// Replaced at every page read; null before the first and after a failed
// allocation. `numShapes` counts the current page's shapes.
extern uint32_t* shapeCoord;
extern int numShapes;

// Marks out the text regions of the page and collects their character
// shapes into the shape table. `n` is the row length in 32-bit words minus
// one, `lastRow` the image height minus one. True on success (also when
// text reading is off, or when the table could not be had: message 474,
// and text reading is switched off); false when the search was asked to
// stop, and then the page's read stops.
bool FindTextOutlines(char* image, int n, int lastRow, stave* staves, int* count);

// Traces the region of columns left to right - 1 and rows top to bottom (as
// the tracer takes its area) with the size limits in the tracer's globals, appending the box of each
// character shape wholly inside it to the shape table, never more than the
// table holds. False only when reading is to stop.
bool findcharsb(const char* image, int n, int left, int top, int right, int bottom);

// Resets the tracer's line-skipping; the guitar-frame reader calls it too.
void setupGlobalPtrs();

// The highest of stave i's three top-line samples.
int stavetop(const stave* staves, int i);
// Stave i's bottom line, lowered by as much as either other top-line
// sample lies below the main one.
int stavebottom(const stave* staves, int i);

// The region search FindTextOutlines calls (findcharsb unless a test
// records the regions in its place).
typedef bool (*TextRegionSearch)(const char* image, int n, int left, int top, int right, int bottom);
extern TextRegionSearch g_TextRegionSearch;

// Frees the shape table (numShapes 0).
void FreeShapeTable();

#endif
