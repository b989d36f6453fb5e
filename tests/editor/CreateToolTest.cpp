// tallowmere-tool edit making items on "two-voices": each case creates,
// attaches, copies or pastes; one undo gives back every stream, page start
// and rectangle, one redo the edit again, and the saved score's MusicXML
// export is valid.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "editor/EditScript.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

using editscript::Export;
using editscript::Field;
using editscript::Lines;
using editscript::Tables;

const std::string kTwoVoices = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";

struct Case {
  const char* name;
  std::string script;  // select and edit
  std::string after;   // in the dump after the edit
};

TEST(CreateTool, EveryCreationUndoesRedoesAndExportsValidMusicXML) {
  testsupport::TempFolder dir;
  const Case cases[] = {
      {"clef over a key", "select 3\ncreate CreateClef 1\n", "\"ndrawn\":109,"},
      {"dynamic on a chord", "select 5\ncreate CreateStaffText 0\n", "\"dialogs\":[\"OpenTextEditDlg\"]"},
      {"fingering", "select 5\ncreate CreateFingering\n", "\"dialogs\":[\"OpenFingeringDlg\"]"},
      // The anchoring after the store puts the fixture's fingering and hairpin
      // in front of the second chord (their rectangles sit at it): its entry
      // follows it from 8 to 10.
      {"dynamic on a multi-selection's first chord", "multi 5,7\ncreate CreateStaffText 0\n",
       "\"multi\":[5,10,6]"},
      {"chord diagram", "select 5\ncreate CreateChordDiagram\n", "\"ndrawn\":110,"},
      {"crescendo", "select 5\ncreate CreateLine 0\n", "\"ndrawn\":110,"},
      {"first ending", "select 5\ncreate CreateLine 4\n", "\"ndrawn\":110,"},
      {"slur over two chords", "multi 5,7\ncreate CreateLine 2\n", "\"multi\":[]"},
      {"pedal", "select 5\ncreate CreateSymbol 208\n", "\"editrectn\":6,"},
      {"triplet", "select 5\ncreate CreateTuplet 3 0 1\n", "\"editrectn\":6,"},
      {"page text", "create CreateSystemText 8\ncreate AddSystemTextToPage 400 300\n",
       "\"ndrawn\":110,"},
      {"copied lyric pasted", "select 21\ncopy\nselect 5\npaste\n", "\"cut\":\"0f0600008a6c006100\""},
      {"copied chord over a rest", "select 5\ncopy\nselect 14\npaste\n", "\"placing\":false"},
      {"brackets off", "tuplet-brackets off\n", "\"saved\":false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path("out.opt");
    const testsupport::ToolResult r = testsupport::RunProgram(
        TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"},
        "dump\n" + c.script + "dump\nundo\ndump\nredo\ndump\n");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(5u, lines.size()) << r.out;
    EXPECT_NE(std::string::npos, lines[1].find(c.after)) << lines[1];
    EXPECT_NE(Tables(lines[0]), Tables(lines[1])) << "the edit changed the score";
    EXPECT_EQ(Tables(lines[0]), Tables(lines[2])) << lines[2];
    EXPECT_EQ(Tables(lines[1]), Tables(lines[3])) << lines[3];
    EXPECT_EQ("[]", Field(lines[1], "messages")) << lines[1];
    EXPECT_EQ("", Export(out, dir.Path("out.xml")));
  }
}

TEST(CreateTool, BadLinesAndRefusals) {
  testsupport::TempFolder dir;
  const std::string out = dir.Path("out.opt");
  for (const char* line : {"create", "create CreateClefs 1", "create CreateClef", "create CreateClef x",
                           "tuplet-brackets maybe", "copy now"}) {
    const testsupport::ToolResult r =
        testsupport::RunProgram(TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"}, std::string(line) + "\n");
    EXPECT_NE(0, r.status) << line;
    EXPECT_NE(std::string::npos, r.err.find("nothing was saved")) << line << r.err;
  }
  // A placed tuplet with bad numbers is refused with a message; nothing
  // selected, paste of an empty buffer does nothing.
  const testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"},
      "paste\ncreate CreateTuplet 128 0 0\ndump\ncreate CreateTuplet 3 2 0\ndump\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(3u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("\"placing\":false")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("2 to 127 notes")) << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find("\"placing\":true")) << lines[1];
  EXPECT_NE(std::string::npos, lines[1].find("\"block\":\"8600000302\"")) << lines[1];
}

}  // namespace
