/*
 * Makes distorted copies of a 1-bit image through one shared routine, which asks a rule for the
 * colour of each target pixel. The rules look backwards, from a target pixel to the source pixels
 * it comes from, so a shifted or stretched image has no holes. Because the blocks are exchanged at
 * the end, a second call works on the result of the first unless the caller restores the original.
 */
#include "recognition/Distortions.h"

#include <algorithm>
#include <utility>

#include "recognition/ShapeSampling.h"

namespace {

// Writes into `work` the image whose pixel (x, y) is `ink(x, y)`, then
// exchanges the blocks.
template <typename Rule>
bool Distort(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h, Rule ink) {
  // A row must hold w bits rounded up to whole bytes: 17 pixels need 3.
  if (w < 1 || h < 1 || rowbytes < (w + 7) / 8) return false;
  const size_t need = size_t(rowbytes) * size_t(h);
  if (source.size() < need || work.size() < need) return false;
  // The two blocks must be different ones, since this clears `work` before the rule reads
  // `source`. Ink is then set with the lowest bit of a byte as its leftmost pixel.
  std::fill(work.begin(), work.end(), uint8_t(0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ink(x, y)) work[size_t(y) * size_t(rowbytes) + size_t(x >> 3)] |= uint8_t(1 << (x & 7));
  std::swap(source, work);
  return true;
}

}  // namespace

// Relies on `src`, `rowbytes`, `w` and `h` being in scope under these names.
#define TM_PIXEL(px, py, outside) pixat(src, rowbytes, (px), (py), w, h, (outside))

bool ThickenImage(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h, [&](int x, int y) {
    return TM_PIXEL(x, y, 0) || TM_PIXEL(x - 1, y, 0) || TM_PIXEL(x, y - 1, 0);
  });
}

bool ThinImage(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h, [&](int x, int y) {
    return TM_PIXEL(x, y, 1) && TM_PIXEL(x + 1, y, 1) && TM_PIXEL(x, y + 1, 1);
  });
}

bool ShearRight(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h, [&](int x, int y) {
    // The top row moves furthest and the bottom row stays: with w = 30 and h = 20, row 0 moves 5
    // columns to the right.
    const int d = int(double(h - 1 - y) / double(h) * w / 5.0);
    return TM_PIXEL(x - d, y, 0) != 0;
  });
}

bool ShearDown(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h, [&](int x, int y) {
    // Reading from d rows below lifts the left columns, by almost a fifth of the height at most,
    // while the last column stays.
    const int d = int(double(w - 1 - x) / double(w) * h / 5.0);
    return TM_PIXEL(x, y + d, 0) != 0;
  });
}

bool ShearUp(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h, [&](int x, int y) {
    const int d = int(double(w - 1 - x) / double(w) * h / 5.0);
    return TM_PIXEL(x, y - d, 0) != 0;
  });
}

bool DisplaceRightUp(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h,
                 [&](int x, int y) { return TM_PIXEL(x - w / 8, y + h / 8, 0) != 0; });
}

bool DisplaceRightDown(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  return Distort(source, work, rowbytes, w, h,
                 [&](int x, int y) { return TM_PIXEL(x - w / 8, y - h / 8, 0) != 0; });
}

bool CompressHorz(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  // The middle holds still: with w = 40, column 20 reads 20, column 4 reads 0 and column 36
  // already reads 40, outside the image.
  return Distort(source, work, rowbytes, w, h,
                 [&](int x, int y) { return TM_PIXEL(10 * x / 8 - w / 8, y, 0) != 0; });
}

bool ExpandHorz(SymbolBlock& source, SymbolBlock& work, int rowbytes, int w, int h) {
  const uint8_t* src = source.data();
  // With w = 40, columns 0 to 39 read source columns 5 to 34, so the outer edges are lost.
  return Distort(source, work, rowbytes, w, h,
                 [&](int x, int y) { return TM_PIXEL(6 * x / 8 + w / 8, y, 0) != 0; });
}
