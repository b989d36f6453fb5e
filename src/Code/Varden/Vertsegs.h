// vertsegs: every vertical black run of the page image.
//
// A segment is a column, its first black row and the first white row below
// it (end excluded), and three flags that the stave finder sets. The table
// is ordered by column, then by top row; it is one allocation of exactly
// the number of segments and never moves until vertsegs_tidyup, so other
// modules may keep pointers to its records. A run that reaches the last row
// of the image is not recorded. The table describes the image as it was
// when it was first scanned: vertsegs_find does nothing while one exists.
//
// An index out of range is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_VERTSEGS_H
#define TALLOWMERE_CODE_VARDEN_VERTSEGS_H

#include <cstdint>

struct vertseg {
  int32_t column;
  int32_t top;
  int32_t end;
  unsigned char stavetop;     // top edge on a stave line
  unsigned char stavebottom;  // bottom edge on a stave line
  unsigned char stave;        // the whole run is a piece of stave line
};

enum { VERTSEGS_DONE = 0, VERTSEGS_CANCELLED = 1, VERTSEGS_NONE = 2 };

// Scans the page image (Onebpp.h), asking `carryon`(1) (when given) before
// each column of each of its two passes; a 0 answer cancels. VERTSEGS_NONE
// ("Xnovsegs" in *tag when given) for a page without any run; no table is
// then kept. A cancel in the second pass keeps the count with a partly
// filled table.
int vertsegs_find(int (*carryon)(int), const char** tag = nullptr);
int vertsegs_numberof();
vertseg* vertsegs_get(int index);
void vertsegs_setstaveflag(int index);
void vertsegs_setstavetopflag(int index);
void vertsegs_setstavebottomflag(int index);
int vertsegs_staveflag(int index);
int vertsegs_stavetopflag(int index);
int vertsegs_stavebottomflag(int index);
void vertsegs_removeallstaveflags();
// Index of the segment of `column` whose [top, end) holds `row`, or -1.
int vertsegs_containing(int row, int column);
// The segments of `column`: indices [*first, *end) (empty for a column
// without any, *first then where its segments would go).
void vertsegs_columnrange(int column, int* first, int* end);
void vertsegs_tidyup();

#endif
