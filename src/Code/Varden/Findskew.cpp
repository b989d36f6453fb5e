// findskew: the page skew, its offsets and the deskewed frame.
#include "Code/Varden/Findskew.h"

#include <cstdint>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"

namespace {

// Keeps one slope for the page and moves points between the page and its deskewed frame. The slope
// is set directly or as a mean over the staves, and both offsets and both transforms read its
// current value, so a point must be reskewed under the slope it was deskewed with.
int skewangle = 0;

// The added 512 rounds halves upward: 512 gives 1, -512 gives 0.
int fixedtorow(int64_t v) { return static_cast<int>((v + 512) >> 10); }

}  // namespace

void findskew_updateskew(int skew) { skewangle = skew; }

int findskew_calcfromstaves() {
  double weights = 0, sum = 0;
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    int w = findstav_rightposn(s) - findstav_leftposn(s);
    weights += w;
    sum += static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(w) *
                                                    static_cast<uint32_t>(findstav_skewforstave(s))));
  }
  // No stave, no weights: the page counts as straight.
  skewangle = weights != 0 ? nearestint(sum / weights) : 0;
  return skewangle;
}

int findskew_getskew() { return skewangle; }

// With a positive skew the largest amount subtracted from a row is the width times the skew: skew
// 10 over 2,048 columns needs 20,480, or 20 rows.
int findskew_rowoffset() { return skewangle > 0 ? onebpp_getwidth() * skewangle : 0; }

int findskew_coloffset() { return skewangle <= 0 ? -skewangle * onebpp_getheight() : 0; }

void findskew_deskew(int row, int column, int* deskewedrow, int* deskewedcolumn) {
  tm_insist(deskewedrow != nullptr && deskewedcolumn != nullptr);
  int64_t k = skewangle;
  int r = row + fixedtorow(findskew_rowoffset() - column * k);
  int c = column + fixedtorow(findskew_coloffset() + row * k);
  tm_insist(r >= 0 && c >= 0);
  *deskewedrow = r;
  *deskewedcolumn = c;
}

void findskew_reskew(int deskewedrow, int deskewedcolumn, int* row, int* column) {
  tm_insist(row != nullptr && column != nullptr);
  int64_t k = skewangle;
  int r = deskewedrow - fixedtorow(findskew_rowoffset() - deskewedcolumn * k);
  int c = deskewedcolumn - fixedtorow(findskew_coloffset() + deskewedrow * k);
  *row = r < 0 ? 0 : r;
  *column = c < 0 ? 0 : c;
}
