// bitstrea: bit streams, word at a time.
#include "Code/Varden/Bitstrea.h"

#include <climits>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

namespace {

// Treats pixels as bits of 32-bit words: pixel (r, c) of a shape is bit r * width + c of one
// unbroken stream, so rows need not start on a word boundary. Range functions walk the words a
// range touches and cut the first and last with lowmask, whose n >= 32 branch avoids a shift by
// the full word width. The shape functions get a zero-filled stream from getmemforimage and OR
// rows into it with bitstrea_orr, which relies on that zero fill. Splitting copies two blocks and
// trims each; joining ORs both shapes into one covering box.
inline uint32_t lowmask(int n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u); }

// No bounds check: the caller keeps i inside the stream. Bit 37, for example, is bit 5 of word 1.
inline int getbit(const uint32_t* s, int64_t i) { return (s[i >> 5] >> (i & 31)) & 1u; }

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves, so bit i ends up at bit 31 - i.
uint32_t reverse32(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

// Applies `op` to the bits [first, first + n): set when `set`, else clear.
void setrange(uint32_t* s, int64_t first, int64_t n, bool set) {
  int64_t end = first + n;
  int64_t w = first >> 5, last = (end - 1) >> 5;
  for (int64_t i = w; i <= last; ++i) {
    // Only the end words are cut. With first = 30 and n = 5, word 0 gets bits 30..31 and word 1
    // gets bits 0..2.
    int lo = i == w ? static_cast<int>(first & 31) : 0;
    int hi = i == last ? static_cast<int>(((end - 1) & 31) + 1) : 32;
    uint32_t mask = lowmask(hi - lo) << lo;
    if (set)
      s[i] |= mask;
    else
      s[i] &= ~mask;
  }
}

bool columnwhite(const shaperecord* s, int c) {
  for (int r = 0; r < s->height; ++r)
    if (getbit(s->image, static_cast<int64_t>(r) * s->width + c)) return false;
  return true;
}

bool isempty(const shaperecord* s) { return s->height <= 0 || s->width <= 0 || s->image == nullptr; }

// Zero height and width make isempty true from here on, whatever the shape held before.
void makeempty(shaperecord* s) {
  bitstrea_freeimage(s);
  s->top = s->left = -1;
  s->height = s->width = 0;
}

// Copies columns [c0, c0 + w) of rows [r0, r0 + h) of `src` into a new
// stream of `dst`, whose box is already set.
void copyblock(const shaperecord* src, int r0, int c0, shaperecord* dst) {
  // The box of `dst` must be set and its image null, as getmemforimage checks. Rows are packed
  // again at the width of `dst`.
  getmemforimage(dst);
  for (int r = 0; r < dst->height; ++r)
    bitstrea_orr(src->image, static_cast<int64_t>(r0 + r) * src->width + c0, dst->image,
                 static_cast<int64_t>(r) * dst->width, dst->width);
}

}  // namespace

int64_t bitstrea_wordsforimage(int height, int width) {
  tm_insist(height >= 0 && width >= 0);
  // Widened before the multiplication so that a large page cannot overflow int. The division
  // rounds up: 3 x 11 = 33 bits take 2 words.
  return (static_cast<int64_t>(height) * width + 31) / 32;
}

void getmemforimage(shaperecord* shape) {
  tm_insist(shape != nullptr && shape->image == nullptr);
  int64_t words = bitstrea_wordsforimage(shape->height, shape->width);
  if (words == 0) words = 1;  // a whole word, so that any word read stays inside
  int64_t bytes = words * 4;
  // The allocator takes its size as an int, so the limit is tested in 64 bits before the narrowing
  // cast.
  if (bytes > INT_MAX) {
    heapmem_zalloc(&shape->image, -1);  // the fail function reports it
    return;
  }
  heapmem_zalloc(&shape->image, static_cast<int>(bytes));
}

void bitstrea_freeimage(shaperecord* shape) {
  if (shape != nullptr) heapmem_free(&shape->image);
}

uint32_t getupto32bits(const uint32_t* s, int64_t first, int n) {
  tm_insist(s != nullptr && n >= 0 && n <= 32 && first >= 0);
  if (n == 0) return 0;
  int64_t w = first >> 5;
  int off = static_cast<int>(first & 31);
  uint32_t v = s[w] >> off;
  // The next word is read only when the bits straddle the boundary. This keeps reads inside the
  // stream and means off = 0 never leads to a shift by 32. With first = 28 and n = 8, four bits
  // come from each word.
  if (off + n > 32) v |= s[w + 1] << (32 - off);
  return v & lowmask(n);
}

// Each step stops at the next word boundary of `dst`, so one write touches one word, while
// getupto32bits joins source bits that straddle two. With dstfirst = 30 and n = 40 the steps are
// 2, 32 and 6 bits. Bits already set in `dst` stay set.
void bitstrea_orr(const uint32_t* src, int64_t srcfirst, uint32_t* dst, int64_t dstfirst, int64_t n) {
  tm_insist(src != nullptr && dst != nullptr && n > 0 && srcfirst >= 0 && dstfirst >= 0);
  int64_t done = 0;
  while (done < n) {
    int64_t d = dstfirst + done;
    int off = static_cast<int>(d & 31);
    int take = 32 - off;
    if (take > n - done) take = static_cast<int>(n - done);
    dst[d >> 5] |= getupto32bits(src, srcfirst + done, take) << off;
    done += take;
  }
}

void bitstrea_set(uint32_t* s, int64_t first, int64_t n) {
  tm_insist(s != nullptr && n > 0 && first >= 0);
  setrange(s, first, n, true);
}

void bitstrea_clear(uint32_t* s, int64_t first, int64_t n) {
  tm_insist(s != nullptr && n > 0 && first >= 0);
  setrange(s, first, n, false);
}

int64_t bitstrea_count(const uint32_t* s, int64_t from, int64_t to) {
  tm_insist(s != nullptr && from < to && from >= 0);
  // `to` is exclusive, so the last word is that of bit to - 1; with to = 64 that is word 1,
  // counted up to hi = 32.
  int64_t w = from >> 5, last = (to - 1) >> 5;
  int64_t total = 0;
  for (int64_t i = w; i <= last; ++i) {
    int lo = i == w ? static_cast<int>(from & 31) : 0;
    int hi = i == last ? static_cast<int>(((to - 1) & 31) + 1) : 32;
    total += __builtin_popcount((s[i] >> lo) & lowmask(hi - lo));
  }
  return total;
}

// Reverses the whole words first, which leaves the wanted bits at the top, then shifts everything
// down by the k unused bits. With n = 40, bit 0 goes to 63 and then, with k = 24, to 39.
void bitstrea_reverse(uint32_t* s, int64_t n) {
  tm_insist(s != nullptr && n >= 0);
  if (n == 0) return;
  int64_t words = (n + 31) / 32;
  for (int64_t i = 0; i < words; ++i) s[i] = reverse32(s[i]);
  for (int64_t i = 0, j = words - 1; i < j; ++i, --j) {
    uint32_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  int k = static_cast<int>(32 - (n & 31));
  // The stream fills its last word, so nothing needs to move; going on would shift by 32.
  if (k == 32) return;
  // Runs upwards because each word needs the still unshifted value of the next one.
  for (int64_t i = 0; i < words; ++i) s[i] = (s[i] >> k) | (i + 1 < words ? s[i + 1] << (32 - k) : 0u);
}

int bitstrea_readpixel(const shaperecord* shape, int row, int column) {
  tm_insist(shape != nullptr);
  if (row < 0 || row >= shape->height || column < 0 || column >= shape->width || shape->image == nullptr) return 0;
  return getbit(shape->image, static_cast<int64_t>(row) * shape->width + column);
}

void bitstrea_trimimage(shaperecord* shape) {
  tm_insist(shape != nullptr);
  environ_mtask();
  if (isempty(shape)) {
    makeempty(shape);
    return;
  }
  int w = shape->width;
  // These starting values make the first row with black search its full width; later rows look
  // only outside the columns found so far.
  int r0 = -1, r1 = -1, c0 = w, c1 = -1;
  for (int r = 0; r < shape->height; ++r) {
    int64_t base = static_cast<int64_t>(r) * w;
    if (bitstrea_count(shape->image, base, base + w) == 0) continue;
    if (r0 < 0) r0 = r;
    r1 = r;
    for (int c = 0; c < c0; ++c)
      if (getbit(shape->image, base + c)) {
        c0 = c;
        break;
      }
    for (int c = w - 1; c > c1; --c)
      if (getbit(shape->image, base + c)) {
        c1 = c;
        break;
      }
  }
  if (r0 < 0) {
    makeempty(shape);
    return;
  }
  if (r0 == 0 && c0 == 0 && r1 == shape->height - 1 && c1 == w - 1) return;
  // The copy keeps the other fields. Its image is nulled so that getmemforimage accepts it, while
  // `shape` still owns the old stream until the block is copied.
  shaperecord trimmed = *shape;
  trimmed.image = nullptr;
  trimmed.top = shape->top + r0;
  trimmed.left = shape->left + c0;
  trimmed.height = r1 - r0 + 1;
  trimmed.width = c1 - c0 + 1;
  copyblock(shape, r0, c0, &trimmed);
  bitstrea_freeimage(shape);
  *shape = trimmed;
}

int bitstrea_verticalsplit(const shaperecord* shape, shaperecord* left, shaperecord* right) {
  tm_insist(shape != nullptr && left != nullptr && right != nullptr);
  tm_insist(left->image == nullptr && right->image == nullptr);
  if (isempty(shape)) return 0;
  int w = shape->width;
  int col = -1;
  // Searches outwards from the middle, trying the right side first at each distance. For w = 16, j
  // runs 0..5 and covers columns 3..13.
  for (int j = 0; j < w * 3 / 8 && col < 0; ++j) {
    if (columnwhite(shape, w / 2 + j))
      col = w / 2 + j;
    else if (columnwhite(shape, w / 2 - j))
      col = w / 2 - j;
  }
  if (col < 0) return 0;
  // Black is required on both sides; otherwise the split would yield an empty half. On a 0 return
  // neither output has been touched.
  bool leftwhite = true, rightwhite = true;
  for (int c = 0; c < col && leftwhite; ++c) leftwhite = columnwhite(shape, c);
  for (int c = col + 1; c < w && rightwhite; ++c) rightwhite = columnwhite(shape, c);
  if (leftwhite || rightwhite) return 0;
  *left = {shape->top, shape->left, shape->height, col, nullptr, -1, -1};
  *right = {shape->top, shape->left + col + 1, shape->height, w - col - 1, nullptr, -1, -1};
  // The white column `col` goes to neither half. The caller owns both new streams, and `shape` is
  // unchanged.
  copyblock(shape, 0, 0, left);
  copyblock(shape, 0, col + 1, right);
  bitstrea_trimimage(left);
  bitstrea_trimimage(right);
  return 1;
}

shaperecord bitstrea_joinimages(const shaperecord* a, const shaperecord* b) {
  tm_insist(a != nullptr && b != nullptr);
  shaperecord j = {-1, -1, 0, 0, nullptr, -1, -1};
  const shaperecord* sources[2] = {a, b};
  bool any = false;
  int top = 0, left = 0, bottom = 0, right = 0;
  for (const shaperecord* p : sources) {
    if (isempty(p)) continue;
    // The first non-empty shape sets the box through !any, so the zero starting values never count
    // as coordinates.
    if (!any || p->top < top) top = p->top;
    if (!any || p->left < left) left = p->left;
    if (!any || p->top + p->height > bottom) bottom = p->top + p->height;
    if (!any || p->left + p->width > right) right = p->left + p->width;
    any = true;
  }
  if (!any) return j;
  j.top = top;
  j.left = left;
  j.height = bottom - top;
  j.width = right - left;
  getmemforimage(&j);
  for (const shaperecord* p : sources) {
    if (isempty(p)) continue;
    tm_insist(p->top >= j.top && p->left >= j.left && p->top + p->height <= j.top + j.height &&
              p->left + p->width <= j.left + j.width);
    // Shifts each row to its place in the joined box. A shape 2 rows below and 3 columns right of
    // the corner of a box 20 wide starts at bit 2 * 20 + 3 = 43.
    for (int i = 0; i < p->height; ++i)
      bitstrea_orr(p->image, static_cast<int64_t>(i) * p->width, j.image,
                   static_cast<int64_t>(p->top - j.top + i) * j.width + (p->left - j.left), p->width);
  }
  return j;
}

// The buffer needs height * width bytes; each becomes 0 or 1, and a shape without an image gives
// zeros.
void bitstrea_makebytearray(unsigned char* buffer, const shaperecord* shape) {
  tm_insist(buffer != nullptr && shape != nullptr);
  for (int r = 0; r < shape->height; ++r)
    for (int c = 0; c < shape->width; ++c)
      buffer[static_cast<int64_t>(r) * shape->width + c] = static_cast<unsigned char>(bitstrea_readpixel(shape, r, c));
}

void bitstrea_fillfrombytearray(const unsigned char* bytes, uint32_t* stream, int64_t n) {
  tm_insist(bytes != nullptr && stream != nullptr && n >= 0);
  if (n == 0) return;
  // Clears just the first n bits, since the loop below only sets bits; later bits of the last word
  // keep their values.
  setrange(stream, 0, n, false);
  for (int64_t i = 0; i < n; ++i)
    if (bytes[i]) stream[i >> 5] |= 1u << (i & 31);
}
