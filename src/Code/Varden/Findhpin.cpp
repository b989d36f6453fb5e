// findhpin: see Findhpin.h.
#include "Code/Varden/Findhpin.h"

#include <algorithm>
#include <cstdint>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"

namespace {

// Picks out the page's connected components whose column runs fit two straight lines spreading
// from a point, and keeps their boxes. The find pass empties the list, tests each component not in
// state -2 and stores those with a nonzero answer. The test turns a component into a column
// profile, decides which side is taller and mirrors the profile if that is the left, so the line
// fit handles one direction. Queries then read the stored list by index.
struct hairpin {
  unsigned char iscres;
  int32_t top;
  int32_t bottom;
  int32_t left;
  int32_t right;
};

constexpr int kStep = 100;
constexpr int kRuns = 4;  // runs kept a column; all are counted

// One column of a component: its runs from the top.
struct profilecol {
  int32_t nofruns;
  int32_t first[kRuns];
  int32_t end[kRuns];
};

hairpin* pins = nullptr;
int nofpins = 0;
int room = 0;

void store(const hairpin& h) {
  if (nofpins == room) {
    if (pins == nullptr)
      heapmem_zalloc(&pins, kStep * static_cast<int>(sizeof(hairpin)));
    else
      heapmem_extendarray(&pins, static_cast<int>(sizeof(hairpin)), room, room + kStep);
    room += kStep;
  }
  pins[nofpins++] = h;
}

const hairpin& pin(int i) {
  tm_insist(i >= 0 && i < nofpins);
  return pins[i];
}

int rounddiv(int64_t a, int64_t b) { return nearestint(static_cast<double>(a) / static_cast<double>(b)); }

// Fills the profile; answers the run total.
int64_t makeprofile(const shaperecord* s, profilecol* cols) {
  int64_t total = 0;
  const int w = s->width, h = s->height;
  for (int c = 0; c < w; ++c) {
    profilecol& p = cols[c];
    p.nofruns = 0;
    int r = 0;
    while (r < h) {
      while (r < h && !bitstrea_readpixel(s, r, c)) ++r;
      if (r >= h) break;
      int top = r;
      while (r < h && bitstrea_readpixel(s, r, c)) ++r;
      if (p.nofruns < kRuns) {
        p.first[p.nofruns] = top;
        p.end[p.nofruns] = r;
      }
      // This count may pass kRuns, so loops over first and end must be bounded by storedruns.
      ++p.nofruns;
      ++total;
    }
  }
  return total;
}

int storedruns(const profilecol& p) { return imin(p.nofruns, kRuns); }

// The shape test on a profile that opens to the right.
bool wedge(const profilecol* cols, int w, int h) {
  int64_t sum = 0, n = 0;
  // Each run adds its first row and its end, hence two to n: a lone run [10, 14) gives 24 / 2,
  // apex row 12.
  for (int c = 0; c <= w / 8; ++c)
    for (int k = 0; k < storedruns(cols[c]); ++k) sum += cols[c].first[k] + cols[c].end[k], n += 2;
  if (n == 0) return false;
  const int b = rounddiv(sum, n);
  int64_t su = 1, sl = h - 1, m = 0;
  for (int c = 7 * w / 8; c < w; ++c) {
    if (cols[c].nofruns != 2) continue;
    su += cols[c].first[0] + cols[c].end[0] - 2 * b;
    sl += cols[c].first[1] + cols[c].end[1] - 2 * b;
    ++m;
  }
  const int64_t divisor = 1 + 2 * m;
  // The last eighth of the columns is centred at 15/16 of the width, so 16/15 carries its mean
  // offset to the full width: 30 rows there become 32.
  const int U = b + rounddiv(16 * su, 15 * divisor), L = b + rounddiv(16 * sl, 15 * divisor);
  if (L - U < (3 * h) / 4) return false;
  int64_t hits = 0;
  for (int c = 0; c < w; ++c) {
    const int u = b + rounddiv(static_cast<int64_t>(U - b) * c, w), l = b + rounddiv(static_cast<int64_t>(L - b) * c, w);
    for (int k = 0; k < storedruns(cols[c]); ++k) {
      // One row of slack on each side: a run [10, 13) accepts model rows 9 to 13.
      const int lo = cols[c].first[k] - 1, hi = cols[c].end[k] + 1;
      if (u >= lo && u < hi) ++hits;
      if (l >= lo && l < hi) ++hits;
    }
  }
  // Two hits a column would make 2w, so a width of 100 needs more than 180.
  return hits > (9 * static_cast<int64_t>(w)) / 5;
}

}  // namespace

int findhpin_testshape(const shaperecord* s) {
  const int h = s->height, w = s->width;
  if (h < findscal_percent(100) || h > findscal_percent(300) || w < findscal_percent(500) || w <= 0) return 0;
  if (s->image == nullptr) return 0;
  profilecol* cols = nullptr;
  heapmem_zalloc(&cols, w * static_cast<int>(sizeof(profilecol)));
  int answer = 0;
  if (makeprofile(s, cols) <= 3 * static_cast<int64_t>(w)) {
    int64_t weighted = 0, extents = 0;
    for (int c = 0; c < w; ++c) {
      const profilecol& p = cols[c];
      // Measured from the first run to the last stored one, gap included, so the open side weighs
      // more; a blank column gives 0.
      const int e = p.nofruns == 0 ? 0 : p.end[storedruns(p) - 1] - p.first[0];
      weighted += static_cast<int64_t>(c) * e;
      extents += e;
    }
    const bool cres = extents > 0 && rounddiv(weighted, extents) >= w / 2;
    // Mirroring puts the apex at column 0, where wedge expects it.
    if (!cres) std::reverse(cols, cols + w);
    if (wedge(cols, w, h)) answer = cres ? 1 : -1;
  }
  heapmem_free(&cols);
  return answer;
}

void findhpin_find() {
  nofpins = 0;
  for (int i = 0; i < concmpts_nofshapes(); ++i) {
    const shaperecord s = concmpts_getshape(i);
    if (s.state == -2) continue;
    const int t = findhpin_testshape(&s);
    if (t != 0) store({static_cast<unsigned char>(t > 0 ? 1 : 0), s.top, s.top + s.height, s.left, s.left + s.width});
  }
}

int findhpin_count() { return nofpins; }
int findhpin_nofhpins() { return nofpins; }
int findhpin_gettop(int i) { return pin(i).top; }
int findhpin_getbottom(int i) { return pin(i).bottom; }
int findhpin_getleft(int i) { return pin(i).left; }
int findhpin_getright(int i) { return pin(i).right; }
int findhpin_getiscres(int i) { return pin(i).iscres; }

void findhpin_tidyup() {
  heapmem_free(&pins);
  nofpins = room = 0;
}
