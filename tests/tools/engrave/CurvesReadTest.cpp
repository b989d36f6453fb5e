// Slurs, ties and hairpins read from the engraved piano page: both ends of
// each curve on the right heads, each wedge of the right kind on the right
// note (tools/eval/curves_read.py).
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
