// A line-free page for the symbol finders' tests: one level stave whose
// line tables are set in readScan, the page's symbol and note arrays, and
// the template tables lent for the test (restored afterwards).
#ifndef TALLOWMERE_TESTS_RECOGNITION_LINEFREEPAGE_H
#define TALLOWMERE_TESTS_RECOGNITION_LINEFREEPAGE_H

#include <cstring>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Glyphs.h"
#include "reading/PageRecords.h"
#include "reading/StaveGeometry.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"

namespace symboltest {

struct LineFreePage {
  pagegen::Bitmap page;
  stave staves[2] = {};
  int staveCount = 1;
  std::vector<symbol> symbols = std::vector<symbol>(kSymbolCapacity);
  std::vector<note> notes = std::vector<note>(16);
  int count = 0, noteCount = 0;
  int gap;

  // A stave of `lines` lines `gap` apart from (x0, top) to x1.
  LineFreePage(int width, int height, int x0, int x1, int top, int lines = 5, int spacing = 20, int dpi = 300)
      : page(width, height), gap(spacing) {
    BuildSamplingTables();
    stave& s = staves[0];
    s.xst = int16_t(x0);
    s.xen = int16_t(x1);
    s.y1 = int16_t(top);
    s.y2 = int16_t(top + (lines > 1 ? (lines - 1) * spacing : 0));
    s.nlines = int16_t(lines);
    s.thick = 2;
    s.ingroup = 1;
    s.ymid = s.yend = s.y1;
    s.kind = uint16_t(lines == 5 ? 0 : lines == 4 || lines == 6 ? 1 : 2);
    s.gap1 = lines == 1 ? spacing : 0;
    s.splitxen = s.splitxst = -1;
    m_dpi = readScan.dpi;
    m_scan = currScan;
    readScan.dpi = dpi;
    currScan = 0;
    readScan.hasLineTable[0] = 1;
    for (int l = 0; l < kMaxStaveLines; ++l)
      for (int k = 0; k < kLineTableSamples; ++k) readScan.lineTables[0][l][k] = int16_t(l * spacing);
    SetPageBits(&readScan, PageBits{page.data(), page.words * 4, page.width, page.height});
    m_big = S8x16Area, m_nbig = numS8x16, m_small = S8x8Area, m_nsmall = numS8x8;
    std::memcpy(m_components, NumComponents, sizeof m_components);
  }
  ~LineFreePage() {
    SetPageBits(&readScan, PageBits{});
    readScan.hasLineTable[0] = 0;
    readScan.dpi = m_dpi;
    currScan = m_scan;
    S8x16Area = m_big, numS8x16 = m_nbig, S8x8Area = m_small, numS8x8 = m_nsmall;
    std::memcpy(NumComponents, m_components, sizeof m_components);
  }
  LineFreePage(const LineFreePage&) = delete;
  LineFreePage& operator=(const LineFreePage&) = delete;

  char* image() { return reinterpret_cast<char*>(page.bits.data()); }
  int rowWords() const { return page.words - 1; }
  int rows() const { return page.height - 1; }
  // Row of big-symbol position `pos` (4 the top line).
  int Row(int pos) const { return staves[0].y1 + (pos - 4) * gap / 2; }

  // Lends templates to the finders: 8 x 16 groups (records 0-7 are never
  // searched) and 8 x 8 groups.
  void LendBig(std::vector<uint8_t>* records) {
    S8x16Area = records->data();
    numS8x16 = int(records->size() / 72);
  }
  void LendSmall(std::vector<uint8_t>* records) {
    S8x8Area = records->data();
    numS8x8 = int(records->size() / 40);
  }

 private:
  int m_dpi, m_scan;
  uint8_t* m_big;
  int m_nbig;
  uint8_t* m_small;
  int m_nsmall;
  int16_t m_components[256];
};

}  // namespace symboltest

#endif
