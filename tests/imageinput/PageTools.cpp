/*
 * Builds small page pictures for the image tests and measures the pictures that come out. The
 * builders return a PageImage by value: read from a PGM file, drawn from text, filled with one
 * value, or thresholded from grey. The measures take 1-bit pictures and look at pixels through
 * IsInk, so they do not depend on how bits are packed in a row. No state is kept between calls.
 */
#include "PageTools.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "imageinput/PixelAccess.h"
#include "support/core/Pgm.h"

using imageinput::IsInk;
using imageinput::PageImage;

namespace pagetools {

std::string PagePath(const std::string& name) { return std::string(TM_IMAGEINPUT_PAGES) + "/" + name; }

PageImage ReadPgm(const std::string& path) {
  PageImage img;
  testsupport::GreyPage grey;
  if (!testsupport::ReadPgm(path, &grey) || !img.Create(grey.width, grey.height, 8)) return img;
  // Copied row by row because the two pictures may pad their rows differently.
  for (int y = 0; y < grey.height; ++y) std::memcpy(img.row(y), grey.row(y), size_t(grey.width));
  return img;
}

PageImage FromText(const std::vector<std::string>& rows) {
  PageImage img;
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // the first.
  img.Create(int(rows[0].size()), int(rows.size()), 1);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (rows[y][x] == '#') imageinput::SetInk(img.row(y), x);
  return img;
}

PageImage Filled(int width, int height, int bpp, int value) {
  PageImage img;
  img.Create(width, height, bpp);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At 4 bits the even x takes the high half of the byte, so x = 3 with value 5 ORs 0x05 into
      // byte 1; value must stay within 0 to 15.
      if (bpp == 8) img.row(y)[x] = uint8_t(value);
      else if (bpp == 1 && value) imageinput::SetInk(img.row(y), x);
      else if (bpp == 4) img.row(y)[x >> 1] |= uint8_t((x & 1) ? value : value << 4);
    }
  return img;
}

PageImage ToBits(const PageImage& grey) {
  PageImage img;
  img.Create(grey.width(), grey.height(), 1);
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x)
      if (grey.row(y)[x] < 128) imageinput::SetInk(img.row(y), x);
  return img;
}

int RowsWithRun(const PageImage& bits, int length) {
  int rows = 0;
  for (int y = 0; y < bits.height(); ++y) {
    int run = 0, best = 0;
    for (int x = 0; x < bits.width(); ++x) {
      run = IsInk(bits.row(y), x) ? run + 1 : 0;
      if (run > best) best = run;
    }
    // A row counts once, however many long runs it holds.
    rows += best >= length;
  }
  return rows;
}

int Components(const PageImage& bits, int minSize, int maxSize) {
  const int W = bits.width(), H = bits.height();
  std::vector<char> seen(size_t(W) * H, 0);
  std::vector<int> stack;
  int count = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (seen[size_t(y) * W + x] || !IsInk(bits.row(y), x)) continue;
      int size = 0;
      stack.assign(1, y * W + x);
      // Marked when pushed, not when popped, so a pixel reached from several neighbours is stacked
      // and counted once.
      seen[size_t(y) * W + x] = 1;
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        ++size;
        const int py = p / W, px = p % W;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
            if (seen[size_t(ny) * W + nx] || !IsInk(bits.row(ny), nx)) continue;
            seen[size_t(ny) * W + nx] = 1;
            stack.push_back(ny * W + nx);
          }
      }
      count += size >= minSize && size <= maxSize;
    }
  return count;
}

long InkCount(const PageImage& bits) {
  long n = 0;
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < bits.width(); ++x) n += IsInk(bits.row(y), x);
  return n;
}

bool SamePixels(const PageImage& a, const PageImage& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (IsInk(a.row(y), x) != IsInk(b.row(y), x)) return false;
  return true;
}

bool PaddingClear(const PageImage& bits) {
  // With 13 pixels in a 2-byte row this checks bits 13 to 15.
  for (int y = 0; y < bits.height(); ++y)
    for (int x = bits.width(); x < bits.rowBytes() * 8; ++x)
      if (IsInk(bits.row(y), x)) return false;
  return true;
}

}  // namespace pagetools
