// A small 1-bit page for the reading tests, lent to a page record, and the
// level stave and symbol records the reading and recognition tests build.
#ifndef TALLOWMERE_TESTS_READING_BITMAP_H
#define TALLOWMERE_TESTS_READING_BITMAP_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "reading/PageRecords.h"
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

// A level five-line stave from column xst to xen - 1, its top line at y1.
inline stave LevelStave(int xst, int xen, int y1, int gap, int thick) {
  stave s{};
  s.xst = int16_t(xst);
  s.xen = int16_t(xen);
  s.y1 = s.ymid = s.yend = int16_t(y1);
  s.y2 = int16_t(y1 + 4 * gap);
  s.nlines = 5;
  s.thick = int16_t(thick);
  s.xmid = int16_t((xst + xen) / 2);
  s.splitxen = s.splitxst = -1;
  return s;
}

// A bare five-line stave of spacing 20, its top line at row `top`, from
// column xst to xen, on score stave `ingroup`: no line thickness or middle
// column recorded.
inline stave BareStave(int xst, int xen, int top, int ingroup = 1) {
  stave s{};
  s.xst = int16_t(xst);
  s.xen = int16_t(xen);
  s.y1 = s.ymid = s.yend = int16_t(top);
  s.y2 = int16_t(top + 80);
  s.nlines = 5;
  s.ingroup = int16_t(ingroup);
  s.splitxen = s.splitxst = -1;
  return s;
}

// A symbol record on stave k of its group, top and bottom in half spaces.
inline symbol SymbolRecord(int code, int x1, int x2, int k, int top, int bottom, int dub, int gap) {
  symbol s{};
  s.code = int16_t(code);
  s.x1 = int16_t(x1);
  s.x2 = int16_t(x2);
  s.stave = int16_t(k);
  s.topPos = int16_t(top);
  s.bottomPos = int16_t(bottom);
  s.dubiousness = int16_t(dub);
  s.gap = int16_t(gap);
  return s;
}

// No scan open and the page read at `dpi`, for the scope: the queries then
// take straight stave lines.
class NoScanOpen {
 public:
  explicit NoScanOpen(int dpi = 300) : m_currScan(currScan), m_dpi(readScan.dpi) {
    currScan = -1;
    readScan.dpi = dpi;
  }
  ~NoScanOpen() {
    currScan = m_currScan;
    readScan.dpi = m_dpi;
  }
  NoScanOpen(const NoScanOpen&) = delete;
  NoScanOpen& operator=(const NoScanOpen&) = delete;

 private:
  int m_currScan;
  decltype(readScan.dpi) m_dpi;
};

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
