// findstav: the stave finder and its stave-line models.
//
// Every stave the engine knows is a stave-line model: for each of its lines
// the row of the line's centre at every column of the page (1/1024 pixel,
// -1 where unknown), the vertical segment (Vertsegs.h) that supports the line
// at each column, and the stave's spacing, skew, thickness, extent and
// system. Everything after stave finding asks its stave questions through
// the queries below; staves are numbered from the top of the page (the
// finder sorts its own) or in the application's order when it handed them
// over.
//
// Pitch positions count half spacings downward: on a five-line stave the
// top line is -4, the middle 0 and the bottom line 4; on any other stave the
// top line is 0 and the bottom line 2n - 2.
//
// The stages, in the order a run calls them (the files Findstav*.cpp):
//   findstav_lookatbareparts        line thickness and page skew from bare
//                                   pieces of line (Findstavbare.cpp)
//   findstav_findmergelineelements  per line count n: sets of n evenly spaced
//                                   line runs per column, merged into stave
//                                   candidates (Findstavelem.cpp)
//   findstav_makemodels, findstav_refinemodels
//                                   candidates into models, refitted to the
//                                   segments (Findstavmodel.cpp)
//   findstav_finishfor56, findstav_finishjob
//                                   choosing the staves, the page scale and
//                                   the stave ends (Findstavchoose.cpp)
//
// A stave index out of [0, findstav_nofstaves()) or a line index out of
// [0, lines) is a failed check in every query; a column given to a position
// query is first clamped into [left, right - 1] of the stave.
#ifndef TALLOWMERE_CODE_VARDEN_FINDSTAV_H
#define TALLOWMERE_CODE_VARDEN_FINDSTAV_H

#include <cstdint>

#include "Code/Varden/Geometry.h"

enum {
  FINDSTAV_TABLESIZE = 390,  // records of the table; the application's staves may fill them all
  FINDSTAV_MAXFOUND = 389,   // models the finder itself keeps at most
  FINDSTAV_MAXKEPT = 65,     // staves left after the final weeding at most
  FINDSTAV_MAXLINES = 6,
};

struct stavelinemodel {
  int32_t noflines;                         // 1 to 6
  int32_t* rposns[FINDSTAV_MAXLINES];       // page width entries each, 1/1024 px, -1 unknown
  int32_t* support[FINDSTAV_MAXLINES];      // 2 x page width: (top, end) of the segment, or (-1, -1)
  int32_t skew;                             // 1/1024 rows per column
  int32_t thickness;                        // 1/1024 px
  int32_t edgestddev;                       // 1/1024 px
  int32_t spacing;                          // 1/1024 px
  int32_t left;                             // first column
  int32_t right;                            // one past the last column
  int32_t systemnum;                        // 0 for the first system
  unsigned char bracetonext;                // a brace joins it to the next stave
  unsigned char toolittlesupport;           // some line had at most 9 supported columns
  int32_t supportedpoints;                  // (line, column) pairs with support
  int32_t weakestlinecount;                 // fewest black columns of any line
  int32_t totallinecount;                   // black columns over all lines
  int32_t quality;                          // decides between overlapping staves
  int32_t endsagreeing;                     // other staves whose ends line up with it
};

// ---------------------------------------------------------------- queries
int findstav_nofstaves();
int findstav_stafflinethickness();
int findstav_noflines(int s);
int findstav_spacingforstave(int s);
int findstav_skewforstave(int s);
int findstav_linethickness(int s);
int findstav_lineedgestddev(int s);
int findstav_leftposn(int s);
int findstav_rightposn(int s);
int findstav_bracetonext(int s);
int findstav_systemnum(int s);
// Rows in whole pixels ((v + 512) >> 10 of the line's position).
int findstav_lineposn(int s, int k, int x);
int findstav_toplineposn(int s, int x);
int findstav_botlineposn(int s, int x);
// (row of line (n - 1) / 2 + row of line n / 2) / 2.
int findstav_middleposn(int s, int x);
// The last stave whose middle at x lies above `row`, or -1.
int findstav_staveabove(int row, int x);
// The stave whose middle at x is nearest to `row`; a tie goes to the lower
// stave; 0 when no middle lies above the row.
int findstav_neareststave(int row, int x);
int findstav_topstavelinepp(int n);
int findstav_botstavelinepp(int n);
int findstav_abovestavepp(int n);
int findstav_belowstavepp(int n);
int findstav_minimumpp(int n);
int findstav_maximumpp(int n);
// The row of pitch position p at x, 1/1024 px, from the unrounded positions;
// beyond the outer lines half spacings are added, truncating.
int findstav_rposnofpitch(int s, int p, int x);
// The pitch position nearest to `row` at x on stave s, and the rest in
// pixels, counted from the line at or above the row (from the top line above
// the stave). Lines out of order at x are a failed check.
void findstav_nearestpitchposn(int row, int x, int s, int* stave, int* pitchposn, int* remainder);
int findstav_nearestnoteposn(int row, int x, int s);
int findstav_nofsystems();  // failed check without staves
int findstav_systemsize(int system);  // failed check when no stave carries it
int findstav_staveinsystemnum(int s);
int findstav_stavefromsys(int system, int k);  // unchecked
// Corners: top-left, bottom-left, top-right, bottom-right as (row, column);
// the right column is reported unclamped.
void findstav_systemposition(int system, geometry_point corners[4]);
void findstav_staveposition(int system, int k, geometry_point corners[4]);
void findstav_removenon5linestaves();
void findstav_tidyup();

// ---------------------------------------------------------------- stages
// Result 0, or 1 when the carry-on callback (when given) answered 0.
int findstav_lookatbareparts(int (*carryon)(int));
void findstav_findmergelineelements(int n);
void findstav_makemodels(int n);
void findstav_refinemodels(int n);
void findstav_finishfor56();
// Null, or "Xnostaves" (no stave left) or "Xbigstaves" (dominant spacing of
// 71,681 or more, over 70 pixels).
const char* findstav_finishjob();
// The stages above for five- and six-line staves in a row, with no carry-on
// callback (what a caller needing only a page's ordinary staves runs);
// answers as findstav_finishjob.
const char* findstav_findfiveandsixlinestaves();

// --------------------------------------------- systems and handed-over staves
// The application's stave record, as far as the engine reads it (all int16
// at its start); the rest of the record is the application's.
struct tallowmerestave {
  int16_t left;        // first column
  int16_t right;       // last column (the engine takes it as excluded)
  int16_t top;         // row of the top line
  int16_t bottom;      // row of the bottom line
  int16_t noflines;    // 1 to 6
  int16_t thickness;
  int16_t zero;
  int16_t staffgroup;  // the system number
};
// With the staves come their line tables: for each stave 6 x 1,024 samples,
// line after line, each the row of the line relative to the top-line row
// at 1,024 evenly spaced points from left to right.

// Null, or "Xbigstaves" for a dominant spacing over 70 pixels.
const char* findstav_checkspacing(int d);
// Whether a straight run of black joins (toprow, topcol) to (botrow, botcol)
// with no more than `gap` white rows in a row and under a quarter white.
int stavejoiningline(int toprow, int topcol, int botrow, int botcol, int gap);
// Whether stave i (1 to count - 1) is joined to stave i - 1 by vertical
// lines: one near the staves' start, or two further right.
int staveconnectedtoprevious(int i);
void findstavesystemnums();
void findstavebraces();
// Each vertical segment's stave, stave-top and stave-bottom flags.
void labelvertsegs();
// The three above, in this order (the end of findstav_finishjob).
void findstav_finishsystems();
// The staves of each system start and end on one line slanted by the skew.
void unifystaveendsinsystem();
// 1 when 1 to 390 staves of 1 to 6 lines each are given (with tables).
int findstav_checktallowmerestaves(const tallowmerestave* staves, const int16_t* lines, int count);
// Replaces every model by the given staves (2 lines become 3, 3 become 5);
// finds the segments and the line thickness first when the page has none.
// A stave narrower than one column is a failed check.
void findstav_converttallowmerestaves(const tallowmerestave* staves, const int16_t* lines, int count,
                                      int (*carryon)(int));
// The page scale, the systems from the staff groups, braces, unified system
// ends and segment labels; answers 0.
int findstav_finishjobtmsystems(const tallowmerestave* staves, int count);

// ------------------------------------------------------------- braces
// The cut of a possible brace between consecutive staves u and d of a
// system (Findstavbrace.cpp): in the strip from 1.5 to 0.5 spacings left of
// their mean left end, the rows from the first ink below u's top line to
// the last above d's bottom line, the columns of the shape through the
// fullest column. 1 with the box (right and bottom excluded), 0 when there
// is nothing brace-like to cut.
int findstav_bracecut(int u, int d, geometry_box* cut);
// Whether the cut is a stave brace (mclassif_isstavebrace).
int findstav_bracebetween(int u, int d);

// ------------------------------------------------- erasing the stave lines
// Makes white the black pixels of every stave line except those of symbols
// crossing or touching it (Findstav_erase.cpp). Needs the final models and
// the page's line thickness (taken as 1 pixel when unknown); the models are
// not changed. Bands reaching beyond the page read white there.
void findstav_erasestaves();
// The symbol score (0-32) of black pixel (y, c) from its strokes of up to
// n pixels, on a line whose centre is row yc.
int findstav_painteraseforpixel(int y, int c, int n, int yc);
// Frees the erasure's work image (present only when a run unwound).
void findstav_freeerasework();
// Of the last erasure: the line pixels scored, and those made white.
void findstav_erasurecounts(int* scored, int* erased);

// ------------------------------------------- shared by the finder's files
extern stavelinemodel stavelinemodels[FINDSTAV_TABLESIZE];
extern int nofstavelinemodels;
extern int stafflinethickness;        // 1/1024 px
extern int stafflinethicknessstddev;  // 1/1024 px
extern int staveskew;                 // 1/1024 rows per column
extern int dominant56spacing;         // 1/1024 px
extern double svespacing;             // px

// The table.
void killstavelinemodel(stavelinemodel* m);
void removestavemodel(int i);
void initlinemodelhiresposns(stavelinemodel* m);
void fillingapsinrposns(stavelinemodel* m);
// The record at the end of the table with its twelve arrays allocated
// (zero-filled); keepnewstavelinemodel then counts it, unless the finder
// already keeps 389 models, when it is freed again.
stavelinemodel* newstavelinemodel();
void keepnewstavelinemodel();
// Line k's position at column x, x clamped into [left, right - 1].
int rposnat(const stavelinemodel* m, int k, int x);

// A stave element: n line runs of one column.
struct svelement {
  int32_t count;
  unsigned char deleted;
  int32_t column;
  int32_t lines[FINDSTAV_MAXLINES][2];  // (first black row, first white row)
};
struct svclump {
  svelement first;
  svelement last;
  int32_t nofelements;
};
double svelement_scale(const svelement* e);
// Whether the runs (top, end pairs) make an evenly spaced set for doubled
// spacing a, and lie on no known stave.
int svelementisok(int column, const int32_t (*runs)[2], int n, int a);
// The rows the gap trace visits: out[i] for columns x0 + i < x1.
void horizbresenham(int a, int x0, int c, int x1, int32_t* out);
// The cost of a column for n lines whose first rows are rows[k]: the table
// entry for the number of lines with no black in [row, row + 3).
int findstav_columncost(int n, const int32_t* rows, int column);
// Unweighted sum of column costs across the gap from l to r (l's column up
// to r's column - 1), and the full gap cost with weight w.
int findstav_gapcolumnsum(const svelement* l, const svelement* r);
int findstav_gapcost(const svelement* l, const svelement* r, int w);
// Which stave and line a segment's centre (mode 0), end (1) or top (-1) lies
// on; -1 for the stave when there is none.
void findstavelinenearvseg(int top, int end, int column, int mode, int* stave, int* line);

void fillinscaleofslms(int n);
void findskewsmoothslmodel(stavelinemodel* m, int keepends, double factor);
void findnewstaveends(stavelinemodel* m, int lo, int hi);
void extendrposnstoends(stavelinemodel* m);
void rposniteration(int tolerance, int keepends, int n, double factor);

void sortstavemodels();
void fillinstavelinemodelsupport(stavelinemodel* m);
int weedoutanoverlap();
void weedoutbadstavesandoverlaps();
int finddominantspacing();
int findmaximumspacing();
void findstaveends();
void fillinnofendsagree();
void finalweedoutofbadstaves();

// Work arrays of the finder's stages, freed by findstav_tidyup.
void findstav_freeelementwork();
void findstav_freebarework();

#endif
