// Rests of whole bars on an engraved page (tools/engrave/corpus/rests.ly at
// 300 dpi): whole rests alone in their bar and church rests of two and
// three bars, read through the whole reading and matched with their bar
// counts (tools/eval/multirests.py), held at the level the reading reaches.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(MultiBarRests, AreReadWithTheirBarCounts) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string page = std::string(TM_RESTS_CORPUS) + "/rests-p1-300";
  auto r = testsupport::RunProgram(TM_TOOL, {"read", page + ".tif", dir.Path("r.opt"), "--records",
                                             dir.Path("r.json")});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  r = testsupport::RunProgram("/usr/bin/python3",
                              {TM_SOURCE_DIR "/tools/eval/multirests.py", page + ".json", dir.Path("r.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error << r.out;
  EXPECT_EQ(j.num("truth"), 24);  // 12 one-bar rests, 6 of two bars, 6 of three
  EXPECT_GE(j.num("recall"), 0.98) << r.out;
  EXPECT_GE(j.num("precision"), 0.98) << r.out;
}

// A whole-bar rest opening a line fills its bar like a note: the barline
// after it closes that bar, and a time signature before it is in force
// there, so every stave of a system holds the same bars in the same times.
TEST(MultiBarRests, TruthGivesEveryStaveOfASystemItsBars) {
  const std::string page = std::string(TM_RESTS_CORPUS) + "/rests-p1-300";
  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(page + ".json", &truth, &error)) << error;
  std::map<int, int> systemOf;
  const auto& staves = truth["staves"].items;
  for (size_t k = 0; k < staves.size(); ++k) systemOf[int(k)] = int(staves[k].num("system"));
  std::map<int, std::map<int, std::string>> bars;
  for (const auto& b : truth["bars"].items) bars[int(b.num("stave"))][int(b.num("bar"))] = b["time"].text;
  ASSERT_EQ(bars.size(), systemOf.size());
  for (const auto& [st, mine] : bars)
    for (const auto& [other, theirs] : bars)
      if (other != st && systemOf[other] == systemOf[st]) {
        EXPECT_EQ(mine, theirs) << "staves " << st << ", " << other;
      }
}

}  // namespace
