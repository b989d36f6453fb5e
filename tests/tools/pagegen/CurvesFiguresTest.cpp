// pagegen curves and the engine's slur, hairpin and tuplet bracket finders
// on its pages: the page repeats for its seed, its truth holds every kind,
// and on a small fixed sample at 150, 300 and 600 dpi what the engine finds
// matches the truth (tools/eval/match_objects.py) at the levels below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

std::vector<std::string> CurvesArgs(const testsupport::TempFolder& dir, const std::string& name, int seed, int dpi) {
  return {"curves", "--seed", std::to_string(seed), "--dpi", std::to_string(dpi), "--out", dir.Path(name + ".tif"),
          "--truth", dir.Path(name + ".json")};
}

pagegen::JsonValue Parse(const std::string& text) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(text, &v, &error)) << error << "\n" << text;
  return v;
}

// The matcher's figures for one page.
pagegen::JsonValue Figures(const testsupport::TempFolder& dir, int seed, int dpi) {
  const std::string name = "p" + std::to_string(dpi) + "-" + std::to_string(seed);
  auto g = testsupport::RunProgram(PAGEGEN, CurvesArgs(dir, name, seed, dpi));
  EXPECT_EQ(g.status, 0) << g.err;
  auto e = testsupport::RunProgram(TM_TOOL, {"engine", dir.Path(name + ".tif"), "--as-is", "--objects"});
  EXPECT_EQ(e.status, 0) << e.err;
  testsupport::WriteFileText(dir.Path(name + ".engine.json"), e.out);
  auto m = testsupport::RunProgram("/usr/bin/python3", {std::string(TM_SOURCE_DIR) + "/tools/eval/match_objects.py",
                                                        dir.Path(name + ".json"), dir.Path(name + ".engine.json"),
                                                        "slurs", "hairpins", "tuplets"});
  EXPECT_EQ(m.status, 0) << m.err;
  return Parse(m.out);
}

}  // namespace

TEST(PagegenCurves, RepeatsForItsSeedWithTruthOfEveryKind) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto a = testsupport::RunProgram(PAGEGEN, CurvesArgs(dir, "a", 5, 150));
  ASSERT_EQ(a.status, 0) << a.err;
  auto b = testsupport::RunProgram(PAGEGEN, CurvesArgs(dir, "b", 5, 150));
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("a.tif")), testsupport::ReadFileText(dir.Path("b.tif")));
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("a.json")), testsupport::ReadFileText(dir.Path("b.json")));
  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("a.json"), &truth, &error)) << error;
  EXPECT_EQ(truth["staves"].items.size(), 8u);
  int ties = 0, above = 0, cres = 0, up = 0, broken = 0;
  for (const auto& s : truth["slurs"].items) {
    ASSERT_EQ(s["left"].items.size(), 2u);
    EXPECT_LT(s["left"].items[1].number, s["right"].items[1].number);
    ties += s["tie"].boolean, above += s["above"].boolean;
  }
  for (const auto& h : truth["hairpins"].items) cres += h["cres"].boolean;
  for (const auto& t : truth["tuplets"].items) {
    up += t["up"].boolean;
    broken += t["lefthook"].boolean != t["righthook"].boolean;
  }
  const int slurs = int(truth["slurs"].items.size()), pins = int(truth["hairpins"].items.size()),
            tuplets = int(truth["tuplets"].items.size());
  EXPECT_GT(ties, 0);
  EXPECT_LT(ties, slurs);
  EXPECT_GT(above, 0);
  EXPECT_LT(above, slurs);
  EXPECT_GT(cres, 0);
  EXPECT_LT(cres, pins);
  EXPECT_GT(up, 0);
  EXPECT_LT(up, tuplets);
  EXPECT_GT(broken, 0);
  EXPECT_LT(broken, tuplets);

  auto bad = testsupport::RunProgram(PAGEGEN, {"curves", "--seed", "1", "--dpi", "1200", "--out", dir.Path("c.tif"),
                                               "--truth", dir.Path("c.json")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--dpi"), std::string::npos) << bad.err;
}

TEST(CurvesFigures, SlursHairpinsAndTupletsFoundOnAFixedSample) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  struct {
    int seed, dpi;
    double slurs, slursnone, hairpins, tuplets;  // least recall, most share matching nothing
  } pages[] = {
      // The slur levels are those of the worst of forty other seeds at each
      // resolution (bench/varden/curves-sweep). At 150 dpi a slur is one
      // or two pixels thick and its ends have half a spacing of five
      // pixels to land in.
      {101, 300, 0.93, 0.07, 0.98, 0.95},
      {102, 300, 0.93, 0.07, 0.98, 0.95},
      {103, 150, 0.80, 0.18, 0.90, 0.90},
      {104, 600, 0.92, 0.07, 0.90, 0.90},
  };
  for (const auto& p : pages) {
    const pagegen::JsonValue f = Figures(dir, p.seed, p.dpi);
    const std::string at = std::to_string(p.dpi) + " dpi, seed " + std::to_string(p.seed);
    EXPECT_GE(f["slurs"].num("recall"), p.slurs) << at;
    EXPECT_LE(f["slurs"].num("matching_none"), p.slursnone) << at;
    EXPECT_GE(f["hairpins"].num("recall"), p.hairpins) << at;
    EXPECT_GE(f["hairpins"].num("precision"), 0.95) << at;
    EXPECT_GE(f["tuplets"].num("recall"), p.tuplets) << at;
    EXPECT_GE(f["tuplets"].num("precision"), 0.9) << at;
  }
}
