// tallowmere-tool edit following the pointer over "two-voices" and turning
// the performance view's sections: the hovered object and its marks, the
// leave, the view entered and left with the zoom and scroll put back, and
// the lines it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kTwoVoices = std::string(TM_TEST_DATA) + "/edit/two-voices.opt";

// A final newline adds no empty entry, so the number of entries is the number of printed lines,
// which the tests rely on when they index from either end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A plain text search and not a JSON parser. The quotes and colon in the key keep "section" from
// matching "sections". An array is returned with its brackets up to the first "]", other values up
// to the next comma or brace, and a missing name gives an empty string.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  if (line[from] == '[') return line.substr(from, line.find(']', from) + 1 - from);
  return line.substr(from, line.find_first_of(",}", from) - from);
}

testsupport::ToolResult RunEdit(const std::string& script, testsupport::TempFolder& dir) {
  return testsupport::RunProgram(TM_TOOL, {"edit", kTwoVoices, dir.Path("out.opt"), "--script", "-"}, script);
}

TEST(PointerTool, ThePointerFindsAnObjectAndLeavingTakesTheMarksOff) {
  testsupport::TempFolder dir;
  // A sweep over the window's upper part, a dump after each point.
  std::string script;
  // 50 rows of 33 points make 1,650 dumps, so the test does not depend on where any one object is
  // drawn.
  for (int y = 150; y < 450; y += 6)
    for (int x = 40; x < 700; x += 20) script += "pointer " + std::to_string(x) + " " + std::to_string(y) + "\ndump\n";
  script += "png score " + dir.Path("hover.png") + "\nleave\ndump\npng score " + dir.Path("left.png") + "\n";
  const testsupport::ToolResult r = RunEdit(script, dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  int hovered = 0, rows = 0;
  // The last two lines are the dump after the leave and the tool's closing line. Stopping before
  // them counts the sweep alone.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    hovered += Field(lines[i], "selrectn") != "-1";
    rows += Field(lines[i], "currStave") != "-1";
  }
  EXPECT_GT(hovered, 0) << "some point is over an object";
  EXPECT_GT(rows, 0) << "some point is over a stave row";
  const std::string& left = lines[lines.size() - 2];
  EXPECT_EQ(Field(left, "selrectn"), "-1") << left;
  EXPECT_EQ(Field(left, "currStave"), "-1") << left;
  EXPECT_EQ(Field(left, "lpx"), "-1") << left;
  EXPECT_TRUE(testsupport::ReadFileText(dir.Path("left.png")).size() > 0);
}

TEST(PointerTool, ThePerformanceViewTurnsSectionsAndPutsTheZoomAndScrollBack) {
  testsupport::TempFolder dir;
  // Seven lines come back: the dump before the view, the dump in it, one reply for each of the
  // three section lines, the dump after leaving and the closing line. The png line prints nothing.
  const testsupport::ToolResult r =
      RunEdit("screen 800 600\npointer 100 200\ndump\nperform on\ndump\nsection prev\nsection next\nsection next\n"
          "png performance " + dir.Path("view.png") + "\nperform off\ndump\n",
          dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  const std::string &before = lines[0], &on = lines[1], &after = lines[5];
  EXPECT_EQ(Field(on, "perform"), "true") << on;
  EXPECT_LE(std::stoi(Field(on, "zoom")), 1500);
  const int sections = std::stoi(Field(on, "sections"));
  EXPECT_GE(sections, 1);
  EXPECT_LE(sections, 8);
  EXPECT_EQ(Field(on, "section"), "0");
  // No section before the first of page 1.
  EXPECT_EQ(Field(lines[2], "moved"), "false") << lines[2];
  EXPECT_EQ(Field(lines[2], "page"), "1");
  // Two sections on the one page: the second, then none after it.
  if (sections == 2) {
    EXPECT_EQ(Field(lines[3], "moved"), "true") << lines[3];
    EXPECT_EQ(Field(lines[3], "section"), "1");
    EXPECT_EQ(Field(lines[4], "moved"), "false") << lines[4];
  }
  EXPECT_FALSE(testsupport::ReadFileText(dir.Path("view.png")).empty());
  EXPECT_EQ(Field(after, "perform"), "false") << after;
  // The values are compared as printed, so both parts of an array such as scroll must match.
  for (const char* key : {"zoom", "scroll", "editrectn"}) EXPECT_EQ(Field(after, key), Field(before, key)) << key;
}

TEST(PointerTool, AScreenOfNothingShowsNoViewAndBadLinesAreRefused) {
  testsupport::TempFolder dir;
  const testsupport::ToolResult none = RunEdit("screen 0 0\nperform on\ndump\n", dir);
  ASSERT_EQ(none.status, 0) << none.out << none.err;
  // With no screen area the request is not an error: the run succeeds and the view simply stays
  // off.
  EXPECT_EQ(Field(Lines(none.out)[0], "perform"), "false");
  // One run for each line, as a refusal fails the whole script. "section next" is well formed but
  // comes without the performance view being on.
  for (const char* bad : {"screen -1 5\n", "pointer 3\n", "perform maybe\n", "section next\n",
                          "png nowhere x.png\n", "leave now\n"}) {
    const testsupport::ToolResult r = RunEdit(bad, dir);
    EXPECT_NE(r.status, 0) << bad;
    // Both output streams are joined, so the test does not fix which of them carries the message.
    EXPECT_NE((r.out + r.err).find("nothing was saved"), std::string::npos) << bad << r.out << r.err;
  }
}

}  // namespace
