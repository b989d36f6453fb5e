// tallowmere-tool spell: the parts and the cost of one reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace {

// The user's data folder of the tool is a scratch folder, so a real user's
// dictionary never enters the test.
class SpellCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.Made());
    // The value is copied before setenv runs, because changing the environment may invalidate the
    // pointer getenv returned. hadData keeps a variable that was unset apart from one set to an
    // empty string.
    const char* old = std::getenv("XDG_DATA_HOME");
    hadData = old != nullptr;
    if (old) savedData = old;
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset before is removed again rather than left empty, so later tests in
    // this process find the environment as it was.
    if (hadData)
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  testsupport::TempFolder home{"tm-spell-home"};
  bool hadData = false;
  std::string savedData;
};

}  // namespace

// The cases put --mode both after and before the word, so the option's place must not matter.
TEST_F(SpellCommand, PrintsTheReadingsCostAndParts) {
  struct {
    std::vector<std::string> args;
    std::string json;
  } cases[] = {
      {{"Hello,"},
       R"j({"cost":5814,"mode":1,"type":1,"lead":"","core":"Hello","trail":",","chord":false,"indict":false})j"},
      {{"(Dolce)"},
       R"j({"cost":408,"mode":1,"type":1,"lead":"(","core":"Dolce","trail":")","chord":false,"indict":true})j"},
      {{"F♯m7", "--mode", "2"},
       R"j({"cost":0,"mode":2,"type":4,"lead":"","core":"F♯m7","trail":"","chord":true,"indict":false})j"},
      {{"--mode", "0", "ing-"},
       R"j({"cost":5610,"mode":0,"type":0,"lead":"","core":"ing","trail":"-","chord":false,"indict":false})j"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"spell"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole line is compared, newline included, so a new, renamed or reordered JSON key fails
    // here.
    EXPECT_EQ(r.out, c.json + "\n") << c.args[0];
  }
  // No word, a mode of 4 and a second word must each end with status 2. The argument counts 1, 4
  // and 3 in the failure message tell the cases apart.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"spell"}, {"spell", "x", "--mode", "4"}, {"spell", "x", "y"}}) {
    testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, bad);
    EXPECT_EQ(r.status, 2) << bad.size();
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
  }
}

// The file holds "zephyr" while the query is "Zephyr", so the lookup has to accept a capital first
// letter. The second run shows that the user's file replaces the seed dictionary instead of adding
// to it.
TEST_F(SpellCommand, ReadsTheUsersOwnDictionary) {
  const std::string user = home.Path("Morvantic/Varden/User");
  ASSERT_TRUE(testsupport::WriteFileText(user + "/dict.txt", "zephyr\n"));
  testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, {"spell", "Zephyr"});
  EXPECT_NE(r.out.find("\"indict\":true"), std::string::npos) << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"spell", "allegro"});  // not the seed's word now
  EXPECT_NE(r.out.find("\"indict\":false"), std::string::npos) << r.out;
}
