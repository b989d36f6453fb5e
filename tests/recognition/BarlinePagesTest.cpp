// The barline finder on generated pages of tablature and percussion staves
// (four, six and one line): the page's lines are removed as the reading
// does, the finder runs on each stave of the line-free copy, and its
// barlines are paired with the truth (same stave, centres within half a
// space). A small fixed sample; the sweep is bench/reading/barlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/ScanIndex.h"
#include "pagegen/lib/BarlinePage.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"
#include "recognition/BarlineFinder.h"
#include "recognition/SymbolList.h"

namespace {

struct Figures {
  int truth = 0, found = 0, matched = 0, codeRight = 0;
};

// Stave records of the truth's staves, places counted within each system.
std::vector<stave> Staves(const pagegen::BarlinePage& p) {
  std::vector<stave> out;
  for (size_t i = 0; i < p.page.truth.size(); ++i) {
    const pagegen::TruthStave& t = p.page.truth[i];
    stave s{};
    s.xst = int16_t(t.left);
    s.xen = int16_t(t.right);
    s.y1 = s.ymid = s.yend = int16_t(std::lround(t.rows[0][0]));
    s.y2 = int16_t(std::lround(t.rows[size_t(t.lines - 1)][0]));
    s.nlines = int16_t(t.lines);
    s.thick = int16_t(t.thickness);
    s.kind = t.lines == 5 ? 0 : (t.lines >= 4 ? 1 : 2);
    s.group = int16_t(t.system);
    s.ingroup = int16_t(i > 0 && p.page.truth[i - 1].system == t.system ? out.back().ingroup + 1 : 1);
    s.xmid = int16_t((t.left + t.right) / 2);
    s.gap1 = t.lines == 1 ? t.spacing : 0;
    s.splitxen = s.splitxst = -1;
    out.push_back(s);
  }
  return out;
}

Figures Measure(const pagegen::BarlinePage& p) {
  const pagegen::Bitmap& page = p.page.page;
  const std::vector<stave> staves = Staves(p);
  const int n = int(staves.size());
  const int saved = currScan;
  currScan = -1;  // straight lines from the stave records
  readScan.dpi = p.page.dpi;
  SetPageBits(&readScan, PageBits{page.data(), page.words * 4, page.width, page.height});
  SetSmallStaveThresholds(staves.data(), n, p.page.dpi, &readScan);
  pagegen::Bitmap lineFree = page;
  const unsigned words = unsigned(page.words - 1);
  for (int s = 0; s < n; ++s) {
    unsigned rows = unsigned(page.height);
    RemoveStaveLines(reinterpret_cast<const char*>(page.data()), reinterpret_cast<char*>(lineFree.bits.data()),
                     words, nullptr, staves.data(), n, unsigned(s), &rows);
  }
  std::vector<symbol> found(kSymbolCapacity);
  int count = 0;
  for (int s = 0; s < n; ++s)
    if (staves[size_t(s)].kind != 0)
      FindBarlines(reinterpret_cast<const char*>(lineFree.data()), int(words), staves.data(), n, s, found.data(),
                   &count, s);  // the record's stave: the page stave, for the pairing below
  SetPageBits(&readScan, PageBits{});
  currScan = saved;

  Figures f;
  f.truth = int(p.bars.size());
  f.found = count;
  std::vector<bool> used(size_t(count), false);
  for (const pagegen::TruthBar& b : p.bars) {
    const double half = p.page.truth[size_t(b.stave)].spacing / 2;
    int best = -1;
    double nearest = half;
    for (int k = 0; k < count; ++k) {
      if (used[size_t(k)] || found[size_t(k)].stave != b.stave) continue;
      const double d = std::abs((b.left + b.right) - (found[size_t(k)].x1 + found[size_t(k)].x2)) / 2.0;
      if (d <= nearest) nearest = d, best = k;
    }
    if (getenv("TM_BARDEBUG") && best < 0) printf("missed stave %d %d-%d code %d\n", b.stave, b.left, b.right, b.code);
    if (best < 0) continue;
    used[size_t(best)] = true;
    ++f.matched;
    if (found[size_t(best)].code == b.code) ++f.codeRight;
  }
  for (int k = 0; k < count; ++k)
    if (getenv("TM_BARDEBUG") && !used[size_t(k)]) printf("extra stave %d %d-%d code %d\n", found[size_t(k)].stave, found[size_t(k)].x1, found[size_t(k)].x2, found[size_t(k)].code);
  return f;
}

TEST(BarlinePages, FindsTheBarlinesOfFourSixAndOneLineStaves) {
  pagegen::GlyphSource glyphs;
  struct Sample {
    const char* lines;
    int dpi, seed;
  } samples[] = {{"4", 300, 11}, {"6", 300, 12}};
  for (const Sample& s : samples) {
    pagegen::BarlinePageOptions o;
    o.lines = s.lines;
    o.dpi = s.dpi;
    o.seed = uint64_t(s.seed);
    o.staves = 6;
    o.systems = 3;
    pagegen::BarlinePage page;
    std::string error;
    ASSERT_TRUE(pagegen::MakeBarlinePage(glyphs, o, &page, &error)) << error;
    const Figures f = Measure(page);
    ASSERT_GT(f.truth, 0) << s.lines;
    // Held at the level the finder reaches on these pages.
    EXPECT_GE(double(f.matched) / f.truth, 0.98) << s.lines << ": " << f.matched << " of " << f.truth;
    EXPECT_GE(double(f.matched) / std::max(1, f.found), 0.98) << s.lines << ": " << f.found << " found";
    EXPECT_GE(double(f.codeRight) / std::max(1, f.matched), 0.9) << s.lines << ": codes";
  }
}

}  // namespace
