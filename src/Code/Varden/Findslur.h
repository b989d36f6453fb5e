// findslur: the slur and tie finder.
//
// Slurs and ties are thin curved lines a few spacings long. Short vertical
// runs off the stave lines (Vertsegs.h) of neighbouring columns are chained
// into seeds (Merger.h); each seed longer than a spacing is grown at both
// ends by predicting the curve's row a few columns ahead from its slope and
// curvature so far, jumping gaps of up to a spacing (a stave line crossing,
// filled in as interpolated columns). A run is the curve's own part of a
// vertical run, less a stave line it touches; its thickness may grow with
// the slope and shrink towards a tapered end, and where the prediction lags
// a curve that steepens, the curve's slope at the end and the run touching
// the end's own continue it. Columns where something rides on a stave line
// do not count towards the gap. The curve is judged on its curvature,
// thickness, the side of its chord it keeps to and its length (an end grown
// on into a head's edge is first drawn back to its last thin run, and a
// short arc with a lone dot under its middle is a fermata, no slur); a circle
// through its ends and middle gives its radius and the side it bulges to.
// Of two slurs that overlap the shorter goes (the earlier on a tie). The
// ends go into the point index as types 10 (left) and 11 (right).
//
// The list is kept until the tidy-up; an index out of [0, count), or a
// column a slur does not cover, is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDSLUR_H
#define TALLOWMERE_CODE_VARDEN_FINDSLUR_H

#include <cstdint>

#include "Code/Varden/Pixerase.h"

struct slurcolumn {
  int32_t top;
  int32_t end;  // one past the last row
  unsigned char interpolated;
};

void findslur_find();
int findslur_count();  // slurs found
int findslur_getrposn(int i, int column);  // the middle of the slur's run there
int findslur_getradius(int i);
void findslur_getleft(int i, int* row, int* column);
void findslur_getright(int i, int* row, int* column);  // its last column
int findslur_getabovecentre(int i);  // bulges upward
int findslur_getcomparablecost(int i);
// The column run of slur i at a column of its own.
slurcolumn findslur_getcolumn(int i, int column);
void findslur_remove(int i);  // its two points out of the point index
// Its found column runs, and its interpolated ones where a stave line
// passes through them.
void findslur_makeerasureshape(int i, erasureshape* out);

// The judgement of a curve over [first, first + n): cols[k] is column
// first + k; total / count the thickness of its found runs. Below 1,024
// passes.
int findslur_cost(const slurcolumn* cols, int n, int64_t total, int count);
void findslur_tidyup();

#endif
