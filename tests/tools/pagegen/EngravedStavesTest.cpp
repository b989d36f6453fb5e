// tallowmere-tool staves on pages engraved by LilyPond (tools/engrave),
// against the stave lines of LilyPond's own drawing of the same layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"

TEST(EngravedStaves, StavesSystemsAndBracesOfEngravedPages) {
  const std::string dir = std::string(TM_TEST_DATA) + "/engrave/staves/";
  for (const char* name : {"piano", "choir-piano", "quartet"}) {
    pagegen::JsonValue truth, found;
    std::string error;
    ASSERT_TRUE(pagegen::ReadJsonFile(dir + name + ".json", &truth, &error)) << error;
    auto r = testsupport::RunProgram(TM_TOOL, {"staves", dir + name + ".tif", "--sample", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(pagegen::ParseJson(r.out, &found, &error)) << error;
    const auto& ts = truth["staves"].items;
    const auto& fs = found["staves"].items;
    ASSERT_EQ(fs.size(), ts.size()) << name;
    double sum = 0;
    int n = 0;
    for (size_t s = 0; s < ts.size(); ++s) {
      EXPECT_EQ(fs[s].num("lines"), 5) << name << " " << s;
      EXPECT_EQ(fs[s].num("system"), ts[s].num("system")) << name << " " << s;
      // LilyPond's piano brace is shorter against the spacing than the
      // generated ones; the bracket over a choir above it is no brace.
      EXPECT_EQ(fs[s].num("brace"), ts[s].num("brace")) << name << " " << s;
      EXPECT_LE(std::abs(fs[s].num("left") - ts[s].num("left")), 2) << name << " " << s;
      EXPECT_LE(std::abs(fs[s].num("right") - ts[s].num("right")), 2) << name << " " << s;
      for (size_t k = 0; k < 5; ++k)
        for (const auto& row : fs[s]["rows"].items[k].items) {
          const double d = row.number - ts[s]["rows"].items[k].number;
          sum += d * d;
          ++n;
        }
    }
    EXPECT_LT(std::sqrt(sum / n), 1.0) << name;
    EXPECT_EQ(found.num("systems"), ts.back().num("system") + 1) << name;
  }
}
