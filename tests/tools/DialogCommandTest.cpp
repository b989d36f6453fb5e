// tallowmere-tool dialog: one small dialog run with clicks and typing given
// on the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Each case runs the tool once and compares its whole standard output, so the keys, their order
// and the closing newline all count.
TEST(DialogCommand, EndsEachDialogAndSaysWhatItTook) {
  // The same answer can act differently: in bw, 2 clears show_again and 1 then ends the dialog,
  // while in accuracy 2 ends it. For dpi, 299 is taken but gives a value of 300, and 601 is not
  // taken, so the proposal stays at 300.
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"bw", "--answers", "2,1"}, R"({"ok":true,"dialog":"bw","item":1,"show_again":false})"},
      {{"accuracy", "--answers", "2"}, R"({"ok":true,"dialog":"accuracy","item":2,"show_again":true})"},
      {{"dpi", "--text", "open:299"},
       R"({"ok":true,"dialog":"dpi","item":1,"proposed":299,"value":300,"taken":true})"},
      {{"dpi", "--text", "601"}, R"({"ok":true,"dialog":"dpi","item":1,"proposed":300,"value":300,"taken":false})"},
      {{"password", "--text", "se(cr)et"}, R"({"ok":true,"dialog":"password","item":1,"answered":true})"},
      {{"progress", "--text", "50"}, R"({"ok":true,"dialog":"progress","value":50})"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"dialog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.args[0];
    // The password is never written anywhere.
    EXPECT_EQ(r.err.find("se(cr)et"), std::string::npos) << r.err;
  }
}

TEST(DialogCommand, ShotsOfTheOwnDrawnDialogsAndBadWords) {
  testsupport::TempFolder dir("tm-dialog");
  for (const char* name : {"about", "progress"}) {
    const std::string png = dir.Path(std::string(name) + ".png");
    const auto r = testsupport::RunProgram(TM_TOOL, {"dialog", name, "--shot", png});
    EXPECT_EQ(r.status, 0) << name << r.err;
    // Needs ImageMagick's identify at this path. It prints the format it finds in the contents, so
    // a .png name alone is not enough.
    const auto check = testsupport::RunProgram("/usr/bin/identify", {"-format", "%m", png});
    EXPECT_EQ(check.out, "PNG") << name;
  }
  // Status 2 answers a command line that can't be used: an unknown dialog, an answer that is no
  // number, or no dialog name.
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "sideways"}).status, 2);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "bw", "--answers", "x"}).status, 2);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog"}).status, 2);
}

// The preferences, the list, the zoom and the text types: each run with its
// clicks, printing what it stored or took.
TEST(DialogCommand, PreferencesListZoomAndTextTypesRunTheirClicks) {
  // Output is searched for fragments here, not compared whole. A period of abc ends up as 5, and
  // cancel leaves Auto rotate null. With scans 4,0,4 the clicks 13,12 raise one question, while
  // 4,4 empties the list without asking. In the zoom, 0 is not taken and the zoom stays 80, and
  // three steps up from 998 stop at 999.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> has;
  } cases[] = {
      // Tab 1, articulation on, the slur box off; tab 3, a period of "abc".
      {{"prefs", "--clicks", "tab:1,4,2,tab:3,type:abc,ok"},
       {R"("open":false)", R"("Read slurs, hairpins and ties":"False")", R"("Auto save period":"5")",
        R"("ReadArticulation":true)", R"("Read in one voice only":"False")", R"("Quick Prefs":"True")"}},
      {{"prefs", "--clicks", "2,cancel"}, {R"("open":false)", R"("Auto rotate":null)"}},
      {{"quickprefs", "20", "--clicks", "tab:0"}, {R"("open":true)", R"("tabs":1,"pane":0,"stage":20)"}},
      {{"list", "--scans", "0,0,0,3+,4", "--clicks", "rows:3,5"},
       {R"("scans":[{"name":"Scan 4","status":3,"next":true},{"name":"Scan 1")"}},
      {{"list", "--scans", "4,0,4", "--answers", "2", "--clicks", "13,12"}, {R"("calls":["ask 514"])", R"("name":"Scan 3")"}},
      {{"list", "--scans", "4,4", "--clicks", "13,12"}, {R"("calls":[],"scans":[])"}},
      {{"zoom", "--text", "80", "--clicks", "type:250,ok"}, {R"("open":true)", R"("zoom":250,"field":"250")"}},
      {{"zoom", "--text", "80", "--clicks", "type:0,ok,type:998,up,up,up"}, {R"("zoom":80,"field":"999")"}},
      {{"texttypes", "--clicks", "3,ok"}, {R"("open":false)", R"("ReadTextTypeT":[1,0,)", R"("ReadTextType":[0,)"}},
  };
  testsupport::TempFolder dir("tm-dialog-prefs");
  for (const Case& c : cases) {
    std::vector<std::string> args{"dialog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunProgram(TM_TOOL, args);
    ASSERT_EQ(r.status, 0) << c.args[0] << r.out << r.err;
    for (const std::string& part : c.has) EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  // A stage under 10 with quick preferences off is refused; steps the
  // dialog cannot take fail.
  const std::string prefs = dir.Path("off");
  {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(prefs) << "[Tallowmere]\nQuick Prefs=False\n";
  }
  // Status 1 means the dialog turned the request down, as with typing on the preferences before a
  // tab is chosen. Status 2 means the arguments themselves were wrong: quickprefs without its
  // stage, or a scan status of 9.
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "quickprefs", "5", "--file", prefs}).status, 1);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "quickprefs", "--clicks", "ok"}).status, 2);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "prefs", "--clicks", "type:7"}).status, 1);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "list", "--scans", "9"}).status, 2);
}

}  // namespace
