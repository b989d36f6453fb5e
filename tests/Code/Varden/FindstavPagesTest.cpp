// The stave finder on generated pages whose lines are known exactly: how
// many staves it finds, how close their lines and ends are, and what it
// does with pages that hold no staves or bad ones.
//
// The pages are a small fixed sample of the generator's options, on pages
// of half the size of A4 at 300 dpi to keep the run short; the whole grid
// runs in bench/varden/findstav_sweep.
#include <string>
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "VardenFixture.h"
#include "pagegen/lib/StavePage.h"

namespace {

struct FinderRun {
  const char* tag = nullptr;  // the set-up's or the finder's error tag
  std::vector<pagegen::FoundStave> staves;
};

// The stages in the five-line run's order with six-line staves, or with
// all line counts, then choosing the staves and their ends.
FinderRun FindStaves(const pagegen::Bitmap& page, bool allLines, int dotted = 0) {
  FinderRun run;
  run.tag = onebpp_tallowmerebmpsetup(page.data(), page.width, page.height, dotted);
  if (run.tag != nullptr) return run;
  EXPECT_EQ(findstav_lookatbareparts(nullptr), 0);
  std::vector<int> counts = {5, 6};
  for (int n : counts) {
    findstav_findmergelineelements(n);
    findstav_makemodels(n);
    findstav_refinemodels(n);
  }
  findstav_finishfor56();
  if (allLines)
    for (int n : {4, 3, 2, 1}) {
      findstav_findmergelineelements(n);
      findstav_makemodels(n);
      findstav_refinemodels(n);
    }
  run.tag = findstav_finishjob();
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    pagegen::FoundStave f;
    f.lines = findstav_noflines(s);
    f.left = findstav_leftposn(s);
    f.right = findstav_rightposn(s);
    f.spacing = findstav_spacingforstave(s) / 1024.0;
    const int samples = 40;
    for (int i = 0; i < samples; ++i) f.columns.push_back(f.left + (i * (f.right - 1 - f.left)) / (samples - 1));
    for (int k = 0; k < f.lines; ++k) {
      f.rows.emplace_back();
      for (int c : f.columns)
        f.rows.back().push_back(findstav_rposnofpitch(s, findstav_topstavelinepp(f.lines) + 2 * k, c) / 1024.0);
    }
    run.staves.push_back(f);
  }
  return run;
}

pagegen::StaveOptions Half(uint64_t seed) {
  pagegen::StaveOptions o;
  o.seed = seed;
  o.width = 1240;
  o.height = 1754;
  o.staves = 6;
  return o;
}

class FindstavPages : public VardenTest {
 protected:
  void TearDown() override {
    findstav_tidyup();
    VardenTest::TearDown();
  }
};

struct PageCase {
  const char* what;
  pagegen::StaveOptions options;
  bool allLines;
  double maxRms;
};

std::vector<PageCase> Cases() {
  std::vector<PageCase> cases;
  auto add = [&](const char* what, uint64_t seed, bool all, double rms, auto change) {
    pagegen::StaveOptions o = Half(seed);
    change(o);
    cases.push_back({what, o, all, rms});
  };
  add("clean five-line staves with symbols", 101, false, 0.5, [](pagegen::StaveOptions& o) {
    o.symbols = true;
    o.systems = 3;
  });
  add("clean, skewed and bowed, thick lines", 102, false, 0.5, [](pagegen::StaveOptions& o) {
    o.skewDegrees = -2.2;
    o.bow = 6;
    o.thickness = 4;
    o.spacing = 24;
    o.symbols = true;
  });
  add("clean six-line staves", 103, false, 0.5, [](pagegen::StaveOptions& o) {
    o.lines = "6";
    o.spacing = 16;
    o.thickness = 1;
  });
  add("close spacing at 150 dpi", 104, false, 0.5, [](pagegen::StaveOptions& o) {
    o.dpi = 150;
    o.spacing = 10;
    o.thickness = 1;
    o.staves = 10;
    o.symbols = true;
  });
  // Closer than the usual spacings (engraved quartet pages at 150 dpi).
  add("spacing 8.3 px at 150 dpi", 110, false, 0.5, [](pagegen::StaveOptions& o) {
    o.dpi = 150;
    o.spacing = 8.3;
    o.thickness = 1;
    o.staves = 4;
    o.width = 620;
    o.height = 600;
    o.symbols = true;
  });
  add("drop-outs and noise", 105, false, 0.8, [](pagegen::StaveOptions& o) {
    o.dropout = 0.1;
    o.noise = 0.003;
    o.symbols = true;
    o.skewDegrees = 1.3;
  });
  add("drop-outs and noise, wide spacing", 106, false, 0.8, [](pagegen::StaveOptions& o) {
    o.dropout = 0.08;
    o.noise = 0.002;
    o.spacing = 36;
    o.thickness = 3;
    o.staves = 4;
    o.width = 2480;  // a stave must be at least 32 spacings long
    o.symbols = true;
  });
  // Lines that run unbroken across the page: bowed by half a spacing, or
  // turned by 3 degrees.
  add("bowed staves without symbols", 108, false, 0.5, [](pagegen::StaveOptions& o) {
    o.bow = 10;
    o.lines = "6";
  });
  add("staves turned by 3 degrees without symbols", 109, false, 0.5, [](pagegen::StaveOptions& o) {
    o.skewDegrees = 3;
    o.spacing = 16;
  });
  add("one- to four-line staves in systems with five-line staves", 107, true, 0.5, [](pagegen::StaveOptions& o) {
    o.lines = "mixed";
    o.staves = 8;
    o.systems = 2;
  });
  return cases;
}

TEST_F(FindstavPages, FindsTheStavesOfGeneratedPages) {
  for (const PageCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    pagegen::StavePage page = pagegen::MakeStavePage(c.options);
    FinderRun run = FindStaves(page.page, c.allLines);
    EXPECT_EQ(run.tag, nullptr);
    pagegen::StaveComparison r = pagegen::CompareStaves(page.truth, run.staves);
    EXPECT_EQ(r.countFound, r.countTrue);
    EXPECT_EQ(r.matched, r.countTrue);
    EXPECT_EQ(r.linesWrong, 0);
    EXPECT_LE(r.rmsPx, c.maxRms);
    EXPECT_LE(r.endErrorSpacings, 1.0);
    findstav_tidyup();
    TidyEngineFrame();
  }
}

TEST_F(FindstavPages, PagesWithoutStaves) {
  // A blank page has no vertical run at all.
  pagegen::Bitmap blank(800, 600);
  EXPECT_STREQ(FindStaves(blank, false).tag, "Xnovsegs");
  TidyEngineFrame();
  pagegen::Bitmap one(1, 1);
  one.set(0, 0);
  EXPECT_STREQ(FindStaves(one, false).tag, "Xnovsegs");
  TidyEngineFrame();

  // Text only: letters of strokes, bowls and short bars, no bare line
  // anywhere, so no thickness and no skew are measured and nothing is
  // divided by them.
  pagegen::Bitmap text(900, 700);
  pagegen::Random rnd(7);
  for (int line = 0; line < 12; ++line)
    for (int x = 40; x < 860; x += 14) {
      int top = 40 + line * 50;
      text.fill(top, x, top + 24, x + 3);
      if (rnd.chance(0.5)) text.fill(top + 10, x, top + 13, x + 4);
      if (rnd.chance(0.3)) text.fill(top, x + 7, top + 24, x + 9);
    }
  FinderRun run = FindStaves(text, true);
  EXPECT_STREQ(run.tag, "Xnostaves");
  EXPECT_EQ(findstav_stafflinethickness(), 0);
  EXPECT_EQ(findskew_getskew(), 0);
  EXPECT_EQ(findstav_nofstaves(), 0);
}

TEST_F(FindstavPages, BadStavesGiveADefinedResult) {
  struct {
    const char* what;
    int lines;
    double spacing;
    int thickness;
    bool dotted;
    int flag;          // the finder's dotted-line setting
    const char* tag;   // expected result; "?" when either is right
    int count;         // expected count, -1 when not checked
  } cases[] = {
      {"three-line staves in the five-line run", 3, 20, 2, false, 0, "Xnostaves", 0},
      {"staves of 50 px spacing", 5, 50, 5, false, 0, "Xnostaves", 0},
      {"dotted lines read as dotted", 5, 20, 2, true, 1, nullptr, 4},
      {"dotted lines read as solid", 5, 20, 2, true, 0, "?", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pagegen::StaveOptions o = Half(200);
    o.staves = 4;
    o.lines = std::string(1, char('0' + c.lines));
    o.spacing = c.spacing;
    o.thickness = c.thickness;
    o.dotted = c.dotted;
    pagegen::StavePage page = pagegen::MakeStavePage(o);
    FinderRun run = FindStaves(page.page, false, c.flag);
    if (c.tag == nullptr) {
      EXPECT_EQ(run.tag, nullptr);
    } else if (std::string(c.tag) != "?") {
      EXPECT_STREQ(run.tag, c.tag);
    }
    if (c.count >= 0) {
      EXPECT_EQ(findstav_nofstaves(), c.count);
    }
    findstav_tidyup();
    TidyEngineFrame();
  }
}

TEST_F(FindstavPages, CrowdedAndCutPages) {
  // Seventy staves: the top 65 are kept.
  pagegen::StaveOptions many;
  many.seed = 300;
  many.width = 420;
  many.height = 6000;
  many.staves = 70;
  many.spacing = 10;
  many.thickness = 1;
  pagegen::StavePage page = pagegen::MakeStavePage(many);
  FinderRun run = FindStaves(page.page, false);
  EXPECT_EQ(run.tag, nullptr);
  ASSERT_EQ(findstav_nofstaves(), FINDSTAV_MAXKEPT);
  EXPECT_NEAR(findstav_toplineposn(0, 200), page.truth[0].rows[0][size_t(200 - page.truth[0].left)], 1.0);
  findstav_tidyup();
  TidyEngineFrame();

  // Touching staves, and staves whose lines lie on the first and last rows.
  pagegen::StaveOptions touching = Half(301);
  touching.staves = 14;
  touching.height = 1200;
  page = pagegen::MakeStavePage(touching);
  FindStaves(page.page, true);
  EXPECT_LE(findstav_nofstaves(), 14);
  findstav_tidyup();
  TidyEngineFrame();

  // Lines from the first column to the last: the end templates and the
  // column profile reach beyond the page, where it reads white.
  pagegen::Bitmap edge(700, 81);
  for (int k = 0; k < 5; ++k) edge.fill(k * 20, 0, k * 20 + 1, 700);
  edge.fill(0, 20, 81, 22);
  run = FindStaves(edge, true);
  EXPECT_LE(findstav_nofstaves(), 1);
  findstav_tidyup();
  TidyEngineFrame();
  pagegen::Bitmap wide(700, 200);
  for (int k = 0; k < 5; ++k) wide.fill(50 + k * 20, 0, 52 + k * 20, 700);
  run = FindStaves(wide, false);
  EXPECT_EQ(run.tag, nullptr);
  ASSERT_EQ(findstav_nofstaves(), 1);
  EXPECT_LE(findstav_leftposn(0), 20);
  EXPECT_GE(findstav_rightposn(0), 680);
  EXPECT_LE(findstav_rightposn(0), 700);
}

}  // namespace
