// The cut of a brace left of two staves: on generated systems, braced,
// bracketed and plain, the cut covers the brace drawn between the pair and
// nothing is cut where the strip is empty.
#include <gtest/gtest.h>

#include <cmath>

#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"
#include "pagegen/lib/SymbolPage.h"

namespace {

const char* FindStaves() {
  return findstav_findfiveandsixlinestaves();
}

}  // namespace

class FindstavBraceTest : public VardenTest {};

TEST_F(FindstavBraceTest, CutsTheBraceBetweenStavesOfASystem) {
  pagegen::GlyphSource glyphs;
  int braced = 0, plain = 0;
  for (uint64_t seed : {1, 2, 3, 4}) {
    pagegen::SymbolPageOptions o;
    o.staves.seed = seed;
    o.staves.staves = 8;
    o.staves.spacing = 12 + 2 * double(seed);
    o.staves.thickness = 2;
    o.braces = true;
    o.degrade = false;
    pagegen::SymbolPage page;
    std::string error;
    ASSERT_TRUE(pagegen::MakeSymbolPage(glyphs, o, &page, &error)) << error;
    const pagegen::Bitmap& b = page.page.page;
    ASSERT_EQ(onebpp_tallowmerebmpsetup(b.data(), b.width, b.height, 0), nullptr);
    ASSERT_EQ(FindStaves(), nullptr);
    ASSERT_EQ(findstav_nofstaves(), int(page.page.truth.size()));
    for (size_t s = 0; s + 1 < page.page.truth.size(); ++s) {
      if (page.page.truth[s].system != page.page.truth[s + 1].system) continue;
      geometry_box cut;
      const int made = findstav_bracecut(int(s), int(s) + 1, &cut);
      if (page.braceToNext[s] == 1) {
        ++braced;
        ASSERT_TRUE(made) << "seed " << seed << " stave " << s;
        // The cut lies on the brace drawn for this system.
        bool onBrace = false;
        for (const pagegen::TruthSymbol& t : page.symbols)
          if (t.code == 800 && cut.left >= t.left - 1 && cut.right <= t.right + 1 && cut.top >= t.top &&
              cut.bottom <= t.bottom)
            onBrace = true;
        EXPECT_TRUE(onBrace) << "seed " << seed << " stave " << s;
        EXPECT_GT(cut.bottom - cut.top, 5 * o.staves.spacing);
      } else if (page.braceToNext[s] == 0) {
        ++plain;
        EXPECT_FALSE(made) << "seed " << seed << " stave " << s;
      }
    }
    TidyEngineFrame();
  }
  EXPECT_GT(braced, 0);
  EXPECT_GT(plain, 0);
}
