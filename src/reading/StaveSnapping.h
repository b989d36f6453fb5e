// Stave snapping: locks a stave the user placed, dragged or nudged on the
// scanned page onto the ink. Its rows, middle curve point and ends move onto
// the printed lines and the first and last barline; optionally the number of
// lines is worked out; the line thickness, slope and kind are measured and
// the stave's line table is rebuilt.
//
// The top line is modelled as the cubic curve through (xst, y1), (xmid,
// ymid) and (xen, yend); the other lines are the same curve moved down.
// Runs on the main thread on the page shown (openScan); the stave editor
// refuses the page that the reading task is reading.
#ifndef TALLOWMERE_READING_STAVESNAPPING_H
#define TALLOWMERE_READING_STAVESNAPPING_H

#include <cstdint>

#include "document/PageRecord.h"
#include "reading/PageRecords.h"

// Shown when the staves of the page being read are edited.
constexpr int kMsgStavesOfPageBeingRead = 1225;

// Row of the top-line curve at column x, minus y1, plus 1. The curve is
// walked in coarse steps; a stave narrower than its step is walked in one.
int GetStaveY3(int x1, int x2, int xm, int y1, int ym, int y2, int x);

// Per cent of the columns x1, x1 + 64, ... below x2 where the image byte on
// the curve through (x1, y1), (xm, ym), (x2, y2), moved to start at `row`,
// holds at least 4 ink pixels. Only samples inside the image count.
int StaveQuality(const char* bits, int rowbytes, short row, short x1, short x2, short y1, short xm, short ym,
                 short y2, const readscanattr* page);
// Per cent of ink in every second row of column x from the top line down
// over bottom - y1 rows; 0 for a column outside the image.
int StaveQualityV(const char* bits, int rowbytes, short x, short x1, short x2, short y1, short bottom, short xm,
                  short ym, short y2, const readscanattr* page);

// What one snap did, for the tests and the tool.
struct SnapTrace {
  int passes = 0;       // fitting passes run
  int rowSearches = 0;  // top, bottom and middle-point searches run
  int topScore = 0;     // line scores of the top and bottom line at the end
  int bottomScore = 0;
};

// Fits stave s of `page` (fields through pointers, as stored) to the page
// image and builds line table s. `countLines` works out the line count. A
// stave no wider than the curve's step, a page without an image or with no
// dpi is left as it is (false); true otherwise.
bool LockStaveAndAnalyse(short* xst, short* xen, short* y1, short* y2, short* xmid, short* ymid, short* yend,
                         short* nlines, short* thick, short* slope, short* kind, int s, bool countLines,
                         readscanattr* page, SnapTrace* trace = nullptr);

// The stave editor's call after the user placed, dragged or nudged stored
// stave s of openScan (nudging passes `countLines` clear): refused with
// message 1225 while the reading task reads that page; false also for a
// stave index outside the page's staves. The fitted fields are stored back
// (the slope in the record's spare field).
bool SnapEditedStave(int s, bool countLines, SnapTrace* trace = nullptr);

#endif
