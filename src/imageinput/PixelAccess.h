// 1-bit pixel access shared by every part that reads or edits a page image.
//
// Pixel x of a row is bit (x mod 8) of byte x / 8, so bit 0 of a byte is the
// leftmost pixel; a set bit is ink. None of these check bounds: callers keep
// x and y inside the picture.
#ifndef TALLOWMERE_IMAGEINPUT_PIXELACCESS_H
#define TALLOWMERE_IMAGEINPUT_PIXELACCESS_H

#include <cstdint>

#include "imageinput/PageImage.h"

namespace imageinput {

inline bool IsInk(const uint8_t* row, int x) { return (row[x >> 3] >> (x & 7)) & 1; }
inline void SetInk(uint8_t* row, int x) { row[x >> 3] |= uint8_t(1u << (x & 7)); }
inline void SetPaper(uint8_t* row, int x) { row[x >> 3] &= uint8_t(~(1u << (x & 7))); }
inline void PutPixel(uint8_t* row, int x, bool ink) { ink ? SetInk(row, x) : SetPaper(row, x); }

// A view of 1-bit pixels: first row, row length in bytes, size in pixels.
struct BitPlane {
  uint8_t* pixels = nullptr;
  int rowBytes = 0;
  int width = 0;
  int height = 0;

  uint8_t* row(int y) const { return pixels + static_cast<long>(y) * rowBytes; }
  bool ink(int x, int y) const { return IsInk(row(y), x); }
  // Paper outside the picture, so neighbourhood tests need no edge cases.
  bool inkOrPaper(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && IsInk(row(y), x);
  }
};

inline BitPlane PlaneOf(PageImage& image) {
  return BitPlane{image.empty() ? nullptr : image.pixels(), image.rowBytes(), image.width(),
                  image.height()};
}

// The address of the first pixel row of the page's picture and its row
// length in bytes; null and 0 when the page holds no picture or the picture
// is not named `name` (the page record's image name).
void GetImagePtr(PageImage& area, uint8_t** pixels, int* rowBytes, const char* name);

}  // namespace imageinput

#endif
