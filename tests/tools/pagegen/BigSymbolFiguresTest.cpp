// Clefs, time signatures, rests and key signatures as the big-symbol finder
// and the key-signature reader leave them, on a small fixed sample of drawn
// pages (bench/reading/symbols-sweep: a `pagegen symbols` page and a
// `pagegen keyclumps` page at 300 dpi), with the engine's symbols and with
// the application's own recognisers alone, at the levels below (the levels
// reached, not the goals: the templates hold no C clefs and no rests
// shorter than a sixteenth, a change clef's upper parts are narrower than
// their templates let a window be, rests are matched only at their usual
// places, half and whole rests are taken for each other, and rests found
// inside a time signature stand until the stave group's passes). The sample
// is small: a figure moves by a symbol or two whenever the drawn pages
// change.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"

namespace {

struct Figures {
  double recall = 1, precision = 1, rate = 1, trebleBassRate = 1;
};

std::map<std::string, Figures> Sweep(bool ownOnly) {
  std::vector<std::string> args = {std::string(TM_SOURCE_DIR) + "/bench/reading/symbols-sweep", TM_BINARY_DIR, "300",
                                   "11", "11"};
  if (ownOnly) args.push_back("--own-only");
  auto r = testsupport::RunProgram("/usr/bin/python3", args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Figures> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    pagegen::JsonValue v;
    std::string error;
    EXPECT_TRUE(pagegen::ParseJson(line, &v, &error)) << error;
    Figures& f = out[v["kind"].text];
    if (v.has("recall")) f.recall = v["recall"].number, f.precision = v["precision"].number;
    if (v.has("rate")) f.rate = v["rate"].number, f.trebleBassRate = v["trebleBassRate"].number;
  }
  return out;
}

TEST(BigSymbolFigures, ClefsTimesRestsAndKeysOnDrawnPages) {
  const struct {
    bool ownOnly;
    const char* kind;
    double recall, precision;
  } levels[] = {
      {false, "clefs", 0.9, 0.95}, {false, "times", 0.9, 0.95}, {false, "rests", 0.95, 0.85},
      {false, "all", 0.9, 0.9},    {true, "clefs", 0.4, 0.9},   {true, "times", 0.9, 0.9},
      {true, "rests", 0.45, 0.45},
  };
  std::map<std::string, Figures> f[2] = {Sweep(false), Sweep(true)};
  for (const auto& l : levels) {
    ASSERT_TRUE(f[l.ownOnly].count(l.kind)) << l.kind;
    EXPECT_GE(f[l.ownOnly][l.kind].recall, l.recall) << l.kind << (l.ownOnly ? " own" : "");
    EXPECT_GE(f[l.ownOnly][l.kind].precision, l.precision) << l.kind << (l.ownOnly ? " own" : "");
  }
  // Keys: the engine's on every stave; the own reader's after every treble
  // and bass clef (it has no C clef to start from).
  EXPECT_GE(f[0]["keys"].rate, 0.98);
  EXPECT_GE(f[1]["keys"].trebleBassRate, 0.98);
}

}  // namespace
