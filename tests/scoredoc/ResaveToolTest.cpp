// tallowmere-tool resave: a current-version document comes back byte for
// byte through the program's own reader and writer; a damaged one fails.
#include "ScoreDocFixture.h"
#include "document/ScoreFile.h"
#include "support/RunTool.h"

namespace scoredoc {
namespace {

class ResaveToolTest : public ScoreDocTest {};

TEST_F(ResaveToolTest, CurrentVersionIsByteIdenticalAndDamageFails) {
  testsupport::ToolResult r;
  // Tablature rhythm printing on and off (bit 17 of the tablature slot).
  for (bool rhythm : {true, false}) {
    InstallFullScore();
    g_PrintGuitarTabRhythm = rhythm;
    ASSERT_TRUE(SaveManscrptFile(Prog(File("in.opt")).c_str(), false, 0, false, false, 0));
    r = testsupport::RunProgram(TM_TOOL, {"resave", File("in.opt"), File("out.opt")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"version\":5"), std::string::npos) << r.out;
    const std::vector<uint8_t> in = ReadBytes(File("in.opt")), out = ReadBytes(File("out.opt"));
    size_t differ = 0;
    while (differ < in.size() && differ < out.size() && in[differ] == out[differ]) ++differ;
    EXPECT_TRUE(in == out) << "rhythm " << rhythm << ": sizes " << in.size() << " and "
                           << out.size() << ", first difference at " << differ;
  }

  std::vector<uint8_t> cut = ReadBytes(File("in.opt"));
  cut.resize(cut.size() / 2);
  WriteBytes(File("cut.opt"), cut);
  r = testsupport::RunProgram(TM_TOOL, {"resave", File("cut.opt"), File("out2.opt")});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(MessageText(667)), std::string::npos) << r.out;
  EXPECT_FALSE(Exists(File("out2.opt")));
}

}  // namespace
}  // namespace scoredoc
