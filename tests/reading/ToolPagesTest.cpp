// The find-staves and remove-stave-lines subcommands on generated pages
// whose staves are known exactly: a small fixed sample (the sweep is in
// bench/reading).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pagegen/lib/Json.h"
#include "pagegen/lib/StavePage.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Runs the stave tool as a program on TIFF pages and checks its exit status, its JSON output and,
// for line removal, the pixels it writes. A sample becomes page options, the page is generated
// together with its truth, saved in a temporary folder and handed to the tool. Found rows are
// compared with the truth in pixels, as an RMS and a worst error. A further test measures stored
// engraved pages the same way, with the truth read from JSON files.
struct Sample {
  uint64_t seed;
  int dpi;
  double spacing;
  int thickness;
  double skew, bow, dropout;
};

// The mix covers both signs of skew, one page without bow and one without dropout; a changed row
// should keep those cases.
const Sample kSamples[] = {
    {21, 300, 20, 3, 0.9, 3, 0.02},
    {22, 200, 14, 2, -1.0, 2, 0.0},
    {23, 400, 27, 4, 0.4, 0, 0.01},
};

// The counts fixed here are tied to the tests, which compare the tool's answers with literal
// values of 4 systems and 8 staves.
pagegen::StaveOptions Options(const Sample& s) {
  pagegen::StaveOptions o;
  o.seed = s.seed;
  o.staves = 8;
  o.systems = 4;
  o.spacing = s.spacing;
  o.thickness = s.thickness;
  o.skewDegrees = s.skew;
  o.bow = s.bow;
  o.dropout = s.dropout;
  o.symbols = true;
  o.dpi = s.dpi;
  return o;
}

double TruthRow(const pagegen::TruthStave& t, int line, int x) {
  // A truth row starts at column t.left, so x is made relative to it and held to the ends. With
  // left 100 and 500 entries, x 98 reads entry 0 and x 700 reads entry 499. The row must not be
  // empty, or the clamp bounds would cross.
  const int c = std::clamp(x - t.left, 0, int(t.rows[size_t(line)].size()) - 1);
  return t.rows[size_t(line)][size_t(c)];
}

TEST(ReadingToolPages, StavesSystemsAndLineRowsMatchTheTruth) {
  testsupport::TempFolder dir;
  for (const Sample& s : kSamples) {
    const pagegen::StavePage page = pagegen::MakeStavePage(Options(s));
    std::string error;
    ASSERT_TRUE(pagegen::WriteTiff(page.page, s.dpi, dir.Path("p.tif"), &error)) << error;
    const auto run = testsupport::RunProgram(TM_TOOL, {"find-staves", dir.Path("p.tif"), "--raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    pagegen::JsonValue j;
    ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
    EXPECT_EQ(j.num("result"), 1);
    EXPECT_EQ(j.num("dpi"), s.dpi);
    const auto& staves = j["staves"].items;
    // The loop below indexes page.truth with the same k, so a differing count has to stop the test
    // here.
    ASSERT_EQ(staves.size(), page.truth.size()) << "seed " << s.seed;
    EXPECT_EQ(j.num("systems"), 4);
    double sq = 0, worst = 0;
    int n = 0;
    for (size_t k = 0; k < staves.size(); ++k) {
      const auto& f = staves[k];
      const auto& t = page.truth[k];
      EXPECT_EQ(f.num("group"), t.system) << "stave " << k;
      EXPECT_EQ(f.num("nlines"), t.lines);
      EXPECT_FALSE(f["bad"].boolean) << "stave " << k;
      // xen is taken as one past the last column, hence the minus 1. The three columns pair by
      // position with the three rows reported for a line.
      const int cols[3] = {int(f.num("xst")), int(f.num("xmid")), int(f.num("xen")) - 1};
      for (int line = 0; line < t.lines; ++line)
        for (int c = 0; c < 3; ++c) {
          const double e = f["lines"].items[size_t(line)].items[size_t(c)].number - TruthRow(t, line, cols[c]);
          sq += e * e;
          worst = std::max(worst, std::fabs(e));
          ++n;
        }
    }
    const double rms = std::sqrt(sq / n);
    std::printf("seed %d at %d dpi: rows RMS %.3f px, worst %.2f px\n", int(s.seed), s.dpi, rms, worst);
    EXPECT_LE(rms, 0.5) << "seed " << s.seed;
    EXPECT_LE(worst, 1.0) << "seed " << s.seed;
  }
}

TEST(ReadingToolPages, LineRemovalKeepsTheSymbols) {
  testsupport::TempFolder dir;
  for (const Sample& s : kSamples) {
    const pagegen::StavePage page = pagegen::MakeStavePage(Options(s));
    std::string error;
    ASSERT_TRUE(pagegen::WriteTiff(page.page, s.dpi, dir.Path("p.tif"), &error)) << error;
    const auto run = testsupport::RunProgram(
        TM_TOOL, {"remove-stave-lines", dir.Path("p.tif"), dir.Path("out.tif"), "--raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    pagegen::JsonValue j;
    ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
    EXPECT_EQ(j.num("staves"), 8);
    pagegen::Bitmap out;
    ASSERT_TRUE(pagegen::ReadTiff(dir.Path("out.tif"), &out, &error)) << error;
    ASSERT_EQ(out.width, page.page.width);
    // Looks for symbol ink in the 5 by 5 window around a pixel. At the page border the window
    // reaches two pixels outside, so get has to answer for such coordinates.
    auto nearSymbol = [&](int r, int c) {
      for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc)
          if (page.symbols.get(r + dr, c + dc)) return true;
      return false;
    };
    long lines = 0, erased = 0, ink = 0, kept = 0, cleared = 0;
    for (int r = 0; r < out.height; ++r)
      for (int c = 0; c < out.width; ++c) {
        // Counts ink of the page that is gone from the output, whatever it belonged to; the tool's
        // own "erased" figure must equal it exactly.
        cleared += page.page.get(r, c) && !out.get(r, c);
        // The comma keeps both counters under the if. Line pixels close to a symbol are left out,
        // since ink kept there may belong to the symbol.
        if (page.lines.get(r, c) && !nearSymbol(r, c)) ++lines, erased += !out.get(r, c);
        // Symbol pixels without ink on the page itself are not counted, as the tool could not have
        // kept them.
        if (page.symbols.get(r, c) && page.page.get(r, c)) ++ink, kept += out.get(r, c);
      }
    EXPECT_EQ(j.num("erased"), cleared);
    const double erasedPct = erased * 100.0 / lines, keptPct = kept * 100.0 / ink;
    std::printf("seed %d at %d dpi: erased %.2f%% of line pixels, kept %.2f%% of symbol ink\n", int(s.seed),
                s.dpi, erasedPct, keptPct);
    EXPECT_GE(erasedPct, 99.0) << "seed " << s.seed;
    EXPECT_GE(keptPct, 98.0) << "seed " << s.seed;
  }
}

TEST(ReadingToolPages, BlankAndBadInput) {
  testsupport::TempFolder dir;
  pagegen::Bitmap blank(800, 600);
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(blank, 300, dir.Path("blank.tif"), &error)) << error;
  auto run = testsupport::RunProgram(TM_TOOL, {"find-staves", dir.Path("blank.tif"), "--raw"});
  ASSERT_EQ(run.status, 0) << run.err;
  pagegen::JsonValue j;
  ASSERT_TRUE(pagegen::ParseJson(run.out, &j, &error)) << error;
  EXPECT_EQ(j.num("result"), 0);
  EXPECT_TRUE(j["staves"].items.empty());
  run = testsupport::RunProgram(TM_TOOL, {"find-staves", dir.Path("missing.tif")});
  EXPECT_EQ(run.status, 1);
  // The output path is left out, which must end with status 2, apart from the 1 of an unreadable
  // input above.
  run = testsupport::RunProgram(TM_TOOL, {"remove-stave-lines", dir.Path("blank.tif")});
  EXPECT_EQ(run.status, 2);
}

}  // namespace

namespace {

// Pages engraved by LilyPond, against the stave lines of LilyPond's own
// drawing of the same layout.
TEST(ReadingToolPages, EngravedPagesStavesAndSystems) {
  const std::string dir = std::string(TM_TEST_DATA) + "/engrave/staves/";
  for (const char* name : {"piano", "choir-piano", "quartet"}) {
    pagegen::JsonValue truth, found;
    std::string error;
    ASSERT_TRUE(pagegen::ReadJsonFile(dir + name + ".json", &truth, &error)) << error;
    const auto run = testsupport::RunProgram(TM_TOOL, {"find-staves", dir + name + ".tif", "--raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(pagegen::ParseJson(run.out, &found, &error)) << error;
    const auto& ts = truth["staves"].items;
    const auto& fs = found["staves"].items;
    ASSERT_EQ(fs.size(), ts.size()) << name;
    double sq = 0, worst = 0;
    int n = 0;
    for (size_t s = 0; s < ts.size(); ++s) {
      EXPECT_EQ(fs[s].num("group"), ts[s].num("system")) << name << " " << s;
      for (size_t k = 0; k < 5; ++k)
        for (const auto& row : fs[s]["lines"].items[k].items) {
          const double e = row.number - ts[s]["rows"].items[k].number;
          sq += e * e;
          worst = std::max(worst, std::fabs(e));
          ++n;
        }
    }
    std::printf("%s: rows RMS %.3f px, worst %.2f px\n", name, std::sqrt(sq / n), worst);
    EXPECT_LE(std::sqrt(sq / n), 0.5) << name;
    EXPECT_LE(worst, 1.0) << name;
    // Systems are numbered from zero in the truth: a last stave in system 2 means 3 systems.
    EXPECT_EQ(found.num("systems"), ts.back().num("system") + 1) << name;
  }
}

}  // namespace
