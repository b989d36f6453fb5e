// onebpp: the page image, its queries, copies and the 1-bit BMP loader.
#include "Code/Varden/Onebpp.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Vertsegs.h"
#include "host/ByteIO.h"

namespace {

// The pixels follow a header of 19 words. The queries below need the words at 32 (words in a row,
// less one), 36 (height, less one) and 44 (bit index of the last pixel in its row's last word).
constexpr int kHeaderBytes = 76;

// The page record owns the pixels. The width, height, row size and pixel pointer below are copies
// of what its header says, so whatever replaces the record must refresh them through takepage or
// clear them through forgetpage.
unsigned char* theonebppimage = nullptr;
unsigned char* copyoftheonebppimage = nullptr;
int thewidth = 0;
int theheight = 0;
int thenofwordsinrow = 0;
uint32_t* theimagedata = nullptr;

uint32_t readword(const unsigned char* p) { return host::ReadU32LE(p); }
void writeword(unsigned char* p, uint32_t v) { host::WriteU32LE(p, v); }

int64_t recordbytes(const unsigned char* record) { return readword(record); }

uint32_t* imageof(unsigned char* record) { return reinterpret_cast<uint32_t*>(record + kHeaderBytes); }
const uint32_t* imageof(const unsigned char* record) {
  return reinterpret_cast<const uint32_t*>(record + kHeaderBytes);
}

// Reads the sizes back out of the header, so onebpp_makeblankimage must have filled the record
// first.
void takepage() {
  thewidth = onebpp_gen_getwidth(theonebppimage);
  theheight = onebpp_gen_getheight(theonebppimage);
  thenofwordsinrow = onebpp_gen_getnofwordsinrow(theonebppimage);
  theimagedata = imageof(theonebppimage);
}

// With the sizes at 0, inside() refuses every place and the clipped queries find nothing to count.
void forgetpage() {
  heapmem_free(&theonebppimage);
  heapmem_free(&copyoftheonebppimage);
  thewidth = theheight = thenofwordsinrow = 0;
  theimagedata = nullptr;
}

inline const uint32_t* rowat(int row) { return theimagedata + static_cast<int64_t>(row) * thenofwordsinrow; }

// Does no range check: callers clip or ask inside() first. Column 37 is bit 5 of word 1.
inline int pixel(int row, int column) { return (rowat(row)[column >> 5] >> (column & 31)) & 1u; }

bool inside(int row, int column) { return row >= 0 && row < theheight && column >= 0 && column < thewidth; }

// First column in [c, lim) whose pixel is not `black`; lim when none.
int scanright(const uint32_t* row, int c, int lim, bool black) {
  // In w a set bit marks a pixel that ends the run, hence the inversion for black. The mask drops
  // the columns before c, and the lowest bit left is the answer. With pixels 3 to 5 black and c =
  // 3, the first stopper is bit 6.
  while (c < lim) {
    uint32_t w = row[c >> 5];
    if (black) w = ~w;
    w &= ~0u << (c & 31);
    if (w != 0) {
      int f = (c & ~31) + __builtin_ctz(w);
      // The stopper may lie past lim in the same word, so the answer is held to lim.
      return f < lim ? f : lim;
    }
    c = (c & ~31) + 32;
  }
  return lim;
}

// The first column of the run of `black` pixels that ends at c, at least lo.
int scanleft(const uint32_t* row, int c, int lo, bool black) {
  // The mirror of scanright: the mask keeps columns up to x, and the highest stopper left is the
  // pixel just before the run. With pixels 3 to 5 black and c = 5, the stopper is bit 2 and the
  // answer 3. lo must be at least 0, since x becomes -1 after word 0 and has to end the loop
  // there.
  int x = c;
  while (x >= lo) {
    uint32_t w = row[x >> 5];
    if (black) w = ~w;
    int off = x & 31;
    w &= off == 31 ? ~0u : ((2u << off) - 1u);
    if (w != 0) {
      int f = (x & ~31) + 31 - __builtin_clz(w);
      return f >= lo ? f + 1 : lo;
    }
    x = (x & ~31) - 1;
  }
  return lo;
}

void needpage() { tm_insist(theonebppimage != nullptr); }

// White pixels among `w` places of a column (or row) line; outside is white.
int whiteincolumn(int column, int r0, int w) {
  int white = 0;
  for (int r = r0; r < r0 + w; ++r) white += inside(r, column) ? 1 - pixel(r, column) : 1;
  return white;
}
int whiteinrow(int row, int c0, int w) {
  int white = 0;
  for (int c = c0; c < c0 + w; ++c) white += inside(row, c) ? 1 - pixel(row, c) : 1;
  return white;
}

}  // namespace

int64_t onebpp_memoryforimage(int w, int h) {
  tm_insist(w >= 0 && h >= 0);
  // Rows are padded to whole 32-bit words: 33 x 2 pixels take 2 rows x 2 words x 4 + 76 = 92
  // bytes. The sum is in 64 bits so that callers can compare it with INT_MAX before they allocate.
  return static_cast<int64_t>(h) * ((static_cast<int64_t>(w) + 31) / 32) * 4 + kHeaderBytes;
}

// The record must have room for onebpp_memoryforimage(w, h) bytes. All of them are zeroed, so the
// image starts white.
void onebpp_makeblankimage(unsigned char* record, int w, int h, const char* name) {
  tm_insist(record != nullptr && w > 0 && h > 0);
  int64_t total = onebpp_memoryforimage(w, h);
  tm_insist(total <= INT_MAX);
  uint32_t imagebytes = static_cast<uint32_t>(total - kHeaderBytes);
  std::memset(record, 0, static_cast<size_t>(total));
  writeword(record + 0, static_cast<uint32_t>(total));
  writeword(record + 4, 1);
  writeword(record + 8, 16);
  writeword(record + 12, 76 + imagebytes);
  writeword(record + 16, 60 + imagebytes);
  // At most 11 characters are stored, which leaves byte 31 as the closing zero.
  if (name != nullptr)
    for (int i = 0; i < 11 && name[i] != '\0'; ++i) record[20 + i] = static_cast<unsigned char>(name[i]);
  // The width is split over this word and the one at 44. For w = 33 they hold 1 and 0, and
  // onebpp_gen_getwidth rebuilds 1 x 32 + 0 + 1 = 33.
  writeword(record + 32, static_cast<uint32_t>((w + 31) / 32 - 1));
  writeword(record + 36, static_cast<uint32_t>(h - 1));
  writeword(record + 40, 0);
  writeword(record + 44, static_cast<uint32_t>((w + 31) % 32));
  writeword(record + 48, 60);
  writeword(record + 52, 60);
  writeword(record + 56, 18);
  writeword(record + 60, 0xFFFFFF00u);
  writeword(record + 64, 0xFFFFFF00u);
  writeword(record + 68, 0);
  writeword(record + 72, 0);
}

// The bitmap is copied as it stands, so it must already have the page's layout: h rows of (w + 31)
// / 32 words, leftmost pixel in bit 0, black as 1. The segments are searched last, on the finished
// pixels, and a failure there drops the page again.
const char* onebpp_tallowmerebmpsetup(const unsigned char* bitmap, int w, int h, int dotted) {
  // A new page: nothing of the last one survives, its segments included.
  forgetpage();
  vertsegs_tidyup();
  if (w <= 0 || h <= 0) return "Xnovsegs";  // no pixel, so no vertical run
  tm_insist(bitmap != nullptr);
  int64_t total = onebpp_memoryforimage(w, h);
  if (total > INT_MAX || !heapmem_zalloc(&theonebppimage, static_cast<int>(total))) return "Xmem1bpp";
  onebpp_makeblankimage(theonebppimage, w, h, "onebpp");
  takepage();
  size_t bytes = static_cast<size_t>(total - kHeaderBytes);
  std::memcpy(theimagedata, bitmap, bytes);
  if (dotted) {
    // Dotted stave lines: any byte with a black pixel becomes all black, so
    // that the dots of a line join.
    auto* p = reinterpret_cast<unsigned char*>(theimagedata);
    size_t rowbytes = static_cast<size_t>(thenofwordsinrow) * 4;
    for (int r = 0; r < h; ++r) {
      unsigned char* row = p + static_cast<size_t>(r) * rowbytes;
      // onebpp_blackinrow counts up to column w, so bits in the row's padding alone do not start
      // the widening.
      if (onebpp_blackinrow(r, 0, w) == 0) continue;
      for (size_t i = 0; i < rowbytes; ++i)
        if (row[i] != 0) row[i] = 0xFF;
    }
  }
  const char* tag = nullptr;
  if (vertsegs_find(nullptr, &tag) != 0) {
    forgetpage();
    return tag;
  }
  return nullptr;
}

void onebpp_tidyup() { forgetpage(); }

int onebpp_haveimage() { return theonebppimage != nullptr; }

void onebpp_makecopyofimage() {
  needpage();
  // One copy at a time: a second one before onebpp_restorecopyofimage is a failed check.
  tm_insist(copyoftheonebppimage == nullptr);
  int64_t total = recordbytes(theonebppimage);
  heapmem_alloc(&copyoftheonebppimage, static_cast<int>(total));
  std::memcpy(copyoftheonebppimage, theonebppimage, static_cast<size_t>(total));
}

void onebpp_restorecopyofimage() {
  needpage();
  tm_insist(copyoftheonebppimage != nullptr);
  // The pixels go back into the same block, so theimagedata and row pointers handed out earlier
  // stay valid.
  std::memcpy(theonebppimage, copyoftheonebppimage, static_cast<size_t>(recordbytes(theonebppimage)));
  heapmem_free(&copyoftheonebppimage);
}

int onebpp_getwidth() { return thewidth; }
int onebpp_getheight() { return theheight; }
int onebpp_getnofwordsinrow() { return thenofwordsinrow; }

// The pointer leads into the page itself and is good until the page is replaced or dropped.
uint32_t* onebpp_getrowptr(int row) {
  needpage();
  tm_insist(row >= 0 && row < theheight);
  return theimagedata + static_cast<int64_t>(row) * thenofwordsinrow;
}

int onebpp_getpixel(int row, int column) {
  if (theonebppimage == nullptr || !inside(row, column)) return 0;
  return pixel(row, column);
}

// Places outside the page are ignored, in keeping with onebpp_getpixel, which reads them as white.
void onebpp_setpixel(int row, int column, int black) {
  if (theonebppimage == nullptr || !inside(row, column)) return;
  uint32_t* word = onebpp_getrowptr(row) + (column >> 5);
  uint32_t bit = 1u << (column & 31);
  if (black)
    *word |= bit;
  else
    *word &= ~bit;
}

void onebpp_erasehorizline(int row, int c0, int c1) {
  if (theonebppimage == nullptr || row < 0 || row >= theheight) return;
  // The range is half open and cut to the page; an empty or reversed one changes nothing.
  c0 = imax(c0, 0);
  c1 = imin(c1, thewidth);
  if (c0 < c1) bitstrea_clear(onebpp_getrowptr(row), c0, c1 - c0);
}

int onebpp_blackinrow(int row, int c0, int c1) {
  if (theonebppimage == nullptr || row < 0 || row >= theheight) return 0;
  c0 = imax(c0, 0);
  c1 = imin(c1, thewidth);
  if (c0 >= c1) return 0;
  return static_cast<int>(bitstrea_count(rowat(row), c0, c1));
}

int onebpp_blackincol(int column, int r0, int r1) {
  if (theonebppimage == nullptr || column < 0 || column >= thewidth) return 0;
  r0 = imax(r0, 0);
  r1 = imin(r1, theheight);
  int n = 0;
  for (int r = r0; r < r1; ++r) n += pixel(r, column);
  return n;
}

int onebpp_blackinrect(int r0, int c0, int r1, int c1) {
  int n = 0;
  // Rows are clipped here and columns in onebpp_blackinrow. Without a page the height is 0, so the
  // answer is 0.
  for (int r = imax(r0, 0); r < imin(r1, theheight); ++r) n += onebpp_blackinrow(r, c0, c1);
  return n;
}

int onebpp_findrightofblack(int row, int column, int limit) {
  // onebpp_getpixel answers 0 without a page or outside it, so this check covers those cases as
  // well.
  tm_insist(onebpp_getpixel(row, column) == 1);
  // The answer is exclusive, one past the last black column. A limit at or left of column is
  // returned as it is.
  return scanright(rowat(row), column, imin(limit, thewidth), true);
}

int onebpp_findleftofblack(int row, int column, int limit) {
  tm_insist(onebpp_getpixel(row, column) == 1);
  // The answer is inclusive, the first black column itself, unlike the right end above.
  return scanleft(rowat(row), column, imax(limit, 0), true);
}

int onebpp_findtopofblack(int row, int column, int minrow) {
  tm_insist(onebpp_getpixel(row, column) == 1);
  int lo = imax(minrow, 0), r = row;
  while (r > lo && pixel(r - 1, column)) --r;
  return r;
}

// The answer is one past the last black row. A limit at or above row gives row itself, where the
// search to the right would give the limit.
int onebpp_findbottomofblack(int row, int column, int limit) {
  tm_insist(onebpp_getpixel(row, column) == 1);
  int lim = imin(limit, theheight), r = row;
  while (r < lim && pixel(r, column)) ++r;
  return r;
}

int onebpp_findrightofwhite(int row, int column, int limit) {
  needpage();
  tm_insist(inside(row, column) && pixel(row, column) == 0);
  return scanright(rowat(row), column, imin(limit, thewidth), false);
}

int onebpp_findleftofwhite(int row, int column, int limit) {
  needpage();
  tm_insist(inside(row, column) && pixel(row, column) == 0);
  int c = scanleft(rowat(row), column, imax(limit, 0), false);
  // A white run that reaches the left edge answers -1, which sets it apart from a run that starts
  // or is stopped at a later column.
  return c == 0 ? -1 : c;
}

int onebpp_findtopofwhite(int row, int column, int minrow) {
  needpage();
  tm_insist(inside(row, column) && pixel(row, column) == 0);
  // No special value at the edge here: white up to the top of the page answers 0, where the search
  // to the left gives -1.
  int lo = imax(minrow, 0), r = row;
  while (r > lo && !pixel(r - 1, column)) --r;
  return r;
}

int onebpp_findbottomofwhite(int row, int column, int limit) {
  needpage();
  tm_insist(inside(row, column) && pixel(row, column) == 0);
  // The scan may not step past the last row. On a page of 100 rows, white from row 90 down ends at
  // r = 99 and answers 100, while a limit of 95 answers 95.
  int lim = imin(limit, theheight - 1), r = row;
  while (r < lim) {
    ++r;
    if (pixel(r, column)) break;
  }
  // A search that ends on the last row answers the height, black or not.
  return r >= theheight - 1 ? theheight : r;
}

// Walks the line from (r0, c0) to (r1, c1) column by column and adds the cost of the white count
// in a window w pixels high around it. costs needs w + 1 entries. When c0 equals c1 the loop does
// not run, so nothing is divided by 0.
int onebpp_mostlyhorizgapcost(int r0, int c0, int r1, int c1, int w, const int* costs) {
  needpage();
  tm_insist(c1 >= c0 && w >= 0 && costs != nullptr);
  int sum = 0;
  for (int i = c0; i < c1; ++i) {
    // The line's height at the middle of column i, less half the window, gives the window's first
    // row. From (0, 0) to (4, 4) with w = 3, column 0 gives (4 - 12) / 8 = -1 and so rows -1 to 1;
    // column 1 gives 0 and rows 0 to 2.
    int e = idiv((r1 - r0) * (2 * (i - c0) + 1) - (c1 - c0) * w, 2 * (c1 - c0));
    sum += costs[whiteincolumn(i, r0 + e, w)];
  }
  return sum;
}

// The same walk with rows and columns exchanged, for steep lines: one window of w columns for each
// row.
int onebpp_mostlyvertgapcost(int r0, int c0, int r1, int c1, int w, const int* costs) {
  needpage();
  tm_insist(r1 >= r0 && w >= 0 && costs != nullptr);
  int sum = 0;
  for (int i = r0; i < r1; ++i) {
    int e = idiv((c1 - c0) * (2 * (i - r0) + 1) - (r1 - r0) * w, 2 * (r1 - r0));
    sum += costs[whiteinrow(i, c0 + e, w)];
  }
  return sum;
}

int onebpp_threewidegapcount(int r0, int c0, int r1, int c1) {
  // A step counts 1 when all three pixels across the line are white, else 0.
  static const int costs[4] = {0, 0, 0, 1};
  int dr = r1 > r0 ? r1 - r0 : r0 - r1;
  int dc = c1 > c0 ? c1 - c0 : c0 - c1;
  int vertical = 1024;
  // The walk by rows is used unless the line is clearly flat, the walk by columns unless it is
  // clearly steep. Near the diagonal both run and the smaller count wins: 10 rows by 10 columns
  // takes both, 10 by 20 the columns alone. The ends are swapped when needed because the walks
  // insist on ascending ones.
  if (3 * dc <= 4 * dr)
    vertical = r0 <= r1 ? onebpp_mostlyvertgapcost(r0, c0, r1, c1, 3, costs)
                        : onebpp_mostlyvertgapcost(r1, c1, r0, c0, 3, costs);
  if (3 * dr <= 4 * dc) {
    int horizontal = c0 <= c1 ? onebpp_mostlyhorizgapcost(r0, c0, r1, c1, 3, costs)
                              : onebpp_mostlyhorizgapcost(r1, c1, r0, c0, 3, costs);
    // After a flat line vertical is still 1024, so this minimum also caps the count, as the last
    // return does for a steep one.
    return imin(horizontal, vertical);
  }
  return imin(1024, vertical);
}

void onebpp_getarea8bpp(unsigned char* buffer, int top, int left, int rows, int columns) {
  needpage();
  tm_insist(buffer != nullptr && rows >= 0 && columns >= 0);
  // Whatever part of the area lies outside the page keeps these zeros and so reads as white.
  std::memset(buffer, 0, static_cast<size_t>(rows) * static_cast<size_t>(columns));
  int rfirst = imax(top, 0);
  // Added in 64 bits, as top + rows could overflow an int before it is cut to the page.
  int rend = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(top) + rows, theheight));
  int cfirst = imax(left, 0);
  int cend = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + columns, thewidth));
  for (int r = rfirst; r < rend; ++r) {
    // Buffer places are relative to the area's corner: with top = -2, page row 0 goes to buffer
    // row 2.
    unsigned char* out = buffer + static_cast<size_t>(r - top) * columns;
    const uint32_t* row = rowat(r);
    int c = cfirst;
    // Whole words at a time where they fit: a white word (most of a page)
    // leaves its 32 zeros.
    for (; c < cend && (c & 31) != 0; ++c) out[c - left] = static_cast<unsigned char>((row[c >> 5] >> (c & 31)) & 1u);
    for (; c + 32 <= cend; c += 32) {
      const uint32_t w = row[c >> 5];
      if (w == 0) continue;
      for (int b = 0; b < 32; ++b) out[c + b - left] = static_cast<unsigned char>((w >> b) & 1u);
    }
    for (; c < cend; ++c) out[c - left] = static_cast<unsigned char>((row[c >> 5] >> (c & 31)) & 1u);
  }
}

// The caller sets the area's corner and size and leaves both pointers null; a record still holding
// an earlier image fails the check. Release it with onebpp_kill8bppsubimage.
void onebpp_create8bppsubimage(subimage8bpp* sub) {
  needpage();
  tm_insist(sub != nullptr && sub->rows == nullptr && sub->pixels == nullptr);
  tm_insist(sub->nofrows > 0 && sub->nofcols > 0);
  int64_t bytes = static_cast<int64_t>(sub->nofrows) * sub->nofcols;
  int64_t tablebytes = static_cast<int64_t>(sub->nofrows) * static_cast<int64_t>(sizeof(unsigned char*));
  if (bytes > INT_MAX || tablebytes > INT_MAX) {
    heapmem_zalloc(&sub->pixels, -1);  // reported by the fail function
    return;
  }
  if (!heapmem_zalloc(&sub->pixels, static_cast<int>(bytes))) return;
  if (!heapmem_zalloc(&sub->rows, static_cast<int>(tablebytes))) {
    // Without the row table the pixels are given back too, so no half-made image is left to the
    // caller.
    heapmem_free(&sub->pixels);
    return;
  }
  // The row pointers lead into the one pixel block, so there are just two blocks to free.
  for (int r = 0; r < sub->nofrows; ++r) sub->rows[r] = sub->pixels + static_cast<int64_t>(r) * sub->nofcols;
  onebpp_getarea8bpp(sub->pixels, sub->top, sub->left, sub->nofrows, sub->nofcols);
}

void onebpp_kill8bppsubimage(subimage8bpp* sub) {
  if (sub == nullptr) return;
  heapmem_free(&sub->pixels);
  heapmem_free(&sub->rows);
}

// --- any record ---

int onebpp_gen_getwidth(const unsigned char* record) {
  tm_insist(record != nullptr);
  return static_cast<int>(readword(record + 32)) * 32 + static_cast<int>(readword(record + 44)) + 1;
}
int onebpp_gen_getheight(const unsigned char* record) {
  tm_insist(record != nullptr);
  return static_cast<int>(readword(record + 36)) + 1;
}
int onebpp_gen_getnofwordsinrow(const unsigned char* record) {
  tm_insist(record != nullptr);
  return static_cast<int>(readword(record + 32)) + 1;
}
uint32_t* onebpp_gen_getrowptr(unsigned char* record, int row) {
  tm_insist(row >= 0 && row < onebpp_gen_getheight(record));
  return imageof(record) + static_cast<int64_t>(row) * onebpp_gen_getnofwordsinrow(record);
}
int onebpp_gen_getpixel(const unsigned char* record, int row, int column) {
  if (row < 0 || row >= onebpp_gen_getheight(record) || column < 0 || column >= onebpp_gen_getwidth(record))
    return 0;
  const uint32_t* r = imageof(record) + static_cast<int64_t>(row) * onebpp_gen_getnofwordsinrow(record);
  return (r[column >> 5] >> (column & 31)) & 1u;
}
void onebpp_gen_setpixel(unsigned char* record, int row, int column, int black) {
  // Stricter than onebpp_setpixel: a place outside the record is a failed check and is not
  // ignored.
  tm_insist(column >= 0 && column < onebpp_gen_getwidth(record));
  uint32_t* r = onebpp_gen_getrowptr(record, row);
  if (black)
    r[column >> 5] |= 1u << (column & 31);
  else
    r[column >> 5] &= ~(1u << (column & 31));
}
int onebpp_gen_blackinrow(const unsigned char* record, int row, int c0, int c1) {
  tm_insist(row >= 0 && row < onebpp_gen_getheight(record));
  // c1 may go up to the end of the row's last word, past the width, so padding bits are counted if
  // the caller asks for them.
  tm_insist(c0 >= 0 && c1 <= onebpp_gen_getnofwordsinrow(record) * 32);
  const uint32_t* r = imageof(record) + static_cast<int64_t>(row) * onebpp_gen_getnofwordsinrow(record);
  return static_cast<int>(bitstrea_count(r, c0, c1));
}
int onebpp_gen_blackinrect(const unsigned char* record, int r0, int c0, int r1, int c1) {
  int n = 0;
  // Nothing is clipped: each row must lie in the record. An empty range of rows answers 0.
  for (int r = r0; r < r1; ++r) n += onebpp_gen_blackinrow(record, r, c0, c1);
  return n;
}

// --- 1-bit BMP files ---

namespace {

// A BMP byte has its leftmost pixel in the high bit, the page in the low bit. Neighbouring bits,
// then pairs, then halves change places: 0x80 becomes 0x40, 0x10 and at last 0x01.
unsigned char reversebyte(unsigned char b) {
  b = static_cast<unsigned char>(((b >> 1) & 0x55) | ((b & 0x55) << 1));
  b = static_cast<unsigned char>(((b >> 2) & 0x33) | ((b & 0x33) << 2));
  return static_cast<unsigned char>((b >> 4) | (b << 4));
}

}  // namespace

// The old page goes before the file is opened, so a failed load leaves no page. Unlike
// onebpp_tallowmerebmpsetup, this does not search for vertical segments: the old ones are dropped
// and none are made here.
const char* onebpp_loadsetup(const char* fileref) {
  forgetpage();
  vertsegs_tidyup();
  FILE* f = getfpath_fopen(fileref, "rb");
  if (f == nullptr) return "Xopen1bpp";
  // The headers (54 bytes) and the two palette entries after them.
  unsigned char head[62];
  const size_t got0 = std::fread(head, 1, sizeof head, f);
  host::BmpHeader hdr;
  host::ReadBmpHeader(head, got0, &hdr);
  const unsigned char* palette = head + 54;
  // Bottom-up files only: a negative height (top-down) is not read.
  if (got0 != sizeof head || hdr.magic != 0x4D42 || hdr.reserved1 != 0 || hdr.reserved2 != 0 ||
      hdr.dataOffset != 62 || hdr.infoSize != 40 || hdr.planes != 1 || hdr.bits != 1 ||
      hdr.compression != 0 || hdr.width <= 0 || hdr.height <= 0) {
    std::fclose(f);
    return "Xread1bpp";
  }
  const int32_t w = hdr.width, h = hdr.height;
  // Bytes 1 and 5 are the green values of palette entries 0 and 1. When entry 0 is the darker, 0
  // bits mean black, and the data is flipped because the page has black as 1.
  bool invert = palette[1] < palette[5];
  // BMP rows are padded to 4 bytes, the same size as the page's rows, so one rowbytes serves both.
  int64_t rowbytes = (static_cast<int64_t>(w) + 31) / 32 * 4;
  int64_t databytes = rowbytes * h;
  // The header's size must match what the file holds before anything that
  // big is allocated.
  int64_t left = getfpath_bytesleft(f);
  if (left < databytes) {
    std::fclose(f);
    return "Xread1bpp";
  }
  unsigned char* data = nullptr;
  if (databytes > INT_MAX || !sheapmem_alloc(&data, static_cast<int>(databytes))) {
    std::fclose(f);
    return "Xmembmp";
  }
  // No seek is needed: the header check demands a data offset of 62, which is where reading the 62
  // header bytes stopped.
  size_t got = std::fread(data, 1, static_cast<size_t>(databytes), f);
  std::fclose(f);
  if (static_cast<int64_t>(got) != databytes) {
    sheapmem_free(&data);
    return "Xread1bpp";
  }
  // This flips the padding bits at the row ends as well; the mask in the frame loop clears them
  // later.
  if (invert)
    for (int64_t i = 0; i < databytes; ++i) data[i] = static_cast<unsigned char>(~data[i]);
  int64_t total = onebpp_memoryforimage(w, h);
  if (total > INT_MAX || !heapmem_zalloc(&theonebppimage, static_cast<int>(total))) {
    sheapmem_free(&data);
    return "Xmem1bpp";
  }
  onebpp_makeblankimage(theonebppimage, w, h, "onebpp");
  takepage();
  auto* page = reinterpret_cast<unsigned char*>(theimagedata);
  for (int r = 0; r < h; ++r) {
    // The file's first row is the bottom one: with h = 100, page row 0 comes from file row 99.
    const unsigned char* src = data + (static_cast<int64_t>(h) - 1 - r) * rowbytes;
    unsigned char* dst = page + static_cast<int64_t>(r) * rowbytes;
    for (int64_t i = 0; i < rowbytes; ++i) dst[i] = reversebyte(src[i]);
  }
  sheapmem_free(&data);
  // A white frame of one pixel, and no stray bits past the last pixel.
  for (int r = 0; r < h; ++r) {
    uint32_t* row = theimagedata + static_cast<int64_t>(r) * thenofwordsinrow;
    row[0] &= ~1u;
    int last = w - 1;
    // Keeps the bits below the last pixel, which clears that pixel and the padding together. For w
    // = 40 the last column is 39, bit 7, and the mask 127 keeps columns 32 to 38. For w = 33 the
    // last pixel is bit 0, so the whole word goes.
    row[last >> 5] &= (last & 31) == 0 ? 0u : ((1u << (last & 31)) - 1u);
  }
  // The top and bottom rows complete the frame; for a page of one row both calls clear the same
  // one.
  std::memset(theimagedata, 0, static_cast<size_t>(rowbytes));
  std::memset(theimagedata + static_cast<int64_t>(h - 1) * thenofwordsinrow, 0, static_cast<size_t>(rowbytes));
  return nullptr;
}
