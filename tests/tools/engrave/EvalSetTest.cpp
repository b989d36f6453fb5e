// The evaluation set's sample (tools/engrave/make-eval-set --sample, made at
// build time): a perfect read of each page, the score itself cut to the
// page, scores right on every figure and a read spoilt in one thing costs
// that thing; and the whole road on the sample holds the figures of
// eval-baseline.json within its margin.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kSet = std::string(TM_EVAL_SAMPLE) + "/";
const std::string kPython = "/usr/bin/python3";

pagegen::JsonValue Parse(const std::string& text) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(text, &v, &error)) << error << "\n" << text;
  return v;
}

std::vector<std::string> SamplePages() {
  pagegen::JsonValue index;
  std::string error;
  EXPECT_TRUE(pagegen::ReadJsonFile(kSet + "index.json", &index, &error)) << error;
  std::vector<std::string> out;
  for (const auto& e : index["entries"].items)
    if (!e["page"].text.empty()) out.push_back(e["page"].text);
  return out;
}

std::string PerfectRead(const std::string& page) {
  const auto r = testsupport::RunProgram(
      kPython, {TM_SOURCE_DIR "/tools/engrave/evalscores.py", kSet + "pages/" + page + ".json"});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

pagegen::JsonValue ScorePage(const std::string& xml, const std::string& page) {
  const auto r = testsupport::RunProgram(
      kPython, {TM_SOURCE_DIR "/tools/eval/eval_page.py", xml, kSet + "pages/" + page + ".json"});
  EXPECT_EQ(r.status, 0) << r.err;
  return Parse(r.out);
}

double Figure(const pagegen::JsonValue& fig, const std::string& name) {
  const auto& f = fig[name];
  return f.has("f1") ? f.num("f1") : f.num("rate");
}

const char* const kFigures[] = {"notes", "rests", "bars", "barlines", "clefs", "keys", "times", "note_f1", "ties",
                                "slurs", "dynamics", "wedges", "articulations", "frets", "texts", "lyrics"};

TEST(EvalSet, APerfectReadOfEverySamplePageScoresRightOnEveryFigure) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const auto pages = SamplePages();
  ASSERT_FALSE(pages.empty());
  for (const auto& page : pages) {
    const std::string xml = dir.Path(page + ".xml");
    ASSERT_TRUE(testsupport::WriteFileText(xml, PerfectRead(page)));
    const auto fig = ScorePage(xml, page);
    for (const char* name : kFigures) EXPECT_EQ(Figure(fig, name), 1.0) << page << " " << name;
  }
}

// What a read that loses one thing costs: that figure falls, the notes stay
// right. Each spoil takes elements out of the perfect read.
TEST(EvalSet, AReadThatLosesOneThingCostsThatThing) {
  struct Spoil {
    const char* page;  // a sample page's name holds this
    const char* figure;
    const char* drop;  // a pattern of what is taken out
  };
  const Spoil spoils[] = {
      {"lyrics", "lyrics", "<lyric .*?</lyric>"},
      {"figures", "ties", "<tie type=\"start\"/>|<tied type=\"start\"/>"},
      {"figures", "slurs", "<slur type=\"start\"[^>]*/>"},
      {"guitar", "frets", "<technical>.*?</technical>"},
      {"piano", "texts", "<work>.*?</work>|<credit .*?</credit>|<identification>.*?</identification>"},
  };
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const auto pages = SamplePages();
  for (const auto& s : spoils) {
    std::string page;
    for (const auto& p : pages)
      if (p.find(s.page) != std::string::npos) page = p;
    ASSERT_FALSE(page.empty()) << s.page;
    const std::string spoilt = std::regex_replace(PerfectRead(page), std::regex(s.drop), "");
    const std::string xml = dir.Path(page + "-" + s.figure + ".xml");
    ASSERT_TRUE(testsupport::WriteFileText(xml, spoilt));
    const auto fig = ScorePage(xml, page);
    EXPECT_GT(fig[s.figure].num("truth"), 0) << page << " " << s.figure;
    EXPECT_EQ(fig[s.figure].num("right"), 0) << page << " " << s.figure;
    EXPECT_EQ(Figure(fig, "note_f1"), 1.0) << page << " " << s.figure;
  }
}

// The time is printed once, at the score's start: the truth of the first
// page carries it on every bar, that of a later page (which prints none)
// on no bar, and a perfect read of the later page exports none.
TEST(EvalSet, OnlyThePageThatPrintsTheTimeIsScoredOnIt) {
  const char* const code =
      "import sys, json\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import evalscores as e\n"
      "s = e.make('long', 1)\n"
      "out = {}\n"
      "for name, systems in (('first', [(0, 9), (10, 20)]), ('later', [(99, 109), (110, 119)])):\n"
      "    t = e.page_truth(s, systems)\n"
      "    out[name] = [sum('time' in b for b in t['bars']), len(t['bars'])]\n"
      "    out[name + ' xml'] = e.musicxml(s, systems).count('<time>')\n"
      "print(json.dumps(out))\n";
  const auto r = testsupport::RunProgram(kPython, {"-c", code, TM_SOURCE_DIR "/tools/engrave"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto v = Parse(r.out);
  EXPECT_GT(v["first"].items[1].number, 0);
  EXPECT_EQ(v["first"].items[0].number, v["first"].items[1].number);
  EXPECT_GT(v["first xml"].number, 0);
  EXPECT_GT(v["later"].items[1].number, 0);
  EXPECT_EQ(v["later"].items[0].number, 0);
  EXPECT_EQ(v["later xml"].number, 0);
}

TEST(EvalSet, TheWholeRoadOnTheSampleHoldsTheBaseline) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const auto r = testsupport::RunProgram(
      kPython, {TM_SOURCE_DIR "/bench/reading/eval-sweep", dir.Path("out"), "--tool", TM_TOOL, "--set", kSet,
                "--sample", "--check", TM_SOURCE_DIR "/tests/tools/engrave/eval-baseline.json"});
  std::printf("%s", r.out.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
