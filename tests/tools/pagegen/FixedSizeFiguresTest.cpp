// The fixed-size symbols the engine reads on a small fixed sample of
// `pagegen symbols` pages (bench/varden/fixedsize-sweep, which draws the
// pages, reads them and matches them by group): the recogniser's cheapest
// reading of each box at 300 dpi per group, and all groups together at
// 150 and 600 dpi, at the levels below (the levels reached, not the goals:
// a repeat dot and an augmentation dot, one glyph, count as one dot until
// the resolution tells them apart, and a dot may still be read as a
// staccato or the other way round; at the end a sharp or flat on the stave
// that no note takes stands as a key signature of one).
// The sample is small: a group's figure moves by a symbol or two whenever
// the drawn pages change.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

struct Figures {
  double recall = 0, precision = 0;
};

// stage/group -> figures for the seeds at a resolution.
std::map<std::string, Figures> Sweep(int dpi, int first, int last, bool recogniseronly) {
  std::vector<std::string> args = {std::string(TM_SOURCE_DIR) + "/bench/varden/fixedsize-sweep", TM_BINARY_DIR,
                                   std::to_string(dpi), std::to_string(first), std::to_string(last)};
  if (recogniseronly) args.insert(args.end(), {"--stage", "recogniser"});
  auto r = testsupport::RunProgram("/usr/bin/python3", args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Figures> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    pagegen::JsonValue v;
    std::string error;
    EXPECT_TRUE(pagegen::ParseJson(line, &v, &error)) << error;
    out[v["stage"].text + "/" + v["group"].text] = {v["recall"].number, v["precision"].number};
  }
  return out;
}

}  // namespace

TEST(FixedSizeFigures, SymbolsByGroupOnDrawnPages) {
  struct Level {
    const char* key;
    double recall, precision;
  };
  const Level at300[] = {
      {"recogniser/rests", 0.9, 0.9},          {"recogniser/flags", 0.95, 0.95},
      {"recogniser/clefs", 0.7, 0.95},         {"recogniser/accidentals", 0.95, 0.95},
      {"recogniser/articulations", 0.8, 0.9},  {"recogniser/timesignatures", 0.95, 0.95},
      {"recogniser/dynamics", 0.85, 0.9},      {"recogniser/dots", 0.75, 0.6},
      {"recogniser/all", 0.9, 0.9},            {"final/rests", 0.9, 0.9},
      {"final/flags", 0.95, 0.95},             {"final/accidentals", 0.7, 0.95},
  };
  std::map<std::string, Figures> f = Sweep(300, 201, 202, false);
  for (const Level& l : at300) {
    ASSERT_TRUE(f.count(l.key)) << l.key;
    EXPECT_GE(f[l.key].recall, l.recall) << l.key;
    EXPECT_GE(f[l.key].precision, l.precision) << l.key;
  }
  const struct {
    int dpi;
    double recall, precision;
  } others[] = {{150, 0.9, 0.9}, {600, 0.9, 0.9}};
  for (const auto& o : others) {
    f = Sweep(o.dpi, 203, 203, true);
    EXPECT_GE(f["recogniser/all"].recall, o.recall) << o.dpi;
    EXPECT_GE(f["recogniser/all"].precision, o.precision) << o.dpi;
    EXPECT_GE(f["recogniser/flags"].recall, 0.9) << o.dpi;
    EXPECT_GE(f["recogniser/accidentals"].recall, 0.9) << o.dpi;
  }
}

TEST(FixedSizeFigures, EngineObjectsListSymbolsAndAtoms) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto g = testsupport::RunProgram(PAGEGEN, {"symbols", "--seed", "204", "--staves", "2", "--spacing", "12",
                                             "--thickness", "1", "--dpi", "180", "--out", dir.Path("p.tif"),
                                             "--truth", dir.Path("p.json")});
  ASSERT_EQ(g.status, 0) << g.err;
  // Stopped after the recogniser (result 1), and the whole run (0).
  for (const std::string until : {"fssrecog_find", ""}) {
    std::vector<std::string> args = {"engine", dir.Path("p.tif"), "--as-is", "--objects"};
    if (!until.empty()) args.insert(args.end(), {"--until", until});
    auto e = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(e.status, 0) << e.err;
    pagegen::JsonValue v;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(e.out, &v, &error)) << error;
    EXPECT_EQ(v["result"].number, until.empty() ? 0 : 1) << until;
    const pagegen::JsonValue& objects = v["objects"];
    EXPECT_GT(objects["atoms"].number, 0) << until;
    ASSERT_GT(objects["symbols"].items.size(), 0u) << until;
    int live = 0;
    for (const auto& s : objects["symbols"].items) {
      EXPECT_GE(s["code"].number, 32);
      EXPECT_EQ(s["box"].items.size(), 4u);
      EXPECT_GE(s["cost"].number, 0);
      live += s["live"].boolean;
    }
    EXPECT_GT(live, 0) << until;
  }
}
