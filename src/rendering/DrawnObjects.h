// The drawn-object table: one entry per object of the page last drawn, in
// walk order, with its box in document units and where its bytes lie in
// the item streams; the tables of the drawn staves; and the placement of
// objects from the page's scan rectangles.
//
// Entry i, object rectangle i of the shown page's scan and the i-th object
// of the walk are the same object, so an object that is only counted still
// takes its number. Boxes hold depths (document units, positive downwards).
// Main thread only; rebuilt by every drawing pass.
#ifndef TALLOWMERE_RENDERING_DRAWNOBJECTS_H
#define TALLOWMERE_RENDERING_DRAWNOBJECTS_H

#include <cstdint>

constexpr int kDrawnEntries = 4112;  // 4,096 and spares
constexpr int kMaxDrawn = 4096;
constexpr int kDrawnStaveEntries = 16;
constexpr int kMaxDrawnStaves = 13;  // staves a page can hold
constexpr int kBarlineSystems = 128;
constexpr int kBarlinesPerSystem = 40;
constexpr int kInstButtonTable = 128;

struct DrawnEntry {
  int16_t x1 = 0;
  int16_t x2 = 0;
  int16_t y1 = 0;
  int16_t y2 = 0;
  int32_t stave = 0;   // slot whose stream holds the item
  int32_t offset = 0;  // the item's byte offset in that stream
  int32_t dstave = -1; // drawn stave, -1 none
};

extern DrawnEntry drawndata[kDrawnEntries];
extern int16_t ndrawn;

// Drawn staves of the page (ndstaves of them, at most 13).
extern int ndstaves;
extern int dstavexst[kDrawnStaveEntries];
extern int dstavexen[kDrawnStaveEntries];
extern int dstavey[kDrawnStaveEntries];   // middle line
extern int dstavey1[kDrawnStaveEntries];  // top of the hit band
extern int dstavey2[kDrawnStaveEntries];  // bottom of the hit band
extern int dstaveptr[kDrawnStaveEntries]; // first object of the stave
extern int dstaven[kDrawnStaveEntries];   // one past its last object
// Instrument buttons laid out by the drawing (x, y of each; their slots and
// systems are the score window's, document/StaveChannels.h).
extern int instbuttx[kInstButtonTable];
extern int instbutty[kInstButtonTable];

// Barline x by system and index on pages without scan rectangles, and the
// flag that one of them moved right in the present pass.
extern int barlinex[kBarlineSystems][kBarlinesPerSystem];
extern bool corrected;

// Appends an entry (box in depths). A box smaller than 2 x 2 screen pixels
// grows right and down; past 4,096 entries the spare entry 4,096 is
// overwritten and the count stays. Widens the drawn stave's band.
void updatedrawndata(int x1, int x2, int y1, int y2, int dstave, int stave, int offset);
// Completes entry `e`, reserved with a zero box: x from the given x's, y
// from the given document y's (upwards).
void updatedrawndata2(int x1, int x2, int y1, int y2, int dstave, int e);
// Replaces the box of entry `e`.
void updatedrawndata3(int x1, int x2, int y1, int y2, int dstave, int e);
// Advances the count for an object that is only counted.
void skipdrawndata();

// True when the shown page has object rectangles to place objects by.
bool PageHasRects();
// Scale from scan pixels to document units (x, y).
double ScanScaleX();
double ScanScaleY();

// Sets x from object rectangle *n of the shown page and advances *n,
// keeping objects of one stave in order (an object that would start left
// of the one before it takes that one's x; clefs, notes and rests move
// their rectangle with it, in memory only). `item` is the object's first
// byte, `available` the bytes of it that may be read. Nothing happens
// without rectangles.
void updatexpos(int* n, int* x, const uint8_t* item, int available, int dstave);
// Box of object rectangle n in document units; false when the page has no
// rectangles (outputs untouched) or n has none (outputs 0). On a small
// stave the y's stretch by 4/3 away from baseY.
bool getdrawncoords(int n, int stave, int baseY, int* x1, int* y1, int* x2, int* y2);
// Barline alignment across the staves of one system on pages without
// rectangles: barline *barIndex of `system` ends at the largest x any
// stave needed. Positions beyond the table are left unaligned.
void updateBarlinepos(int* x, int system, int* barIndex);
// Clears the barline table and the flag.
void ClearBarlinePositions();

// The stave whose drawn objects include index n: the first with n below
// its end; 65,536 when beyond the last.
int getdstave(int n);

// Empties the table and the drawn-stave arrays.
void ResetDrawnObjects();

#endif
