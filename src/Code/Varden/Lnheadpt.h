// lnheadpt: the point index of line ends and noteheads.
//
// Finders of line-like objects and noteheads enter two points per object
// (its two ends, or a notehead's two sides) and take them out when the
// object goes; later stages ask which objects have a point of one type in
// a box. Points live in one array and a range grid of 32 x 32-pixel cells
// over the page; removal finds its point through a view of the array
// sorted by (type, index), made when needed and dropped at the next
// insertion. Started once a page image is set up; freed by the tidy-up.
//
// Point types: 0/1 beam left/right, 2/3 ledger line left/right (the column
// one past its last), 4/5 notehead left/right side, 6/7 stem top/bottom,
// 8/9 barline top/bottom, 10/11 slur left/right.
#ifndef TALLOWMERE_CODE_VARDEN_LNHEADPT_H
#define TALLOWMERE_CODE_VARDEN_LNHEADPT_H

#include <cstdint>

// Room for 2,000 points and a grid over the page image; a sorted view left
// from before is a failed check.
void lnheadpt_init();
// A point off the page is a failed check.
void lnheadpt_insert(int type, int index, int row, int column);
// Allocates *list (heapmem; the caller frees it) and writes the object
// index of every point of `type` with left <= column < right and top <= row
// < bottom; answers their number.
int lnheadpt_search(int type, int left, int top, int right, int bottom, int32_t** list);
// Takes point (type, index) out; nothing when it is not there or gone.
void lnheadpt_remove(int type, int index);
int lnheadpt_nofpoints();  // entered so far, removed ones included
void lnheadpt_tidyup();

#endif
