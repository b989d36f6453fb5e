// The engraved corpus (tools/engrave/make-corpus, its small set made at
// build time): the truth holds together, stave finding and line removal
// meet their figures on it at every resolution, so do the ledger-line,
// barline and notehead finders, and the symbols matcher scores it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kDir = std::string(TM_ENGRAVED_CORPUS) + "/";

std::vector<std::string> Pages() {
  std::vector<std::string> out;
  std::ifstream in(kDir + "pages.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

pagegen::JsonValue Truth(const std::string& page) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ReadJsonFile(kDir + page + ".json", &v, &error)) << error;
  return v;
}

// Half spacings below the middle line of a pitch on a stave with this clef
// (diatonic steps from C0: 7 * octave + step).
int PitchPosition(int code, const pagegen::JsonValue& note) {
  static const std::string kSteps = "CDEFGAB";
  const int steps = 7 * int(note.num("octave")) + int(kSteps.find(note["step"].text));
  const int middle = code == 80 ? 7 * 4 + 6 : code == 81 ? 7 * 3 + 1 : 7 * 4;  // B4, D3, C4
  return middle - steps;
}

TEST(EngravedCorpus, TruthTiesNotesToHeadsAtTheirPitch) {
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 10u);
  for (const std::string& page : pages) {
    const auto t = Truth(page);
    std::map<std::string, const pagegen::JsonValue*> heads;
    for (const auto& h : t["heads"].items) heads[h["id"].text] = &h;
    int notes = 0;
    for (const auto& n : t["notes"].items) {
      ++notes;
      ASSERT_TRUE(heads.count(n["head"].text)) << page << " " << n["head"].text;
      const auto& h = *heads[n["head"].text];
      EXPECT_EQ(h.num("stave"), n.num("stave")) << page;
      // The clef in force: the last one left of the head on its stave.
      int clef = 0, at = -1;
      for (const auto& s : t["symbols"].items) {
        const int code = int(s.num("code"));
        const int left = int(s["box"].items[0].number);
        if (code >= 80 && code <= 82 && s.num("stave") == h.num("stave") && left < h.num("left") && left > at)
          clef = code, at = left;
      }
      ASSERT_NE(clef, 0) << page;
      EXPECT_EQ(h.num("p"), PitchPosition(clef, n)) << page << " " << n["head"].text;
      const double row = t["staves"].items[size_t(h.num("stave"))]["rows"].items[2].number +
                         h.num("p") * t["staves"].items[size_t(h.num("stave"))].num("spacing") / 2;
      EXPECT_NEAR(h.num("row"), row, 0.51) << page;
    }
    EXPECT_EQ(notes, int(heads.size())) << page;
  }
}

TEST(EngravedCorpus, ObjectsScaleWithTheResolution) {
  for (const char* score : {"ledgers-p1", "piano-p1"}) {
    const auto a = Truth(std::string(score) + "-300"), b = Truth(std::string(score) + "-600");
    for (const char* kind : {"heads", "ledger", "barlines", "stems", "beams", "slurs", "symbols", "notes", "rests"}) {
      ASSERT_EQ(a[kind].items.size(), b[kind].items.size()) << score << " " << kind;
    }
    for (size_t i = 0; i < a["heads"].items.size(); ++i) {
      const auto &h = a["heads"].items[i], &g = b["heads"].items[i];
      EXPECT_EQ(h.num("p"), g.num("p"));
      EXPECT_EQ(h.num("type"), g.num("type"));
      for (const char* edge : {"left", "right", "top", "bottom"}) EXPECT_NEAR(2 * h.num(edge), g.num(edge), 2.0);
    }
  }
}

// One test a resolution, so that CTest scores them side by side.
class EngravedCorpusStaves : public testing::TestWithParam<int> {};

TEST_P(EngravedCorpusStaves, StaveFindingAndLineRemoval) {
  const std::string dpi = std::to_string(GetParam());
  const auto r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/score_staves.py", TM_TOOL,
                                                              PAGEGEN, TM_ENGRAVED_CORPUS, "ledgers-p1-" + dpi,
                                                              "piano-p1-" + dpi});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  int pages = 0;
  for (std::string line; std::getline(lines, line);) {
    pagegen::JsonValue j;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(line, &j, &error)) << error;
    std::printf("%s\n", line.c_str());
    if (!j.has("page")) continue;
    ++pages;
    const std::string page = j["page"].text;
    EXPECT_TRUE(j["systems_right"].boolean) << page;
    EXPECT_EQ(j["staves"].items[0].number, j["staves"].items[1].number) << page;
    EXPECT_LE(j.num("rows_rms"), 0.5) << page;
    EXPECT_LE(j.num("rows_worst"), 1.0) << page;
    EXPECT_GE(j.num("line_erased"), 0.99) << page;
    EXPECT_GE(j.num("symbols_kept"), 0.98) << page;
  }
  EXPECT_EQ(pages, 2);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EngravedCorpusStaves, testing::Values(150, 200, 300, 400, 600));

// Ledger lines, barlines and heads found on the small set, summed over
// its pages at one resolution. "In reach" leaves out what the finders do
// not look for: lines past the fourth ledger line, heads beyond them and
// breves (they come from the fixed-size symbols).
// The engine's objects on the small set's two pages at `dpi` (only those
// standing once the candidate graph is resolved, when `live`), matched
// with the truth: each kind's counts summed over the pages, as
// "kind.field". Empty after a failure, which is reported.
static std::map<std::string, double> MatchedOnTheSmallSet(int dpi, bool live, const std::vector<std::string>& kinds) {
  testsupport::TempFolder dir;
  if (!dir.Made()) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  std::map<std::string, double> sum;
  for (const char* score : {"ledgers-p1-", "piano-p1-"}) {
    const std::string page = kDir + score + std::to_string(dpi);
    std::vector<std::string> engine = {"engine", page + ".tif", "--as-is", "--objects"};
    if (live) engine.push_back("--graph");
    const auto e = testsupport::RunProgram(TM_TOOL, engine);
    if (e.status != 0) {
      ADD_FAILURE() << page << ": " << e.err;
      return {};
    }
    std::ofstream(dir.Path("engine.json")) << e.out;
    std::string objects = dir.Path("engine.json");
    if (live) {
      const auto l = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/live_objects.py",
                                                                  objects, dir.Path("live.json")});
      if (l.status != 0) {
        ADD_FAILURE() << page << ": " << l.err;
        return {};
      }
      objects = dir.Path("live.json");
    }
    std::vector<std::string> match = {TM_SOURCE_DIR "/tools/eval/match_objects.py", page + ".json", objects};
    match.insert(match.end(), kinds.begin(), kinds.end());
    const auto m = testsupport::RunProgram("/usr/bin/python3", match);
    pagegen::JsonValue j;
    std::string error;
    if (m.status != 0 || !pagegen::ParseJson(m.out, &j, &error)) {
      ADD_FAILURE() << page << ": " << m.err << error;
      return {};
    }
    std::printf("%s %s", score, m.out.c_str());
    for (const std::string& kind : kinds)
      for (const char* f : {"truth", "found", "matched", "in_reach_truth", "in_reach_matched"})
        if (j[kind.c_str()].has(f)) sum[kind + "." + f] += j[kind.c_str()].num(f);
  }
  return sum;
}

class EngravedCorpusObjects : public testing::TestWithParam<int> {};

TEST_P(EngravedCorpusObjects, LedgerLinesBarlinesAndHeads) {
  const int dpi = GetParam();
  std::map<std::string, double> sum = MatchedOnTheSmallSet(dpi, false, {"heads", "ledger", "barlines"});
  ASSERT_FALSE(sum.empty());
  auto ratio = [&](const std::string& a, const std::string& b) { return sum[b] > 0 ? sum[a] / sum[b] : 1.0; };
  // The figures reached, a little below: 150 dpi loses a few more heads.
  const double heads = dpi == 150 ? 0.96 : 0.99;
  EXPECT_GE(ratio("barlines.matched", "barlines.truth"), 0.99);
  EXPECT_GE(ratio("barlines.matched", "barlines.found"), dpi == 150 ? 0.97 : 0.99);
  EXPECT_GE(ratio("ledger.in_reach_matched", "ledger.in_reach_truth"), 0.99);
  EXPECT_GE(ratio("ledger.matched", "ledger.truth"), 0.96);
  EXPECT_GE(ratio("heads.in_reach_matched", "heads.in_reach_truth"), heads);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EngravedCorpusObjects, testing::Values(150, 300, 600));

// The heads left standing once the candidate graph is resolved, on the
// same pages: at 150 dpi the chords on ledger lines and the heads hanging
// on stems beside them are what the graph most easily loses.
TEST_P(EngravedCorpusObjects, HeadsStandingAfterTheGraph) {
  const int dpi = GetParam();
  std::map<std::string, double> sum = MatchedOnTheSmallSet(dpi, true, {"heads"});
  ASSERT_FALSE(sum.empty());
  // Reached: 150 dpi .968 of the heads in reach, .972 of those standing
  // right; 300 and 600 dpi .977 and 1.0.
  EXPECT_GE(sum["heads.in_reach_matched"] / sum["heads.in_reach_truth"], dpi == 150 ? 0.95 : 0.97);
  EXPECT_GE(sum["heads.matched"] / sum["heads.found"], dpi == 150 ? 0.96 : 0.99);
}

// The fixed-size symbols of the small set cut at their true boxes (the true
// stems erased first, as the run erases them before reading flags) and
// classified with the shipped references: the true class among the
// candidates. Time signature digits touch each other across the middle
// line, so their shapes are not cut apart and they hold the figures down.
TEST(EngravedCorpus, SymbolsCutAtTheirBoxesAreKnown) {
  struct Case {
    int dpi;
    double among;
  } cases[] = {{150, 85}, {300, 88}, {600, 90}};
  for (const Case& c : cases) {
    const auto r = testsupport::RunProgram(TM_LEARNED, {"--engraved", kDir, "--dpi", std::to_string(c.dpi), "--data",
                                                        TM_SOURCE_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary is the last line.
    const size_t end = r.out.find_last_not_of('\n');
    ASSERT_NE(end, std::string::npos);
    const size_t start = r.out.rfind('\n', end);
    const std::string summary = r.out.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
    pagegen::JsonValue j;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(summary, &j, &error)) << error << summary;
    EXPECT_GT(j.num("symbols"), 100) << c.dpi;
    EXPECT_GE(j.num("among"), c.among) << c.dpi << "\n" << r.out;
  }
}

TEST(EngravedCorpus, SymbolsMatcherPairsByCodeStaveAndOverlap) {
  testsupport::TempFolder dir;
  const std::string truth = kDir + "piano-p1-300.json";
  const auto t = Truth("piano-p1-300");
  const auto& items = t["symbols"].items;
  ASSERT_GT(items.size(), 2u);
  // The truth's own symbols as the engine would list them, the first one
  // with another code and the second moved off by its width.
  std::string found = "{\"objects\":{\"symbols\":[";
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& b = items[i]["box"].items;
    const int dx = i == 1 ? int(b[2].number - b[0].number) : 0;
    found += (i ? ",{" : "{") + std::string("\"code\":") + std::to_string(i == 0 ? 1 : int(items[i].num("code"))) +
             ",\"stave\":" + std::to_string(int(items[i].num("stave"))) + ",\"box\":[" +
             std::to_string(int(b[0].number) + dx) + "," + std::to_string(int(b[1].number)) + "," +
             std::to_string(int(b[2].number) + dx) + "," + std::to_string(int(b[3].number)) + "]}";
  }
  found += "]}}\n";
  {
    std::ofstream out(dir.Path("found.json"));
    out << found;
  }
  const auto r = testsupport::RunProgram(
      "/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/match_objects.py", truth, dir.Path("found.json"), "symbols"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue j;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &j, &error)) << error;
  EXPECT_EQ(j["symbols"].num("truth"), double(items.size()));
  EXPECT_EQ(j["symbols"].num("matched"), double(items.size() - 2));
  EXPECT_EQ(j["symbols"].num("wrong_code"), 1);
}

}  // namespace
