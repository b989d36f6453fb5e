// Note values on the fixed sample (tools/eval/note_values.py: the read's
// note records against the truth): two engraved pages at 300 dpi and a
// drawn page of beamed groups of one to four beams. Summed over the sample,
// the matched heads' values, stem directions and beam groups (members and
// levels) hold the level reached. Heads shorter than a semiquaver are in
// the sample: the engine's reading of them is kept where the page shows at
// least two beams.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

pagegen::JsonValue Values(const std::string& page, const std::string& truth) {
  const auto r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/note_values.py", TM_TOOL,
                                                              page, truth});
  EXPECT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << r.out;
  return v;
}

TEST(NoteValues, TheSampleHoldsItsLevel) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const auto drawn = testsupport::RunProgram(PAGEGEN, {"beams", "--seed", "1", "--staves", "6", "--out",
                                                       dir.Path("beams.tif"), "--truth", dir.Path("beams.json")});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::string corpus = std::string(TM_ENGRAVED_CORPUS) + "/";
  const std::string pages[][2] = {{corpus + "piano-p1-300.tif", corpus + "piano-p1-300.json"},
                                  {corpus + "ledgers-p1-300.tif", corpus + "ledgers-p1-300.json"},
                                  {dir.Path("beams.tif"), dir.Path("beams.json")}};
  double matched = 0, value = 0, stem = 0, stems = 0, groups = 0;
  for (const auto& p : pages) {
    const auto j = Values(p[0], p[1]);
    EXPECT_GE(j.num("recall"), 0.8) << p[0];
    matched += j.num("matched");
    value += j["counts"].num("value");
    stem += j["counts"].num("stem");
    stems += j["counts"].num("stem_of");
    groups += j["counts"].num("groups");
  }
  ASSERT_GT(matched, 400);
  std::printf("value %.4f stem %.4f beam groups %.4f of %.0f heads\n", value / matched, stem / stems,
              groups / matched, matched);
  EXPECT_GE(value / matched, 0.99);
  EXPECT_GE(stem / stems, 0.99);
  EXPECT_GE(groups / matched, 0.99);
}

}  // namespace
