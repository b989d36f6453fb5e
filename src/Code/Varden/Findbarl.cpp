// findbarl: see Findbarl.h.
#include "Code/Varden/Findbarl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"

namespace {

struct barline {
  int32_t stave;
  int32_t left;
  int32_t right;  // one past the last column
  unsigned char joinedabove;
  unsigned char joinedbelow;
  int32_t below;  // the barline it joins below, -1 none
  int32_t cost;
  unsigned char dead;
};

constexpr int kRoom = 1000;
constexpr int kMaxSpaces = FINDSTAV_MAXLINES - 1;

barline* bars = nullptr;
int nofbars = 0;
int room = 0;
int meanspace = 0;  // M: the stave's mean measured space height

// The projection of one stave, one entry per page column.
struct column {
  int32_t counts[kMaxSpaces];
  int32_t score;
  int32_t edge;
};
column* proj = nullptr;
int width = 0;

int fxd(int64_t v) { return static_cast<int>((v + 512) >> 10); }

int middle(const barline& b) { return (b.left + b.right) / 2; }

// Half the height left out of each space next to its lines.
int spacemargin(int s) { return fxd(findstav_spacingforstave(s) / 16 + findstav_linethickness(s) / 2); }

void store(const barline& b) {
  if (nofbars == room) {
    if (bars == nullptr)
      heapmem_alloc(reinterpret_cast<void**>(&bars), kRoom * static_cast<int>(sizeof(barline)));
    else
      heapmem_extendarray(reinterpret_cast<void**>(&bars), static_cast<int>(sizeof(barline)), room, room + kRoom);
    room += kRoom;
  }
  bars[nofbars++] = b;
}

int edgeat(int c) { return c >= 0 && c < width ? proj[c].edge : 0; }

bool localmin(int c) {
  return (c == 0 || edgeat(c) <= edgeat(c - 1)) && (c == width - 1 || edgeat(c) < edgeat(c + 1));
}
bool localmax(int c) {
  return (c == 0 || edgeat(c) >= edgeat(c - 1)) && (c == width - 1 || edgeat(c) > edgeat(c + 1));
}

// The best edge within w columns of `from`: left edges are minima of the
// edge values, right edges maxima.
int bestedge(int from, int w, bool left) {
  int best = from, bestvalue = 0;
  for (int i = 0; i < w; ++i)
    for (int c : {from - i, from + i}) {
      if (c < 0 || c >= width) continue;
      if (left ? !localmin(c) : !localmax(c)) continue;
      int v = left ? w - i - edgeat(c) : w + edgeat(c) - i;
      if (v > bestvalue) bestvalue = v, best = c;
    }
  return best;
}

int cost(int s, int l, int r) {
  int d = imin((r - l + findscal_forstavepercent(s, 24) + 6) / 6, findscal_forstavepercent(s, 8) + 1);
  int64_t ls = 0, rs = 0;
  for (int c = imax(0, l - d); c <= imin(width - 1, l + d); ++c) ls += imax(0, -proj[c].edge);
  for (int c = imax(0, r - d); c <= imin(width - 1, r + d); ++c) rs += imax(0, proj[c].edge);
  int64_t M = meanspace;
  auto rdiv = [](int64_t a, int64_t b) { return static_cast<int64_t>(nearestint(static_cast<double>(a) / b)); };
  int64_t edgecost = std::max<int64_t>({rdiv(2048 * (M - ls), M), rdiv(2048 * (M - rs), M),
                                        rdiv(3072 * (2 * M - ls - rs), 2 * M), 0});
  int64_t S = imax(1, findscal_forstavepercent(s, 100));
  // A row of a bar two or three pixels wide needs one black pixel, not
  // none, or a stem ending inside the stave would have no gap.
  int need = imax(1, (r - l) / 2 - 1), m = (l + r) / 2;
  int64_t gaps = 0, run = 0;
  int bottom = findstav_botlineposn(s, m);
  for (int y = findstav_toplineposn(s, m); y <= bottom + 1; ++y) {
    if (y <= bottom && onebpp_blackinrow(y, l, r) < need) {
      ++run;
      continue;
    }
    if (run > 0) gaps += rdiv(1000 * run, S) + rdiv(10000 * run * run, S * S);
    run = 0;
  }
  return static_cast<int>(std::min<int64_t>(edgecost + gaps, INT32_MAX));
}

void searchstave(int s) {
  int n = findstav_noflines(s) - 1;
  if (n < 1) return;
  int reach = findscal_forstavepercent(s, 100);
  int first = imax(0, imin(width, findstav_leftposn(s) - reach));
  int end = imax(0, imin(width, findstav_rightposn(s) + reach));
  if (first >= end) return;
  std::fill(proj, proj + width, column{});
  int h = spacemargin(s), skew = findstav_skewforstave(s), half = findscal_forstavepercent(s, 50);
  int64_t total = 0;
  for (int x = first; x < end; ++x)
    for (int k = 0; k < n; ++k) {
      int xs = imax(0, imin(width - 1, x - fxd(static_cast<int64_t>(skew) * half * (2 * k + 1))));
      int r0 = findstav_lineposn(s, k, xs) + h, r1 = findstav_lineposn(s, k + 1, xs) - h;
      proj[x].counts[k] = onebpp_blackincol(xs, r0, r1);
      total += imax(0, r1 - r0);
    }
  meanspace = imax(1, nearestint(static_cast<double>(total) / (end - first)));
  // Off the page is white, so a bar on the first column has its edge there.
  for (int k = 0; k < n; ++k) proj[0].edge -= proj[0].counts[k];
  for (int x = 1; x < width; ++x) {
    int e = 0;
    for (int k = 0; k < n; ++k) e += proj[x - 1].counts[k] - proj[x].counts[k];
    proj[x].edge = e;
  }
  int least = idiv(meanspace * 25, n * 100);
  for (int x = first; x < end; ++x) {
    int sum = 0, ok = 1;
    for (int k = 0; k < n; ++k) {
      sum += proj[x].counts[k];
      if (proj[x].counts[k] < least) ok = 0;
    }
    proj[x].score = ok ? idiv(sum * 100, meanspace) : 0;
  }
  int w = findscal_forstavepercent(s, 20);
  for (int x = first; x < end; ++x) {
    int sc = proj[x].score;
    if (sc < 75 || (x > first && sc <= proj[x - 1].score) || (x + 1 < end && sc < proj[x + 1].score)) continue;
    int P = x, Q = x;
    while (P >= 0 && proj[P].score != 0) --P;
    while (Q < width && proj[Q].score != 0) ++Q;
    int l = bestedge(P, w, true), r = bestedge(Q, w, false);
    if (l >= r) l = P, r = Q + 1;
    // Scored columns reaching the page's first column leave no column to
    // the left: the bar starts at column 0.
    l = imax(0, l);
    r = imin(width, r);
    int c = cost(s, l, r);
    if (c >= 2048) continue;
    if (nofbars > 0 && bars[nofbars - 1].stave == s && bars[nofbars - 1].left == l && bars[nofbars - 1].right == r)
      continue;
    store({s, l, r, 0, 0, -1, c, 0});
  }
}

// Whether b continues a through the gap to the next stave; *offset is how
// far their centres lie apart.
bool matches(int ia, int ib, int* offset) {
  tm_insist(ia < ib);
  const barline &a = bars[ia], &b = bars[ib];
  if (a.dead || b.dead || b.stave != a.stave + 1) return false;
  if (findstav_systemnum(a.stave) != findstav_systemnum(b.stave)) return false;
  int ma = middle(a), mb = middle(b);
  int r0 = findstav_botlineposn(a.stave, ma), r1 = findstav_toplineposn(b.stave, mb);
  int g = r1 - r0;
  if (g <= 0) return false;
  int t = fxd(static_cast<int64_t>(findstav_skewforstave(a.stave)) * g);
  int o = imin(a.right - t - b.left, b.right + t - a.left);
  if (o < 0 && -100LL * o > g + findscal_forstavepercent(a.stave, 1000) + 100) return false;
  int hits = 0;
  for (int j = 0; j < g; ++j) {
    int c = ma + idiv(j * (mb - ma), g);
    if (onebpp_blackinrow(r0 + j, c - 2, c + 2) > 0) ++hits;
  }
  if (hits < 3 * g / 4) return false;
  *offset = std::abs((a.left + a.right - 2 * t) - (b.left + b.right)) / 2;
  return true;
}

void join() {
  for (int i = 0; i < nofbars; ++i) bars[i].joinedabove = bars[i].joinedbelow = 0, bars[i].below = -1;
  for (int a = 0; a < nofbars; ++a) {
    int best = -1, bestoffset = 0;
    for (int b = a + 1; b < nofbars && bars[b].stave <= bars[a].stave + 1; ++b) {
      int offset = 0;
      if (matches(a, b, &offset) && (best < 0 || offset < bestoffset)) best = b, bestoffset = offset;
    }
    if (best < 0) continue;
    bars[a].joinedbelow = 1;
    bars[a].below = best;
    bars[best].joinedabove = 1;
  }
}

// Rows of [r0, r1) where the band [l, r) holds more black than both side
// windows g to g + w columns away together.
int linelikerows(int r0, int r1, int l, int r, int g) {
  int w = r - l, n = 0;
  for (int y = r0; y < r1; ++y)
    if (onebpp_blackinrow(y, l, r) > onebpp_blackinrow(y, l - g - w, l - g) + onebpp_blackinrow(y, r + g, r + g + w))
      ++n;
  return n;
}

// Rows beyond stave s's line at column m (the top line going up, dir -1;
// the bottom line going down, +1) through which the band [l, r) runs on
// unbroken, counted up to `limit`.
int runson(int s, int l, int r, int m, int dir, int limit) {
  int h = spacemargin(s), need = imax(1, (r - l + 1) / 2);
  int y = (dir < 0 ? findstav_toplineposn(s, m) : findstav_botlineposn(s, m)) + dir * (h + 1), n = 0;
  while (n < limit && onebpp_blackinrow(y, l, r) >= need) ++n, y += dir;
  return n;
}

// A stem crossing a stave runs on beyond it towards its head (or its
// beam) and a barline stops at the outer lines, whichever stave of its
// system it is on. A line that runs on as far as the next stave of the
// system is a system barline whose other half was not found, and stays.
bool runsonlikeastem(const barline& b) {
  int s = b.stave, m = middle(b), far = findscal_forstavepercent(s, 50);
  for (int dir : {-1, 1}) {
    int t = s + dir;
    bool insystem = t >= 0 && t < findstav_nofstaves() && findstav_systemnum(t) == findstav_systemnum(s);
    int gap = insystem ? std::abs((dir < 0 ? findstav_botlineposn(t, m) : findstav_toplineposn(t, m)) -
                                  (dir < 0 ? findstav_toplineposn(s, m) : findstav_botlineposn(s, m)))
                       : 0;
    // Below the last stave handed over, a line unbroken for four spacings
    // is longer than any stem runs on: the system goes on in staves the
    // read left out (a page of more staves than it keeps).
    const int cut = findscal_forstavepercent(s, 400);
    const bool last = dir > 0 && s + 1 == findstav_nofstaves();
    int n = runson(s, b.left, b.right, m, dir, insystem ? imax(far, gap) : last ? cut : far);
    if (n >= far && !(insystem && n >= gap - 2 * spacemargin(s) - 2) && !(last && n >= cut)) return true;
  }
  return false;
}

// A stem has its head, and a time signature's stroke the rest of its
// digit, beside it inside the stave; nothing touches a barline there but
// the stave lines. Counts the rows of the spaces in which solid ink
// reaches from the line's side half a spacing out, on the more covered
// side. The side facing another live candidate close by is left out: the
// bars of a double, final or repeat barline, blurred together, touch.
int touchedrows(const barline& b) {
  int s = b.stave, m = middle(b), n = findstav_noflines(s), h = spacemargin(s);
  int w = imax(2, findscal_forstavepercent(s, 50)), pair = findscal_forstavepercent(s, 150), most = 0;
  for (int side : {-1, 1}) {
    bool paired = false;
    for (int j = 0; j < nofbars && !paired; ++j) {
      const barline& o = bars[j];
      if (&o == &b || o.stave != s || o.dead) continue;
      int gap = side < 0 ? b.left - o.right : o.left - b.right;
      paired = gap >= 0 && gap <= pair;
    }
    if (paired) continue;
    int c0 = side < 0 ? b.left - w : b.right, next = side < 0 ? b.left - 1 : b.right, rows = 0;
    for (int k = 0; k + 1 < n; ++k)
      for (int y = findstav_lineposn(s, k, m) + h + 1; y < findstav_lineposn(s, k + 1, m) - h; ++y)
        if (onebpp_getpixel(y, next) != 0 && 5 * onebpp_blackinrow(y, c0, c0 + w) >= 2 * w) ++rows;
    most = imax(most, rows);
  }
  return most;
}

// Ink that stands in the clef's place (a C clef's two bars), or that
// crosses no stave line (a bracket left of the staves, joined or not), is
// not a barline. The stave lines reach a barline from one side at least:
// the opening line has them on its right, the last one on its left.
bool inclefplace(const barline& b) {
  int s = b.stave, left = findstav_leftposn(s);
  return b.left >= left + findscal_forstavepercent(s, 40) && b.right <= left + findscal_forstavepercent(s, 250);
}

bool crossesnoline(const barline& b) {
  int s = b.stave, m = middle(b);
  int g = imax(2, findscal_forstavepercent(s, 10)), n = findstav_noflines(s), t = findstav_linethickness(s) / 1024 + 1;
  for (int side : {-1, 1}) {
    int c0 = side < 0 ? b.left - g : b.right, c1 = c0 + g, lined = 0;
    for (int k = 0; k < n; ++k) {
      // A line, not a wider shape: black at the line, white half a space
      // away in one column of the window at least.
      int y = findstav_lineposn(s, k, m), half = findscal_forstavepercent(s, 50), full = 0, open = 0;
      for (int c = c0; c < c1; ++c) {
        if (onebpp_blackincol(c, y - t, y + t + 1) > 0) ++full;
        if (onebpp_getpixel(y - half, c) == 0 || onebpp_getpixel(y + half, c) == 0) ++open;
      }
      if (full == g && open > 0) ++lined;
    }
    if (2 * lined > n) return false;
  }
  return true;
}

bool markbad() {
  bool marked = false;
  for (int i = 0; i < nofbars; ++i) {
    barline& b = bars[i];
    if (crossesnoline(b)) b.dead = 1;
    if (b.joinedabove || b.joinedbelow) {
      marked = marked || b.dead;
      continue;
    }
    int s = b.stave;
    if (runsonlikeastem(b) || inclefplace(b) || touchedrows(b) >= findscal_forstavepercent(s, 30)) b.dead = 1;
    if (findstav_staveinsystemnum(s) != 0) {
      int h = spacemargin(s);
      int e = fxd(static_cast<int64_t>(findstav_skewforstave(s)) * findscal_forstavepercent(s, 275));
      int f = findscal_forstavepercent(s, 150), g = findscal_forstavepercent(s, 10), m = middle(b);
      int top = findstav_toplineposn(s, m + e), bot = findstav_botlineposn(s, m - e) + h;
      if (linelikerows(top - h - f, top - h, b.left + e, b.right + e, g) >= f / 2 ||
          linelikerows(bot, bot + f, b.left - e, b.right - e, g) >= f / 2)
        b.dead = 1;
    }
    if (b.cost > 1024) b.dead = 1;
    marked = marked || b.dead;
  }
  return marked;
}

void removeandsort() {
  nofbars = static_cast<int>(std::remove_if(bars, bars + nofbars, [](const barline& b) { return b.dead != 0; }) - bars);
  std::stable_sort(bars, bars + nofbars, [](const barline& a, const barline& b) {
    if (a.stave != b.stave) return a.stave < b.stave;
    if (a.left != b.left) return a.left < b.left;
    return a.right < b.right;
  });
}

const barline& bar(int i) {
  tm_insist(i >= 0 && i < nofbars);
  return bars[i];
}

void builder(int i, erasureshape* out) { findbarl_makeerasureshape(i, out); }

}  // namespace

void findbarl_find() {
  nofbars = 0;
  width = onebpp_getwidth();
  pixerase_setbuilder(PIXERASE_BARLINE, builder);
  if (width > 0) {
    heapmem_zalloc(reinterpret_cast<void**>(&proj), width * static_cast<int>(sizeof(column)));
    for (int s = 0; s < findstav_nofstaves(); ++s) searchstave(s);
    heapmem_free(reinterpret_cast<void**>(&proj));
  }
  bool marked;
  do {
    join();
    marked = markbad();
    removeandsort();
  } while (marked);
  join();  // the indices of the final order
  for (int i = 0; i < nofbars; ++i)
    if (bars[i].joinedabove || bars[i].joinedbelow) bars[i].cost /= 2;
  for (int i = 0; i < nofbars; ++i) {
    int r, c;
    findbarl_gettop(i, &r, &c);
    lnheadpt_insert(8, i, r, c);
    findbarl_getbottom(i, &r, &c);
    lnheadpt_insert(9, i, r, c);
  }
}

int findbarl_count() { return nofbars; }
int findbarl_getstave(int i) { return bar(i).stave; }
int findbarl_getleftposn(int i) { return bar(i).left; }
int findbarl_getrightposn(int i) { return bar(i).right; }
int findbarl_isjoinedabove(int i) { return bar(i).joinedabove; }
int findbarl_isjoinedbelow(int i) { return bar(i).joinedbelow; }

void findbarl_gettop(int i, int* row, int* column) {
  const barline& b = bar(i);
  *column = middle(b);
  *row = findstav_toplineposn(b.stave, *column);
}

void findbarl_getbottom(int i, int* row, int* column) {
  const barline& b = bar(i);
  *column = middle(b);
  *row = findstav_botlineposn(b.stave, *column);
}

int findbarl_getwidth(int i) { return (bar(i).right - bar(i).left) * 1024; }
// Thin below a third of a spacing. Ink that spreads (a scan's bleed, a
// renderer filling every pixel a stroke touches) widens a thin line by up
// to a pixel on each side, which at low resolution is a quarter of a
// spacing; the stave lines show the same spread, so the limit grows by
// as much as they are thicker than a tenth of a spacing.
int findbarl_getcouldbethinbar(int i) {
  const barline& b = bar(i);
  int w = b.right - b.left;
  if (w < findscal_forstavepercent(b.stave, 33)) return 1;
  int64_t spacing = findstav_spacingforstave(b.stave);
  return int64_t{w} * 1024 < findstav_linethickness(b.stave) + spacing * 23 / 100 ? 1 : 0;
}
int findbarl_ismultistave(int i) { return bar(i).joinedabove || bar(i).joinedbelow ? 1 : 0; }
int findbarl_getcomparablecost(int i) { return bar(i).cost; }

void findbarl_makeerasureshape(int i, erasureshape* out) {
  const barline& b = bar(i);
  int m = imax(1, fxd(findscal_getspacing() / 40 + findstav_stafflinethickness() / 8));
  int T, B, c;
  findbarl_gettop(i, &T, &c);
  findbarl_getbottom(i, &B, &c);
  int n = b.joinedbelow && b.below >= 0 ? 4 : 2;
  heapmem_zalloc(reinterpret_cast<void**>(&out->triangles), n * static_cast<int>(sizeof(pixerase_triangle)));
  out->noftriangles = n;
  int l = b.left - m, r = b.right + m;
  out->triangles[0] = {T - m, l, T - m, r, B + m, l};
  out->triangles[1] = {B + m, r, T - m, r, B + m, l};
  if (n == 4) {
    const barline& d = bar(b.below);
    int T2, c2;
    findbarl_gettop(b.below, &T2, &c2);
    int l2 = d.left - m, r2 = d.right + m;
    out->triangles[2] = {B - m, l, B - m, r, T2 + m, l2};
    out->triangles[3] = {T2 + m, r2, B - m, r, T2 + m, l2};
  }
}

void findbarl_remove(int i) {
  bar(i);
  lnheadpt_remove(8, i);
  lnheadpt_remove(9, i);
}

void findbarl_tidyup() {
  heapmem_free(reinterpret_cast<void**>(&proj));
  heapmem_free(reinterpret_cast<void**>(&bars));
  nofbars = room = meanspace = width = 0;
}
