// tallowmere-tool correct-rhythm: a bar with a dot too many in 4/4 is
// mended and saved; with --voices-only its rhythm stays.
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

}  // namespace
}  // namespace scoredoc
