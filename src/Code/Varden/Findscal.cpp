// findscal: spacings of the page and percentages of them.
#include "Code/Varden/Findscal.h"

#include <cstdint>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findstav.h"

namespace {

// Holds the page's dominant and largest spacings and turns percentages into lengths. The pixel
// forms differ only in which spacing they choose, the page's or a stave's own, and share one
// rounding routine; the setters must have run before the page forms mean anything.
int staffspacing = 0;
int maxstaffspacing = 0;

// a / b to the nearest, halves away from zero, b > 0.
int64_t roundeddiv(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

}  // namespace

void findscal_setdominant(int spacing) { staffspacing = spacing; }
void findscal_setmaximum(int spacing) { maxstaffspacing = spacing; }
int findscal_getspacing() { return staffspacing; }
int findscal_getmaximum() { return maxstaffspacing; }

int findscal_percentof(int p, int spacing) {
  // Works on the magnitude in 64 bits, so even the lowest int can be negated. The divisor 102,400
  // is 100 x 1,024: 50 % of 20,480 is 10 pixels.
  int64_t a = p < 0 ? -static_cast<int64_t>(p) : p;
  int64_t r;
  if (a <= 20479)
    r = roundeddiv(a * spacing, 102400);
  else
    r = roundeddiv(roundeddiv(a, 100) * spacing, 1024);
  // The limits are symmetric, so the negation below cannot overflow.
  if (r > INT32_MAX) r = INT32_MAX;
  if (r < -INT32_MAX) r = -INT32_MAX;
  return p < 0 ? -static_cast<int>(r) : static_cast<int>(r);
}

int findscal_percent(int p) { return findscal_percentof(p, staffspacing); }

int findscal_forstavepercent(int s, int p) { return findscal_percentof(p, findstav_spacingforstave(s)); }

int findscal_forposnpercent(int row, int column, int p) {
  return findscal_forstavepercent(findstav_neareststave(row, column), p);
}

int findscal_forbiggeststavepercent(int p) { return findscal_percentof(p, maxstaffspacing); }

int findscal_fxdpt_percent(int p) {
  tm_insist(p >= 0);
  return static_cast<int>((static_cast<int64_t>(p) * staffspacing + 50) / 100);
}

double findscal_asdoublepercent(int p) { return staffspacing * static_cast<double>(p) / 102400.0; }
