// tallowmere-tool edit storing edits on "two-voices": each case, then one
// undo gives back every stream, page start and rectangle, one redo the
// edit again, and the saved score's MusicXML export is valid.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "editor/EditScript.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

using editscript::Export;
using editscript::Field;
using editscript::Lines;
using editscript::Tables;

// Drives the edit tool as a separate process, with a script on its standard input, and judges it
// by exit status, printed text and the score it writes. The first test wraps each case's script in
// the same sequence of dumps, undo and redo, then compares the tables of matching dumps and
// exports the result. Pitches reduces an export to plain numbers, so two scores can be compared by
// sound whatever their notation. The second test covers commands the tool turns down.
const std::string kTwoVoices = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";

// Every sounding pitch of a MusicXML file in semitones, in order.
std::vector<int> Pitches(const std::string& xml) {
  const std::string text = testsupport::ReadFileText(xml);
  // The alter element is optional, but only whole numbers match; a pitch with a fractional alter
  // would be passed over entirely.
  static const std::regex pitch(
      "<pitch>\\s*<step>([A-G])</step>\\s*(?:<alter>(-?\\d+)</alter>\\s*)?<octave>(\\d+)</octave>");
  // Indexed by letter minus 'A', hence the start at 9: the octave number changes at C, which is 0.
  static const int kStep[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  std::vector<int> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pitch), end; it != end; ++it) {
    const std::string alter = (*it)[2];
    // B flat in octave 3 gives 36 + 11 - 1 = 46. A missing alter leaves an empty string, which
    // std::stoi would throw on, so it counts as 0.
    out.push_back(12 * std::stoi((*it)[3]) + kStep[(*it)[1].str()[0] - 'A'] +
                  (alter.empty() ? 0 : std::stoi(alter)));
  }
  return out;
}

struct Case {
  const char* name;
  std::string script;  // select and edit
  // Matched as plain text; the comma that ends most counts keeps 110 from also matching 1100.
  std::string after;   // in the dump after the edit
};

TEST(StoreTool, EveryEditUndoesRedoesAndExportsValidMusicXML) {
  testsupport::TempFolder dir;
  // The page starts with 109 objects. One insertion gives 110, a barline deleted on four staves
  // gives 105, and a key added on three gives 112. A script with several edits still gets a single
  // undo, which must reach the tables of the first dump, so choose its steps with that in mind.
  const Case cases[] = {
      {"shorter amend", "select 7\nblock 0c1400000011\nstore amend\n", "\"lengths\":[46,267,95,"},
      {"longer amend", "select 7\nblock 1c1400000011535a\nstore amend\n", "\"lengths\":[46,269,95,"},
      {"insertion", "select 7\nblock 0c1400000010\nstore add voice\n", "\"ndrawn\":110,"},
      {"deletion", "select 7\ndelete\n", "\"ndrawn\":108,"},
      {"barline deleted on every stave", "select 19\ndelete\n", "\"ndrawn\":105,"},
      {"key on every stave", "select 3\nblock 1a\nhold command\nstore amend\n", "\"edited\":[1]"},
      {"key added on every stave but the tablature", "caret 0 150\nblock 1a\nhold command\nstore add\n",
       "\"ndrawn\":112,"},
      {"first key emptied", "select 3\ndelete\nselect 3\n", "\"block\":\"82\""},
      {"first clef kept", "select 2\ndelete\n", "\"edited\":[]"},
      {"tied chord deleted", "select 17\ndelete\nselect 16\n", "\"block\":\"fe01004088\""},
      {"last note removed", "select 7\nblock 0414000000\nstore amend\n", "\"ndrawn\":108,"},
      {"clef with pitches kept", "pitches on\nselect 2\nblock 2100\nstore amend\nselect 57\n",
       "\"block\":\"2100\""},
      {"bad block refused", "select 7\nblock 0c14000000\nstore amend\n", "-byte block for an item of"},
      {"rest hidden", "select 14\nmenu 24904\n", "\"saved\":false"},
      {"rests of a mixed selection toggled three times", "multi 14,31,37,7\nmenu 24904\nmenu 24904\nmenu 24904\n",
       "\"saved\":false"},
      {"chord against the stave above, then below", "select 7\nmenu 20301\nmenu 20302\nmenu 20302\n",
       "\"saved\":false"},
      {"a note split off into voice 1", "select 7 notes 0\nsplit 1\n", "\"ndrawn\":110,"},
      {"a chord moved into voice 0 and joined", "select 6 notes 0\nsplit 0\njoin\n", "\"ndrawn\":108,"},
      {"anchors of the first stave", "select 7\nanchors\n", "\"saved\":false"},
  };
  // Exported once, before any edit, as the reference for the pitch comparison.
  const std::string original = dir.Path("original.xml");
  ASSERT_EQ("", Export(kTwoVoices, original));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path("out.opt");
    const testsupport::ToolResult r = testsupport::RunProgram(
        TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"},
        "dump\n" + c.script + "dump\nundo\ndump\nredo\ndump\n");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Stops here on short output, before the lines are read by index.
    ASSERT_EQ(5u, lines.size()) << r.out;
    EXPECT_NE(std::string::npos, lines[1].find(c.after)) << lines[1];
    EXPECT_EQ(Tables(lines[0]), Tables(lines[2])) << lines[2];
    EXPECT_EQ(Tables(lines[1]), Tables(lines[3])) << lines[3];
    const std::string xml = dir.Path("out.xml");
    // The script ends with the redo, so the saved score contains the edit.
    EXPECT_EQ("", Export(out, xml));
    // Found by its name, so renaming the case in the table would silently switch this check off.
    // The new clef must move the written notes without changing what sounds.
    if (std::string(c.name) == "clef with pitches kept") {
      EXPECT_EQ(Pitches(original), Pitches(xml));
    }
  }
}

TEST(StoreTool, MenuSplitJoinAndAnchorsRefusals) {
  testsupport::TempFolder dir;
  // A command that does not apply is reported and the script goes on, so one run collects four
  // messages and still exits with 0. Object 14 is a rest, which leaves split without a chord. The
  // score must still count as saved at the end.
  const testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"edit", kTwoVoices, dir.Path("out.opt"), "--script", "-"},
      "menu 24904\nselect 7\nmenu 1\nselect 14\nsplit 1\nanchors 99\ndump\n");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("menu 24904: not enabled")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("menu 1: not one of the editor's commands")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("split: no chord is being edited")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("anchors: no drawn stave 99")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"saved\":true")) << r.out;
  // An argument out of range is treated more strictly: voice 4 makes the tool exit with 1.
  const testsupport::ToolResult bad = testsupport::RunProgram(
      TM_TOOL, {"edit", kTwoVoices, dir.Path("bad.opt"), "--script", "-"}, "select 7\nsplit 4\n");
  EXPECT_EQ(1, bad.status);
  EXPECT_NE(std::string::npos, bad.out.find("split needs a voice from 0 to 3")) << bad.out;
}

}  // namespace
