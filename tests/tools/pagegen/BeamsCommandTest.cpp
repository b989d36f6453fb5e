// pagegen beams and the beams, stems and joints the engine finds on its
// pages: a small fixed sample at three resolutions, and bad options.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// A failed parse is recorded but does not stop the test, because gtest's fatal assertions cannot
// be used in a function that returns a value.
pagegen::JsonValue Parse(const std::string& out) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(out, &v, &error)) << error << "\n" << out;
  return v;
}

// For each resolution pagegen draws a page with its truth, the engine reads the page, and two
// scripts compare both files: one for beams and stems, one for the joints between them.
TEST(BeamsCommand, BeamsStemsAndJointsOfTheSample) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  struct {
    int dpi;
    double least;
  } cases[] = {{150, 0.95}, {300, 0.98}, {600, 0.95}};
  double hooks = 0;
  for (auto& c : cases) {
    const std::string d = std::to_string(c.dpi);
    const std::string page = dir.Path("p" + d + ".tif"), truth = dir.Path("t" + d + ".json");
    // Keeps the page at 4.5 by 4 inches: 675 by 600 pixels at 150 dpi, 2700 by 2400 at 600.
    // Multiplying before dividing matters, as 9 / 2 alone would give 4.
    const std::string width = std::to_string(c.dpi * 9 / 2), height = std::to_string(c.dpi * 4);
    auto g = testsupport::RunProgram(PAGEGEN, {"beams", "--seed", "24", "--dpi", d, "--staves", "2", "--width", width,
                                               "--height", height, "--out", page, "--truth", truth});
    ASSERT_EQ(g.status, 0) << g.err;
    auto r = testsupport::RunProgram(TM_TOOL, {"engine", page, "--as-is", "--objects"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string engine = dir.Path("e" + d + ".json");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // scripts open it.
    std::ofstream(engine) << r.out;
    auto m = testsupport::RunProgram("/usr/bin/python3",
                                     {TM_SOURCE_DIR "/tools/eval/match_objects.py", truth, engine, "beams", "stems"});
    ASSERT_EQ(m.status, 0) << m.err;
    pagegen::JsonValue f = Parse(m.out);
    EXPECT_GE(f["beams"].num("truth"), 10) << d;
    // Summed over the resolutions, as one page alone need not hold a hook.
    hooks += f["beams"].num("hooks");
    EXPECT_GE(f["beams"].num("recall"), c.least) << d << " " << m.out;
    EXPECT_GE(f["stems"].num("recall"), c.least) << d << " " << m.out;
    auto j = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/joints.py", truth, engine});
    ASSERT_EQ(j.status, 0) << j.err;
    pagegen::JsonValue k = Parse(j.out);
    EXPECT_GE(k["beamstem"].num("recall"), c.least) << d << " " << j.out;
    EXPECT_GE(k["headstem"].num("recall_found"), c.least) << d << " " << j.out;
  }
  EXPECT_GE(hooks, 1);
}

TEST(BeamsCommand, BadOptions) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string out = dir.Path("p.tif"), truth = dir.Path("t.json");
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--seed", "1", "--dpi", "50"},
           {"--seed", "-1"},
           {"--seed", "1", "--staves", "0"},
           {"--seed", "1", "--height", "100"},
           {"--seed", "1", "--bogus", "1"},
       }) {
    std::vector<std::string> args = {"beams"};
    args.insert(args.end(), bad.begin(), bad.end());
    // The output options are always supplied, so their absence cannot be what causes the refusal.
    args.insert(args.end(), {"--out", out, "--truth", truth});
    auto r = testsupport::RunProgram(PAGEGEN, args);
    // The last option's name labels a failure: with four entries, index 2 is --dpi. Each case
    // therefore needs to end in an option and its value.
    EXPECT_EQ(r.status, 2) << bad[bad.size() - 2];
  }
}

}  // namespace
