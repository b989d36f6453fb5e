// findhead: see Findhead.h.
#include "Code/Varden/Findhead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Smooth.h"

namespace {

// ------------------------------------------------------------ records

struct hsegment {
  // One black run of a row. collectsegments stores them by row and then by column, and the binary
  // search in collectpoints depends on that order.
  int32_t row, first, end;  // end: the first white column after the run
};

// A path along which head centres are sought: a pitch position of a stave, whose row is asked for
// anew at each column, or a stretch at a ledger line with one fixed row.
struct searchline {
  int32_t left, right;  // right excluded
  int32_t stave, pitchposn;
  unsigned char onledger;
  int32_t row;  // pixels; lines of ledger lines only
};

// One end of a black run near a search line. width is the length of the whole run, and offset is
// its row less the row of the search line at that column.
struct edgepoint {
  int32_t column, width, offset;
};

constexpr int kBins = 202;  // profile bins over column offsets -101 to 100
constexpr int kBinZero = 101;

// The vote of an edge point at one row offset: profile gives the score for finding the head's
// extreme column at a given distance from the point. Bin kBinZero is the point's own column.
struct bumpentry {
  int32_t lo, hi;          // overall column range [lo, hi)
  int32_t headlo, headhi;  // the head bump's alone
  int32_t profile[kBins];
};

struct bumpset {
  int32_t stave;  // built for, -1 none
  int32_t half;   // H: row offsets -H to H
  int32_t room;   // entries allocated
  bumpentry* entries;
};

// A possible head between a left and a right edge on one search line. Its distance is 0 until
// classify sets it, and widthcosts raises it afterwards.
struct candidate {
  int32_t stave, pitchposn, left, right;
  int32_t row;       // 1/1024 px
  int32_t distance;  // 100,000 rejected
  unsigned char type;
};

struct candarray {
  candidate* c;
  int32_t n, room;
  // Sum of the weights that weigh applied to this array; the allowance of the type is an eighth of
  // it.
  int32_t widthtotal;
};

// A stored head. Unlike in a candidate, row is in whole pixels. Other modules refer to a head by
// its index, so records are never moved or deleted singly.
struct notehead {
  int32_t left, right, row, stave, pitchposn;
  unsigned char type;
  int32_t distance;
  unsigned char accidkind;
  int32_t accidoffset;
  // Both are {-1, -1} while there is none; accid2 is set when a second accidental combines with
  // the first.
  MusicObjectIndex accid, accid2;
  unsigned char dotsabove, dotsbelow, rhythmdots;
  int32_t nofexprs;
  MusicObjectIndex exprs[6];
  unsigned char assigned;
};

constexpr int kRejected = 100000;
// Search types 5, 6 and 7 are the small counterparts of 0, 1 and 2 and are stored under those
// numbers; 4 is the grace type.
constexpr int kTypes = 8;
constexpr int kCandStep = 4000;

// ------------------------------------------------------------ constants

// Column offset of a head's left edge from its extreme left column, 1/1024
// of the spacing, at rows -512 to 512 (step 64) from the head's top to its
// bottom.
const int kSolidLeft[17] = {570, 440, 320, 230, 170, 80, 50, 20, 10, 0, 15, 30, 40, 50, 90, 170, 360};
const int kSemibreveLeft[17] = {570, 400, 250, 160, 80, 40, 20, 10, 0, 10, 20, 40, 80, 160, 250, 400, 570};
const int kGraceLeft[17] = {500, 500, 500, 300, 170, 100, 50, 25, 0, 5, 15, 40, 80, 200, 500, 500, 500};
// An edge that is straight over all rows. As second model it lets a vertical edge at the head's
// extreme column score as well.
const int kStem[17] = {0};
// Filled by findhead_find before any bump set is built.
int solidright[17], semibreveright[17], graceright[17];

// Width ranges, percent of the spacing, by search type (3 unused).
const int kP1[kTypes] = {90, 100, 130, 0, 60, 61, 68, 89};
const int kP2[kTypes] = {200, 220, 250, 0, 110, 137, 151, 171};

// Per type: perfect, reject and classifier-limit distances (a breve uses
// the semibreve's).
const int kPerfect[kTypes] = {1400, 1800, 1800, 1800, 1200, 1200, 1600, 1600};
const int kReject[kTypes] = {3000, 2900, 3000, 3000, 2700, 2700, 2700, 3000};
// Applied twice: classify uses the limit of the best reference's type, storearray that of the
// search type plus its allowance.
const int kLimit[kTypes] = {3400, 3200, 3000, 3000, 3000, 3000, 3000, 3000};

// Outer contours: (row in spacings, column in head widths before scaling).
const double kContourR[2][15] = {
    {0, -0.25, -0.42, -0.49, -0.48, -0.40, -0.25, 0, 0.25, 0.42, 0.49, 0.48, 0.40, 0.25, 0},
    {0, -0.25, -0.41, -0.5, -0.5, -0.41, -0.25, 0, 0.25, 0.41, 0.5, 0.5, 0.41, 0.25, 0}};
// Point 14 repeats point 0, which closes the outline for the erasure triangles. The second row of
// both tables serves semibreves and breves.
const double kContourC[2][15] = {
    {-0.69, -0.52, -0.23, -0.12, 0.45, 0.61, 0.68, 0.69, 0.52, 0.23, -0.12, -0.45, -0.61, -0.68, -0.69},
    {-0.69, -0.63, -0.48, -0.3, 0.3, 0.48, 0.63, 0.69, 0.63, 0.48, 0.3, -0.3, -0.48, -0.63, -0.69}};

// ------------------------------------------------------------ state

hsegment* segments = nullptr;
int nofsegments = 0;
searchline* slines = nullptr;
int nofslines = 0;
edgepoint* leftpts = nullptr;
edgepoint* rightpts = nullptr;
int pointroom = 0;
int nofleft = 0, nofright = 0;
bumpset sets[6];  // solid/open left, right; semibreve left, right; grace left, right
// Best score per column within a single row. edgescores expects these arrays to be all zero and
// leaves them so.
int* onerowscore[2] = {nullptr, nullptr};
int* onerowcheck[2] = {nullptr, nullptr};
// Sums over the rows of the window, index 0 for left edges and 1 for right edges.
int* totalscore[2] = {nullptr, nullptr};
int* totalcheck[2] = {nullptr, nullptr};
int* maxima[2] = {nullptr, nullptr};
candarray cands[kTypes];
// Candidates found per type, before classification discards any.
int nofraw[kTypes];
candidate* onepitch = nullptr;
notehead* heads = nullptr;
int nofheads = 0;
int headroom = 0;
int allowance[kTypes];  // width allowance by type (breve: the semibreve's)
int width = 0, height = 0;

// From 1/1024 px to whole pixels, halves upward: 1536 gives 2 and 1535 gives 1.
inline int F(int64_t v) { return static_cast<int>((v + 512) >> 10); }

// a / b to the nearest, halves away from zero (b > 0).
int64_t rdiv(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

int truncdiv(int64_t a, int64_t b) { return static_cast<int>(a / b); }

// ------------------------------------------------------------ search lines

int linerow(const searchline& L, int x) { return L.onledger ? L.row : fxdpttoint(findstav_rposnofpitch(L.stave, L.pitchposn, x)); }
// The same row as linerow, but in 1/1024 px, as candidates keep it.
int linefinerow(const searchline& L, int x) {
  return L.onledger ? L.row * 1024 : findstav_rposnofpitch(L.stave, L.pitchposn, x);
}

// Walks the page twice, first to count the runs and then to fill an array of exactly that size. A
// page without segments leaves the array unallocated.
void collectsegments() {
  const int w = onebpp_getwidth(), h = onebpp_getheight();
  auto walk = [&](bool fill) {
    int n = 0;
    for (int r = 0; r < h; ++r) {
      const uint32_t* row = onebpp_getrowptr(r);
      int c = 0;
      while (c < w) {
        // The next black pixel, word by word over white.
        while (c < w) {
          // Bit 0 is the leftmost pixel of a word. The shift drops the pixels before c, so the
          // count of trailing zeros is the distance to the next black one.
          uint32_t word = row[c >> 5] >> (c & 31);
          if (word != 0) {
            c += __builtin_ctz(word);
            break;
          }
          c = (c | 31) + 1;
        }
        // The last word can carry bits beyond the page width, so a hit there has to be discarded.
        if (c >= w) break;
        int e = c;
        while (e < w) {
          // Inverted, the search finds the first white pixel. The shift brings in zeros, so a run
          // that fills the rest of the word goes on into the next.
          uint32_t word = ~row[e >> 5] >> (e & 31);
          if (word != 0) {
            e += __builtin_ctz(word);
            break;
          }
          e = (e | 31) + 1;
        }
        if (e >= w) break;  // a run reaching the right edge is no segment
        if (fill) segments[n] = {r, c, e};
        ++n;
        c = e;
      }
    }
    return n;
  };
  nofsegments = walk(false);
  if (nofsegments > 0) {
    heapmem_alloc(&segments, nofsegments * static_cast<int>(sizeof(hsegment)));
    walk(true);
  }
}

void makesearchlines() {
  const int ns = findstav_nofstaves(), nl = findledg_nofllines();
  // Room for 13 pitch positions a stave and two lines for each ledger line; the loop below must
  // not produce more.
  heapmem_zalloc(&slines, imax(1, 13 * ns + 2 * nl) * static_cast<int>(sizeof(searchline)));
  nofslines = 0;
  for (int s = 0; s < ns; ++s) {
    const int n = findstav_noflines(s);
    // Heads are sought from two spacings after the left end of the stave.
    const int left = findstav_leftposn(s) + findscal_forstavepercent(s, 200), right = findstav_rightposn(s);
    for (int p = findstav_abovestavepp(n); p <= findstav_belowstavepp(n); ++p)
      slines[nofslines++] = {left, right, s, p, 0, 0};
  }
  for (int i = 0; i < nl; ++i) {
    int row = 0, s = -1, p = 0;
    findledg_getllinevertposn(i, &row, &s, &p);
    tm_insist(s >= 0 && s < ns);
    const int l = findledg_getleftposn(i), r = findledg_getrightposn(i);
    const int out = p > 0 ? 1 : -1;
    slines[nofslines++] = {l, r, s, p, 1, row};
    // The second line lies half a spacing further from the stave, for heads that hang beyond the
    // ledger line.
    slines[nofslines++] = {l, r, s, p + out, 1, row + out * findscal_forstavepercent(s, 50)};
  }
  for (int i = 0; i < nofslines; ++i) {
    // Clipping keeps the columns within the work arrays, which are one page width long.
    slines[i].left = imax(slines[i].left, 1);
    slines[i].right = imin(slines[i].right, width - 1);
  }
}

// Edge points of line L, each kind sorted by row offset, then column.
void collectpoints(const searchline& L) {
  nofleft = nofright = 0;
  if (L.left >= L.right) return;
  const int a = findscal_forstavepercent(L.stave, 60);
  // The rows at both ends of the line bound the rows to scan; 60 percent of a spacing is added on
  // either side.
  const int r0 = linerow(L, L.left), r1 = linerow(L, L.right - 1);
  const int from = imin(r0, r1) - a, to = imax(r0, r1) + a;
  const hsegment* first =
      std::lower_bound(segments, segments + nofsegments, from, [](const hsegment& g, int r) { return g.row < r; });
  for (const hsegment* g = first; g < segments + nofsegments && g->row <= to; ++g) {
    // When either list is full, the segments further down are ignored.
    if (nofleft >= pointroom || nofright >= pointroom) break;
    if (g->first >= L.left && g->first < L.right) {
      const int o = g->row - linerow(L, g->first);
      if (std::abs(o) < a) leftpts[nofleft++] = {g->first, g->end - g->first, o};
    }
    // The right edge is the first white column, and its offset is measured there, as a sloping
    // stave can have another row at that end.
    if (g->end >= L.left && g->end < L.right) {
      const int o = g->row - linerow(L, g->end);
      if (std::abs(o) < a) rightpts[nofright++] = {g->end, g->end - g->first, o};
    }
  }
  auto order = [](const edgepoint& p, const edgepoint& q) {
    return p.offset != q.offset ? p.offset < q.offset : p.column < q.column;
  };
  // edgescores takes the points one row offset after another and never goes back, so this order is
  // required.
  std::sort(leftpts, leftpts + nofleft, order);
  std::sort(rightpts, rightpts + nofright, order);
}

// ------------------------------------------------------------ bump sets

int modelat(const int* model, int u) {
  // Linear interpolation between the 17 samples, with the end values beyond them. For u = -480 the
  // solid left model lies halfway between 570 and 440 and gives 505.
  if (u <= -512) return model[0];
  if (u >= 512) return model[16];
  const int t = u + 512, i = t / 64;
  return model[i] + truncdiv(static_cast<int64_t>(model[i + 1] - model[i]) * (t - 64 * i), 64);
}

// Prepares, for each row offset, where the extreme column of a head may lie relative to an edge
// point. The bumps of both models add up in one profile, while headlo and headhi cover the first
// model alone.
void buildset(bumpset* b, int s, const int* head, const int* second, int percent) {
  const int S = findscal_forstavepercent(s, 100);
  b->stave = s;
  // The rows must fit the entries that allocset reserved.
  b->half = imin(findscal_forstavepercent(s, percent), (b->room - 1) / 2);
  for (int j = -b->half; j <= b->half; ++j) {
    bumpentry& e = b->entries[j + b->half];
    std::memset(&e, 0, sizeof e);
    e.lo = e.headlo = INT32_MAX;
    e.hi = e.headhi = INT32_MIN;
    // The row offset in 1/1024 of the spacing, so the models span half a spacing above and below
    // the line.
    const int u = S > 0 ? idiv(1024 * j, S) : 0;
    for (int pass = 0; pass < 2; ++pass) {
      const int m = modelat(pass == 0 ? head : second, u);
      // The sign turns the model round: an edge m to the right of the extreme column means that
      // column lies m to the left of the point. At spacing 20 and m = 320, c is -6.
      const int c = -F(static_cast<int64_t>(S) * m);
      // Curved parts far from the extreme column and rows far from the line are less certain, so
      // their bumps are wider; the width is at least 1.
      const int w = F(static_cast<int64_t>(S) * (std::abs(m) / 2 + std::abs(u) / 32) + 1024);
      const int lo = imax(c - w, -kBinZero), hi = imin(c + w + 1, kBins - kBinZero);
      e.lo = imin(e.lo, lo);
      e.hi = imax(e.hi, hi);
      if (pass == 0) {
        e.headlo = imin(e.headlo, lo);
        e.headhi = imax(e.headhi, hi);
      }
      if (c + kBinZero >= 0 && c + kBinZero < kBins) smooth_addbump(e.profile, kBins, 1, c + kBinZero, w / 2.0);
    }
    // A range that never opened becomes an empty one, which the loops in edgescores skip.
    if (e.lo > e.hi) e.lo = e.hi = 0;
    if (e.headlo > e.headhi) e.headlo = e.headhi = 0;
  }
}

void allocset(bumpset* b, int half) {
  b->stave = -1;
  b->half = 0;
  b->room = 2 * half + 1;
  heapmem_zalloc(&b->entries, b->room * static_cast<int>(sizeof(bumpentry)));
}

// The first set speaks for all six, since they are always built together. Search lines come stave
// by stave, so a rebuild is rare until the ledger lines.
void needsets(int s) {
  if (sets[0].stave == s) return;
  buildset(&sets[0], s, kSolidLeft, kStem, 45);
  buildset(&sets[1], s, solidright, kStem, 45);
  buildset(&sets[2], s, kSemibreveLeft, kSemibreveLeft, 45);
  buildset(&sets[3], s, semibreveright, semibreveright, 45);
  buildset(&sets[4], s, kGraceLeft, kStem, 30);
  buildset(&sets[5], s, graceright, kStem, 30);
}

// ------------------------------------------------------------ edge scores

void edgescores(const searchline& L, const bumpset& B, const edgepoint* pts, int n, int side) {
  int *score = onerowscore[side], *check = onerowcheck[side], *tscore = totalscore[side], *tcheck = totalcheck[side];
  const int S = findscal_forstavepercent(L.stave, 100);
  for (int x = L.left; x < L.right; ++x) tscore[x] = tcheck[x] = 0;
  int k = 0;
  while (k < n && pts[k].offset < -B.half) ++k;
  for (int j = -B.half; j <= B.half; ++j) {
    if (k >= n || pts[k].offset != j) continue;
    const bumpentry& e = B.entries[j + B.half];
    int lo = INT32_MAX, hi = INT32_MIN;  // columns written this row
    for (; k < n && pts[k].offset == j; ++k) {
      const edgepoint& p = pts[k];
      const int c0 = imax(L.left, p.column + e.lo), c1 = imin(L.right, p.column + e.hi);
      // The profile is read at the distance from the point to the column.
      for (int c = c0; c < c1; ++c) score[c] = imax(score[c], e.profile[c - p.column + kBinZero]);
      const int h0 = imax(L.left, p.column + e.headlo), h1 = imin(L.right, p.column + e.headhi);
      for (int c = h0; c < h1; ++c) check[c] = 1;
      lo = imin(lo, imin(c0, h0));
      hi = imax(hi, imax(c1, h1));
      if (p.width > S) {
        // A long run: a head one spacing wide may lie anywhere inside it.
        int a0 = side == 0 ? p.column : p.column - p.width + S, a1 = side == 0 ? p.column + p.width - S : p.column;
        a0 = imax(a0, L.left);
        a1 = imin(a1, L.right);
        for (int c = a0; c < a1; ++c) check[c] = 1;
        if (a0 < a1) lo = imin(lo, a0), hi = imax(hi, a1);
      }
    }
    // Adds the finished row and wipes just the columns it touched, leaving the one-row arrays
    // clean for the next row.
    for (int c = lo; c < hi; ++c) {
      tscore[c] += score[c];
      tcheck[c] += check[c];
      score[c] = check[c] = 0;
    }
  }
  // A column needs support in 30 percent of a spacing. At spacing 20 the window has 19 rows, and a
  // column supported in 5 rows scores 0 while one with 6 keeps its mean.
  const int least = findscal_forstavepercent(L.stave, 30), rows = 2 * B.half + 1;
  for (int x = L.left; x < L.right; ++x) tscore[x] = tcheck[x] < least ? 0 : idiv(tscore[x], rows);
}

// Keeps the scores that stand out from their surroundings and sets the other columns to 0.
void findmaxima(const searchline& L, int side) {
  const int* t = totalscore[side];
  int* m = maxima[side];
  const int n = findscal_forstavepercent(L.stave, 60);
  for (int x = L.left; x < L.right; ++x) {
    const int v = t[x];
    // Strict on the left and lenient on the right, so of several equal columns the leftmost is the
    // maximum.
    bool ok = v >= 20 && (x - 1 < L.left || v > t[x - 1]) && (x + 1 >= L.right || v >= t[x + 1]);
    for (int d = 2; ok && d < n; ++d) {
      // A stronger neighbour suppresses less the further away it is. With n = 12, a score of 100
      // three columns off counts as 75 and beats anything lower.
      if (x - d >= L.left && v < idiv((n - d) * t[x - d], n)) ok = false;
      if (x + d < L.right && v < idiv((n - d) * t[x + d], n)) ok = false;
    }
    m[x] = ok ? v : 0;
  }
}

// Room for `more` further records, in steps of 4,000.
void growcandidates(candarray* a, int more) {
  tm_insist(more >= 0 && more < kCandStep);
  if (a->n + more <= a->room) return;
  if (a->c == nullptr)
    heapmem_alloc(&a->c, kCandStep * static_cast<int>(sizeof(candidate)));
  else
    heapmem_extendarray(&a->c, static_cast<int>(sizeof(candidate)), a->room, a->room + kCandStep);
  a->room += kCandStep;
}

void addcandidate(int type, const candidate& c) {
  candarray& a = cands[type];
  if (a.n == a.room) growcandidates(&a, 1);
  a.c[a.n++] = c;
  // Counted separately because sorting later shortens the array.
  ++nofraw[type];
}

// Combines each left maximum with every right maximum at a plausible width, so one edge can take
// part in several candidates.
void pair(const searchline& L, int type) {
  tm_insist(type >= 0 && type <= 8 && type != 3 && type < kTypes);
  // One pixel of slack at either end. At spacing 20, type 0 accepts widths from 17 to 40.
  const int least = findscal_forstavepercent(L.stave, kP1[type]) - 1;
  const int most = findscal_forstavepercent(L.stave, kP2[type]) + 1;
  const int *lm = maxima[0], *rm = maxima[1];
  for (int x = L.left; x < L.right; ++x) {
    if (lm[x] <= 0) continue;
    for (int y = x + least; y < x + most && y < L.right; ++y) {
      if (y < L.left || rm[y] <= 0) continue;
      // One side must be strong and the other at least fair. 101 with 80 passes; 95 with 95 fails,
      // since neither is above 100.
      if (imax(lm[x], rm[y]) > 100 && lm[x] + rm[y] > 180)
        addcandidate(type, {L.stave, L.pitchposn, x, y, linefinerow(L, (x + y) / 2), 0, static_cast<unsigned char>(type)});
    }
  }
}

// set holds the left edges and set + 1 the right ones. The scores last until the next call, so all
// types that share a pair of sets are paired here.
void sidesandpair(const searchline& L, int set, std::initializer_list<int> types) {
  edgescores(L, sets[set], leftpts, nofleft, 0);
  edgescores(L, sets[set + 1], rightpts, nofright, 1);
  findmaxima(L, 0);
  findmaxima(L, 1);
  for (int t : types) pair(L, t);
}

void candidatesofline(const searchline& L) {
  // Without a column to search or a spacing of at least one pixel there is nothing to match.
  if (L.left >= L.right || findscal_forstavepercent(L.stave, 100) < 1) return;
  needsets(L.stave);
  sidesandpair(L, 0, {0, 1});
  sidesandpair(L, 2, {2});
  // The small types share the grace sets and differ in the widths that pair allows.
  if (config_recogcue()) sidesandpair(L, 4, {5, 6, 7});
  if (config_recoggrace()) sidesandpair(L, 4, {4});
}

// ------------------------------------------------------------ classification

bool admissible(int ref, int T) {
  const int cat = muslref_categoryofnhref(ref), t = muslref_nhtypeofnhref(ref);
  const bool cue = config_recogcue() != 0, grace = config_recoggrace() != 0;
  // Category 0 is always in use; the others depend on what the user has chosen to recognise.
  const bool catok = cat == 0 || (cat == 1 && config_recogoldesymbols()) || (cat == 2 && config_recogellipseheads()) ||
                     (cat == 3 && (cue || grace));
  if (!catok) return false;
  if (t == T) return true;
  // Small heads may also match the full-size references of the same kind.
  if (cue) return (t == 0 && T == 5) || (t == 1 && T == 6) || (t == 2 && T == 7);
  return grace && t == 0 && T == 5;
}

// Per mille. Below 12 px a spacing, a full-size head's box is a dozen
// pixels each way and its edge features are coarse, so even a true head
// (an open one crossed by a ledger line, or touching its neighbours in a
// chord of thirds) lies further from the references than at larger
// spacings: its distance is scaled by S / 12 px, never by less than 0.925
// (further down, flags on stems begin to pass for heads).
// Grace-size heads are left as they are: at these spacings they are a few
// pixels across and the scale would let clef and digit pieces in.
int smallspacingscale(int stave) {
  const int tens = findscal_forstavepercent(stave, 1000);  // ten spacings, px
  // A spacing of 11.5 px gives 958; from 11.1 px downward the floor of 925 holds, and from 12 px
  // upward nothing changes.
  return imax(925, imin(1000, tens * 1000 / 120));
}

int limitoftype(int t) {
  tm_insist(t >= 0 && t < kTypes);
  return kLimit[t];
}

// The features of every area classified so far in this search: the solid
// and open heads' candidates often share their box, and the features are
// those of the page's ink there alone.
struct areakey {
  int top, left, h, w;
  bool operator==(const areakey& o) const { return top == o.top && left == o.left && h == o.h && w == o.w; }
};
struct areahash {
  size_t operator()(const areakey& k) const {
    // Going through uint32_t first keeps a negative top or left from filling the upper half with
    // sign bits.
    uint64_t x = static_cast<uint32_t>(k.top) * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.left);
    x = x * 0xC2B2AE3D27D4EB4Full ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.h)) << 32 | static_cast<uint32_t>(k.w));
    return static_cast<size_t>(x ^ (x >> 29));
  }
};
// Valid for one page image, so findhead_find empties it before classifying and gives the memory
// back afterwards.
std::unordered_map<areakey, std::array<unsigned char, EDGEFEAT_NMAIN>, areahash> areafeatures;

// Gives each candidate of type T the distance to its nearest admissible reference, or kRejected.
// Candidates without any reference to compare with are a setup error and stop the program at the
// check.
void classify(int T) {
  candarray& a = cands[T];
  if (a.n == 0) return;
  const int nrefs = muslref_nofnhrefs();
  // The references this type is matched against, in their order.
  int* refs = nullptr;
  heapmem_alloc(&refs, imax(1, nrefs) * static_cast<int>(sizeof(int)));
  int nofrefs = 0;
  for (int i = 0; i < nrefs; ++i)
    if (admissible(i, T)) refs[nofrefs++] = i;
  tm_insist(nofrefs > 0);
  // Margins of the box around a candidate: e is the share of the width added on each side, f the
  // half height in spacings. A type 0 candidate from 100 to 124 is widened by 2.52 and reads
  // columns 97 to 127.
  const double e = T == 4 ? 0.07 : 0.105, f = T == 4 ? 0.41 : T == 2 ? 0.66 : 0.62;
  unsigned char* image = nullptr;
  heapmem_alloc(&image, 10000);
  unsigned char features[EDGEFEAT_NMAIN];
  for (int k = 0; k < a.n; ++k) {
    candidate& c = a.c[k];
    const int S = findstav_spacingforstave(c.stave);
    const int g = nearestint(f * S);
    const int top = F(static_cast<int64_t>(c.row) - g), bottom = F(static_cast<int64_t>(c.row) + g);
    const double l = (c.right - c.left) * e;
    const int left = nearestint(c.left - l), right = nearestint(c.right + l);
    const int w = right - left, h = bottom - top;
    // The image buffer holds 10000 pixels, so this test must come before the area is read.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 10000 || w > EDGEFEAT_MAXSIZE || h > EDGEFEAT_MAXSIZE) {
      c.distance = kRejected;
      continue;
    }
    const areakey key{top, left, h, w};
    const auto known = areafeatures.find(key);
    if (known != areafeatures.end()) {
      std::memcpy(features, known->second.data(), EDGEFEAT_NMAIN);
    } else {
      onebpp_getarea8bpp(image, top, left, h, w);
      edgefeat_borderlessfeatures(features, image, w, h);
      std::memcpy(areafeatures[key].data(), features, EDGEFEAT_NMAIN);
    }
    int best = INT32_MAX, besttype = 0;
    for (int r = 0; r < nofrefs; ++r) {
      const int i = refs[r];
      const int d = muslref_nheadrefdist(features, i);
      if (d < best) best = d, besttype = muslref_nhtypeofnhref(i);
    }
    // Scaling follows the search for the nearest reference, so it changes the verdict but not
    // which reference wins. Small and grace types are left out.
    if (T <= 2) best = static_cast<int>(static_cast<int64_t>(best) * smallspacingscale(c.stave) / 1000);
    // The limit is that of the reference's type, which can differ from T: a type 5 candidate
    // nearest to a type 0 reference may reach 3400.
    c.distance = best > limitoftype(besttype) ? kRejected : best;
  }
  heapmem_free(&image);
  heapmem_free(&refs);
}

// Accepted candidates sort before rejected ones, so sortarray can cut off the tail. Stave and
// pitch position come next, so that typicalwidth finds each pitch in one stretch.
bool candless(const candidate& p, const candidate& q) {
  const bool pa = p.distance < kRejected, qa = q.distance < kRejected;
  if (pa != qa) return pa;
  if (p.stave != q.stave) return p.stave < q.stave;
  if (p.pitchposn != q.pitchposn) return p.pitchposn < q.pitchposn;
  if (p.left != q.left) return p.left < q.left;
  return p.right < q.right;
}

void sortarray(candarray* a) {
  std::stable_sort(a->c, a->c + a->n, candless);
  int n = 0;
  while (n < a->n && a->c[n].distance < kRejected) ++n;
  a->n = n;
}

// ------------------------------------------------------------ widths

int relativewidth(const candidate& c) {
  // Ten spacings are used to keep a decimal of the spacing. The result is in 1/32 spacing: 24 px
  // at spacing 20 gives 38.
  const int ten = findscal_forstavepercent(c.stave, 1000);
  return ten > 0 ? idiv((c.right - c.left) * 320, ten) : 0;
}

struct typical {
  int width;       // lo + hi: twice the width in 1/32 spacing
  int confidence;  // 0 none
};

// The member types of the one-pitch list: the three big arrays as
// themselves, the grace and cue-size arrays as grace.
int listtype(int arraytype) { return arraytype <= 2 ? arraytype : 4; }

// Finds the commonest width of a list type and how far it can be relied on, from a histogram of
// widths in which good candidates weigh more. T must be a type that listtype returns.
typical typicalwidth(int T) {
  int64_t bins[96] = {0};
  const int R = kReject[T], P = kPerfect[T];
  // Every accepted candidate tagged with its list type, sorted as the arrays
  // are: the one-pitch lists are its runs of one stave and pitch position.
  int n = 0;
  for (int t = 0; t < kTypes; ++t)
    for (int k = 0; k < cands[t].n; ++k) {
      onepitch[n] = cands[t].c[k];
      onepitch[n].type = static_cast<unsigned char>(listtype(t));
      ++n;
    }
  std::stable_sort(onepitch, onepitch + n, candless);
  for (int g = 0; g < n;) {
    int e = g;
    while (e < n && onepitch[e].stave == onepitch[g].stave && onepitch[e].pitchposn == onepitch[g].pitchposn) ++e;
    const int s = onepitch[g].stave, lines = findstav_noflines(s);
    // Candidates far outside the stave are left out of the statistics.
    const int lowest = lines == 5 ? -15 : -1, highest = lines == 5 ? 15 : 2 * lines - 1;
    if (onepitch[g].pitchposn >= lowest && onepitch[g].pitchposn <= highest) {
      for (int i = g; i < e; ++i) {
        const candidate& m = onepitch[i];
        if (m.type != T || m.distance >= R) continue;
        bool beaten = false;
        // Neighbours in the list are close in column, so ten on either side are examined instead
        // of the whole pitch.
        for (int j = imax(g, i - 10); j <= imin(e - 1, i + 10) && !beaten; ++j) {
          const candidate& o = onepitch[j];
          if (o.right <= m.left || m.right <= o.left) continue;
          // Rivals are compared by how far each exceeds the perfect distance of its own type. A
          // solid at 1500 is 100 over and beats an open one at 2000, which is 200 over.
          beaten = o.distance - kPerfect[o.type] < m.distance - P;
        }
        if (beaten) continue;
        const int rw = relativewidth(m);
        tm_insist(rw >= 1 && rw <= 95);
        const int64_t d = R - m.distance;
        // The weight falls with the square of the closeness. At R = 3000, distance 0 gives 300 and
        // distance 1500 gives 75.
        const int add = static_cast<int>(std::min<int64_t>(300, rdiv(rdiv(d * d, R) * 300, R)));
        tm_insist(add <= 1000);
        bins[rw] += add;
      }
    }
    g = e;
  }
  int p = 1;
  for (int b = 1; b <= 95; ++b)
    if (bins[b] > bins[p]) p = b;
  // The spread reaches to the outermost bins with at least half the peak, so a second high peak
  // elsewhere widens it and lowers the confidence.
  int lo = p, hi = p;
  for (int b = 0; b < p; ++b)
    if (2 * bins[b] >= bins[p]) {
      lo = b;
      break;
    }
  for (int b = 95; b > p; --b)
    if (2 * bins[b] >= bins[p]) {
      hi = b;
      break;
    }
  // Sixteen for a peak away from the ends, less when the triangle of weights sticks out of the
  // range.
  int W = 0;
  for (int k = -3; k <= 3; ++k)
    if (p + k >= 1 && p + k <= 95) W += 4 - std::abs(k);
  const int64_t strength = bins[p] * W / 32;
  // Reaches 0 when the spread is a third of the peak's width. A peak of 2000 at 40 with spread 38
  // to 41 gives strength 1000, x = 0.775 and a confidence of about 620.
  const double x = 1 - 3.0 * (hi - lo) / p;
  typical out{lo + hi, 0};
  if (x > 0 && strength > 200) out.confidence = static_cast<int>(x * static_cast<double>(strength - 200));
  return out;
}

// Adds a cost that grows with the square of the deviation from mid and equals C at lo and at hi.
// With mid 8000, lo 6400 and C 1000, a relative width of 36 is 7200 and costs 250.
void weigh(int type, int C, int64_t lo, int64_t mid, int64_t hi) {
  candarray& a = cands[type];
  a.widthtotal += C;
  for (int k = 0; k < a.n; ++k) {
    // Typical widths are stored doubled and scaled by 100 for their full value, so the factor of
    // 200 puts both in the same unit.
    const int64_t v = 200LL * relativewidth(a.c[k]);
    double z = 0;
    if (lo > 0 && v < mid && mid != lo)
      z = static_cast<double>(mid - v) / static_cast<double>(mid - lo);
    else if (hi > 0 && v > mid && hi != mid)
      z = static_cast<double>(v - mid) / static_cast<double>(hi - mid);
    a.c[k].distance += static_cast<int>(z * z * C);
  }
}

void widthcosts() {
  // All four are measured before any distance changes, because weigh and the grace step alter the
  // values they are derived from.
  const typical s = typicalwidth(0), g = typicalwidth(4), o = typicalwidth(1), b = typicalwidth(2);
  int Cs = s.confidence, Cg = g.confidence, Co = o.confidence, Cb = b.confidence;
  const int64_t Ws = s.width, Wg = g.width, Wo = o.width, Wb = b.width;
  const bool grace = config_recoggrace() != 0;
  if (grace) {
    const int G = imax(0, imin(Cs + Cg, 2000));
    if (G > 0 && Cs + Cg != 0) {
      // The dividing width between grace and solid heads, from 80 percent of the solid and 125
      // percent of the grace width, each weighted by its confidence. With doubled widths 80 and 50
      // and equal confidence it is 6325.
      const int64_t E = rdiv(Ws * Cs * 80 + Wg * Cg * 125, Cs + Cg);
      for (int k = 0; k < cands[4].n; ++k)
        if (200LL * relativewidth(cands[4].c[k]) > E) cands[4].c[k].distance += G;
      for (int k = 0; k < cands[0].n; ++k)
        if (200LL * relativewidth(cands[0].c[k]) < E) cands[0].c[k].distance += G;
    }
  }
  auto clamp = [](int c) { return imax(0, imin(c, 1000)); };
  // Limited after the grace step, which uses the full confidences.
  Cs = clamp(Cs), Cg = clamp(Cg), Co = clamp(Co), Cb = clamp(Cb);
  if (Cs > 0) weigh(0, Cs, 80 * Ws, 100 * Ws, 125 * Ws);
  if (grace && Cg > 0) weigh(4, Cg, 80 * Wg, 100 * Wg, 125 * Wg);
  if (Co > 0) weigh(1, Co, 80 * Wo, 100 * Wo, 125 * Wo);
  if (Cb > 0) weigh(2, Cb, 80 * Wb, 100 * Wb, 125 * Wb);
  if (Cs > 0) {
    // Without a typical width of their own, open heads and semibreves are measured against the
    // solid one, at half the cost and with wider bounds.
    if (Co == 0) weigh(1, Cs / 2, 80 * Ws, 110 * Ws, 170 * Ws);
    if (Cb == 0) weigh(2, Cs / 2, 90 * Ws, 120 * Ws, 210 * Ws);
  }
  // Raises the limit in storearray a little, to offset the width costs just added. A total of 800
  // gives 100.
  for (int t = 0; t < kTypes; ++t) allowance[t] = cands[t].widthtotal / 8;
  allowance[3] = allowance[2];
}

// ------------------------------------------------------------ the store

notehead blankhead() {
  notehead h{};
  // Zero would be a valid looking object, so empty references are marked with -1.
  h.accid = h.accid2 = {-1, -1};
  for (MusicObjectIndex& e : h.exprs) e = {-1, -1};
  return h;
}

// arraytype selects the candidates and their limit, T the type written to the store. They differ
// for the small heads.
void storearray(int arraytype, int T) {
  const candarray& a = cands[arraytype];
  for (int k = 0; k < a.n; ++k) {
    const candidate& c = a.c[k];
    const int row = F(c.row);
    // Heads touching or crossing the page border are not stored.
    if (row < 0 || row >= height || c.left < 0 || c.right >= width) continue;
    if (c.distance >= kLimit[arraytype] + allowance[arraytype]) continue;
    tm_insist(nofheads < headroom);
    notehead h = blankhead();
    h.left = c.left, h.right = c.right, h.row = row, h.stave = c.stave, h.pitchposn = c.pitchposn;
    h.type = static_cast<unsigned char>(T);
    h.distance = c.distance;
    heads[nofheads++] = h;
  }
}

// Enters both ends of a head in the point index, left ends under 4 and right ends under 5. The
// record must already be in its slot, as the coordinates are read from there.
void enterpoints(int i) {
  lnheadpt_insert(4, i, heads[i].row, heads[i].left);
  // A head whose box reaches the last column enters there.
  lnheadpt_insert(5, i, heads[i].row, imin(heads[i].right, onebpp_getwidth() - 1));
}

notehead& head(int i) {
  tm_insist(i >= 0 && i < nofheads);
  return heads[i];
}

// The constants' row of a stored type (a breve has the semibreve's).
int constrow(int type) {
  tm_insist(type >= 0 && type < kTypes);
  return type;
}

int contourof(int type) {
  tm_insist(type >= 0 && type <= 4);
  return type == 2 || type == 3 ? 1 : 0;
}

void builder(int i, erasureshape* out) { findhead_makeerasureshape(i, out); }

// Releases the work arrays but not the stored heads. Marking the sets with stave -1 makes needsets
// rebuild them in the next search.
void freearrays() {
  heapmem_free(&segments);
  heapmem_free(&slines);
  heapmem_free(&leftpts);
  heapmem_free(&rightpts);
  for (bumpset& b : sets) {
    heapmem_free(&b.entries);
    b = bumpset{-1, 0, 0, nullptr};
  }
  for (int s = 0; s < 2; ++s) {
    heapmem_free(&onerowscore[s]);
    heapmem_free(&onerowcheck[s]);
    heapmem_free(&totalscore[s]);
    heapmem_free(&totalcheck[s]);
    heapmem_free(&maxima[s]);
  }
  for (candarray& a : cands) {
    heapmem_free(&a.c);
    a = candarray{nullptr, 0, 0, 0};
  }
  heapmem_free(&onepitch);
  nofsegments = nofslines = pointroom = nofleft = nofright = 0;
}

}  // namespace

// Needs staves, ledger lines and the scale to be known already. The heads and most work arrays
// stay allocated until findhead_tidyup.
void findhead_find() {
  width = onebpp_getwidth();
  height = onebpp_getheight();
  pixerase_setbuilder(PIXERASE_NOTEHEAD, builder);
  for (int t = 0; t < kTypes; ++t) nofraw[t] = allowance[t] = 0;
  // 1. The right-edge models: the left ones turned half a turn.
  for (int k = 0; k < 17; ++k) {
    // A half turn reverses the rows and flips the side, so solidright[0] is the negative of
    // kSolidLeft[16], -360.
    solidright[k] = -kSolidLeft[16 - k];
    semibreveright[k] = -kSemibreveLeft[16 - k];
    graceright[k] = -kGraceLeft[16 - k];
  }
  if (width <= 0 || height <= 0) return;
  // 2. Horizontal segments.
  collectsegments();
  // 3. Bump sets, sized for the largest window of any stave.
  int half = 0;
  for (int s = 0; s < findstav_nofstaves(); ++s) half = imax(half, findscal_forstavepercent(s, 45));
  for (bumpset& b : sets) allocset(&b, half);
  // 4. Search lines.
  makesearchlines();
  // 5. Edge points, work arrays, candidates.
  pointroom = imax(1, width * imax(1, findscal_percent(60)));
  heapmem_alloc(&leftpts, pointroom * static_cast<int>(sizeof(edgepoint)));
  heapmem_alloc(&rightpts, pointroom * static_cast<int>(sizeof(edgepoint)));
  for (int s = 0; s < 2; ++s) {
    // Must start out zeroed, since edgescores clears just what it has written.
    heapmem_zalloc(&onerowscore[s], width * static_cast<int>(sizeof(int)));
    heapmem_zalloc(&onerowcheck[s], width * static_cast<int>(sizeof(int)));
    heapmem_zalloc(&totalscore[s], width * static_cast<int>(sizeof(int)));
    heapmem_zalloc(&totalcheck[s], width * static_cast<int>(sizeof(int)));
    heapmem_zalloc(&maxima[s], width * static_cast<int>(sizeof(int)));
  }
  for (candarray& a : cands) {
    heapmem_alloc(&a.c, kCandStep * static_cast<int>(sizeof(candidate)));
    a.n = 0, a.room = kCandStep, a.widthtotal = 0;
  }
  // 6. Every search line.
  for (int i = 0; i < nofslines; ++i) {
    collectpoints(slines[i]);
    candidatesofline(slines[i]);
  }
  // 7. Classify, sort, weigh by width, store.
  const bool cue = config_recogcue() != 0, grace = config_recoggrace() != 0;
  areafeatures.clear();
  for (int t : {0, 1, 2}) classify(t);
  if (grace) classify(4);
  if (cue)
    for (int t : {5, 6, 7}) classify(t);
  std::unordered_map<areakey, std::array<unsigned char, EDGEFEAT_NMAIN>, areahash>().swap(areafeatures);
  for (int t = 0; t < kTypes; ++t) {
    if (t == 3) continue;
    if ((t == 4 && !grace) || (t >= 5 && !cue)) cands[t].n = 0;
    // Drops the rejected candidates, so the total below covers survivors only and is enough for
    // both onepitch and heads.
    sortarray(&cands[t]);
  }
  int total = 0;
  for (const candarray& a : cands) total += a.n;
  heapmem_alloc(&onepitch, imax(1, total) * static_cast<int>(sizeof(candidate)));
  // Must precede storing, which reads the final distances and the allowances.
  widthcosts();
  headroom = imax(1, total);
  nofheads = 0;
  heapmem_alloc(&heads, headroom * static_cast<int>(sizeof(notehead)));
  storearray(0, 0);
  storearray(1, 1);
  storearray(2, 2);
  if (cue) {
    storearray(5, 0);
    storearray(6, 1);
    storearray(7, 2);
  }
  if (grace) storearray(4, 4);
  for (int i = 0; i < nofheads; ++i) enterpoints(i);
}

int findhead_count() { return nofheads; }
// The count from the search itself, not the number of heads stored.
int findhead_nofcandidates(int type) {
  tm_insist(type >= 0 && type < kTypes);
  return nofraw[type];
}

int findhead_getrposn(int i) { return head(i).row; }
int findhead_getleftposn(int i) { return head(i).left; }
int findhead_getrightposn(int i) { return head(i).right; }
void findhead_getvertposn(int i, int* row, int* stave, int* pitchposn) {
  const notehead& h = head(i);
  *row = h.row;
  *stave = h.stave;
  *pitchposn = h.pitchposn;
}
void findhead_getheadposition(int i, int* stave, int* pitchposn, int* left, int* right) {
  const notehead& h = head(i);
  *stave = h.stave;
  *pitchposn = h.pitchposn;
  *left = h.left;
  *right = h.right;
}
int findhead_getnotetype(int i) { return head(i).type; }
int findhead_getdistance(int i) { return head(i).distance; }

// Puts the types on one scale: 0 up to the perfect distance and 1024 at the reject distance plus
// allowance, with larger values possible. A solid head at 2200 without allowance gives 512.
int findhead_getcomparablecost(int i) {
  const notehead& h = head(i);
  const int t = constrow(h.type);
  const int64_t over = imax(0, h.distance - kPerfect[t]);
  const int64_t range = kReject[t] + allowance[t] - kPerfect[t];
  return static_cast<int>(rdiv(over * 1024, imax(1, static_cast<int>(range))));
}

int findhead_getaccidtype(int i, int* offset) {
  const notehead& h = head(i);
  if (offset != nullptr) *offset = h.accidoffset;
  return h.accidkind;
}
// An index out of range yields {-1, -1} here instead of stopping at a check.
MusicObjectIndex findhead_getaccidmoi(int i) { return i >= 0 && i < nofheads ? heads[i].accid : MusicObjectIndex{-1, -1}; }
MusicObjectIndex findhead_getaccidmoi2(int i) {
  return i >= 0 && i < nofheads ? heads[i].accid2 : MusicObjectIndex{-1, -1};
}
int findhead_getnofrhythmdots(int i) { return head(i).rhythmdots; }
// Fills all six places, unused ones with {-1, -1}, and returns how many are in use.
int findhead_getexprmois(int i, MusicObjectIndex out[6]) {
  const notehead& h = head(i);
  for (int k = 0; k < 6; ++k) out[k] = h.exprs[k];
  return h.nofexprs;
}
int findhead_isassignedtobar(int i) { return head(i).assigned; }

// The first accidental is stored as it is; a second one is merged if the two form a known pair, in
// either order. Any other pair leaves kind and objects as they were, and a merged kind accepts no
// third.
void findhead_setaccidtype(int i, MusicObjectIndex accidental, int kind, int offset) {
  notehead& h = head(i);
  h.accidoffset = offset;
  if (h.accidkind == FINDHEAD_NOACCID) {
    h.accidkind = static_cast<unsigned char>(kind);
    h.accid = accidental;
    return;
  }
  auto is = [&](int a, int b) { return h.accidkind == a && kind == b; };
  int combined = -1;
  if (is(FINDHEAD_FLAT, FINDHEAD_FLAT)) combined = FINDHEAD_DOUBLEFLAT;
  else if (is(FINDHEAD_FLAT, FINDHEAD_NATURAL) || is(FINDHEAD_NATURAL, FINDHEAD_FLAT)) combined = FINDHEAD_NATURALFLAT;
  else if (is(FINDHEAD_NATURAL, FINDHEAD_SHARP) || is(FINDHEAD_SHARP, FINDHEAD_NATURAL)) combined = FINDHEAD_NATURALSHARP;
  if (combined < 0) return;
  h.accidkind = static_cast<unsigned char>(combined);
  h.accid2 = accidental;
}

// Dots above and below the head's row are counted apart and the larger count wins, so two above
// and one below make 2. A dot on the row itself counts as above.
int findhead_addarhythmdot(int i, int dotrow) {
  notehead& h = head(i);
  if (dotrow > h.row)
    ++h.dotsbelow;
  else
    ++h.dotsabove;
  h.rhythmdots = std::max(h.dotsabove, h.dotsbelow);
  return h.rhythmdots;
}

void findhead_addexpression(int i, MusicObjectIndex expression) {
  notehead& h = head(i);
  // Expressions beyond the sixth are dropped.
  if (h.nofexprs < 6) h.exprs[h.nofexprs++] = expression;
}

void findhead_markassignedtobar(int i) { head(i).assigned = 1; }

// Takes the head out of the point index only. The record and the count stay, so the indices of the
// other heads remain valid.
void findhead_remove(int i) {
  // Called for its range check.
  head(i);
  lnheadpt_remove(4, i);
  lnheadpt_remove(5, i);
}

int findhead_nofoutercontourpoints() { return FINDHEAD_NOFOUTERCONTOURPOINTS; }

// spacing and result are in 1/1024 px, relative to the head's row. Heads other than grace ones get
// an outline a quarter taller, and each point is moved down by one pixel.
int findhead_outercontour_r(int k, int spacing, int type) {
  tm_insist(k >= 0 && k < FINDHEAD_NOFOUTERCONTOURPOINTS);
  const double r = kContourR[contourof(type)][k];
  return nearestint((type == FINDHEAD_GRACE ? 1.0 : 1.25) * r * spacing + 1024);
}

// The table spans 1.38, so the division turns it into the head's width, and 1088 instead of 1024
// adds a sixteenth. For width 24 the rightmost point lies 12.75 px from the centre.
int findhead_outercontour_c(int k, int width, int type) {
  tm_insist(k >= 0 && k < FINDHEAD_NOFOUTERCONTOURPOINTS);
  return nearestint(1088 * kContourC[contourof(type)][k] * width / 1.38);
}

// Builds a fan of 14 triangles between neighbouring contour points and the centre. The triangles
// are allocated here and passed on in out.
void findhead_makeerasureshape(int i, erasureshape* out) {
  const notehead& h = head(i);
  // The middle column in 1/1024 px, kept fine so that rounding happens once per point.
  const int64_t m = static_cast<int64_t>(h.left + h.right) * 512;
  const int w = h.right - h.left, S = findstav_spacingforstave(h.stave);
  heapmem_zalloc(&out->triangles, 14 * static_cast<int>(sizeof(pixerase_triangle)));
  out->noftriangles = 14;
  const int cr = h.row, cc = F(m);
  auto pr = [&](int k) { return F(static_cast<int64_t>(h.row) * 1024 + findhead_outercontour_r(k, S, h.type)); };
  auto pc = [&](int k) { return F(m + findhead_outercontour_c(k, w, h.type)); };
  for (int k = 0; k < 14; ++k) out->triangles[k] = {pr(k), pc(k), pr(k + 1), pc(k + 1), cr, cc};
}

namespace {

// Whether a ledger line of stave s at position p, or at the position one
// nearer the stave (the head hangs beyond it), runs under columns
// [left, right): the positions the search lines of ledger lines cover.
bool onledgerline(int s, int p, int left, int right) {
  // Position 7 also accepts a line at 6, and -7 one at -6.
  const int inward = p > 0 ? p - 1 : p + 1;
  for (int i = 0; i < findledg_nofllines(); ++i) {
    int row = 0, st = -1, lp = 0;
    findledg_getllinevertposn(i, &row, &st, &lp);
    if (st == s && (lp == p || lp == inward) && findledg_getleftposn(i) < right && left < findledg_getrightposn(i))
      return true;
  }
  return false;
}

}  // namespace

// Adds a head that another reader has recognised, provided there is a stave and the place makes
// musical sense; otherwise it returns without storing anything.
void findhead_addstemlesshead(int code, int left, int top, int right, int bottom, int cost) {
  tm_insist(code == MOC_BREVEHEAD || code == MOC_SEMIBREVEHEAD);
  if (findstav_nofstaves() == 0) return;
  const int y = (top + bottom) / 2, x = (left + right) / 2;
  const int near = findstav_neareststave(y, x);
  int s = 0, p = 0, rest = 0;
  findstav_nearestpitchposn(y, x, near, &s, &p, &rest);
  const int n = findstav_noflines(s);
  // The centre may lie at most 15 percent of a spacing off the nearest pitch position.
  if (std::abs(rest) > findscal_forstavepercent(s, 15)) return;
  // Beyond the first position outside the stave only on a ledger line: a
  // semibreve the symbol reader won there would otherwise be lost.
  if ((p < findstav_abovestavepp(n) || p > findstav_belowstavepp(n)) && !onledgerline(s, p, left, right)) return;
  if (nofheads == headroom) {
    // heads is still null if no search has stored any. After a search the array is sized to its
    // candidates, so adding usually begins by extending it.
    if (heads == nullptr)
      heapmem_alloc(&heads, 1000 * static_cast<int>(sizeof(notehead)));
    else
      heapmem_extendarray(&heads, static_cast<int>(sizeof(notehead)), headroom, headroom + 1000);
    headroom += 1000;
  }
  notehead h = blankhead();
  h.left = left, h.right = right, h.row = y, h.stave = s, h.pitchposn = p;
  h.type = code == MOC_BREVEHEAD ? FINDHEAD_BREVE : FINDHEAD_SEMIBREVE;
  // The reader's cost takes the place of a classifier distance.
  h.distance = cost;
  heads[nofheads] = h;
  enterpoints(nofheads);
  ++nofheads;
}

// Invalidates all head indices and also resets the candidate counts, leaving the state that a new
// search starts from.
void findhead_tidyup() {
  freearrays();
  heapmem_free(&heads);
  nofheads = headroom = 0;
  for (int t = 0; t < kTypes; ++t) nofraw[t] = allowance[t] = 0;
  width = height = 0;
}

// Stores a head whose type and row the caller has settled and returns its index. Stave and pitch
// position are looked up, but unlike in findhead_addstemlesshead no distance or ledger line test
// can refuse it.
int findhead_storehead(int type, int left, int right, int row, int cost) {
  tm_insist(type >= FINDHEAD_SOLID && type <= FINDHEAD_GRACE && findstav_nofstaves() > 0 && left < right);
  const int x = (left + right) / 2;
  int s = 0, p = 0, rest = 0;
  findstav_nearestpitchposn(row, x, findstav_neareststave(row, x), &s, &p, &rest);
  if (nofheads == headroom) {
    if (heads == nullptr)
      heapmem_alloc(&heads, 1000 * static_cast<int>(sizeof(notehead)));
    else
      heapmem_extendarray(&heads, static_cast<int>(sizeof(notehead)), headroom, headroom + 1000);
    headroom += 1000;
  }
  notehead h = blankhead();
  h.left = left, h.right = right, h.row = row, h.stave = s, h.pitchposn = p;
  h.type = static_cast<unsigned char>(type);
  h.distance = cost;
  heads[nofheads] = h;
  enterpoints(nofheads);
  return nofheads++;
}
