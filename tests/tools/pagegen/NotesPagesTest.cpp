// pagegen notes: what its pages hold, and the ledger-line, barline and
// notehead finders measured on a fixed sample of them at 150, 300 and
// 600 dpi (through tallowmere-tool engine and the object matcher).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros can only return from a void function. On
// bad text the test is marked failed and the caller goes on with whatever was parsed.
pagegen::JsonValue Parse(const std::string& text) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(text, &v, &error)) << error << "\n" << text.substr(0, 300);
  return v;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Always six staves, written as leaf.tif with its truth in leaf.json. The exit status is left for
// the caller to check, and a second call with the same leaf writes to the same two paths.
testsupport::ToolResult Notes(const testsupport::TempFolder& dir, int seed, int dpi, const std::string& leaf) {
  return testsupport::RunProgram(PAGEGEN, {"notes", "--seed", std::to_string(seed), "--dpi", std::to_string(dpi),
                                           "--staves", "6", "--out", dir.Path(leaf + ".tif"), "--truth",
                                           dir.Path(leaf + ".json")});
}

TEST(NotesPages, EveryKindOfHeadLedgerLinesStemsAndJoinedBarlines) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto r = Notes(dir, 3, 300, "a");
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue t = Parse(Slurp(dir.Path("a.json")));
  std::set<double> types;
  int lines = 0, spaces = 0, far = 0;
  for (const auto& h : t["heads"].items) {
    // Types are kept in a set so that the check after the loop is exact: a type that is absent
    // fails it, and so does one that is not listed.
    types.insert(h.num("type"));
    (int(h.num("p")) % 2 == 0 ? lines : spaces) += 1;
    EXPECT_LT(h.num("left"), h.num("right"));
    EXPECT_LT(h.num("top"), h.num("bottom"));
    // The box is half open: a head's row may equal top but must stay below bottom.
    EXPECT_GE(h.num("row"), h.num("top"));
    EXPECT_LT(h.num("row"), h.num("bottom"));
  }
  EXPECT_EQ(types, (std::set<double>{0, 1, 2, 4}));
  EXPECT_GT(lines, 0);
  EXPECT_GT(spaces, 0);
  for (const auto& l : t["ledger"].items) {
    const int p = int(l.num("p"));
    // Positions count half spaces from the middle line, so even ones are lines. The stave's own
    // lines are -4 to 4, the first ledger line is 6, and the fourth is 4 + 2 * 4 = 12.
    EXPECT_TRUE(p % 2 == 0 && std::abs(p) >= 6 && std::abs(p) <= 12) << p;
    far += std::abs(p) == 12;
  }
  EXPECT_GT(far, 0);  // the fourth ledger line
  int joined = 0, up = 0, down = 0;
  for (const auto& b : t["barlines"].items) joined += b["below"].boolean;
  EXPECT_GT(joined, 0);
  // Stems up from a head's right side end on its row; stems down start there.
  for (const auto& s : t["stems"].items)
    for (const auto& h : t["heads"].items) {
      if (std::abs(s.num("bottom") - h.num("row")) <= 1 && s.num("right") == h.num("right")) ++up;
      if (std::abs(s.num("top") - h.num("row")) <= 1 && s.num("left") == h.num("left")) ++down;
    }
  EXPECT_GT(up, 0);
  EXPECT_GT(down, 0);
  // Has to stop the test here, since staves 0 and 1 are indexed next.
  ASSERT_EQ(t["staves"].items.size(), 6u);
  EXPECT_EQ(t["staves"].items[0].num("brace"), 1);
  EXPECT_EQ(t["staves"].items[1].num("brace"), 0);

  // The same seed draws the same page.
  ASSERT_EQ(Notes(dir, 3, 300, "b").status, 0);
  EXPECT_EQ(Slurp(dir.Path("a.tif")), Slurp(dir.Path("b.tif")));
  EXPECT_EQ(Slurp(dir.Path("a.json")), Slurp(dir.Path("b.json")));

  // A resolution of 100, an optical value of 19, a seed that is no number, and a call without
  // --out and --truth. Each must end with status 2 and say something on stderr.
  for (auto bad : std::vector<std::vector<std::string>>{
           {"notes", "--seed", "1", "--dpi", "100", "--out", dir.Path("c.tif"), "--truth", dir.Path("c.json")},
           {"notes", "--seed", "1", "--optical", "19", "--out", dir.Path("c.tif"), "--truth", dir.Path("c.json")},
           {"notes", "--seed", "x", "--out", dir.Path("c.tif"), "--truth", dir.Path("c.json")},
           {"notes", "--seed", "1"}}) {
    auto b = testsupport::RunProgram(PAGEGEN, bad);
    EXPECT_EQ(b.status, 2) << bad[3];
    EXPECT_FALSE(b.err.empty());
  }
}

// Recall and precision summed over the pages of one resolution.
struct Sums {
  // Keyed by "heads", "ledger" and "barlines". A ratio with nothing to divide by counts as 1, so a
  // kind that never occurs passes any limit. The cast keeps the division from being an integer
  // one: 198 matched of 200 gives 0.99, not 0.
  std::map<std::string, int> truth, found, matched;
  double Recall(const std::string& k) { return truth[k] ? double(matched[k]) / truth[k] : 1; }
  double Precision(const std::string& k) { return found[k] ? double(matched[k]) / found[k] : 1; }
};

// Runs the seeds first to first + pages - 1 and adds up raw counts instead of averaging ratios, so
// a page with many objects weighs more than a sparse one. The files of one page are overwritten by
// the next.
Sums Measure(int dpi, int first, int pages) {
  testsupport::TempFolder dir;
  EXPECT_TRUE(dir.Made());
  Sums s;
  for (int seed = first; seed < first + pages; ++seed) {
    auto g = Notes(dir, seed, dpi, "page");
    EXPECT_EQ(g.status, 0) << g.err;
    auto e = testsupport::RunProgram(TM_TOOL, {"engine", dir.Path("page.tif"), "--as-is", "--objects"});
    EXPECT_EQ(e.status, 0) << e.err;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the matcher opens it.
    std::ofstream(dir.Path("engine.json")) << e.out;
    auto m = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/match_objects.py",
                                                          dir.Path("page.json"), dir.Path("engine.json"), "heads",
                                                          "ledger", "barlines"});
    EXPECT_EQ(m.status, 0) << m.err;
    pagegen::JsonValue f = Parse(m.out);
    for (const char* k : {"heads", "ledger", "barlines"}) {
      s.truth[k] += int(f[k].num("truth"));
      s.found[k] += int(f[k].num("found"));
      s.matched[k] += int(f[k].num("matched"));
    }
  }
  return s;
}

// Fixed held-out seeds (the finders were tuned on others).
TEST(NotesPages, FindersOnThePagesAt300Dpi) {
  // Seeds 9000 to 9003. The check on the number of heads guards the recall below, which would be 1
  // if the pages held none.
  Sums s = Measure(300, 9000, 4);
  EXPECT_GT(s.truth["heads"], 100);
  EXPECT_GE(s.Recall("heads"), 0.99);  // a candidate of the right type
  EXPECT_GE(s.Recall("barlines"), 0.99);
  EXPECT_GE(s.Precision("barlines"), 0.98);
  EXPECT_GE(s.Recall("ledger"), 0.99);
}

TEST(NotesPages, FindersOnThePagesAt150And600Dpi) {
  for (int dpi : {150, 600}) {
    // Takes 3 pages at 150 dpi and 2 at 600, all from the seeds used at 300 dpi, with limits of
    // 0.97 throughout.
    Sums s = Measure(dpi, 9000, dpi == 150 ? 3 : 2);
    EXPECT_GE(s.Recall("heads"), 0.97) << dpi;
    EXPECT_GE(s.Recall("barlines"), 0.97) << dpi;
    EXPECT_GE(s.Precision("barlines"), 0.97) << dpi;
    EXPECT_GE(s.Recall("ledger"), 0.97) << dpi;
  }
}

}  // namespace
