// findstav, bare line pieces: the page's stave-line thickness and skew.
//
// Vertical segments of neighbouring columns whose edges agree within a few
// rows chain into pieces (agglomeratively, cheapest join first, as the
// merger would; the costs are only 0 to 3, so four queues do its work); pieces long, straight and thin enough are bare
// stave line. Their run lengths give the thickness (mean and spread around
// the most common length), their end-to-end rise over their length the
// skew. Both are measured twice, the second time only over the pieces that
// follow the first skew.
//
// A page where no piece survives (blank, or text only) has no sample: the
// thickness, its spread and the skew stay 0, and the later stages then find
// no line runs at all.
#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"

namespace {

int thicknesshist[16];
double skewrises = 0, skewlengths = 0;

// The pieces: a chain of segment indices per piece, from its first segment.
// Built in one block of four arrays of the segment count (plain allocator).
int32_t* piecework = nullptr;
int32_t* nextof = nullptr;   // next segment of the chain, or -1
int32_t* lastof = nullptr;   // last segment of a chain (first segments only)
int32_t* colstart = nullptr; // first segment of each column, width + 1 entries
int32_t* pieces = nullptr;   // first segments of the live pieces
int nofpieces = 0;
const vertseg* segs = nullptr;

int piecelength(int a) {
  int n = 0;
  for (int i = a; i >= 0; i = nextof[i]) ++n;
  return n;
}

// The cheapest segment that may follow piece a: one that starts a piece, in
// the next column, with its top within 8 rows of a's last top; cost
// |top difference| + |end difference|. -1 when there is none.
int bestfollower(int a, int* cost, const unsigned char* first) {
  const vertseg& l = segs[lastof[a]];
  int col = l.column + 1;
  *cost = INT_MAX;
  if (col >= onebpp_getwidth()) return -1;
  int best = -1;
  // A column's segments run down the page: the first within reach is found
  // by halving rather than by walking down from the column's top.
  int j = colstart[col], end = colstart[col + 1];
  for (int count = end - j; count > 0;) {
    const int half = count / 2;
    if (segs[j + half].top < l.top - 8) {
      j += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  for (; j < end; ++j) {
    const vertseg& f = segs[j];
    if (f.top >= l.top + 8) break;
    if (!first[j]) continue;
    int c = std::abs(f.top - l.top) + std::abs(f.end - l.end);
    environ_mtask256();
    if (c < *cost) {
      *cost = c;
      best = j;
    }
  }
  return best;
}

// Chains segments into pieces, cheapest join first while the cost is below
// 4. Joins only ever remove candidates, so a queued cost can only have grown
// since it was queued: an entry is checked when taken and queued again at
// its new cost when it no longer holds.
void chainsegments() {
  int n = vertsegs_numberof(), w = onebpp_getwidth();
  segs = vertsegs_get(0);
  int64_t words = 3 * static_cast<int64_t>(n) + w + 1;
  tm_insist(words < INT_MAX / 4);
  sheapmem_alloc(&piecework, static_cast<int>(words * 4));
  nextof = piecework;
  lastof = piecework + n;
  pieces = piecework + 2 * static_cast<int64_t>(n);
  colstart = piecework + 3 * static_cast<int64_t>(n);
  unsigned char* first = nullptr;
  heapmem_zalloc(&first, n);
  for (int i = 0, c = 0; c <= w; ++c) {
    while (i < n && segs[i].column < c) ++i;
    colstart[c] = i;
  }
  // Four queues, one per cost 0 to 3, of (piece, follower, piece's last).
  struct Entry {
    int32_t piece, follower, last;
  };
  Entry* queue[4] = {nullptr, nullptr, nullptr, nullptr};
  int count[4] = {0, 0, 0, 0}, room[4] = {0, 0, 0, 0};
  auto push = [&](int a) {
    int c;
    int b = bestfollower(a, &c, first);
    if (b < 0 || c >= 4) return;
    if (count[c] == room[c]) {
      room[c] = room[c] == 0 ? 4096 : 2 * room[c];
      tm_insist(room[c] < INT_MAX / 16);
      sheapmem_extend(&queue[c], room[c] * static_cast<int>(sizeof(Entry)));
    }
    queue[c][count[c]++] = {a, b, lastof[a]};
  };
  for (int i = 0; i < n; ++i) {
    nextof[i] = -1;
    lastof[i] = i;
    first[i] = 1;
  }
  for (int i = n - 1; i >= 0; --i) push(i);
  for (;;) {
    int c = 0;
    while (c < 4 && count[c] == 0) ++c;
    if (c == 4) break;
    Entry e = queue[c][--count[c]];
    if (!first[e.piece]) continue;
    if (e.last != lastof[e.piece] || !first[e.follower]) {
      push(e.piece);
      continue;
    }
    nextof[lastof[e.piece]] = e.follower;
    lastof[e.piece] = lastof[e.follower];
    first[e.follower] = 0;
    push(e.piece);
  }
  for (int c = 0; c < 4; ++c) sheapmem_free(&queue[c]);
  nofpieces = 0;
  for (int i = 0; i < n; ++i)
    if (first[i]) pieces[nofpieces++] = i;
  heapmem_free(&first);
}

template <class Keep>
void weedpieces(Keep keep) {
  int kept = 0;
  for (int i = 0; i < nofpieces; ++i)
    if (keep(pieces[i])) pieces[kept++] = pieces[i];
  nofpieces = kept;
}

// A piece is line-like when its rise from end to end is at most 1/16 of its
// length (plus a little): lines of pages turned by up to 3 degrees (a slope
// of 1/19) stay line-like however long they run unbroken.
constexpr int kStraight = 16;

int lookslikeline(int a) {
  if (piecelength(a) <= 4) return 0;
  const vertseg& f = segs[a];
  const vertseg& l = segs[lastof[a]];
  int len = l.column - f.column + 20;
  return len >= kStraight * std::abs(l.top - f.top) && len >= kStraight * std::abs(l.end - f.end) ? 1 : 0;
}

void findstavelinethickness() {
  std::memset(thicknesshist, 0, sizeof thicknesshist);
  for (int p = 0; p < nofpieces; ++p)
    for (int i = pieces[p]; i >= 0; i = nextof[i]) {
      int len = segs[i].end - segs[i].top;
      if (len >= 0 && len <= 15) ++thicknesshist[len];
    }
  int m = intargmaxfirst(thicknesshist, 1, 15);
  int v = imin(15, (3 * m + 4) / 2);
  double n = 0, s = 0, q = 0;
  for (int len = 1; len <= v; ++len) {
    n += thicknesshist[len];
    s += static_cast<double>(len) * thicknesshist[len];
    q += static_cast<double>(len) * len * thicknesshist[len];
  }
  if (n == 0) {
    // No bare line on the page: nothing to measure, nothing divided.
    stafflinethickness = stafflinethicknessstddev = 0;
    return;
  }
  double mean = s / n;
  double var = (q - n * mean * mean) / n;
  stafflinethickness = nearestint(mean * 1024);
  stafflinethicknessstddev = nearestint(std::sqrt(var > 0 ? var : 0) * 1024);
  makeatleast(stafflinethickness / 8, &stafflinethicknessstddev);
  makeatleast(512, &stafflinethicknessstddev);
}

int ofthickness(int a, int limit) {
  int segments = 0, longer = 0;
  for (int i = a; i >= 0; i = nextof[i]) {
    ++segments;
    if (segs[i].end - segs[i].top > limit) ++longer;
  }
  return 100 * longer < segments ? 1 : 0;
}

void findstaveskew() {
  skewrises = skewlengths = 0;
  for (int p = 0; p < nofpieces; ++p) {
    const vertseg& f = segs[pieces[p]];
    const vertseg& l = segs[lastof[pieces[p]]];
    skewrises += static_cast<double>(l.top) + l.end - f.top - f.end;
    skewlengths += static_cast<double>(l.column) - f.column;
  }
  staveskew = skewlengths != 0 ? nearestint(1024.0 * skewrises / (2 * skewlengths)) : 0;
  findskew_updateskew(staveskew);
}

int followsskew(int a) {
  const vertseg& f = segs[a];
  const vertseg& l = segs[lastof[a]];
  int run = l.column - f.column;
  int d = (l.top + l.end - f.top - f.end) - fxdpttoint(run * staveskew * 2);
  return 50 * std::abs(d) < 2 * run + 200 ? 1 : 0;
}

}  // namespace

void findstav_freebarework() {
  sheapmem_free(&piecework);
  nextof = lastof = colstart = pieces = nullptr;
  nofpieces = 0;
  segs = nullptr;
  std::memset(thicknesshist, 0, sizeof thicknesshist);
  skewrises = skewlengths = 0;
}

int findstav_lookatbareparts(int (*carryon)(int)) {
  auto stop = [&]() { return carryon != nullptr && carryon(1) == 0; };
  if (stop()) return 1;
  findstav_freebarework();
  // 1. Chain the segments into pieces.
  if (vertsegs_numberof() > 0) chainsegments();
  environ_mtask();
  if (stop()) return 1;
  // 2. Long, straight pieces.
  weedpieces(lookslikeline);
  environ_mtask();
  if (stop()) return 1;
  // 3. Thickness.
  findstavelinethickness();
  environ_mtask();
  if (stop()) return 1;
  // 4. Pieces of about that thickness.
  int limit = ((3 * stafflinethicknessstddev + stafflinethickness + 512) + 512) >> 10;
  weedpieces([limit](int a) { return ofthickness(a, limit); });
  environ_mtask();
  if (stop()) return 1;
  // 5. Skew.
  findstaveskew();
  environ_mtask();
  if (stop()) return 1;
  // 6. Pieces that follow it.
  weedpieces(followsskew);
  environ_mtask();
  if (stop()) return 1;
  // 7, 8. Thickness and skew again.
  findstavelinethickness();
  environ_mtask();
  if (stop()) return 1;
  findstaveskew();
  environ_mtask();
  if (stop()) return 1;
  // 9. The pieces are not kept.
  sheapmem_free(&piecework);
  nextof = lastof = colstart = pieces = nullptr;
  nofpieces = 0;
  nofstavelinemodels = 0;
  if (stop()) return 1;
  if (stop()) return 1;
  return 0;
}
