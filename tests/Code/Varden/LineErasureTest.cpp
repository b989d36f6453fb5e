// Stave-line erasure on generated pages whose lines and symbols are known
// apart: the staves are found by the stave finder, their lines erased, and
// the page compared with its two layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"
#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/StavePage.h"

namespace {

pagegen::Bitmap EnginePage() {
  pagegen::Bitmap b(onebpp_getwidth(), onebpp_getheight());
  for (int r = 0; r < b.height; ++r) {
    const uint32_t* row = onebpp_getrowptr(r);
    std::copy(row, row + b.words, b.bits.begin() + ptrdiff_t(r) * b.words);
  }
  return b;
}

const char* FindStaves() {
  return findstav_findfiveandsixlinestaves();
}

// The page's true staves straight into the model table, with the edge
// deviation of a clean line (half a pixel).
void StavesFromTruth(const pagegen::StavePage& page) {
  for (const pagegen::TruthStave& t : page.truth) {
    stavelinemodel* m = newstavelinemodel();
    m->noflines = t.lines;
    m->spacing = int(std::lround(t.spacing * 1024));
    m->thickness = t.thickness * 1024;
    m->edgestddev = 512;
    m->left = t.left;
    m->right = t.right;
    for (int k = 0; k < t.lines; ++k)
      for (int c = t.left; c < t.right; ++c) m->rposns[k][c] = int(std::lround(t.rows[k][c - t.left] * 1024));
    keepnewstavelinemodel();
  }
  stafflinethickness = page.truth.empty() ? 0 : page.truth[0].thickness * 1024;
}

pagegen::StavePage Page(uint64_t seed, double spacing, int thickness, double skew, double bow) {
  pagegen::StaveOptions o;
  o.seed = seed;
  o.staves = 3;
  o.systems = 3;
  o.spacing = spacing;
  o.thickness = thickness;
  o.skewDegrees = skew;
  o.bow = bow;
  o.symbols = true;
  o.width = 1300;
  o.height = int(20 * spacing * 3);
  EXPECT_EQ(pagegen::CheckStaveOptions(o), "");
  return pagegen::MakeStavePage(o);
}

}  // namespace

class LineErasureTest : public VardenTest {};

// Line pixels clear of the symbols go; the symbols stay. The method keeps a
// symbol pixel by the strokes through it, so where thin strokes (2-pixel
// stems, the edges of beams and noteheads) meet a line inside its band they
// go with the line: a correct build keeps about 97 % of the symbol pixels
// the page can tell from the lines at spacings under 24 px and 98.9-99.6 %
// above on these pages (2 % and 1.5 % lost over the held-out grid of
// bench/varden/erasure_sweep.cpp); the limits leave a point under that.
TEST_F(LineErasureTest, GeneratedPages) {
  struct Case {
    uint64_t seed;
    double spacing;
    int thickness;
    double skew, bow;
    double symbolsKept;
  } cases[] = {
      {241, 10, 1, 0.0, 0, 0.96}, {242, 14, 2, 0.5, 3, 0.96}, {243, 20, 3, -1.0, 0, 0.96},
      {244, 25, 4, 0.0, 5, 0.98}, {245, 33, 5, 1.5, 0, 0.98}, {246, 45, 5, 0.0, 10, 0.98},
  };
  for (const Case& k : cases) {
    pagegen::StavePage page = Page(k.seed, k.spacing, k.thickness, k.skew, k.bow);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0), nullptr);
    StavesFromTruth(page);
    findstav_erasestaves();
    pagegen::ErasureComparison c =
        pagegen::CompareErasure(page.lines, page.symbols, EnginePage(), std::max(2, k.thickness));
    EXPECT_GT(c.linePixels, 1000);
    EXPECT_GE(c.LineErased(), 0.995) << "spacing " << k.spacing << " thickness " << k.thickness << ": " << c.Json();
    EXPECT_GE(c.SymbolsKept(), k.symbolsKept) << "spacing " << k.spacing << " thickness " << k.thickness << ": "
                                               << c.Json();
    TidyEngineFrame();
  }
}

// The whole chain: the stave finder's own models of a plain page.
TEST_F(LineErasureTest, AfterTheStaveFinder) {
  pagegen::StavePage page = Page(250, 18, 2, 0.0, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(page.page.data(), page.page.width, page.page.height, 0), nullptr);
  ASSERT_EQ(FindStaves(), nullptr);
  ASSERT_EQ(findstav_nofstaves(), 3);
  findstav_erasestaves();
  pagegen::ErasureComparison c = pagegen::CompareErasure(page.lines, page.symbols, EnginePage(), 2);
  EXPECT_GE(c.LineErased(), 0.995) << c.Json();
  EXPECT_GE(c.SymbolsKept(), 0.97) << c.Json();  // 98.2 % in a correct build
}
