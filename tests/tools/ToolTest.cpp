#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

TEST(ToolTest, VersionPrintsOneJsonLine) {
  auto r = testsupport::RunProgram(TM_TOOL, {"version"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"program\":\"Tallowmere\",\"version\":\"" TM_VERSION "\"}\n");
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"--version"}).out, r.out);
}

TEST(ToolTest, UnknownCommandFailsWithMessage) {
  auto r = testsupport::RunProgram(TM_TOOL, {"no-such-command"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
  EXPECT_NE(r.err.find("unknown command"), std::string::npos);
}

// Help goes to standard output with status 0, for the tool and for each of
// its commands, in every spelling.
TEST(ToolTest, HelpInEveryFormExitsZero) {
  const std::vector<std::vector<std::string>> asks = {
      {"help"}, {"--help"}, {"-h"}, {"help", "open"}, {"open", "--help"}, {"export", "-h"},
      {"seed-index", "--help"}, {"text", "to-legacy", "--help"}, {"preprocess", "-h"},
      {"resave", "--help"}};
  for (const auto& ask : asks) {
    auto r = testsupport::RunProgram(TM_TOOL, ask);
    EXPECT_EQ(r.status, 0) << ask[0] << " " << r.err;
    EXPECT_EQ(r.out.rfind("usage: tallowmere-tool ", 0), 0u) << ask[0] << ": " << r.out;
  }
  // The tool's help lists every command; a command's help names it.
  auto all = testsupport::RunProgram(TM_TOOL, {"--help"});
  for (const char* name : {"export", "open", "preprocess", "seed-index", "text", "version"})
    EXPECT_NE(all.out.find(std::string("\n  ") + name), std::string::npos) << name;
  EXPECT_NE(testsupport::RunProgram(TM_TOOL, {"open", "-h"}).out.find("--dpi N"),
            std::string::npos);
}

// Usage errors exit 2, before the command does anything; failures exit 1.
TEST(ToolTest, UsageErrorsAndFailuresHaveTheirOwnStatus) {
  testsupport::TempFolder folder("tm-tool-cli");
  const std::string dir = folder.Path();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // on standard error
  };
  const Case cases[] = {
      {{}, 2, "usage: tallowmere-tool COMMAND"},
      {{"help", "no-such-command"}, 2, "no command named no-such-command"},
      {{"seed-index", "--bogus"}, 2, "unknown option --bogus"},
      {{"seed-index", dir + "/a", dir + "/b"}, 2, "usage: tallowmere-tool seed-index"},
      {{"text", "to-legacy", "--mac", "--utf16", "-", dir + "/out"}, 2, "unknown option --utf16"},
      {{"open", dir + "/x.tif", "--out"}, 2, "option --out needs a value"},
      {{"export", "pdf", dir + "/in.opt", dir + "/out"}, 2, "unknown format \"pdf\""},
      {{"preprocess", dir + "/in.tif"}, 2, "usage: tallowmere-tool preprocess IN OUT.tif"},
      {{"text", "to-legacy", dir + "/missing", dir + "/out"}, 1, "cannot read " + dir + "/missing"},
      {{"export", "midi", dir + "/missing.opt", dir + "/out.mid"}, 1, dir + "/missing.opt"},
      {{"seed-index", dir + "/no/such/folder/index"}, 1, "cannot create"},
  };
  for (const Case& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, c.args);
    const std::string what = c.args.empty() ? "(nothing)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
    // Messages name files as the user wrote them, never in the ':' form.
    EXPECT_EQ(r.err.find(":tmp:"), std::string::npos) << r.err;
    if (!c.args.empty()) {
      EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << what;
    }
  }
  // A refused option is never taken for a file name.
  EXPECT_EQ(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
  EXPECT_FALSE(std::filesystem::exists("--help"));
  EXPECT_FALSE(std::filesystem::exists("--bogus"));
}

// Every command that opens a score document refuses one it cannot open with
// the opening's own message, naming the file; nothing is written.
TEST(ToolTest, ADocumentThatCannotBeOpenedIsNamedByEveryCommand) {
  testsupport::TempFolder folder("tm-tool-open");
  const std::string dir = folder.Path();
  const std::string damaged = dir + "/damaged.opt", missing = dir + "/missing.opt";
  {
    std::ofstream(damaged) << "not a score at all";
  }
  const std::string out = dir + "/out";
  const std::vector<std::vector<std::string>> commands = {
      {"export", "midi", "DOC", out},
      {"print", "DOC", out},
      {"render", "DOC", dir + "/pages"},
      {"transpose", "DOC", out, "--stave", "0", "--interval", "1,1"},
      {"instruments", "DOC", out, "--add", "Flute"},
      {"dialog", "clef", "--doc", "DOC", "--out", out},
      {"edit", "DOC", out, "--script", "-"},
      {"play", "DOC", "--render", out},
  };
  for (const std::string& doc : {damaged, missing}) {
    for (std::vector<std::string> args : commands) {
      for (std::string& a : args)
        if (a == "DOC") a = doc;
      const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, args);
      EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
      EXPECT_NE(r.err.find(doc), std::string::npos) << args[0] << ": " << r.err;
      EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << args[0];
      EXPECT_FALSE(std::filesystem::exists(out)) << args[0];
    }
  }
}

// A save that fails is reported with what the saving said, not with a
// message shown earlier, and leaves nothing open behind it.
TEST(ToolTest, AFailedSaveReportsTheSavingsOwnMessage) {
  testsupport::TempFolder folder("tm-tool-save");
  const std::string score = std::string(TM_TEST_DATA) + "/render/staves.opt";
  const std::string out = folder.Path() + "/no/such/folder/out.opt";
  struct Case {
    std::vector<std::string> args;
    std::string script;
  };
  const Case cases[] = {
      // The script's refusal is a message of its own, before the save.
      {{"edit", score, out, "--script", "-"}, "select 4000\n"},
      // The dialog is still open when the save fails.
      {{"dialog", "clef", "--doc", score, "--out", out}, ""},
      {{"instruments", score, out, "--add", "Flute"}, ""},
      {{"transpose", score, out, "--stave", "0", "--interval", "1,1"}, ""},
  };
  for (const Case& c : cases) {
    const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, c.args, c.script);
    EXPECT_EQ(r.status, 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("could not be opened: " + out), std::string::npos) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("select 4000"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << c.args[0] << ": " << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/no"));
}

}  // namespace
