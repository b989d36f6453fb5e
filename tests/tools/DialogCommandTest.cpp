// tallowmere-tool dialog: one small dialog run with clicks and typing given
// on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(DialogCommand, EndsEachDialogAndSaysWhatItTook) {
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
    const auto check = testsupport::RunProgram("/usr/bin/identify", {"-format", "%m", png});
    EXPECT_EQ(check.out, "PNG") << name;
  }
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "sideways"}).status, 2);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog", "bw", "--answers", "x"}).status, 2);
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"dialog"}).status, 2);
}

}  // namespace
