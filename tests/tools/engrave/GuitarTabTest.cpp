// The engraved guitar page (tools/engrave/corpus/guitar.ly at 300 dpi, made
// at build time): read as the program reads it, its tablature numbers,
// their durations from the stave above and the rests they share with it
// meet the figures reached (tools/eval/tab_figures.py), a little below;
// bench/reading/tab-sweep measures the held-out pages.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(EngravedGuitar, FretsDurationsAndRestsOfTheTablature) {
  const std::string page = std::string(TM_ENGRAVED_GUITAR) + "/guitar-p1-300";
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const auto r = testsupport::RunProgram(TM_TOOL, {"read", page + ".tif", dir.Path("out.opt"), "--records",
                                                   dir.Path("records.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto m = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/tab_figures.py",
                                                              page + ".json", dir.Path("records.json")});
  ASSERT_EQ(m.status, 0) << m.err;
  std::printf("%s", m.out.c_str());
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(m.out, &j, &error)) << error;
  EXPECT_GT(j["frets"].num("truth"), 100);
  EXPECT_GE(j["frets"].num("recall"), 0.98);
  EXPECT_GE(j["frets"].num("precision"), 0.98);
  EXPECT_GE(j["durations"].num("rate"), 0.95);
  EXPECT_GT(j["rests"].num("truth"), 5);
  EXPECT_GE(j["rests"].num("recall"), 0.95);
  EXPECT_GE(j["rests"].num("precision"), 0.95);
}

}  // namespace
