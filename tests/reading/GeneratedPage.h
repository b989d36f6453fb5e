// A generated page with truth as the reading tests use it: the scanned
// page as a test bitmap, the truth staves as stave records, and the stave
// pages the line-removal and snapping sweeps draw.
#ifndef TALLOWMERE_TESTS_READING_GENERATEDPAGE_H
#define TALLOWMERE_TESTS_READING_GENERATEDPAGE_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Bitmap.h"
#include "pagegen/lib/StavePage.h"

namespace readingtest {

// The page a scanner would see, as a test bitmap.
inline Bitmap PageBitmap(const pagegen::StavePage& page) {
  Bitmap b(page.page.width, page.page.height);
  std::memcpy(b.bits.data(), page.page.data(), b.bits.size());
  return b;
}

// A truth stave as the finder records it: its top and bottom lines at the
// left end, its top line at the middle and at the last column; group 0.
inline stave TruthStaveRecord(const pagegen::TruthStave& t) {
  const int w = t.right - t.left;
  stave s = LevelStave(t.left, t.right, int(std::lround(t.rows[0][0])), 0, t.thickness);
  s.y2 = int16_t(std::lround(t.rows[size_t(t.lines - 1)][0]));
  s.nlines = int16_t(t.lines);
  s.ymid = int16_t(std::lround(t.rows[0][size_t(w / 2)]));
  s.yend = int16_t(std::lround(t.rows[0][size_t(w - 1)]));
  return s;
}

// A page of six staves with symbols.
struct StaveSample {
  uint64_t seed;
  double spacing;
  int thickness;
  double skew, bow;
  int dpi;
};

inline pagegen::StaveOptions SixStaves(const StaveSample& p) {
  pagegen::StaveOptions o;
  o.seed = p.seed;
  o.staves = 6;
  o.spacing = p.spacing;
  o.thickness = p.thickness;
  o.skewDegrees = p.skew;
  o.bow = p.bow;
  o.symbols = true;
  o.dpi = p.dpi;
  return o;
}

}  // namespace readingtest

#endif
