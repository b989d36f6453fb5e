// text-types: a page of records typed system by system, against a golden
// table of its types and attachments; and the input it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// The tool's answer as one line a text, an attachment and the note count,
// the form of the golden file (control codes shown as \xNN).
std::vector<std::string> Table(const std::string& json) {
  pagegen::JsonValue v;
  std::string error;
  std::vector<std::string> lines;
  if (!pagegen::ParseJson(json, &v, &error)) return {"not JSON: " + error};
  for (const pagegen::JsonValue& t : v["texts"].items) {
    std::string text;
    for (unsigned char c : t["text"].text) {
      if (c < 32) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        text += buf;
      } else {
        text += char(c);
      }
    }
    lines.push_back(std::string(t["long"].boolean ? "long " : "short ") + std::to_string(int(t.num("i"))) +
                    " type " + std::to_string(int(t.num("type"))) + " \"" + text + "\"");
  }
  for (const pagegen::JsonValue& a : v["attachments"].items)
    lines.push_back(a["owner"].text + " " + std::to_string(int(a.num("group"))) + "/" +
                    std::to_string(int(a.num("index"))) + " kind " + std::to_string(int(a.num("kind"))) + " ref " +
                    std::to_string(int(a.num("ref"))));
  lines.push_back("notes " + std::to_string(int(v.num("notes", -1))));
  return lines;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace

// Two systems of two staves with every kind of page text (see the fixture's
// "what"): the types and attachments are exactly the golden table's, and
// every one of the 32 notes is still there (none lies under a text).
// TM_REGENERATE_GOLDENS=1 rewrites the golden file from the tool's answer.
TEST(TextTypesCommand, RealisticPageGivesItsGoldenTable) {
  const std::string data = std::string(TM_TEST_DATA) + "/pagetext/";
  testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, {"text-types", data + "realistic-page.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> got = Table(r.out);
  const std::string golden = data + "realistic-page.golden";
  if (std::getenv("TM_REGENERATE_GOLDENS")) {
    std::string text =
        "# text-types of realistic-page.json: texts, attachments (group/index), notes left.\n"
        "# The page number \"- 2 -\" is typed 5, then discarded as a text mostly of signs (1 of 5 units).\n";
    for (const std::string& l : got) text += l + "\n";
    ASSERT_TRUE(testsupport::WriteFileText(golden, text));
  }
  EXPECT_EQ(got, Lines(testsupport::ReadFileText(golden)));
}

TEST(TextTypesCommand, RefusesPagesItCannotType) {
  testsupport::TempFolder dir("tm-text-types");
  const struct {
    const char* json;
    int status;
    const char* says;
  } cases[] = {
      {R"({"dpi":0,"staves":[]})", 1, "no resolution"},
      {"not json", 1, ""},
      {R"({"dpi":300,"staves":[{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})", 1, "13 staves"},
      // No staves, notes or symbols: the texts stay untyped.
      {R"({"dpi":300,"width":2480,"shortTexts":[{"text":"\u000d\u000f","left":1,"top":1,"right":9,"bottom":9}]})", 0,
       "\"type\":0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string in = dir.Path("page.json");
    std::ofstream(in) << c.json;
    testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, {"text-types", in});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE((r.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
}
