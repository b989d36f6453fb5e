// tallowmere-tool text: UTF-8 to and from the legacy code pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace {

// Runs the text subcommand on bytes written to a temporary folder or fed through standard input,
// then checks the JSON summary, the converted bytes or the error message. SetUp stores the
// folder's path in m_Dir, from which the helpers build their file names, so they work only after
// it has run. The cases of a test share the names "in" and "out", each overwriting the last one's
// files.
class TextCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Folder.Made());
    m_Dir = m_Folder.Path();
  }
  std::string Path(const std::string& name) const { return m_Dir + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps line ends and other bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before the tool opens it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    return testsupport::ReadFileText(Path(name));
  }

  testsupport::TempFolder m_Folder{"tm-text"};
  std::string m_Dir;
};

TEST_F(TextCommand, ConvertsBothWays) {
  struct Case {
    std::vector<std::string> args;  // before IN OUT
    std::string in, out;
    std::string json;
  };
  // In the first case the two-byte û and the three-byte euro sign each shrink to one byte, so 10
  // bytes become 7. A character the code page lacks becomes "?" and counts as unmapped; a broken
  // byte counts as both unmapped and invalid. The literal "a\xFF" "b" is split because the b would
  // otherwise be read as a hex digit.
  const Case cases[] = {
      {{"to-legacy"}, "Fl\xC3\xBBte \xE2\x82\xAC", "Fl\xFBte \x80",
       "{\"ok\":true,\"direction\":\"to-legacy\",\"codePage\":\"windows-1252\","
       "\"bytesIn\":10,\"bytesOut\":7,"
       "\"unmapped\":0,\"invalid\":0}\n"},
      {{"to-legacy", "--mac"}, "\xC3\xA9\xE4\xB8\x80", "\x8E?",
       "{\"ok\":true,\"direction\":\"to-legacy\",\"codePage\":\"mac-roman\","
       "\"bytesIn\":5,\"bytesOut\":2,"
       "\"unmapped\":1,\"invalid\":0}\n"},
      {{"to-legacy"}, "a\xFF" "b", "a?b",
       "{\"ok\":true,\"direction\":\"to-legacy\",\"codePage\":\"windows-1252\","
       "\"bytesIn\":3,\"bytesOut\":3,"
       "\"unmapped\":1,\"invalid\":1}\n"},
      {{"from-legacy", "--mac"}, "\x8E\xDB", "\xC3\xA9\xE2\x82\xAC",
       "{\"ok\":true,\"direction\":\"from-legacy\",\"codePage\":\"mac-roman\","
       "\"bytesIn\":2,\"bytesOut\":5,"
       "\"unmapped\":0,\"invalid\":0}\n"},
  };
  for (const Case& c : cases) {
    Write("in", c.in);
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(Path("in"));
    args.push_back(Path("out"));
    auto r = testsupport::RunProgram(TM_TOOL, args);
    // Stops at the first failed run, since "out" could still hold the previous case's bytes.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.json);
    EXPECT_EQ(Read("out"), c.out);
  }
}

TEST_F(TextCommand, ReadsStandardInput) {
  // The "-" stands for standard input, which gets the last argument: 5 bytes of UTF-8 that become
  // 4.
  auto r = testsupport::RunProgram(TM_TOOL, {"text", "to-legacy", "-", Path("out")}, "caf\xC3\xA9");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("out"), "caf\xE9");
}

TEST_F(TextCommand, FailuresAreReported) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string input = "";
  };
  // A link to the full device: a write through it fails, and were the link
  // replaced by a file instead, only this folder would change.
  ASSERT_EQ(symlink("/dev/full", Path("full").c_str()), 0);
  // No "in" file exists, so the wrong direction must be refused before the input is opened. Only
  // the full-device case supplies input, because an empty result would give nothing to write and
  // so nothing to fail.
  const Case cases[] = {
      {{"text"}, "usage"},
      {{"text", "sideways", Path("in"), Path("out")}, "unexpected argument"},
      {{"text", "to-legacy", Path("missing"), Path("out")}, "cannot read"},
      {{"text", "to-legacy", "-", m_Dir + "/no/such/dir/out"}, "cannot create"},
      {{"text", "to-legacy", "-", Path("full")}, "cannot write", "text"},
  };
  for (const Case& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, c.args, c.input);
    EXPECT_NE(r.status, 0);
    // A failure is reported twice: as JSON on standard output and as a message on standard error.
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
