// The barline finder on a small fixed sample of generated pages of four-,
// six- and one-line staves, held at the level it reaches there; the sweep
// over seeds and resolutions is bench/recognition/barline_sweep.
#include <gtest/gtest.h>

#include "recognition/BarlinePages.h"

namespace {

TEST(BarlinePages, FindsTheBarlinesOfFourSixAndOneLineStaves) {
  pagegen::GlyphSource glyphs;
  struct Sample {
    const char* lines;
    int dpi, seed;
  } samples[] = {{"4", 300, 11}, {"6", 300, 12}, {"1", 300, 13}, {"mixed", 200, 14}};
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
    const barlinepages::Figures f = barlinepages::Measure(page, true);
    ASSERT_GT(f.truth, 0) << s.lines;
    EXPECT_GE(f.Recall(), 0.98) << s.lines << ": " << f.matched << " of " << f.truth;
    EXPECT_GE(f.Precision(), 0.98) << s.lines << ": " << f.found << " found";
    EXPECT_GE(f.Codes(), 0.9) << s.lines << ": " << f.codeRight << " codes right";
  }
}

}  // namespace
