// The heads of the read (tallowmere-tool records --until heads) on a fixed
// held-out sample of pagegen notes pages, with the engine and with the
// application's own recognisers alone (--own-only), through the matcher
// tools/eval/matchers/records_heads.py. The floors are the levels reached;
// the goals are 0.99 with the engine and 0.97 for own filled and open heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

struct Sums {
  std::map<std::string, double> truth, found, matched;
  double stems = 0, stemsRight = 0;
  double Recall(const std::string& k) { return truth[k] ? matched[k] / truth[k] : 1; }
  double Precision(const std::string& k) { return found[k] ? matched[k] / found[k] : 1; }
};

Sums Measure(bool ownOnly) {
  testsupport::TempFolder dir;
  EXPECT_TRUE(dir.Made());
  Sums s;
  for (int seed : {9100, 9101})
    for (int spacing : {12, 20, 31}) {
      auto g = testsupport::RunProgram(PAGEGEN, {"notes", "--seed", std::to_string(seed), "--spacing",
                                                 std::to_string(spacing), "--staves", "4", "--out",
                                                 dir.Path("page.tif"), "--truth", dir.Path("page.json")});
      EXPECT_EQ(g.status, 0) << g.err;
      std::vector<std::string> args{"records", dir.Path("page.tif"), "--until", "heads"};
      if (ownOnly) args.push_back("--own-only");
      auto r = testsupport::RunProgram(TM_TOOL, args);
      EXPECT_EQ(r.status, 0) << r.err;
      std::ofstream(dir.Path("records.json")) << r.out;
      auto m = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/matchers/records_heads.py",
                                                            dir.Path("page.json"), dir.Path("records.json")});
      EXPECT_EQ(m.status, 0) << m.err;
      pagegen::JsonValue f;
      std::string error;
      EXPECT_TRUE(pagegen::ParseJson(m.out, &f, &error)) << error << m.out;
      for (const char* k : {"all", "filled", "open"}) {
        s.truth[k] += f[k].num("truth");
        s.found[k] += f[k].num("found");
        s.matched[k] += f[k].num("matched");
      }
      s.stems += f["stems"].num("heads");
      s.stemsRight += f["stems"].num("right");
    }
  return s;
}

TEST(HeadRecords, WithTheEngine) {
  Sums s = Measure(false);
  EXPECT_GT(s.truth["all"], 60);
  EXPECT_GE(s.Recall("all"), 0.99);
  EXPECT_GE(s.Precision("all"), 0.99);
}

TEST(HeadRecords, TheApplicationsOwnHeadsAlone) {
  Sums s = Measure(true);
  // Semibreves are the engine's: alone, the reader drops the outlines it
  // reads as open heads, having found no stem on them.
  EXPECT_GE(s.Recall("filled"), 0.9);
  EXPECT_GE(s.Precision("filled"), 0.95);
  EXPECT_GE(s.Recall("open"), 0.97);
  EXPECT_GE(s.Precision("open"), 0.97);
  EXPECT_GE(s.stemsRight / std::max(1.0, s.stems), 0.95);
}

}  // namespace
