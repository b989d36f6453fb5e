// tallowmere-tool engine on drawn pages: the systems and staves it reads,
// one invented bar a stave, stopping at a step, and pages it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Systems of the given sizes, staves of five lines 14 px apart from column
// 120 to 120 before the page's right edge, each system's staves joined by a barline at their left end.
std::string DrawPage(const testsupport::TempFolder& dir, const std::string& name, const std::vector<int>& systems,
                     int width = 1240, int height = 1754) {
  pagegen::Bitmap page(width, height);
  // The first stave starts at row 80. Nothing here checks that the systems fit, so the caller
  // picks a height to hold them: sizes 1, 2, 4 and 6 end at row 1464 of the default 1754.
  int top = 80;
  for (int n : systems) {
    const int first = top;
    int last = top;
    for (int s = 0; s < n; ++s) {
      // fill takes top, left, bottom and right with the last two left out, so each line is 2 px
      // thick. The fifth covers rows top + 56 and top + 57, which makes a stave 58 px tall.
      for (int k = 0; k < 5; ++k) page.fill(top + 14 * k, 120, top + 14 * k + 2, width - 120);
      last = top;
      // 40 px of white between staves of a system; the 50 added after a system makes that 90
      // between systems.
      top += 58 + 40;
    }
    // Runs from the first stave's top line to the last stave's bottom line. A size of 0 would
    // still draw a 58 px stroke, so a page without staves takes an empty list instead.
    page.fill(first, 120, last + 58, 122);
    top += 50;
  }
  std::string error;
  EXPECT_TRUE(pagegen::WriteTiff(page, 150, dir.Path(name), &error)) << error;
  return dir.Path(name);
}

pagegen::JsonValue Parse(const std::string& out) {
  pagegen::JsonValue v;
  std::string error;
  // A fatal assertion can't be used in a function that returns a value, so bad JSON marks the test
  // failed and the caller goes on with whatever was parsed.
  EXPECT_TRUE(pagegen::ParseJson(out, &v, &error)) << error << "\n" << out;
  return v;
}

TEST(EngineCommand, ReadsTheSystemsAndStavesOfAPage) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::vector<int> sizes = {1, 2, 4, 6};
  auto r = testsupport::RunProgram(TM_TOOL, {"engine", DrawPage(dir, "page.tif", sizes), "--as-is", "--objects"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j = Parse(r.out);
  EXPECT_EQ(j.num("result"), 0);
  std::vector<double> progress;
  for (const auto& p : j["progress"].items) progress.push_back(p.number);
  // The whole run gives ten reports, in this order; the step test below counts how many of them
  // come before a stop.
  EXPECT_EQ(progress, (std::vector<double>{24, 27, 29, 35, 46, 59, 67, 72, 77, 80}));
  EXPECT_NEAR(j.num("spacing"), 14, 0.2);
  const auto& systems = j["systems"].items;
  // Fatal, as the loop indexes systems by the sizes drawn.
  ASSERT_EQ(systems.size(), sizes.size());
  for (size_t y = 0; y < sizes.size(); ++y) {
    const auto& staves = systems[y]["staves"].items;
    ASSERT_EQ(int(staves.size()), sizes[y]) << y;
    for (const auto& st : staves) {
      EXPECT_EQ(st.num("lines"), 5);
      EXPECT_FALSE(st["joined"].boolean);  // nothing braced
      const auto& bars = st["bars"].items;
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_EQ(bars[0]["barline"]["type"].text, "Single");
      // The only upright stroke drawn is at the left end, so the line that closes the bar is not
      // on the page.
      EXPECT_TRUE(bars[0]["barline"]["invented"].boolean);
      EXPECT_TRUE(bars[0]["items"].items.empty());
    }
  }
  EXPECT_TRUE(j["objects"]["heads"].items.empty());
  EXPECT_TRUE(j["objects"]["ledger"].items.empty());  // the page has none

  // The figures of the comparison with the page's truth.
  std::string truth = "{\"staves\":[";
  // n counts staves across all systems, so only the very first entry goes without a comma. System
  // 1, with two staves, gives two entries of "system":1.
  for (size_t y = 0, n = 0; y < sizes.size(); ++y)
    for (int s = 0; s < sizes[y]; ++s, ++n) truth += std::string(n ? "," : "") + "{\"system\":" + std::to_string(y) + "}";
  truth += "]}";
  {
    // Each stream is a temporary, closed at the end of its statement, so both files are complete
    // before the script reads them.
    std::ofstream(dir.Path("truth.json")) << truth;
    std::ofstream(dir.Path("engine.json")) << r.out;
  }
  auto e = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/compare_engine.py",
                                                        dir.Path("engine.json"), dir.Path("truth.json")});
  ASSERT_EQ(e.status, 0) << e.err;
  pagegen::JsonValue f = Parse(e.out);
  EXPECT_EQ(f.num("systems_exact"), 4);
  // 1 + 2 + 4 + 6 staves, each with its one bar.
  EXPECT_EQ(f.num("staves_found"), 13);
  EXPECT_EQ(f.num("joined_correct"), 13);
  EXPECT_EQ(f.num("bars_correct"), 13);
}

TEST(EngineCommand, StopsAtAStepByNumberOrName) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string page = DrawPage(dir, "page.tif", {1});
  struct {
    std::string until;
    // Step 16 and its name must stop at the same place, after seven reports; step 38 still comes
    // one report short of the whole run's ten.
    size_t progress;
  } cases[] = {{"1", 1}, {"16", 7}, {"findstav_erasestaves", 7}, {"38", 9}};
  for (auto& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, {"engine", page, "--as-is", "--until", c.until});
    ASSERT_EQ(r.status, 0) << r.err;
    pagegen::JsonValue j = Parse(r.out);
    // Stopping early is no failure: the exit status stays 0 and result is 1, where a whole run
    // gives 0.
    EXPECT_EQ(j.num("result"), 1) << c.until;
    EXPECT_EQ(j["progress"].items.size(), c.progress) << c.until;
  }
  // Numbers just outside the accepted 1 and 38, and an unknown name, are refused as bad usage.
  for (std::string bad : {"0", "39", "nosuchstep"}) {
    auto r = testsupport::RunProgram(TM_TOOL, {"engine", page, "--until", bad});
    EXPECT_EQ(r.status, 2) << bad;
  }
}

TEST(EngineCommand, AsManyStavesAsTheEngineKeeps) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto r = testsupport::RunProgram(
      TM_TOOL, {"engine", DrawPage(dir, "tall.tif", std::vector<int>(65, 1), 700, 9800), "--as-is"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j = Parse(r.out);
  EXPECT_EQ(j.num("result"), 0);
  EXPECT_EQ(j["systems"].items.size(), 65u);
}

TEST(EngineCommand, PagesWithoutStavesAndOtherBadInput) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto blank = testsupport::RunProgram(TM_TOOL, {"engine", DrawPage(dir, "blank.tif", {}), "--as-is"});
  EXPECT_EQ(blank.status, 1);
  EXPECT_NE(blank.err.find("no staves"), std::string::npos) << blank.err;
  // JSON is still written to standard output on this failure, beside the message on standard
  // error.
  EXPECT_NE(blank.out.find("\"ok\":false"), std::string::npos);
  auto missing = testsupport::RunProgram(TM_TOOL, {"engine", dir.Path("missing.tif")});
  EXPECT_EQ(missing.status, 1);
  // A command without its page is bad usage, status 2; a page that can't be read is a failed run,
  // status 1.
  auto none = testsupport::RunProgram(TM_TOOL, {"engine"});
  EXPECT_EQ(none.status, 2);
}

}  // namespace
