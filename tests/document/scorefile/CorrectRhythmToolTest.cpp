// tallowmere-tool correct-rhythm: a bar with a dot too many in 4/4 is
// mended and saved; with --voices-only its rhythm stays. --bars lists each
// bar's fit and bytes, a rest of whole bars fills its bar, and --inject
// puts one error into a bar first (only where the bar has an event for it).
#include <string>

#include "document/ScoreFile.h"
#include "ScoreDocFixture.h"
#include "support/core/RunTool.h"
#include "support/score/StreamBuilder.h"

namespace scoredoc {
namespace {

using testsupport::ChordFields;

ChordFields Quarter(int dots = 0) {
  ChordFields c;
  c.notes = {testsupport::NoteByte(16)};
  c.duration = 5;
  c.dots = dots;
  return c;
}

class CorrectRhythmToolTest : public ScoreDocTest {};

TEST_F(CorrectRhythmToolTest, DottedQuarterInFourFourIsMended) {
  testsupport::ScoreBuilder score(2);
  score.Slot(1).TimeSig(4, 5).Chord(Quarter()).Chord(Quarter(1)).Chord(Quarter()).Chord(Quarter()).Barline(0);
  score.Slot(1).Chord(Quarter()).Chord(Quarter()).Chord(Quarter()).Chord(Quarter()).Barline(0);
  score.EndSystem();
  score.EndPage();
  score.EndScore();
  score.Install();
  ASSERT_TRUE(SaveManscrptFile(Prog(File("in.opt")).c_str(), false, 0, false, false, 0));

  testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"correct-rhythm", File("in.opt"), File("voices.opt"), "--voices-only"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"fitBefore\":1,\"fitAfter\":1,\"changed\":0"), std::string::npos) << r.out;

  r = testsupport::RunProgram(TM_TOOL, {"correct-rhythm", File("in.opt"), File("out.opt")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"fitBefore\":1,\"fitAfter\":2,\"changed\":1"), std::string::npos) << r.out;

  r = testsupport::RunProgram(TM_TOOL, {"correct-rhythm", File("out.opt"), File("again.opt")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"fitBefore\":2,\"fitAfter\":2,\"changed\":0"), std::string::npos) << r.out;
}

// The one bar row of a --bars line for (stave, bar): its text after the bar.
std::string BarRow(const std::string& out, int stave, int bar) {
  const std::string key = "[" + std::to_string(stave) + "," + std::to_string(bar) + ",";
  const size_t at = out.find(key);
  if (at == std::string::npos) return "";
  return out.substr(at + key.size(), out.find(']', at) - at - key.size());
}

TEST_F(CorrectRhythmToolTest, BarsListedAndInjectedErrorsMended) {
  testsupport::ScoreBuilder score(2);
  score.Slot(1).TimeSig(4, 5).Chord(Quarter()).Chord(Quarter()).Chord(Quarter()).Chord(Quarter()).Barline(0);
  score.Slot(1).TimeSig(4, 5).MultiRest(3).Barline(0);
  score.Slot(1).Chord(Quarter()).Chord(Quarter()).Chord(Quarter()).Barline(0);
  score.EndSystem();
  score.EndPage();
  score.EndScore();
  score.Install();
  ASSERT_TRUE(SaveManscrptFile(Prog(File("in.opt")).c_str(), false, 0, false, false, 0));

  testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"correct-rhythm", File("in.opt"), File("out.opt"), "--bars"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string first = BarRow(r.out, 1, 0);
  ASSERT_EQ(first.substr(0, 4), "1,1,") << r.out;
  EXPECT_EQ(first.substr(5, 16), first.substr(24, 16)) << "a fitting bar is left as it is";
  EXPECT_EQ(BarRow(r.out, 1, 1).substr(0, 4), "1,1,") << "a rest of whole bars fills its bar";
  EXPECT_EQ(BarRow(r.out, 1, 2).substr(0, 4), "0,0,") << "a short bar stays short";

  // A dot added to a quarter of the full bar is taken off again; the
  // bytes are those read.
  r = testsupport::RunProgram(
      TM_TOOL, {"correct-rhythm", File("in.opt"), File("dot.opt"), "--bars", "--inject", "dot-added,1,0,7"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"injected\":true"), std::string::npos) << r.out;
  const std::string mended = BarRow(r.out, 1, 0);
  EXPECT_EQ(mended.substr(0, 4), "0,1,") << r.out;
  EXPECT_EQ(mended.substr(24, 16), first.substr(5, 16)) << r.out;

  // No tuplet to lose, no dot to lose: nothing is injected.
  for (const char* kind : {"tuplet,1,0,1", "dot-lost,1,0,1"}) {
    r = testsupport::RunProgram(TM_TOOL, {"correct-rhythm", File("in.opt"), File("none.opt"), "--inject", kind});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"injected\":false"), std::string::npos) << kind << r.out;
  }
  r = testsupport::RunProgram(TM_TOOL, {"correct-rhythm", File("in.opt"), File("bad.opt"), "--inject", "wrong,1,0,1"});
  EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
}  // namespace scoredoc
