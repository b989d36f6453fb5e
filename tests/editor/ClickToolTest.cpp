// tallowmere-tool edit's clicks on "two-voices": each case clicks the score
// window at points worked out from the drawn-object table (the middle of
// an item's box, a line of a stave); a click that changes the score is one
// undo step that gives back every stream, page start and rectangle, and
// the saved score's MusicXML export is valid. Refusals beep and change
// nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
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

std::vector<int> Ints(const std::string& list) {
  std::vector<int> v;
  std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoi(it->str()));
  return v;
}

// The page as the tool lays it out: the drawn objects, the drawn staves and
// the window pixel of the document origin.
struct Drawn {
  int index, kind, x1, x2, y1, y2, slot, dstave;
};
struct Stave {
  int y, y1, y2, xst, xen;
};
struct Page {
  std::vector<Drawn> drawn;
  std::vector<Stave> staves;
  int ox = 0, oy = 0;
  std::vector<uint8_t> firstBytes;

  // Window pixel of document point (x, depth y).
  std::string At(int x, int y) const { return std::to_string(x + ox) + " " + std::to_string(y + oy); }
  std::string Middle(int n) const {
    const Drawn& d = drawn[size_t(n)];
    return At((d.x1 + d.x2) / 2, (d.y1 + d.y2) / 2);
  }
  int Find(int kind, int from = 0) const {
    for (const Drawn& d : drawn)
      if (d.kind == kind && d.index >= from) return d.index;
    return -1;
  }
};

Page LoadPage(const std::string& document = kTwoVoices) {
  Page page;
  testsupport::TempFolder dir;
  const testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"edit", document, dir.Path("o.opt"), "--script", "-"}, "drawn\ndump\n");
  const std::vector<std::string> lines = Lines(r.out);
  if (lines.size() != 3) return page;  // drawn, dump and the summary
  std::regex entry("\\{\"index\":(\\d+),\"kind\":(-?\\d+),\"box\":\\[(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\],"
                   "\"slot\":(-?\\d+),\"offset\":-?\\d+,\"dstave\":(-?\\d+)\\}");
  for (auto it = std::sregex_iterator(lines[0].begin(), lines[0].end(), entry); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    page.drawn.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                          std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8])});
  }
  const std::vector<int> s = Ints(Field(lines[0], "staves"));
  for (size_t i = 0; i + 4 < s.size(); i += 5) page.staves.push_back({s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4]});
  const std::vector<int> o = Ints(Field(lines[1], "origin"));
  if (o.size() == 2) page.ox = o[0], page.oy = o[1];
  return page;
}

struct ToolRun {
  int status = 0;
  std::vector<std::string> lines;
  std::string err;
};

ToolRun Script(const std::string& script, const std::string& out, const std::string& document = kTwoVoices) {
  const testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"edit", document, out, "--script", "-"}, script);
  return {r.status, Lines(r.out), r.err};
}

class ClickTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { page_ = new Page(LoadPage()); }
  static void TearDownTestSuite() { delete page_; }
  static const Page& P() { return *page_; }
  static Page* page_;
};
Page* ClickTool::page_ = nullptr;

// Where the cases click, in document units (x, depth): the middle of an
// item's box, or a line of a stave. The treble stave of system 1 (drawn
// stave 0) has its middle line at depth 72 and lines 6 apart; a line
// position p lies 3 (p - 16) above it.
std::string AtLine(const Page& page, int x, int p) { return page.At(x, 72 - 3 * (p - 16)); }

struct Case {
  const char* name;
  std::string script;              // the clicks, before the dump
  std::vector<std::string> after;  // in the dump after them
  bool changes;                    // one undo step that undo gives back
};

void RunCases(const std::vector<Case>& cases) {
  testsupport::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path("out.opt");
    const ToolRun r = Script("dump\n" + c.script + "dump\nundo\ndump\n", out);
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_EQ(4u, r.lines.size());
    for (const std::string& want : c.after) EXPECT_NE(std::string::npos, r.lines[1].find(want)) << want << "\n" << r.lines[1];
    if (c.changes) {
      EXPECT_NE(Tables(r.lines[0]), Tables(r.lines[1])) << "the click changed the score";
      EXPECT_EQ(Tables(r.lines[0]), Tables(r.lines[2])) << "one undo gives it back";
      // The saved score is the one after the undo: export the changed one.
      const ToolRun changed = Script(c.script, dir.Path("changed.opt"));
      ASSERT_EQ(0, changed.status) << changed.err;
      EXPECT_EQ("", Export(dir.Path("changed.opt"), dir.Path("out.xml")));
    } else {
      EXPECT_EQ(Tables(r.lines[0]), Tables(r.lines[1])) << "nothing changed";
      EXPECT_EQ("false", Field(r.lines[1], "can_undo"));
    }
  }
}

}  // namespace

TEST_F(ClickTool, PageLaidOut) {
  ASSERT_EQ(109u, P().drawn.size());
  ASSERT_GE(P().staves.size(), 3u);
  EXPECT_EQ(72, P().staves[0].y);
}

TEST_F(ClickTool, DoubleClicksAndMenuClicks) {
  const Page& p = P();
  const std::string chord5 = p.Middle(5), paper = AtLine(p, 285, 18);
  RunCases({
      {"Option double click", "click " + chord5 + " 1\n", {"\"editrectn\":-1,", "\"menus\":[]"}, false},
      {"menu click on paper keeps the edit item",
       "click " + chord5 + " 1024\nclick " + paper + " 1026\n",
       {"\"editrectn\":5,", "\"menus\":[\"209:Key Signature|", "|-Text|", "|-Symbol"}, false},
      {"double click on paper shows nothing", "click " + paper + " 4\n", {"\"menus\":[]", "\"dialogs\":[]"}, false},
      {"barline", "click " + p.Middle(1) + " 4\n", {"\"menus\":[\"218:Single|Double|End|-Dashed|", "\"quick\":true"}, false},
      // The barline command then replaces the barline (a quick edit).
      {"barline menu choice", "answer 2\nclick " + p.Middle(1) + " 4\n", {"\"commands\":[21802]", "\"quick\":true"}, false},
      {"context menu's submenu choice", "answer 21801\nclick " + paper + " 1026\n", {"\"commands\":[21801]"}, false},
      {"clef", "click " + p.Middle(2) + " 4\n", {"\"dialogs\":[\"OpenClefDlg\"]", "\"quick\":true"}, false},
      {"key", "click " + p.Middle(3) + " 4\n", {"\"dialogs\":[\"OpenKeysigDlg\"]"}, false},
      {"time", "click " + p.Middle(4) + " 4\n", {"\"dialogs\":[\"OpenTimesigDlg\"]"}, false},
      {"multi-bar rest", "click " + p.Middle(89) + " 4\n", {"\"dialogs\":[\"OpenMultirestDlg\"]"}, false},
      {"staff text", "click " + p.Middle(9) + " 4\n", {"\"dialogs\":[\"OpenTextEditDlg\"]"}, false},
      {"fingering", "click " + p.At(249, 63) + " 4\n", {"\"dialogs\":[\"OpenFingeringDlg\"]"}, false},
      {"ordinary rest", "click " + p.At(244, 88) + " 4\n", {"\"editrectn\":14,", "\"dialogs\":[]", "\"menus\":[]"}, false},
      {"menu click on a chord", "click " + AtLine(p, 215, 17) + " 1026\n", {"\"editrectn\":7,", "\"menus\":[\"209:"}, false},
      // Chord 7 holds lines 17 and 19.
      {"double click on a note chooses all", "click " + AtLine(p, 215, 17) + " 1024\nclick " + AtLine(p, 215, 17) + " 4\n",
       {"\"notes\":[0,1,2,"}, false},
      {"double click on an empty line adds a note", "click " + AtLine(p, 215, 18) + " 4\n",
       {"\"block\":\"1c14000000111253\"", "\"notes\":[1]"}, true},
  });
}

TEST_F(ClickTool, SingleClicksAndMultiSelections) {
  const Page& p = P();
  RunCases({
      {"a click chooses the note under the pointer", "click " + AtLine(p, 215, 19) + " 1024\n",
       {"\"editrectn\":7,", "\"notes\":[1]", "\"DragClickLine\":19"}, false},
      {"Command toggles a note", "click " + AtLine(p, 215, 19) + " 1024\nclick " + AtLine(p, 215, 17) + " 1024 command\n",
       {"\"notes\":[0,1]"}, false},
      // Clef 2 to chord 5: the key and chord join, the time does not.
      {"Shift range up", "select 2\nclick " + p.Middle(5) + " 1024 shift\n", {"\"multi\":[2,3,5]", "\"editrectn\":-1,"}, false},
      {"Shift range down skips barlines", "select 22\nclick " + p.Middle(15) + " 1024 shift\n",
       {"\"multi\":[22,15,16,17,18,20,21]"}, false},
      {"Command adds", "select 5\nclick " + AtLine(p, 215, 17) + " 1024 command\n", {"\"multi\":[5,7]"}, false},
      {"Command removes down to one", "multi 5,7\nclick " + AtLine(p, 215, 17) + " 1024 command\n",
       {"\"multi\":[]", "\"editrectn\":5,"}, false},
      {"a barline does not join", "select 1\nclick " + p.Middle(5) + " 1024 command\n", {"\"multi\":[]", "\"editrectn\":5,"}, false},
      {"a plain click drops the multi-selection", "multi 5,7\nclick " + p.Middle(2) + " 1024\n",
       {"\"multi\":[]", "\"editrectn\":2,"}, false},
  });
}

TEST_F(ClickTool, OptionClicks) {
  const Page& p = P();
  const std::string paper = AtLine(p, 285, 20);
  RunCases({
      // Chord 5's one note goes to line 20 in a new chord, stem down (voice
      // 0 at line 16 or more).
      {"a note copied to empty paper", "select 5\nclick " + paper + " 256\n", {"\"block\":\"0c1400002014\""}, true},
      {"a clef copied over another", "select 26\nclick " + p.Middle(57) + " 256\n", {"\"editrectn\":57,", "\"block\":\"3900\""}, true},
      {"a barline over a chord is refused", "select 1\nclick " + p.Middle(22) + " 256\n", {"\"beeps\":1"}, false},
      {"outside the stave", "select 5\nclick " + p.At(600, 72) + " 256\n", {"\"beeps\":1"}, false},
      {"no stave under the pointer", "select 5\nclick " + p.At(285, 20) + " 256\n", {"\"beeps\":1"}, false},
      {"a multi-selection", "multi 5,7\nclick " + paper + " 256\n",
       {"\"messages\":[\"Only one item can be copied", "\"beeps\":0"}, false},
      {"nothing to copy", "click " + paper + " 256\n", {"\"beeps\":0", "\"editrectn\":-1,"}, false},
  });
}

TEST_F(ClickTool, PlacingClicks) {
  const Page& p = P();
  const std::string note = "block 0c1400000012\nplace\n";
  RunCases({
      {"a chord template chooses a note of the chord", note + "click " + AtLine(p, 215, 19) + " 1024\n",
       {"\"editrectn\":7,", "\"notes\":[1]", "\"placing\":true"}, false},
      {"and adds one on an empty line", note + "click " + AtLine(p, 215, 18) + " 1024\n",
       {"\"block\":\"1c14000000111253\"", "\"placing\":true"}, true},
      // Tablature chord 42 holds strings 0, 2 and 4 (string s at depth
      // 249 - 9 s).
      {"a free string takes a note", note + "click " + p.At(143, 240) + " 1024\n", {"\"block\":\"241400000000204385\""}, true},
      {"an occupied string takes none", note + "click " + p.At(143, 231) + " 1024\n", {"\"editrectn\":42,"}, false},
      {"a chord inserted on empty paper", note + "click " + AtLine(p, 285, 28) + " 1024\n",
       {"\"block\":\"0c140000001c\"", "\"placing\":true"}, true},
      {"a slur attached to a chord ends placing", "create CreateLine 2\nclick " + AtLine(p, 215, 17) + " 1024\n",
       {"\"placing\":false", "\"beeps\":0"}, true},
      {"a slur on paper beeps and ends placing", "create CreateLine 2\nclick " + AtLine(p, 285, 18) + " 1024\n",
       {"\"placing\":false", "\"beeps\":1"}, false},
      {"a title on paper", "create CreateSystemText 5\nclick " + p.At(150, 20) + " 1024\n",
       {"\"placing\":false", "\"ndrawn\":110,"}, true},
      // Title 107 stays where it was ("f4012800") with the new text.
      {"a title over a title", "create CreateSystemText 5\nclick " + p.Middle(107) + " 1024\n",
       {"\"block\":\"2f0e00f40128005400690074006c006500\"", "\"ndrawn\":109,"}, true},
      {"a clef outside the stave", "create CreateClef 1\nclick " + p.At(600, 72) + " 1024\n", {"\"beeps\":1", "\"placing\":true"}, false},
      {"a barline template over a chord", "create CreateBarline 1\nclick " + AtLine(p, 215, 17) + " 1024\n",
       {"\"beeps\":1"}, false},
  });
}

TEST_F(ClickTool, BadLines) {
  testsupport::TempFolder dir;
  for (const char* line : {"click", "click 1 2", "click a 2 1024", "click 1 2 1024 hyper", "answer", "answer -1", "place now"}) {
    const ToolRun r = Script(std::string(line) + "\n", dir.Path("o.opt"));
    EXPECT_NE(0, r.status) << line;
    EXPECT_NE(std::string::npos, r.err.find("nothing was saved")) << line << r.err;
  }
}
