// concmpts: the 8-connected black shapes of the page image.
//
// The trace clears every run as it reads it, so each black pixel is read
// once, and the scan skips white words 32 pixels at a time. A shape's runs
// wait in a queue of 2,000; a shape with that many runs is over every run
// limit, so the runs of a kept shape are always all in the queue when it is
// recorded.
#include "Code/Varden/Concmpts.h"

#include <cmath>
#include <cstring>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Sort.h"

namespace {

// Lifts connected black shapes off the page image into a growable array of records, then lets
// later passes refine that array. concmpts_init makes the array; concmpts_findall seeds a trace at
// each black pixel still left, follows it run by run through a queue and records the shapes within
// the limits. The folding, sharp-splitting and weeding passes only mark records deleted or append
// new ones, and rationalisebsshapesarray then sorts the array and frees the deleted images.
// Positions therefore hold only until the next pass. The array owns the bit images until
// concmpts_tidyup frees them or concmpts_killarrayleavingimages lets them go.
constexpr int kArrayStep = 1000;
constexpr int kQueueRuns = 2000;
constexpr int kDropWhenNoneDone = 100;
constexpr int kFoldCandidates = 100;
constexpr int kSharpImageBytes = 40000;
constexpr int kSharpColumns = 300;
constexpr int kLive = -1;
constexpr int kDeleted = -2;

// One horizontal run of black pixels in columns [first, end) of a row.
struct rowseg {
  int32_t row;
  int32_t first;
  int32_t end;
};

shaperecord* bsshapes = nullptr;
int nofshapes = 0;
int roomforshapes = 0;
// Grows as shapes are appended and does not shrink when they are deleted, so it may be larger than
// the live shapes need.
geometry_box extent = {0, 0, 0, 0};
int noftoobig = 0;

int max_shape_wid = 0;
int max_shape_hgt = 0;
int max_segs_in_shape = 0;

rowseg* rowsegs = nullptr;
// Runs before nextrowseg are done and those from there up to nofrowsegs are waiting; done runs
// stay because recordshape draws the image from them.
int nofrowsegs = 0;
int nextrowseg = 0;  // the first run not yet looked around
int runsinshape = 0;
bool shapetoobig = false;
geometry_box shapebox = {0, 0, 0, 0};

uint32_t* foldgrid = nullptr;
int* foldcandidates = nullptr;

// Work space for the sharp pass, allocated once for all shapes. bboxcouldbeksigsharps turns away
// shapes that would not fit.
unsigned char* sharpimage = nullptr;
unsigned char* sharppart = nullptr;
int32_t* sharpcolcount = nullptr;
double* sharpcolmean = nullptr;

// --- Row access for the trace ---

int pagewidth = 0;
int pageheight = 0;

// Row r's words, or null outside the image: rows there read white.
uint32_t* rowat(int r) { return (r < 0 || r >= pageheight) ? nullptr : onebpp_getrowptr(r); }

bool isblack(const uint32_t* row, int c) { return ((row[c >> 5] >> (c & 31)) & 1u) != 0; }

// The first black column in [from, to] (inclusive), or -1.
int nextblack(const uint32_t* row, int from, int to) {
  if (from > to) return -1;
  int wi = from >> 5;
  // Masks off the pixels left of `from`, so a run that ended earlier in the same word is not found
  // again.
  uint32_t word = row[wi] & (~0u << (from & 31));
  int lastword = to >> 5;
  while (word == 0) {
    if (++wi > lastword) return -1;
    word = row[wi];
  }
  int c = (wi << 5) + __builtin_ctz(word);
  // The last word can hold black beyond `to`, which must not count.
  return c <= to ? c : -1;
}

// The first white column at or after c (at most the width).
int rightofblack(const uint32_t* row, int c) {
  int wi = c >> 5;
  uint32_t inv = ~row[wi] & (~0u << (c & 31));
  int words = (pagewidth + 31) >> 5;
  while (inv == 0) {
    if (++wi >= words) return pagewidth;
    inv = ~row[wi];
  }
  int e = (wi << 5) + __builtin_ctz(inv);
  // Bits past the page width may look white or black; the clamp here and the return in the loop
  // both stop at the width.
  return e < pagewidth ? e : pagewidth;
}

// The first column of the black run holding c.
int leftofblack(const uint32_t* row, int c) {
  int wi = c >> 5;
  int sh = c & 31;
  // Bits at and below c, inverted: a set bit is a white pixel at or left of c.
  uint32_t inv = ~row[wi] & (sh == 31 ? ~0u : ((2u << sh) - 1u));
  while (inv == 0) {
    if (--wi < 0) return 0;
    inv = ~row[wi];
  }
  // The highest set bit is the nearest white pixel, and the run starts one column after it. For c
  // = 10 with white at column 6, clz is 25 and the result is 7.
  return (wi << 5) + 32 - __builtin_clz(inv);
}

// --- The trace ---

void addrowseg(int row, int first, int end) {
  // Reaching the limit is already too many: with a limit of 2000, the 2000th run sets the flag. A
  // queue that is full has thus always flagged its shape.
  if (++runsinshape >= max_segs_in_shape) shapetoobig = true;
  if (nofrowsegs == kQueueRuns) {
    // Makes room by dropping the done runs. If none is done, the 100 oldest waiting runs go, and
    // their neighbours are no longer looked for from them.
    int drop = nextrowseg > 0 ? nextrowseg : kDropWhenNoneDone;
    std::memmove(rowsegs, rowsegs + drop, sizeof(rowseg) * static_cast<size_t>(nofrowsegs - drop));
    nofrowsegs -= drop;
    nextrowseg = nextrowseg > drop ? nextrowseg - drop : 0;
  }
  rowsegs[nofrowsegs++] = {row, first, end};
  if (row < shapebox.top) shapebox.top = row;
  if (row + 1 > shapebox.bottom) shapebox.bottom = row + 1;
  if (first < shapebox.left) shapebox.left = first;
  if (end > shapebox.right) shapebox.right = end;
}

// Looks along row r for black runs touching columns [s - 1, e] and takes
// each whole.
void takerunstouching(int r, int s, int e) {
  uint32_t* row = rowat(r);
  if (row == nullptr) return;
  int last = e < pagewidth - 1 ? e : pagewidth - 1;
  // Starting one column early and ending at e, one past the run, takes in diagonal neighbours,
  // which is what makes the trace 8-connected.
  int c = s > 0 ? s - 1 : 0;
  while ((c = nextblack(row, c, last)) >= 0) {
    int a = leftofblack(row, c);
    int b = rightofblack(row, c);
    // Cleared before it is queued, so no run can enter the queue twice.
    bitstrea_clear(row, a, b - a);
    addrowseg(r, a, b);
    c = b + 1;  // column b is white
  }
}

// The column must be the first of its run, because clearing starts there and does not look left.
// concmpts_findall ensures this by taking the lowest black bit of a row whose earlier words are
// already white.
void blankshape(int row, int column) {
  uint32_t* rp = rowat(row);
  tm_insist(rp != nullptr && column >= 0 && column < pagewidth && isblack(rp, column));
  nofrowsegs = 0;
  nextrowseg = 0;
  runsinshape = 0;
  shapetoobig = false;
  // An empty box at the seed, in the order left, top, right, bottom; addrowseg widens it.
  shapebox = {column, row, column, row};
  int e = rightofblack(rp, column);
  bitstrea_clear(rp, column, e - column);
  addrowseg(row, column, e);
  while (nextrowseg < nofrowsegs) {
    // Taken by value because adding runs can shift the queue. New runs raise nofrowsegs, so the
    // loop goes on until the shape is used up.
    rowseg run = rowsegs[nextrowseg++];
    takerunstouching(run.row + 1, run.first, run.end);
    takerunstouching(run.row - 1, run.first, run.end);
  }
}

// The array may move here, so pointers and references into bsshapes must not be kept across an
// append.
void growarray() {
  if (nofshapes < roomforshapes) return;
  heapmem_extendarray(&bsshapes, static_cast<int>(sizeof(shaperecord)), roomforshapes, roomforshapes + kArrayStep);
  roomforshapes += kArrayStep;
}

void addtoextent(const shaperecord* s) {
  // appendshape has already counted the new shape, so a count of 1 means it is the first and sets
  // the extent outright.
  bool first = nofshapes == 1;
  if (first || s->top < extent.top) extent.top = s->top;
  if (first || s->left < extent.left) extent.left = s->left;
  if (first || s->top + s->height > extent.bottom) extent.bottom = s->top + s->height;
  if (first || s->left + s->width > extent.right) extent.right = s->left + s->width;
}

// Appends a live shape; the position it got.
int appendshape(const shaperecord& s) {
  growarray();
  int at = nofshapes++;
  bsshapes[at] = s;
  bsshapes[at].state = kLive;
  bsshapes[at].index = at;
  addtoextent(&bsshapes[at]);
  return at;
}

void recordshape() {
  int width = shapebox.right - shapebox.left;
  int height = shapebox.bottom - shapebox.top;
  // A width or height equal to its limit is kept. A rejected shape is only counted; its pixels are
  // already gone from the page.
  if (shapetoobig || width > max_shape_wid || height > max_shape_hgt) {
    ++noftoobig;
    return;
  }
  shaperecord s = {shapebox.top, shapebox.left, height, width, nullptr, kLive, 0};
  getmemforimage(&s);
  for (int i = 0; i < nofrowsegs; ++i) {
    const rowseg& r = rowsegs[i];
    // Turns page columns into stream bits. With top 10, left 20 and width 8, the run [22, 25) of
    // row 12 sets 3 bits from bit 2 * 8 + 2 = 18.
    bitstrea_set(s.image, static_cast<int64_t>(r.row - s.top) * width + (r.first - s.left), r.end - r.first);
  }
  appendshape(s);
}

// --- Sorting and dropping ---

int byliveandposition(const void* a, const void* b) {
  const shaperecord* p = static_cast<const shaperecord*>(a);
  const shaperecord* q = static_cast<const shaperecord*>(b);
  // Deleted records sort last, so rationalisebsshapesarray can cut them off the end; live ones
  // follow by top and then left.
  int dp = p->state == kDeleted, dq = q->state == kDeleted;
  if (dp != dq) return dp - dq;
  if (p->top != q->top) return p->top < q->top ? -1 : 1;
  if (p->left != q->left) return p->left < q->left ? -1 : 1;
  return 0;
}

// Frees the images of deleted shapes and closes the gaps. Every position taken before the call may
// now name another shape.
void rationalisebsshapesarray() {
  if (nofshapes == 0) return;
  qksort(bsshapes, nofshapes, static_cast<int>(sizeof(shaperecord)), byliveandposition);
  int live = nofshapes;
  while (live > 0 && bsshapes[live - 1].state == kDeleted) {
    bitstrea_freeimage(&bsshapes[live - 1]);
    --live;
  }
  nofshapes = live;
}

void checkindex(int i) { tm_insist(bsshapes != nullptr && i >= 0 && i < nofshapes); }

// --- Folding tiny shapes ---

uint64_t topleftof(int i) { return grange_packpoint(bsshapes[i].left, bsshapes[i].top); }

bool boxholds(const shaperecord* outer, const shaperecord* inner) {
  return inner->left >= outer->left && inner->top >= outer->top &&
         inner->left + inner->width <= outer->left + outer->width &&
         inner->top + inner->height <= outer->top + outer->height;
}

// The inner box must lie within the outer one, as boxholds tests; otherwise the computed offsets
// would land in wrong rows or outside the stream.
void foldinto(shaperecord* outer, const shaperecord* inner) {
  if (inner->image == nullptr || outer->image == nullptr) return;
  for (int r = 0; r < inner->height; ++r)
    bitstrea_orr(inner->image, static_cast<int64_t>(r) * inner->width, outer->image,
                 static_cast<int64_t>(inner->top - outer->top + r) * outer->width + (inner->left - outer->left),
                 inner->width);
}

// --- Splitting key-signature sharps ---

struct sharpslices {
  int k;
  // Filled for the slices tried so far; the contents count only when findksigsharpsinshape returns
  // true.
  double m[4];  // mean row of each slice's core, from the shape's top
  int pitch[4];
};

bool bboxcouldbeksigsharps(const shaperecord* s, int stave) {
  // This test and the next keep the shape within sharpimage and the per-column arrays, so they
  // must pass before measurecolumns runs.
  if (static_cast<int64_t>(s->height) * s->width > kSharpImageBytes - 1) return false;
  if (s->width >= kSharpColumns) return false;
  // As narrow as two of the slices the split accepts (0.9 spacing each):
  // at low resolution a touching pair is a little under two spacings wide.
  if (s->width < findscal_forstavepercent(stave, 180)) return false;
  if (s->height < findscal_forstavepercent(stave, 350)) return false;
  // The shape's top may lie from 2.5 spacings above the top line to 1.5 below the bottom line.
  int top = findstav_toplineposn(stave, s->left) - findscal_forstavepercent(stave, 250);
  int bottom = findstav_botlineposn(stave, s->left) + findscal_forstavepercent(stave, 150);
  return s->top >= top && s->top <= bottom;
}

// The column counts and mean rows of the shape in the byte image.
void measurecolumns(const shaperecord* s) {
  // The byte image stays in sharpimage, where splitksigsharps later reads its pixels.
  bitstrea_makebytearray(sharpimage, s);
  for (int c = 0; c < s->width; ++c) {
    int n = 0;
    int64_t rows = 0;
    for (int r = 0; r < s->height; ++r)
      if (sharpimage[r * s->width + c] != 0) {
        ++n;
        rows += r;
      }
    sharpcolcount[c] = n;
    // A column without black gets mean 0.0, which is no real row, so readers test sharpcolcount
    // first.
    sharpcolmean[c] = n > 0 ? static_cast<double>(rows) / n : 0.0;
  }
}

// Tests whether the shape divides into k equal slices that each look like a sharp: a fitting
// width, a centre on a stave position, the right step from the one before and slanting strokes. It
// needs the column figures of measurecolumns for the same shape.
bool findksigsharpsinshape(const shaperecord* s, int stave, int k, sharpslices* out) {
  double sp = findstav_spacingforstave(stave) / 1024.0;
  double f = static_cast<double>(s->width) / k;
  // With a spacing of 20 a slice must be 18 to 28 pixels wide, so a shape 40 wide passes as two
  // sharps but not as three.
  if (f < 0.9 * sp || f > 1.4 * sp) return false;
  double slopesum = 0.0;
  int slopecols = 0;
  for (int i = 0; i < k; ++i) {
    // Uses only the middle 60% of a slice, away from where neighbours touch. With f = 20, slice 1
    // covers columns 24..35.
    int c0 = nearestint((i + 0.2) * f), c1 = nearestint((i + 0.8) * f);
    if (c0 >= c1) return false;
    double sum = 0.0;
    int n = 0;
    for (int c = c0; c < c1; ++c)
      if (sharpcolcount[c] > 0) {
        sum += sharpcolmean[c];
        ++n;
      }
    if (n == 0) return false;
    out->m[i] = sum / n;
    int onstave = stave, position = 0, remainder = 0;
    findstav_nearestpitchposn(nearestint(out->m[i]) + s->top, s->left, stave, &onstave, &position, &remainder);
    // The slice's mean row may be at most a fifth of a spacing off the nearest position.
    if (std::fabs(static_cast<double>(remainder)) > 0.2 * sp) return false;
    out->pitch[i] = position;
    // Successive sharps of a key signature go down a fourth or up a fifth, which is +3 or -4
    // positions here, as larger positions lie lower.
    if (i > 0 && position != out->pitch[i - 1] + 3 && position != out->pitch[i - 1] - 4) return false;
    double centre = (i + 0.5) * f;
    for (int c = c0; c < c1; ++c) {
      if (sharpcolcount[c] == 0) continue;
      // Expects the column means to rise one row for every four columns to the right, as a sharp's
      // slanted strokes do. A column 4 left of the centre should have its mean 1 row lower; the
      // average miss may be 0.15 spacing.
      slopesum += std::fabs((centre - c) * 0.25 + out->m[i] - sharpcolmean[c]);
      ++slopecols;
    }
  }
  out->k = k;
  return slopecols > 0 && slopesum / slopecols <= 0.15 * sp;
}

// x1 above row y1, x2 below row y2, linear in between.
int dogleg(int j, int x1, int y1, int x2, int y2) {
  if (j <= y1) return x1;
  if (j >= y2) return x2;
  // Reached only when y1 < j < y2, so the divisor is never zero. From (10, row 5) to (18, row 9),
  // row 7 gives 14.
  return x1 + idiv((j - y1) * (x2 - x1), y2 - y1);
}

int clampto(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Splits shape `at` (a position: the array may move) into its k sharps.
void splitksigsharps(int at, int stave, const sharpslices& sl) {
  // A copy, since appending the parts can move the array.
  shaperecord s = bsshapes[at];
  double sp = findstav_spacingforstave(stave) / 1024.0;
  int k = sl.k;
  double e = static_cast<double>(s.width) / k;
  int half = nearestint(sp / 2);
  int reach = nearestint(2 * sp);
  int prow[4];
  for (int i = 0; i < k; ++i) prow[i] = fxdpttoint(findstav_rposnofpitch(stave, sl.pitch[i], s.left)) - s.top;
  for (int i = 0; i < k; ++i) {
    // The left edge of part i moves between a and b and its right edge between c and d. With e =
    // 20 and i = 1 these are 18, 22, 36 and 42.
    int a = clampto(nearestint((i - 0.12) * e), 0, s.width);
    int b = clampto(nearestint((i + 0.12) * e), 0, s.width);
    int c = clampto(nearestint((i + 0.78) * e), 0, s.width);
    int d = clampto(nearestint((i + 1.12) * e), 0, s.width);
    if (d <= a) continue;
    int m = prow[i];
    int r0 = clampto(m - reach, 0, s.height), r1 = clampto(m + reach + 1, 0, s.height);
    int pw = d - a;
    // The buffer is shared by all parts, so the previous part's pixels must go first. The part is
    // no wider than the shape and so fits.
    std::memset(sharppart, 0, static_cast<size_t>(s.height) * pw);
    for (int j = r0; j < r1; ++j) {
      int lb = 0, rb = s.width;
      if (i > 0) {
        int prev = prow[i - 1];
        // When the previous sharp is lower, the edge starts at a and moves in to b on the way down
        // to it; when it is higher, the edge starts at b and moves out to a at this sharp's own
        // row.
        if (sl.pitch[i - 1] > sl.pitch[i])
          lb = dogleg(j, a, m + half, b, prev - half);
        else
          lb = dogleg(j, b, prev, a, m);
      }
      if (i < k - 1) {
        int next = prow[i + 1];
        if (sl.pitch[i + 1] > sl.pitch[i])
          rb = dogleg(j, d, m, c, next);
        else
          rb = dogleg(j, c, next + half, d, m - half);
      }
      // The first and last sharps have no neighbour on one side and keep 0 or the full width
      // there, which this cuts to the part's own columns.
      lb = clampto(lb, a, d);
      rb = clampto(rb, a, d);
      for (int x = lb; x < rb; ++x) sharppart[j * pw + (x - a)] = sharpimage[j * s.width + x];
    }
    shaperecord part = {s.top, s.left + a, s.height, pw, nullptr, kLive, 0};
    getmemforimage(&part);
    bitstrea_fillfrombytearray(sharppart, part.image, static_cast<int64_t>(s.height) * pw);
    bitstrea_trimimage(&part);
    // Trimming has already emptied a part without black, so there is nothing to append.
    if (part.image == nullptr || part.width == 0) continue;
    appendshape(part);
  }
  // Marked through the position, not a pointer, as the array may have moved. The old image is
  // freed later by rationalisebsshapesarray.
  bsshapes[at].state = kDeleted;
}

bool trysharpksigsep(int at) {
  shaperecord s = bsshapes[at];
  if (s.state != kLive || s.image == nullptr) return false;
  int stave = findstav_neareststave(s.top + s.height / 2, s.left);
  if (!bboxcouldbeksigsharps(&s, stave)) return false;
  measurecolumns(&s);
  sharpslices sl;
  // Smaller counts are tried first and the first fit wins; 4 is also the room in sharpslices.
  for (int k = 2; k <= 4; ++k)
    if (findksigsharpsinshape(&s, stave, k, &sl)) {
      splitksigsharps(at, stave, sl);
      return true;
    }
  return false;
}

void freesharpwork() {
  heapmem_free(&sharpimage);
  heapmem_free(&sharppart);
  heapmem_free(&sharpcolcount);
  heapmem_free(&sharpcolmean);
}

}  // namespace

int concmpts_init() {
  // The array must be gone before a new start, through concmpts_tidyup or
  // concmpts_killarrayleavingimages.
  tm_insist(bsshapes == nullptr);
  heapmem_zalloc(&bsshapes, static_cast<int>(sizeof(shaperecord)) * kArrayStep);
  roomforshapes = kArrayStep;
  nofshapes = 0;
  noftoobig = 0;
  extent = {0, 0, 0, 0};
  return 1;
}

void concmpts_findall(int maxwidth, int maxheight, int maxruns) {
  tm_insist(bsshapes != nullptr);
  // A higher limit would let a shape pass whose early runs had been dropped from the queue,
  // leaving its image incomplete.
  tm_insist(maxruns <= kQueueRuns);
  heapmem_free(&rowsegs);
  heapmem_zalloc(&rowsegs, static_cast<int>(sizeof(rowseg)) * kQueueRuns);
  max_shape_wid = maxwidth;
  max_shape_hgt = maxheight;
  max_segs_in_shape = maxruns;
  noftoobig = 0;
  pagewidth = onebpp_getwidth();
  pageheight = onebpp_getheight();
  int words = onebpp_getnofwordsinrow();
  uint32_t lastmask = (pagewidth & 31) == 0 ? ~0u : ((1u << (pagewidth & 31)) - 1u);
  // The first and last rows never seed a shape, but a trace that starts next to them still takes
  // their runs.
  for (int r = pageheight - 2; r >= 1; --r) {
    uint32_t* row = onebpp_getrowptr(r);
    for (int i = 0; i < words; ++i) {
      // Leaves out the padding bits past the page width, which blankshape would refuse as a
      // column.
      uint32_t mask = i == words - 1 ? lastmask : ~0u;
      uint32_t w;
      // Read again each time because the trace clears pixels in this word; each pass clears at
      // least the seed, so the loop ends.
      while ((w = row[i] & mask) != 0) {
        blankshape(r, (i << 5) + __builtin_ctz(w));
        recordshape();
      }
    }
    environ_mtask256();
  }
  heapmem_free(&rowsegs);
  nofrowsegs = nextrowseg = 0;
  rationalisebsshapesarray();
  environ_mtask();
}

int concmpts_nofshapes() { return nofshapes; }

shaperecord concmpts_getshape(int i) {
  checkindex(i);
  // The copy shares its bit image with the array, so the caller must not free it while the array
  // still holds the shape.
  return bsshapes[i];
}

geometry_box concmpts_getbbox(int i) {
  checkindex(i);
  const shaperecord& s = bsshapes[i];
  return {s.left, s.top, s.left + s.width, s.top + s.height};
}

geometry_box concmpts_getextent() { return extent; }

int concmpts_noftoobig() { return noftoobig; }

int concmpts_mergetinyinside(int (*tiny)(const shaperecord* shape)) {
  tm_insist(tiny != nullptr);
  if (nofshapes == 0) return 0;
  int folded = 0;
  // The grid refers to shapes by position, so nothing may be appended or sorted until the loop is
  // done.
  grange_init(&foldgrid, topleftof, 32, 32, extent.right + 1, extent.bottom + 1);
  grange_build(&foldgrid, nofshapes);
  heapmem_zalloc(&foldcandidates, static_cast<int>(sizeof(int)) * (kFoldCandidates + 1));
  // A shape that holds the tiny one has its corner above or to the left of it, so only that side
  // is searched, and only this far.
  int across = findscal_percent(500), up = findscal_percent(900);
  for (int t = 0; t < nofshapes; ++t) {
    shaperecord* ts = &bsshapes[t];
    if (ts->state != kLive || !tiny(ts)) continue;
    int n = grange_search(&foldgrid, ts->left - across, ts->top - up, ts->left, ts->top, foldcandidates,
                          kFoldCandidates);
    // The search may report more hits than it had room to store.
    if (n > kFoldCandidates) n = kFoldCandidates;
    for (int j = 0; j < n; ++j) {
      shaperecord* o = &bsshapes[foldcandidates[j]];
      // Tiny shapes deleted earlier in this loop are passed over, so no black is folded into a
      // shape about to be freed.
      if (o->state != kLive || o == ts || !boxholds(o, ts)) continue;
      foldinto(o, ts);
      ++folded;
      break;
    }
    // The tiny shape goes even when nothing held it; the returned count covers only those folded.
    ts->state = kDeleted;
  }
  heapmem_free(&foldcandidates);
  grange_destroy(&foldgrid);
  rationalisebsshapesarray();
  environ_mtask();
  return folded;
}

int concmpts_separatesharpksigs() {
  if (nofshapes == 0 || findstav_nofstaves() == 0) return 0;
  heapmem_zalloc(&sharpimage, kSharpImageBytes);
  heapmem_zalloc(&sharppart, kSharpImageBytes);
  heapmem_zalloc(&sharpcolcount, static_cast<int>(sizeof(int32_t)) * kSharpColumns);
  heapmem_zalloc(&sharpcolmean, static_cast<int>(sizeof(double)) * kSharpColumns);
  int split = 0;
  // Fixed before the loop so that parts appended by a split are not tried again.
  int present = nofshapes;
  for (int i = 0; i < present; ++i)
    if (trysharpksigsep(i)) ++split;
  freesharpwork();
  rationalisebsshapesarray();
  environ_mtask();
  return split;
}

void concmpts_weedshapes(int (*keep)(const shaperecord* shape)) {
  tm_insist(keep != nullptr);
  for (int i = 0; i < nofshapes; ++i)
    if (bsshapes[i].state == kLive && keep(&bsshapes[i]) == 0) bsshapes[i].state = kDeleted;
  rationalisebsshapesarray();
  environ_mtask();
}

// The images stay allocated, so the caller must already hold copies of the records to be able to
// free them.
void concmpts_killarrayleavingimages() {
  heapmem_free(&bsshapes);
  nofshapes = roomforshapes = 0;
}

void concmpts_tidyup() {
  // The images go first, as the array holds the pointers to them.
  for (int i = 0; i < nofshapes; ++i) bitstrea_freeimage(&bsshapes[i]);
  heapmem_free(&bsshapes);
  nofshapes = roomforshapes = 0;
  noftoobig = 0;
  extent = {0, 0, 0, 0};
  heapmem_free(&rowsegs);
  nofrowsegs = nextrowseg = runsinshape = 0;
  max_shape_wid = max_shape_hgt = max_segs_in_shape = 0;
  heapmem_free(&foldcandidates);
  grange_destroy(&foldgrid);
  freesharpwork();
}
