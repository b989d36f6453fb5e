// The candidate graph and ambiguity resolution measured on a fixed sample
// of generated pages: only the candidates left standing are matched with
// the truth (through tallowmere-tool engine, tools/eval/live_objects.py
// and the object matcher), and a page reads the same on every run.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

pagegen::JsonValue Parse(const std::string& text) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(text, &v, &error)) << error << "\n" << text.substr(0, 300);
  return v;
}

struct Sums {
  std::map<std::string, int> truth, found, matched;
  double Recall(const std::string& k) { return truth[k] ? double(matched[k]) / truth[k] : 1; }
  double Precision(const std::string& k) { return found[k] ? double(matched[k]) / found[k] : 1; }
};

// Reads a page of `kind` and adds its live figures; the engine's output.
std::string Read(const testsupport::TempFolder& dir, const std::string& kind, int seed, int dpi,
                 const std::vector<std::string>& kinds, Sums* s) {
  auto g = testsupport::RunProgram(PAGEGEN, {kind, "--seed", std::to_string(seed), "--dpi", std::to_string(dpi),
                                             "--out", dir.Path("page.tif"), "--truth", dir.Path("page.json")});
  EXPECT_EQ(g.status, 0) << g.err;
  auto e = testsupport::RunProgram(TM_TOOL, {"engine", dir.Path("page.tif"), "--as-is", "--objects", "--graph"});
  EXPECT_EQ(e.status, 0) << e.err;
  std::ofstream(dir.Path("engine.json")) << e.out;
  auto l = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/live_objects.py",
                                                        dir.Path("engine.json"), dir.Path("live.json")});
  EXPECT_EQ(l.status, 0) << l.err;
  std::vector<std::string> args = {TM_SOURCE_DIR "/tools/eval/match_objects.py", dir.Path("page.json"),
                                   dir.Path("live.json")};
  args.insert(args.end(), kinds.begin(), kinds.end());
  auto m = testsupport::RunProgram("/usr/bin/python3", args);
  EXPECT_EQ(m.status, 0) << m.err;
  pagegen::JsonValue f = Parse(m.out);
  for (const std::string& k : kinds) {
    s->truth[k] += int(f[k].num("truth"));
    s->found[k] += int(f[k].num("found"));
    s->matched[k] += int(f[k].num("matched"));
  }
  return e.out;
}

TEST(GraphFigures, NotesPagesAt300DpiKeepTheTrueCandidatesOnly) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  Sums s;
  std::string first;
  for (int seed : {9100, 9101}) {
    const std::string out = Read(dir, "notes", seed, 300, {"heads", "ledger", "barlines", "stems"}, &s);
    if (first.empty()) first = out;
  }
  EXPECT_GT(s.truth["heads"], 30);
  for (const char* k : {"heads", "barlines", "stems"}) {
    EXPECT_GE(s.Recall(k), 0.98) << k;
    EXPECT_GE(s.Precision(k), 0.98) << k;
  }
  EXPECT_GE(s.Precision("ledger"), 0.98);

  pagegen::JsonValue graph = Parse(first)["graph"];
  EXPECT_GT(graph["joints"].num("1-2"), 0);  // heads on stems
  EXPECT_GT(graph["joints"].num("2-7"), 0);  // heads on ledger lines
  EXPECT_FALSE(graph["capmet"].boolean);
  // The same page, the same graph and the same reading.
  Sums again;
  EXPECT_EQ(Read(dir, "notes", 9100, 300, {"heads"}, &again), first);
}

TEST(GraphFigures, BeamsPageAt300Dpi) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  Sums s;
  Read(dir, "beams", 9100, 300, {"heads", "beams", "stems"}, &s);
  EXPECT_GT(s.truth["beams"], 50);
  for (const char* k : {"beams", "stems"}) {
    EXPECT_GE(s.Recall(k), 0.97) << k;
    EXPECT_GE(s.Precision(k), 0.97) << k;
  }
  EXPECT_GE(s.Precision("heads"), 0.98);
}

}  // namespace
