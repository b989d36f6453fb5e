// tallowmere-tool play and export aiff: the three-page score of the drawing
// fixtures played through the synthesiser into a WAV file under the stepped
// clock (the score window turns its pages as the music reaches them), a
// stave played from a bar of the second system, and the score's AIFF
// rendition, all checked with sox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const std::string kSox = "/usr/bin/sox";

bool Ready() { return std::filesystem::exists(kSoundFont) && std::filesystem::exists(kSox); }

double NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size());
}

// Every {"page":P,...,"at":T,...} object of a JSON array field, in order.
struct Entry {
  int page = 0, system = 0, bar = 0;
  double at = 0, due = 0;
};
std::vector<Entry> Entries(const std::string& json, const std::string& field) {
  std::vector<Entry> out;
  const size_t from = json.find("\"" + field + "\":[");
  if (from == std::string::npos) return out;
  const size_t to = json.find(']', from);
  const std::string list = json.substr(from, to - from);
  const std::regex object("\\{[^}]*\\}");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), object); it != std::sregex_iterator(); ++it) {
    const std::string o = it->str();
    Entry e;
    e.page = int(NumberAfter(o, "\"page\":"));
    e.system = int(NumberAfter(o, "\"system\":"));
    e.bar = int(NumberAfter(o, "\"bar\":"));
    e.at = NumberAfter(o, "\"at\":");
    e.due = NumberAfter(o, "\"due\":");
    out.push_back(e);
  }
  return out;
}

TEST(PlayCommand, ThreePagesFollowedInOrderWithTheirPagesTurned) {
  if (!Ready()) GTEST_SKIP() << "fluid-soundfont-gm or sox is not installed";
  testsupport::TempFolder dir;
  const std::string wav = dir.Path("pages.wav");
  const auto r = testsupport::RunProgram(
      TM_TOOL, {"play", std::string(TM_TEST_DATA) + "/render/pages.opt", "--render", wav});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"stopped_at_end\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"midi_written\":true"), std::string::npos);
  EXPECT_NE(r.out.find("\"midi_gone\":true"), std::string::npos);
  EXPECT_NE(r.out.find("\"button\":\"Play\""), std::string::npos);
  const double length = NumberAfter(r.out, "\"length\":");
  ASSERT_GT(length, 1);

  // Marked in order, each as soon as its bar began.
  const std::vector<Entry> marks = Entries(r.out, "marked");
  ASSERT_GE(marks.size(), 3u) << r.out;
  for (size_t i = 1; i < marks.size(); ++i) {
    const Entry& a = marks[i - 1];
    const Entry& b = marks[i];
    EXPECT_TRUE(b.page > a.page || (b.page == a.page && (b.system > a.system ||
                                                         (b.system == a.system && b.bar > a.bar))))
        << i;
    // A tick, or two for a page's first bar: the page turns first.
    EXPECT_GE(b.at, b.due - 1e-6) << i;
    EXPECT_LT(b.at - b.due, b.page != a.page ? 0.101 : 0.051) << i;
  }
  // The pages turn as the music reaches them: 2, then 3.
  const std::vector<Entry> turns = Entries(r.out, "turns");
  ASSERT_EQ(turns.size(), 2u) << r.out;
  EXPECT_EQ(turns[0].page, 2);
  EXPECT_EQ(turns[1].page, 3);
  for (const Entry& t : turns) {
    bool met = false;  // the turn comes with the first bar of its page
    for (const Entry& m : marks)
      if (m.page == t.page && !met) {
        EXPECT_NEAR(m.due, t.at, 0.051);
        met = true;
      }
    EXPECT_TRUE(met);
  }

  // There is sound, and as much as there is music.
  const auto stat = testsupport::RunProgram(kSox, {wav, "-n", "stat"});
  EXPECT_GT(NumberAfter(stat.err, "RMS     amplitude:"), 0.005) << stat.err;
  EXPECT_NEAR(NumberAfter(stat.err, "Length (seconds):"), length, 0.05 * length);
}

TEST(PlayCommand, AStaveFromABarOfTheSecondSystem) {
  if (!Ready()) GTEST_SKIP() << "fluid-soundfont-gm or sox is not installed";
  testsupport::TempFolder dir;
  const std::string doc = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";
  const auto all = testsupport::RunProgram(TM_TOOL, {"play", doc, "--render", dir.Path("all.wav")});
  ASSERT_EQ(all.status, 0) << all.out << all.err;
  const std::vector<Entry> every = Entries(all.out, "marked");
  ASSERT_FALSE(every.empty());
  // The first bar of the second system, counted over the page.
  int bar = 1;
  while (size_t(bar) <= every.size() && every[size_t(bar) - 1].system == 0) ++bar;
  ASSERT_LE(size_t(bar), every.size());
  const auto one = testsupport::RunProgram(
      TM_TOOL, {"play", doc, "--render", dir.Path("one.wav"), "--stave", "1", "--from-bar",
                std::to_string(bar)});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_NE(one.out.find("\"start_system\":1"), std::string::npos) << one.out;
  const std::vector<Entry> marks = Entries(one.out, "marked");
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(marks.front().system, 1);
  EXPECT_EQ(marks.front().bar, 0);
  EXPECT_LT(marks.size(), every.size());
  EXPECT_LT(NumberAfter(one.out, "\"length\":"), NumberAfter(all.out, "\"length\":"));

  // A bar the stave does not have: refused, nothing written.
  const auto none = testsupport::RunProgram(
      TM_TOOL, {"play", doc, "--render", dir.Path("none.wav"), "--stave", "1", "--from-bar", "99"});
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("none.wav")));
}

TEST(PlayCommand, ExportAiffIsAsLongAsTheScore) {
  if (!Ready()) GTEST_SKIP() << "fluid-soundfont-gm or sox is not installed";
  testsupport::TempFolder dir;
  const std::string doc = std::string(TM_TEST_DATA) + "/render/pages.opt";
  const auto played = testsupport::RunProgram(TM_TOOL, {"play", doc, "--render", dir.Path("p.wav")});
  ASSERT_EQ(played.status, 0) << played.err;
  const double length = NumberAfter(played.out, "\"length\":");
  const std::string aiff = dir.Path("pages.aiff");
  const auto r = testsupport::RunProgram(TM_TOOL, {"export", "aiff", doc, aiff});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto type = testsupport::RunProgram(kSox, {"--i", "-t", aiff});
  EXPECT_EQ(type.out, "aiff\n");
  const auto seconds = testsupport::RunProgram(kSox, {"--i", "-D", aiff});
  EXPECT_NEAR(std::atof(seconds.out.c_str()), length, 0.05 * length);
}

}  // namespace
