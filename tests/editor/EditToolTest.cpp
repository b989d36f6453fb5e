// tallowmere-tool edit: a script run on the "two-voices" page, its dumps,
// and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Each run names this as its input and a path in a TempFolder as its output, so the committed
// document is not the save target.
const std::string kTwoVoices = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";

// A trailing newline adds no empty last element, but a blank line inside the output is kept and
// counts towards the totals asserted below.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A plain substring match, so a part that spans several fields also pins their order and spacing
// in the dump.
bool Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos;
}

TEST(EditTool, ScriptSelectsAndDumps) {
  testsupport::TempFolder dir;
  const std::string out = dir.Path("out.opt");
  // Seven lines come back: one for each of the five dumps, one for drawn and the closing status.
  // The other commands print nothing themselves; the refused select 500 shows up in the dump after
  // it.
  const std::string script =
      "# the chord with a sharp, both notes\n"
      "select 7 notes 0,1\n"
      "dump\n"
      "multi 3,12\n"
      "dump\n"
      "multi 12\n"
      "dump\n"
      "caret 0 1\n"
      "dump\n"
      "hold shift\n"
      "select 500\n"
      "dump\n"
      "drawn\n";
  const testsupport::ToolResult r =
      testsupport::RunProgram(TM_TOOL, {"edit", kTwoVoices, out, "--script", "-"}, script);
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Must stay an ASSERT, because the indexing below is unchecked.
  ASSERT_EQ(7u, lines.size()) << r.out;
  // The chord: its bytes in the edit block, its length the replaced length.
  EXPECT_TRUE(Has(lines[0], "\"editrectn\":7,\"selrectn\":7,\"multi\":[],\"notes\":[0,1]"))
      << lines[0];
  // Seven bytes: the first, 0x14, is 4 | 2 << 3, a chord of two notes, and after the five-byte
  // head come the notes, 0x11 and 0x53.
  EXPECT_TRUE(Has(lines[0], "\"block\":\"14140000001153\",\"OrigBytes\":7,\"InsertBefore\":false"))
      << lines[0];
  EXPECT_TRUE(Has(lines[0], "\"can_undo\":false,\"saved\":true,\"messages\":[]")) << lines[0];
  // A multi-selection of two clears the single one, so both indices are -1.
  EXPECT_TRUE(Has(lines[1], "\"editrectn\":-1,\"selrectn\":-1,\"multi\":[3,12]")) << lines[1];
  // One entry is a single selection.
  EXPECT_TRUE(Has(lines[2], "\"editrectn\":12,\"selrectn\":12,\"multi\":[]")) << lines[2];
  // The caret left of everything: before the system's opening barline.
  EXPECT_TRUE(Has(lines[3], "\"editrectn\":1,\"selrectn\":-1")) << lines[3];
  // Zero replaced bytes with InsertBefore set means an insertion ahead of object 1, not a
  // replacement.
  EXPECT_TRUE(Has(lines[3], "\"OrigBytes\":0,\"InsertBefore\":true")) << lines[3];
  EXPECT_TRUE(Has(lines[3], "\"lengths\":[")) << lines[3];
  // An index past the page's objects: refused, nothing selected.
  EXPECT_TRUE(Has(lines[4], "\"editrectn\":-1,\"selrectn\":-1")) << lines[4];
  // With 109 objects the last valid index is 108. The refusal does not end the script: the run
  // still exits with 0.
  EXPECT_TRUE(Has(lines[4], "select 500: the page has 109 drawn objects")) << lines[4];
  EXPECT_TRUE(Has(lines[4], "\"held\":[\"shift\"]")) << lines[4];
  EXPECT_TRUE(Has(lines[5], "{\"ndrawn\":109,\"drawn\":[{\"index\":0,\"kind\":7,\"box\":[")) << lines[5];
  EXPECT_TRUE(Has(lines[6], "\"ok\":true")) << lines[6];
  // Nothing was edited: the score saved is the score opened.
  EXPECT_EQ(testsupport::ReadFileText(kTwoVoices).size(), testsupport::ReadFileText(out).size());
}

// Status 1 covers bad scripts, pages and unreadable script files; 2 is a missing argument. The
// message is looked for in standard output, where quotes arrive backslash-escaped.
TEST(EditTool, BadScriptsAndArguments) {
  testsupport::TempFolder dir;
  const std::string out = dir.Path("out.opt");
  const struct {
    std::vector<std::string> args;
    std::string script;
    int status;
    std::string error;
  } cases[] = {
      {{"edit", kTwoVoices, out, "--script", "-"}, "select 1\nfrobnicate\n", 1,
       "script line 2: unknown line \\\"frobnicate\\\"; nothing was saved"},
      {{"edit", kTwoVoices, out, "--script", "-"}, "select x\n", 1, "script line 1: select needs N"},
      {{"edit", kTwoVoices, out, "--script", "-"}, "hold meta\n", 1, "hold needs command"},
      {{"edit", kTwoVoices, out, "--script", "-"}, "multi 1,,2\n", 1, "multi needs N"},
      {{"edit", kTwoVoices, out, "--page", "2", "--script", "-"}, "", 1, "the score has 1 pages"},
      {{"edit", kTwoVoices, out}, "", 2, "--script FILE or - is needed"},
      {{"edit", kTwoVoices, out, "--script", dir.Path("none.txt")}, "", 1, "cannot be read"},
  };
  for (const auto& c : cases) {
    const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, c.args, c.script);
    EXPECT_EQ(c.status, r.status) << c.script << r.err;
    EXPECT_TRUE(Has(r.out, c.error)) << r.out;
    // The rows share one output path, so a file left by one run would fail the later rows too.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.script;
  }
}

// Well-formed lines with out-of-range values are refused one by one and the script goes on, unlike
// the malformed lines above, which end it with status 1.
TEST(EditTool, RefusedNotesAndStaves) {
  testsupport::TempFolder dir;
  const testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"edit", kTwoVoices, dir.Path("out.opt"), "--script", "-"},
      "select 7 notes 1,40\ndump\ncaret 9 100\ndump\ncaret -1 100\ndump\n");
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(4u, lines.size());
  // Only the bad number is dropped; note 1 stays chosen.
  EXPECT_TRUE(Has(lines[0], "\"notes\":[1]")) << lines[0];
  EXPECT_TRUE(Has(lines[0], "note 40: notes are numbered 0 to 31")) << lines[0];
  // The page has six drawn staves, 0 to 5, so 9 lies past them.
  EXPECT_TRUE(Has(lines[1], "caret 9 100: no insertion point")) << lines[1];
  EXPECT_TRUE(Has(lines[2], "caret -1 100: no insertion point")) << lines[2];
  EXPECT_TRUE(Has(lines[2], "\"editrectn\":-1")) << lines[2];
}

}  // namespace
