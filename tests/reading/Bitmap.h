// A small 1-bit page for the reading tests, lent to a page record.
#ifndef TALLOWMERE_TESTS_READING_BITMAP_H
#define TALLOWMERE_TESTS_READING_BITMAP_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/ScanIndex.h"
#include "reading/StaveGeometry.h"

namespace readingtest {

struct Bitmap {
  int width, height, rowBytes;
  std::vector<uint8_t> bits;
  Bitmap(int w, int h) : width(w), height(h), rowBytes(((w + 31) / 32) * 4), bits(size_t(rowBytes) * h) {}
  void Set(int x, int y, bool ink = true) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t& b = bits[size_t(y) * rowBytes + (x >> 3)];
    b = ink ? uint8_t(b | (1u << (x & 7))) : uint8_t(b & ~(1u << (x & 7)));
  }
  bool Ink(int x, int y) const { return (bits[size_t(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1; }
  void Box(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y);
  }
  PageBits View() const { return PageBits{bits.data(), rowBytes, width, height}; }
};

// A five-line stave whose line k has its top row at top(x) + k * gap,
// `thick` rows thick, from column x0 to x1 - 1.
inline void DrawStave(Bitmap* b, int x0, int x1, int lines, int gap, int thick,
                      const std::function<double(int)>& top) {
  for (int x = x0; x < x1; ++x)
    for (int k = 0; k < lines; ++k) {
      const int y = int(std::lround(top(x))) + k * gap;
      for (int t = 0; t < thick; ++t) b->Set(x, y + t);
    }
}

// Lends a bitmap to a page record and marks a scan as open, so that the
// line queries use line tables; both undone at the end of the scope.
class LentPage {
 public:
  LentPage(readscanattr* page, const Bitmap& b, int dpi) : m_page(page), m_currScan(currScan) {
    SetPageBits(page, b.View());
    page->dpi = dpi;
    for (auto& f : page->hasLineTable) f = 0;
    for (auto& f : page->irregular) f = 0;
    currScan = 0;
  }
  ~LentPage() {
    SetPageBits(m_page, PageBits{});
    currScan = m_currScan;
  }

 private:
  readscanattr* m_page;
  int m_currScan;
};

}  // namespace readingtest

#endif
