// wordseg: the span table of the words of a line (1..31 letters) and its
// best path.
#include <climits>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Posnscal.h"
#include "Code/Varden/Segpaths.h"

namespace {

enum { ROWS = 31, TABLED = 64 };

// Row r, column k holds the span of r + 1 pieces starting at piece k, at index r * n + k. It lives
// at file level so that wordseg_tidyup can free it.
spanrec* wordshapes = nullptr;
int wordpts[6];
// Inside a word a wider gap costs more, between words less. The two curves meet at wordpts[3],
// where both cost 1200.
const int kGapCosts[6] = {0, 0, 300, 1200, 2800, 5000};
const int kCutCosts[6] = {10000, 5000, 2800, 1200, 300, 0};
int cuttab[TABLED], gaptab[TABLED];

// The floor of 6 keeps the breakpoints strictly rising (0, 2, 4, 6, 9, 12). An en of 20 gives 0,
// 6, 13, 20, 30, 40.
void setupwordgapcutcosts(int en) {
  const int a = en > 6 ? en : 6;
  wordpts[0] = 0;
  wordpts[1] = a / 3;
  wordpts[2] = (a + a / 3) / 2;
  wordpts[3] = a;
  wordpts[4] = 3 * a / 2;
  wordpts[5] = 2 * a;
}

int wordcutcost(int g) {
  if (g < 0) return 16000;
  if (g > wordpts[5]) return 0;
  return piecewiselinear(wordpts, kCutCosts, 6, g);
}

int wordgapcost(int g) {
  if (g < 0) return 0;
  if (g > wordpts[5]) return 20000;
  return piecewiselinear(wordpts, kGapCosts, 6, g);
}

// Both routes give the same cost; the table only saves work for gaps of 0 to 63, and holds good
// once wordseg_findbest has filled it for the current en width.
int cutof(int g) { return g >= 0 && g < TABLED ? cuttab[g] : wordcutcost(g); }
int gapof(int g) { return g >= 0 && g < TABLED ? gaptab[g] : wordgapcost(g); }

// Scaling by f makes the width relative to the en: with an en of 20, f is 25, so a width of 60
// gives 1500, the cheapest point.
int wordwidthcost(int w, int h, int f) {
  static const int xs[7] = {0, 200, 300, 1500, 3000, 6000, 24000};
  static const int ys[7] = {8000, 1600, 400, 0, 800, 4000, 25000};
  const int64_t x = int64_t(w) * f;
  if (x > 24000) return 30000;
  int c = piecewiselinear(xs, ys, 7, int(x));
  const int64_t hf = int64_t(h) * f;
  // Extra charge for a box both narrow and low, easing as it gets taller: hf of 100 adds 10500, hf
  // of 300 adds 4500.
  if (x < 250 && hf < 350) c += int(13500 - 30 * hf);
  return c;
}

}  // namespace

void wordseg_findbest(pathset* set, const segpath* lp, int K) {
  wordseg_tidyup();
  set->nofpaths = 0;
  const int n = lp->nofspans;
  if (n <= 0) return;
  const int E = posnscal_enwidth();
  setupwordgapcutcosts(E);
  for (int g = 0; g < TABLED; ++g) {
    cuttab[g] = wordcutcost(g);
    gaptab[g] = wordgapcost(g);
  }
  const int f = 1024 / (2 * (E > 0 ? E : 1));
  heapmem_zalloc(&wordshapes, int(sizeof(spanrec)) * ROWS * n);
  for (int k = 0; k < n; ++k) {
    for (int r = 0; r < ROWS && k + r < n; ++r) {
      spanrec& sp = wordshapes[size_t(r) * n + k];
      // Only the span's last piece is scanned; the rest comes from the row above, so r must
      // ascend. Reading k + r + 1 means boundaries needs n + 1 entries.
      const int first = lp->boundaries[k + r], end = lp->boundaries[k + r + 1];
      int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
      for (int q = first; q < end; ++q) {
        const fragrec* fr = findcuts_frag(q);
        if (fr->top < top) top = fr->top;
        if (fr->bottom > bottom) bottom = fr->bottom;
        if (fr->left < left) left = fr->left;
        if (fr->right > right) right = fr->right;
      }
      if (r == 0) {
        sp.top = top;
        sp.bottom = bottom;
        sp.left = left;
        sp.right = right;
        const fragrec* fr = findcuts_frag(first);
        // A word opens with the cost of cutting before it; longer spans then add the gap cost of
        // each joined piece. Sums are 64-bit and capped at a quarter of INT_MAX.
        const int64_t j = int64_t(cutof(fr->gapbefore)) + 10LL * fr->cutcosttoprev;
        sp.joincost = j > INT_MAX / 4 ? INT_MAX / 4 : int(j);
      } else {
        const spanrec& prev = wordshapes[size_t(r - 1) * n + k];
        sp.top = prev.top < top ? prev.top : top;
        sp.bottom = prev.bottom > bottom ? prev.bottom : bottom;
        sp.left = prev.left < left ? prev.left : left;
        sp.right = prev.right > right ? prev.right : right;
        const int64_t j = int64_t(prev.joincost) + gapof(findcuts_frag(first)->gapbefore);
        sp.joincost = j > INT_MAX / 4 ? INT_MAX / 4 : int(j);
      }
      sp.firstfrag = lp->boundaries[k];
      sp.endfrag = end;
      sp.widthcost = wordwidthcost(sp.right - sp.left, sp.bottom - sp.top, f);
      sp.extracost = 0;
    }
  }
  segpaths_find(set, wordshapes, n, ROWS, K, 100);
  wordseg_tidyup();
}

// Uses the breakpoints left by the last wordseg_findbest that had spans; wordseg_tidyup doesn't
// clear them.
int wordseg_cutcost(int fragment) { return wordcutcost(findcuts_frag(fragment)->gapbefore); }
int wordseg_gapcost(int fragment) { return wordgapcost(findcuts_frag(fragment)->gapbefore); }

void wordseg_tidyup() { heapmem_free(&wordshapes); }
