// pixerase: erasing accepted objects from the page image.
//
// Every erasure shape is broken into row runs (row, first, end) and each
// run goes to the operation's action: erase, measure the box, copy then
// erase, or count the overlap with a byte image. Every action keeps to the
// page's rows and columns.
#include "Code/Varden/Pixerase.h"

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Onebpp.h"

namespace {

// The builder table is indexed by the type value itself, so this must be at least the largest
// PIXERASE_ value; slots 0, 3 and 4 belong to no type and stay null.
constexpr int kMaxType = 6;

pixerase_builder builders[kMaxType + 1] = {};

enum Action { kErase = 0, kMeasure = 1, kCopy = 2, kCount = 3 };

// One walk over a shape, with its action. The box is half-open (right and bottom exclusive):
// kMeasure grows it, kCopy takes it as the extent of image, and kCount takes it as the extent of
// bytes. kErase ignores it.
struct eraserstate {
  Action action;
  int left, top, right, bottom;
  uint32_t* image;
  const unsigned char* bytes;
  int64_t total, overlap;
};

bool knowntype(int type) {
  return type == PIXERASE_STEM || type == PIXERASE_NOTEHEAD || type == PIXERASE_SLUR || type == PIXERASE_BARLINE;
}

// Takes columns [first, end) of one row. With a page present the run is clipped to it first, so
// the actions need no bounds tests of their own for the page. Only counting gets here without a
// page, and its runs are then left unclipped.
void applyrun(eraserstate* st, int row, int first, int end) {
  if (onebpp_haveimage()) {
    // The page's own rows and columns only.
    if (row < 0 || row >= onebpp_getheight()) return;
    if (first < 0) first = 0;
    if (end > onebpp_getwidth()) end = onebpp_getwidth();
  }
  // Clipping can leave nothing: column -1 alone, [-1, 0), becomes [0, 0).
  if (first >= end) return;
  switch (st->action) {
    case kErase:
      onebpp_erasehorizline(row, first, end);
      break;
    case kMeasure:
      if (first < st->left) st->left = first;
      if (end > st->right) st->right = end;
      if (row < st->top) st->top = row;
      if (row + 1 > st->bottom) st->bottom = row + 1;
      break;
    case kCopy:
      // The copy is packed by bits with no padding between rows: in a box 10 wide, a run 2 rows
      // down and 3 columns in starts at bit 2 * 10 + 3 = 23. It must precede the erasure, which
      // would leave only white to read.
      bitstrea_orr(onebpp_getrowptr(row), first, st->image,
                   static_cast<int64_t>(row - st->top) * (st->right - st->left) + (first - st->left), end - first);
      onebpp_erasehorizline(row, first, end);
      break;
    case kCount:
      // The total takes in the whole clipped run, before the box is looked at.
      st->total += end - first;
      if (row >= st->top && row < st->bottom && first < st->right && end >= st->left) {
        int c0 = first > st->left ? first : st->left;
        int c1 = end < st->right ? end : st->right;
        const unsigned char* line = st->bytes + static_cast<int64_t>(st->right - st->left) * (row - st->top);
        for (int c = c0; c < c1; ++c)
          if (line[c - st->left] != 0) ++st->overlap;
      }
      break;
  }
}

// floor(n / d) for d > 0.
int64_t divrounddown(int64_t n, int64_t d) {
  // Division truncates towards zero, so a negative inexact quotient is one too high: -7 / 2 gives
  // -3, and as -3 * 2 > -7 the result is -4.
  int64_t q = n / d;
  return (q * d > n) ? q - 1 : q;
}

// The edge's column at the centre of row r, as a fraction num / den
// (den > 0): ca - 1/2 + (cb - ca)(r - ra + 1/2) / (rb - ra).
void edgeat(int ra, int ca, int rb, int cb, int r, int64_t* num, int64_t* den) {
  int64_t dr = static_cast<int64_t>(rb) - ra;
  *den = 2 * dr;
  // Doubling keeps the half-pixel terms whole. For an edge from row 0, column 0 to row 4, column
  // 8, row 1 has rows2 = 3 and num / den = (0 - 4 + 8 * 3) / 8 = 2.5, so column 3 is the first
  // whose centre is on or right of the edge. The edge must span at least one row, or den is 0.
  int64_t rows2 = 2 * (static_cast<int64_t>(r) - ra) + 1;  // twice the rows from ra to the row's centre
  *num = 2 * static_cast<int64_t>(ca) * dr - dr + (static_cast<int64_t>(cb) - ca) * rows2;
}

void eraserowbetweenboundaries(eraserstate* st, int r, const int* left, const int* right) {
  int64_t ln, ld, rn, rd;
  edgeat(left[0], left[1], left[2], left[3], r, &ln, &ld);
  edgeat(right[0], right[1], right[2], right[3], r, &rn, &rd);
  // Ceiling written as a negated floor: 2.5 gives 3, and an exact 3 stays 3, which keeps centres
  // lying on the edge.
  int64_t first = -divrounddown(-ln, ld);  // rounded up
  int64_t last = divrounddown(rn, rd);     // rounded down, inclusive
  // Without a page the limit is one below INT32_MAX, so that last + 1 still fits an int.
  int64_t widest = onebpp_haveimage() ? onebpp_getwidth() - 1 : INT32_MAX - 1;
  // Clipped, not clamped: a triangle wholly beside the page covers nothing.
  if (first < 0) first = 0;
  if (last > widest) last = widest;
  if (first <= last) applyrun(st, r, static_cast<int>(first), static_cast<int>(last + 1));
}

// Walks the triangle row by row between its long edge (top corner to bottom corner) and whichever
// of the two short edges spans the row.
void erasetriangle(eraserstate* st, const pixerase_triangle& t) {
  int p[3][2] = {{t.r1, t.c1}, {t.r2, t.c2}, {t.r3, t.c3}};
  // Sorted by row (three corners: a small exchange sort).
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2 - i; ++j)
      if (p[j][0] > p[j + 1][0]) {
        int r = p[j][0], c = p[j][1];
        p[j][0] = p[j + 1][0];
        p[j][1] = p[j + 1][1];
        p[j + 1][0] = r;
        p[j + 1][1] = c;
      }
  int r1 = p[0][0], c1 = p[0][1], r2 = p[1][0], c2 = p[1][1], r3 = p[2][0], c3 = p[2][1];
  // With all corners on one row no pixel centre lies inside, and the long edge would give a zero
  // denominator.
  if (r1 == r3) return;
  // Tells whether the middle corner lies left of the long edge, cross-multiplied to avoid
  // division. Corners (0,4), (2,0), (4,4) as row, column give -4 * 4 < 2 * 0, so the short edges
  // form the left side.
  bool secondleft = (static_cast<int64_t>(c2) - c1) * (static_cast<int64_t>(r3) - r1) <
                    (static_cast<int64_t>(r2) - r1) * (static_cast<int64_t>(c3) - c1);
  int longedge[4] = {r1, c1, r3, c3};
  int upper[4] = {r1, c1, r2, c2};
  int lower[4] = {r2, c2, r3, c3};
  int from = r1, to = r3;
  // Cutting the row range here spares a walk over rows that applyrun would reject one at a time.
  if (onebpp_haveimage()) {
    if (from < 0) from = 0;
    if (to > onebpp_getheight()) to = onebpp_getheight();
  }
  for (int r = from; r < to; ++r) {
    // Row r's centre is at r + 1/2, so it lies above the middle corner exactly when r < r2. With
    // r1 == r2 the upper edge is never chosen, and with r2 == r3 the lower one never is, so a flat
    // edge never reaches the division.
    const int* shortedge = r < r2 ? upper : lower;
    if (secondleft)
      eraserowbetweenboundaries(st, r, shortedge, longedge);
    else
      eraserowbetweenboundaries(st, r, longedge, shortedge);
  }
}

void shapeerasure(eraserstate* st, const erasureshape& s) {
  tm_insist(s.noftriangles >= 0 && s.nofcolruns >= 0);
  tm_insist(s.noftriangles == 0 || s.triangles != nullptr);
  tm_insist(s.nofcolruns == 0 || s.colruns != nullptr);
  for (int i = 0; i < s.noftriangles; ++i) erasetriangle(st, s.triangles[i]);
  for (int i = 0; i < s.nofcolruns; ++i) {
    const pixerase_colrun& c = s.colruns[i];
    for (int r = c.firstrow; r < c.endrow; ++r) applyrun(st, r, c.column, c.column + 1);
  }
}

// Frees what the builder allocated, also when the step unwinds (the
// builder runs once the holder exists, so its destructor always runs).
struct builtshape {
  erasureshape s = {0, nullptr, 0, nullptr};
  builtshape() = default;
  void build(int type, int index) {
    // The range is tested before the table is indexed.
    tm_insist(type >= 0 && type <= kMaxType && knowntype(type) && builders[type] != nullptr);
    builders[type](index, &s);
  }
  ~builtshape() {
    heapmem_free(&s.colruns);
    heapmem_free(&s.triangles);
  }
  // A copy would hold the same two arrays, and both destructors would free them.
  builtshape(const builtshape&) = delete;
  builtshape& operator=(const builtshape&) = delete;
};

// The least size at which a copied object keeps its image, scaled by findscal_percent except for
// the one-pixel widths.
void minimumsize(int type, int* width, int* height) {
  switch (type) {
    case PIXERASE_STEM:
      *width = 1;
      *height = findscal_percent(100);
      break;
    case PIXERASE_BARLINE:
      *width = 1;
      *height = findscal_percent(200);
      break;
    default:  // noteheads and slurs
      *width = findscal_percent(40);
      *height = findscal_percent(25);
      break;
  }
}

}  // namespace

void pixerase_setbuilder(int type, pixerase_builder builder) {
  tm_insist(type >= 0 && type <= kMaxType && knowntype(type));
  builders[type] = builder;
}

void pixerase_erasepoint(int row, int column) { onebpp_setpixel(row, column, 0); }

void pixerase_eraseshape(int nofcolruns, const pixerase_colrun* colruns, int noftriangles,
                         const pixerase_triangle* triangles) {
  // The casts only fit the struct's types: the walk reads the records, and they stay the caller's,
  // since no builtshape holds them.
  erasureshape s = {nofcolruns, const_cast<pixerase_colrun*>(colruns), noftriangles,
                    const_cast<pixerase_triangle*>(triangles)};
  eraserstate st = {kErase, 0, 0, 0, 0, nullptr, nullptr, 0, 0};
  if (!onebpp_haveimage()) return;
  shapeerasure(&st, s);
}

void pixerase_erase(int type, int index) {
  environ_mtask();
  builtshape b;
  b.build(type, index);
  // Tested after the build, so a type without a builder fails its check even when there is no
  // page.
  if (!onebpp_haveimage()) return;
  eraserstate st = {kErase, 0, 0, 0, 0, nullptr, nullptr, 0, 0};
  shapeerasure(&st, b.s);
}

pixerase_overlap pixerase_olapwith(int type, int index, const unsigned char* bytes, int left, int top, int right,
                                   int bottom) {
  environ_mtask();
  tm_insist(bytes != nullptr || right <= left || bottom <= top);
  builtshape b;
  b.build(type, index);
  eraserstate st = {kCount, left, top, right, bottom, nullptr, bytes, 0, 0};
  // Making the row range empty stops every run from reaching bytes, which may be null here, while
  // total is still counted.
  if (right <= left || bottom <= top) st.bottom = st.top;  // nothing lies in an empty box
  shapeerasure(&st, b.s);
  return {static_cast<int>(st.total), static_cast<int>(st.overlap)};
}

// Walks the shape twice: once to measure its clipped box, then, with memory of that size, to copy
// and erase. Both walks clip alike, so no copied bit falls outside the box.
shaperecord pixerase_copyerase(int type, int index) {
  environ_mtask();
  builtshape b;
  b.build(type, index);
  shaperecord out = {0, 0, 0, 0, nullptr, type, index};
  if (!onebpp_haveimage()) return out;
  int minwidth = 0, minheight = 0;
  minimumsize(type, &minwidth, &minheight);
  // The inverted limits let the first run set all four sides; if no run arrives, right <= left
  // shows it.
  eraserstate st = {kMeasure, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, nullptr, nullptr, 0, 0};
  shapeerasure(&st, b.s);
  if (st.right <= st.left || st.bottom <= st.top) return out;
  shaperecord copy = {st.top, st.left, st.bottom - st.top, st.right - st.left, nullptr, type, index};
  getmemforimage(&copy);
  st.action = kCopy;
  st.image = copy.image;
  shapeerasure(&st, b.s);
  bitstrea_trimimage(&copy);
  if (copy.width == 0 || copy.height == 0) {
    bitstrea_freeimage(&copy);
    return out;
  }
  // The size is judged after trimming, so it is that of the black pixels and not of the shape. The
  // page stays erased even when the image is dropped.
  if (copy.width < minwidth || copy.height < minheight) bitstrea_freeimage(&copy);
  copy.state = type;
  copy.index = index;
  return copy;
}

void pixerase_tidyup() {}
