// Slurs, ties and hairpins read from the engraved piano page and from a
// generated page of ties, slurs and hairpins: both ends of each curve on the
// right heads, each wedge of the right kind on the right note
// (tools/eval/curves_read.py); and reads timed by their work repeat exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(CurvesRead, ThePianoPagesCurvesAndWedgesLieOnTheirNotes) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string page = std::string(TM_ENGRAVED_CORPUS) + "/piano-p1-300";
  auto r = testsupport::RunProgram(TM_TOOL, {"records", page + ".tif", "--until", "group", "--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), r.out));
  r = testsupport::RunProgram("/usr/bin/python3",
                              {TM_SOURCE_DIR "/tools/eval/curves_read.py", page + ".json", dir.Path("records.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  EXPECT_GE(j["curves"].num("recall"), 0.9) << r.out;
  EXPECT_GE(j["curves"].num("precision"), 0.9) << r.out;
  EXPECT_EQ(j["curves"].num("side"), j["curves"].num("right")) << r.out;
  EXPECT_GE(j["hairpins"].num("recall"), 0.95) << r.out;
  EXPECT_GE(j["hairpins"].num("precision"), 0.95) << r.out;
}

pagegen::JsonValue Figures(const std::string& page, const std::vector<std::string>& options) {
  testsupport::TempFolder dir;
  std::vector<std::string> args = {"records", page + ".tif", "--until", "group", "--all", "--steady-clock"};
  args.insert(args.end(), options.begin(), options.end());
  auto r = testsupport::RunProgram(TM_TOOL, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testsupport::WriteFileText(dir.Path("records.json"), r.out));
  r = testsupport::RunProgram("/usr/bin/python3",
                              {TM_SOURCE_DIR "/tools/eval/curves_read.py", page + ".json", dir.Path("records.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  return j;
}

// The figures of the generated page, with the engine's curves and with the
// application's own search alone (--own-only).
TEST(CurvesRead, TheGeneratedPagesTiesSlursAndWedgesLieOnTheirNotes) {
  const std::string page = std::string(TM_CURVES_CORPUS) + "/curves-9-p1-300";
  const struct { bool own; double recall, precision, wedges; } cases[] = {{false, 0.9, 0.9, 0.9},
                                                                          {true, 0.85, 0.85, 0.95}};
  for (const auto& c : cases) {
    pagegen::JsonValue j = Figures(page, c.own ? std::vector<std::string>{"--own-only"} : std::vector<std::string>{});
    EXPECT_GE(j["curves"].num("recall"), c.recall) << c.own;
    EXPECT_GE(j["curves"].num("precision"), c.precision) << c.own;
    EXPECT_EQ(j["curves"].num("side"), j["curves"].num("right")) << c.own;
    EXPECT_GE(j["hairpins"].num("recall"), c.wedges) << c.own;
    EXPECT_GE(j["hairpins"].num("precision"), c.wedges) << c.own;
  }
}

TEST(CurvesRead, TwoReadsWithTheCountingClockGiveTheSameRecords) {
  const std::string page = std::string(TM_CURVES_CORPUS) + "/curves-9-p1-300.tif";
  std::string first;
  for (int run = 0; run < 2; ++run) {
    auto r = testsupport::RunProgram(TM_TOOL, {"records", page, "--until", "slurs", "--all", "--own-only",
                                               "--steady-clock"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"slurs\":[{"), std::string::npos);
    if (run == 0) first = r.out;
    else EXPECT_EQ(r.out, first);
  }
}

}  // namespace
