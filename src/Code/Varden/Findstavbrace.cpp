// The strip left of two staves of a system where a brace joining them
// would stand, and whether what stands there is a brace.
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Onebpp.h"

int findstav_bracecut(int u, int d, geometry_box* cut) {
  const int xm = (findstav_leftposn(u) + findstav_leftposn(d)) / 2;
  const int s0 = xm - findscal_percent(150), s1 = xm - findscal_percent(50);
  const int lu = findstav_leftposn(u), ld = findstav_leftposn(d);
  // From the outer lines inwards to the first row with ink in the strip.
  int k = findstav_toplineposn(u, lu);
  const int umid = findstav_middleposn(u, lu);
  while (k < umid && onebpp_blackinrow(k, s0, s1) == 0) ++k;
  int g = findstav_botlineposn(d, ld);
  const int dmid = findstav_middleposn(d, ld);
  while (g > dmid && onebpp_blackinrow(g - 1, s0, s1) == 0) --g;
  if (!(k < umid && g > dmid)) return 0;
  // The fullest column of the strip, then the shape's extent either side.
  int m = s0, v = -1;
  for (int c = s0; c < s1; ++c) {
    const int n = onebpp_blackincol(c, k, g);
    if (n > v) v = n, m = c;
  }
  if (v <= findscal_percent(300)) return 0;
  int a = m;
  while (a - 1 > xm - findscal_percent(250) && onebpp_blackincol(a - 1, k, g) > 0) --a;
  int b = m + 1;
  while (b < xm - findscal_percent(25) && onebpp_blackincol(b, k, g) > 0) ++b;
  if (b - a <= findscal_percent(50) || static_cast<long long>(b - a) * (g - k) > 99999) return 0;
  cut->left = a;
  cut->top = k;
  cut->right = b;
  cut->bottom = g;
  return 1;
}

int findstav_bracebetween(int u, int d) {
  geometry_box cut;
  if (!findstav_bracecut(u, d, &cut)) return 0;
  subimage8bpp sub = {cut.top, cut.left, cut.bottom - cut.top, cut.right - cut.left, nullptr, nullptr};
  onebpp_create8bppsubimage(&sub);
  if (sub.pixels == nullptr) return 0;
  const int brace = mclassif_isstavebrace(sub.pixels, sub.nofcols, sub.nofrows);
  onebpp_kill8bppsubimage(&sub);
  return brace;
}
