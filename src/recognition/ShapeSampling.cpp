/*
 * Shrinks windows of a 1-bit image to small grids of ink counts, and turns such grids into compact
 * shape codes. BuildSamplingTables must have succeeded first, since the samplers take their pixel
 * offsets from its scale table and answer false without it. convertSymbol and
 * convertSymbolMultiple pack two cells a byte, while makeGreyShape writes one cell a byte, the
 * form makeNTuples evens out in brightness and encodes as runs along rows and columns.
 * convertSymbol hands its window to the fixed kernels through globals, so two calls must not
 * overlap in time.
 */
#include "recognition/ShapeSampling.h"

#include <cstdlib>
#include <cstring>

#include "platform/Helpers.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"

// The number of set bits in each byte value: 0xB1 gives 4.
uint8_t Darkness[256];
// One row of offsets for each window size 0 to 255: first rows of 64 samples, then from kTableB on
// rows of 32.
uint8_t* scfactors = nullptr;
int Cswidth = 0, Csheight = 0, Cwidth = 0;
const uint8_t* Cscfactors = nullptr;

namespace {

constexpr size_t kTableB = 16384;

// Checks no bounds; callers keep the point inside through AreaFits and, where points are shifted,
// through clipping.
inline int Ink(const uint8_t* image, size_t rowbytes, int x, int y) {
  return (image[size_t(y) * rowbytes + size_t(x >> 3)] >> (x & 7)) & 1;
}

// Sizes stop at 255 because they pick a row of the scale table. `cwidth` is the index of the last
// word, so 2 means 96 pixels.
bool AreaFits(int x, int y, int w, int h, int cwidth, int imageHeight) {
  if (cwidth < 0 || imageHeight <= 0) return false;
  if (w < 1 || h < 1 || w > 255 || h > 255) return false;
  const long imageWidth = (long(cwidth) + 1) * 32;
  return x >= 0 && y >= 0 && long(x) + w <= imageWidth && long(y) + h <= imageHeight;
}

// The general cell rule: counts capped at 15, packed two cells a byte.
void PackCell(uint8_t* cells, int i, int count) {
  const uint8_t v = static_cast<uint8_t>(count > 15 ? 15 : count);
  // The even cell overwrites the byte and the odd one adds to it, so cells must come in rising
  // order. Counts 5 and 20 give 5, then 0xF5.
  if ((i & 1) == 0)
    cells[i / 2] = v;
  else
    cells[i / 2] = static_cast<uint8_t>(cells[i / 2] + (v << 4));
}

// Both fixed kernels: 4 x offsets from table B row w, 4 y offsets from `yrow`.
// The byte and bit of each x sample are worked out once a call.
void FixedKernel(const uint8_t* image, int x, int y, uint8_t* cells, int rows, const uint8_t* yrow) {
  const size_t rowbytes = size_t(Cwidth + 1) * 4;
  const uint8_t* xrow = Cscfactors + kTableB + size_t(Cswidth) * 32;
  size_t xbyte[32];
  uint8_t xshift[32];
  for (int k = 0; k < 32; ++k) {
    const int px = x + xrow[k];
    xbyte[k] = size_t(px >> 3);
    xshift[k] = uint8_t(px & 7);
  }
  static const uint8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  // A window shorter than its 64 sample lines samples some image rows
  // twice, one after the other: the last row's samples are kept.
  int lastRow = -1;
  // Row numbers are never negative, so -1 forces the first line to be read.
  uint32_t lastBits = 0;
  for (int r = 0; r < rows; ++r) {
    // The 32 samples of each of the row's 4 sample lines as one word.
    uint32_t samples[4];
    for (int j = 0; j < 4; ++j) {
      const int row = y + yrow[4 * r + j];
      if (row != lastRow) {
        const uint8_t* line = image + size_t(row) * rowbytes;
        uint32_t bits = 0;
        for (int k = 0; k < 32; ++k) bits |= uint32_t((line[xbyte[k]] >> xshift[k]) & 1) << k;
        lastRow = row;
        lastBits = bits;
      }
      samples[j] = lastBits;
    }
    uint32_t word = 0;
    for (int c = 0; c < 8; ++c) {
      const int shift = 4 * c;
      // Each nibble holds one cell's four samples of a line. A full cell counts 16, which the cap
      // brings to 15 so that it fits its four bits.
      int count = kBits[(samples[0] >> shift) & 15] + kBits[(samples[1] >> shift) & 15] +
                  kBits[(samples[2] >> shift) & 15] + kBits[(samples[3] >> shift) & 15];
      if (count > 15) count = 15;
      word |= uint32_t(count) << shift;
    }
    // Low byte first, with the left cell in the low nibble: the same layout as PackCell's.
    cells[4 * r] = static_cast<uint8_t>(word);
    cells[4 * r + 1] = static_cast<uint8_t>(word >> 8);
    cells[4 * r + 2] = static_cast<uint8_t>(word >> 16);
    cells[4 * r + 3] = static_cast<uint8_t>(word >> 24);
  }
}

// Counts of the general sampler for cell (r, c), with sample points moved
// by (dx, dy) and those outside the image skipped; `white` counts white.
int CountCell(const uint8_t* image, size_t rowbytes, int x, int y, int w, int h, const uint8_t* X,
              const uint8_t* Y, int r, int c, int cellw, int cellh, int xstep, int ystep, int dx, int dy,
              bool clip, bool white) {
  int count = 0;
  for (int yi = cellh * r; yi < cellh * (r + 1); yi += ystep) {
    const int py = Y[yi] + dy;
    // Points outside the window count neither as ink nor as white, so clipped cells have a smaller
    // possible count.
    if (clip && (py < 0 || py >= h)) continue;
    for (int xi = cellw * c; xi < cellw * (c + 1); xi += xstep) {
      const int px = X[xi] + dx;
      if (clip && (px < 0 || px >= w)) continue;
      const int ink = Ink(image, rowbytes, x + px, y + py);
      count += white ? 1 - ink : ink;
    }
  }
  return count;
}

// The table rows have 64 samples, which the cells may not exceed. An even number of cells makes
// the last packed byte complete.
bool GridFits(int columns, int rows, int cellw, int cellh, int xstep, int ystep) {
  return columns > 0 && rows > 0 && cellw > 0 && cellh > 0 && xstep > 0 && ystep > 0 &&
         columns * cellw <= 64 && rows * cellh <= 64 && (columns * rows) % 2 == 0;
}

}  // namespace

bool BuildSamplingTables() {
  for (int b = 0; b < 256; ++b) {
    int n = 0;
    for (int k = 0; k < 8; ++k) n += (b >> k) & 1;
    Darkness[b] = static_cast<uint8_t>(n);
  }
  // A later call keeps the existing table, so pointers into it stay good.
  if (scfactors) return true;
  // Through the program's allocator, so that its failure can be tried;
  // the message carries the memory advice.
  uint8_t* t = nullptr;
  if (!Mem_Alloc2(&t, int(kScaleTableSize), 455, 1)) return false;
  for (int s = 0; s < 256; ++s) {
    // Rounding down keeps each offset below the size: for 100 pixels sample 63 is at 6300 / 64 =
    // 98. Small windows repeat pixels, large ones skip some.
    for (int k = 0; k < 64; ++k) t[s * 64 + k] = static_cast<uint8_t>(k * s / 64);
    for (int k = 0; k < 32; ++k) t[kTableB + size_t(s) * 32 + size_t(k)] = static_cast<uint8_t>(k * s / 32);
  }
  // Set only once the table is filled; until then the samplers refuse to run.
  scfactors = t;
  return true;
}

void FreeSamplingTables() {
  if (scfactors) Mem_Free(&scfactors);
  scfactors = nullptr;
}

void MCconvertSymbol8x16(const uint8_t* image, int x, int y, uint8_t* cells) {
  // 16 rows of 4 sample lines need the 64-sample table; the 8-row kernel below uses 32 lines from
  // the second table.
  FixedKernel(image, x, y, cells, 16, Cscfactors + size_t(Csheight) * 64);
}

void MCconvertSymbol8x8(const uint8_t* image, int x, int y, uint8_t* cells) {
  FixedKernel(image, x, y, cells, 8, Cscfactors + kTableB + size_t(Csheight) * 32);
}

// Cells start at the third byte and the first two are left as they were. The buffer must hold 66
// bytes for 16 rows, 34 for 8 rows, and otherwise half a byte a cell plus 2.
bool convertSymbol(const uint8_t* image, int x, int y, int w, int h, int cwidth, int imageHeight,
                   int columns, int rows, int cellw, int cellh, int xstep, int ystep, uint8_t* grid) {
  if (!image || !grid || !scfactors || !AreaFits(x, y, w, h, cwidth, imageHeight)) return false;
  Cswidth = w;
  Csheight = h;
  Cwidth = cwidth;
  Cscfactors = scfactors;
  // For 16 or 8 rows the kernel always writes 8 columns and the column, cell and step arguments
  // are not looked at.
  if (rows == 16) {
    MCconvertSymbol8x16(image, x, y, grid + 2);
    return true;
  }
  if (rows == 8) {
    MCconvertSymbol8x8(image, x, y, grid + 2);
    return true;
  }
  if (!GridFits(columns, rows, cellw, cellh, xstep, ystep)) return false;
  const size_t rowbytes = size_t(cwidth + 1) * 4;
  const uint8_t* X = scfactors + size_t(w) * 64;
  const uint8_t* Y = scfactors + size_t(h) * 64;
  uint8_t* cells = grid + 2;
  for (int i = 0; i < columns * rows; ++i)
    PackCell(cells, i,
             CountCell(image, rowbytes, x, y, w, h, X, Y, i / columns, i % columns, cellw, cellh, xstep, ystep,
                       0, 0, false, false));
  return true;
}

bool makeGreyShape(const uint8_t* image, int cwidth, int imageHeight, int x, int y, int w, int h,
                   int columns, int rows, uint8_t* out) {
  // Each grid spans the 64 by 64 samples exactly. The steps hold a cell to 16 samples, or 8 in the
  // 16 by 32 grid.
  static const struct { int columns, rows, cellw, cellh, xstep, ystep; } kGrids[] = {
      {16, 32, 4, 2, 1, 1}, {16, 16, 4, 4, 1, 1}, {8, 32, 8, 2, 1, 1}, {8, 16, 8, 4, 2, 1}, {8, 8, 8, 8, 2, 2}};
  if (!image || !out || !scfactors || !AreaFits(x, y, w, h, cwidth, imageHeight)) return false;
  for (const auto& g : kGrids) {
    if (g.columns != columns || g.rows != rows) continue;
    const size_t rowbytes = size_t(cwidth + 1) * 4;
    const uint8_t* X = scfactors + size_t(w) * 64;
    const uint8_t* Y = scfactors + size_t(h) * 64;
    int total = 0;
    for (int i = 0; i < columns * rows; ++i) {
      int count = CountCell(image, rowbytes, x, y, w, h, X, Y, i / columns, i % columns, g.cellw, g.cellh, g.xstep,
                            g.ystep, 0, 0, false, false);
      if (count > 15) count = 15;
      out[i] = static_cast<uint8_t>(count);
      total += count;
    }
    // Too faint a shape answers false although `out` has been filled: an 8 by 8 grid needs a total
    // of at least 57.
    return total > 7 * columns;
  }
  return false;
}

int getIntensity(const uint8_t* grey, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  long sum = 0;
  for (int i = 0; i < w * h; ++i) sum += grey[i];
  // Mean as a percentage of full black, 15 a cell: cells 15, 15, 0, 0 give 3000 / 60 = 50.
  return int(sum * 100 / (long(w) * h * 15));
}

// Moves the middle greys by one common shift until the mean is within 5 of the target or a further
// step brings it no nearer. Four cells of 5 have mean 33; for target 50, one step gives 40 and two
// give 46, so they become 7.
void normaliseIntensity(uint8_t* grey, int w, int h, int target) {
  if (w <= 0 || h <= 0) return;
  const long n = long(w) * h;
  long hist[16] = {0};
  long sum = 0;
  for (long i = 0; i < n; ++i) {
    ++hist[grey[i] & 15];
    sum += grey[i] & 15;
  }
  auto mean = [&](long s) { return long(s * 100 / (15 * n)); };
  long current = mean(sum);
  if (std::labs(current - target) <= 5) return;
  const bool up = current < target;
  int shift = 0;
  for (int s = 1; s <= 14; ++s) {
    long delta = 0;
    // Counts the cells that still move at step s. Going up, a cell of 13 has reached 15 after two
    // steps, so step 3 counts only values up to 12.
    for (int v = 1; v <= 14; ++v)
      if (up ? v <= 15 - s : v >= s) delta += hist[v];
    const long next = up ? sum + delta : sum - delta;
    const long nextMean = mean(next);
    if (std::labs(nextMean - target) >= std::labs(current - target)) break;
    sum = next;
    current = nextMean;
    shift = up ? s : -s;
    if (std::labs(current - target) <= 5 || (up ? current >= target : current <= target)) break;
  }
  if (shift == 0) return;
  for (long i = 0; i < n; ++i) {
    const int v = grey[i];
    // Pure white and full black stay as they are, just as the trial sums assumed.
    if (v < 1 || v > 14) continue;
    int nv = v + shift;
    nv = nv < 0 ? 0 : nv > 15 ? 15 : nv;
    grey[i] = static_cast<uint8_t>(nv);
  }
}

size_t ShapeCodeCapacity(int w, int h) {
  if (w < 1 || h < 1) return 8;
  const int longest = w > h ? w : h;
  // Header plus w + h line records, each allowed one run for every cell of the longer side: 8 by 8
  // needs 8 + 16 * 36 = 584 bytes.
  return 8 + size_t(w + h) * size_t(4 + 4 * longest);
}

namespace {

// One line record of `n` cells read with stride `step` from `cells`.
size_t WriteLine(const uint8_t* cells, int n, int step, int index, uint8_t* out) {
  auto dark = [&](int j) { return cells[j * step] > 7 ? 1 : 0; };
  int colour = dark(0);
  // A first cell that differs from the next two is taken as a speck and joins their run.
  if (n >= 3 && dark(1) != colour && dark(2) != colour) colour = 1 - colour;
  int runs = 0;
  int start = 0;
  auto emit = [&](int end) {
    uint8_t* r = out + 4 + 4 * runs;
    r[0] = static_cast<uint8_t>(colour);
    // Centre, length and line number are in eighths of a cell: a run over cells 2 to 7 has start 2
    // and end 8, so centre 40 and length 48.
    r[1] = static_cast<uint8_t>((start + end) * 4);
    r[2] = static_cast<uint8_t>((end - start) * 8);
    r[3] = static_cast<uint8_t>(index * 8);
    ++runs;
  };
  // A new run needs two equal cells in a row, so single odd cells are swallowed: light, light,
  // dark, dark, light, dark, dark, dark gives two runs, 0 to 2 and 2 to 8. A change in the last
  // cell alone is ignored too.
  for (int j = 1; j <= n - 2; ++j) {
    if (dark(j) != colour && dark(j + 1) == dark(j)) {
      emit(j);
      start = j;
      colour = dark(j);
    }
  }
  emit(n);
  // The record begins with its own size, which lets a reader step from line to line.
  out[0] = static_cast<uint8_t>(4 + 4 * runs);
  out[1] = out[2] = out[3] = 0;
  return size_t(4 + 4 * runs);
}

}  // namespace

// Writes an 8-byte header, then one record a row and one a column. With a target other than -1 the
// caller's grid is changed. `code` needs ShapeCodeCapacity(w, h) bytes.
int makeNTuples(uint8_t* grey, int w, int h, int target, uint8_t* code) {
  if (!grey || !code || w < 1 || h < 1 || w > kMaxShapeCodeSide || h > kMaxShapeCodeSide) return 0;
  int intensity;
  if (target == -1) {
    intensity = getIntensity(grey, w, h);
  } else {
    normaliseIntensity(grey, w, h, target);
    // The header carries the target asked for, even where the mean reached differs by a few
    // percent.
    intensity = target;
  }
  code[4] = static_cast<uint8_t>(w);
  code[5] = static_cast<uint8_t>(h);
  code[6] = static_cast<uint8_t>(intensity);
  code[7] = 0;
  size_t at = 8;
  for (int r = 0; r < h; ++r) at += WriteLine(grey + size_t(r) * size_t(w), w, 1, r, code + at);
  // Columns are read from the same grid with a stride of one row.
  for (int c = 0; c < w; ++c) at += WriteLine(grey + c, h, w, c, code + at);
  const uint32_t len = static_cast<uint32_t>(at);
  // The length is known only now. It includes the header and goes low byte first.
  code[0] = static_cast<uint8_t>(len);
  code[1] = static_cast<uint8_t>(len >> 8);
  code[2] = static_cast<uint8_t>(len >> 16);
  code[3] = static_cast<uint8_t>(len >> 24);
  return 1;
}

size_t TemplateRecordSize(int columns, int rows) { return size_t(columns * rows / 2 + 8); }

// Writes eight records one after another from the window at the image's origin, so `out` must hold
// eight times TemplateRecordSize. The caller puts the common header in its first eight bytes
// beforehand.
bool convertSymbolMultiple(const uint8_t* image, int w, int h, int cwidth, int columns, int rows,
                           int cellw, int cellh, int xstep, int ystep, uint8_t* out) {
  if (!image || !out || !scfactors || !AreaFits(0, 0, w, h, cwidth, h)) return false;
  if (!GridFits(columns, rows, cellw, cellh, xstep, ystep)) return false;
  // The offsets move the sample points, so the shape shifts the other way. For a 32 by 32 window
  // the second variant samples 2 left and 2 down, which moves the shape right and up. The last
  // variant counts white instead of ink.
  const struct { int dx, dy; bool white; } kVariants[8] = {
      {0, 0, false},           {-(w / 16), h / 16, false}, {-(w / 16), -(h / 16), false}, {0, h / 8, false},
      {0, -(h / 8), false},    {0, -(h / 8), false},       {0, -(h / 8), false},          {0, -(h / 8), true}};
  const size_t rowbytes = size_t(cwidth + 1) * 4;
  const uint8_t* X = scfactors + size_t(w) * 64;
  const uint8_t* Y = scfactors + size_t(h) * 64;
  const size_t size = TemplateRecordSize(columns, rows);
  uint8_t header[8];
  // Kept aside because the first record is written over the place it came from.
  std::memcpy(header, out, 8);
  for (int v = 0; v < 8; ++v) {
    uint8_t* rec = out + size * size_t(v);
    std::memcpy(rec, header, 8);
    for (int i = 0; i < columns * rows; ++i)
      PackCell(rec + 8, i,
               CountCell(image, rowbytes, 0, 0, w, h, X, Y, i / columns, i % columns, cellw, cellh, xstep, ystep,
                         kVariants[v].dx, kVariants[v].dy, true, kVariants[v].white));
  }
  return true;
}

// `w` and `h` are the limits in pixels; the caller chooses what counts beyond them.
int pixat(const uint8_t* image, int rowbytes, int x, int y, int w, int h, int outside) {
  if (x < 0 || y < 0 || x >= w || y >= h) return outside;
  return Ink(image, size_t(rowbytes), x, y);
}

// One bit a column, lowest bit leftmost: column 13 is bit 5 of byte 1. Column 0 and columns from
// `width` on are ignored, and getDoneArea reports the same ones as not done.
void setDoneArea(int x, uint8_t* row, int width) {
  if (x < 1 || x > width - 1) return;
  row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (1 << (x & 7)));
}

bool getDoneArea(int x, const uint8_t* row, int width) {
  if (x < 1 || x > width - 1) return false;
  return (row[x >> 3] >> (x & 7)) & 1;
}
