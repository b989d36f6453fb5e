// tallowmere-tool prefs: every choice of a preferences file as the program
// takes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// The key's object in the tool's line, or "" when it is missing.
std::string KeyObject(const std::string& line, const std::string& key) {
  const size_t at = line.find("{\"key\":\"" + key + "\"");
  return at == std::string::npos ? "" : line.substr(at, line.find('}', at) - at + 1);
}

TEST(PrefsCommand, ShowsTheStoredTheUsedAndTheDefault) {
  testsupport::TempFolder dir("tm-prefs");
  const std::string file = dir.Path("preferences");
  const std::string text =
      "[Tallowmere]\nScanning interface=0\nAuto save period=12\n"
      "Read in one voice only=TRUE\nScanner resolution=lots\n";
  testsupport::WriteFileText(file, text);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", dir.Path().c_str(), 1);  // the Documents folder the choices make
  const auto r = testsupport::RunProgram(TM_TOOL, {"prefs", "--file", file});
  setenv("HOME", savedHome.c_str(), 1);
  ASSERT_EQ(r.status, 0) << r.err;
  struct Case {
    const char* key;
    const char* object;
  } cases[] = {
      {"Scanning interface", R"({"key":"Scanning interface","stored":"0","used":"1","default":false})"},
      {"Auto save period", R"({"key":"Auto save period","stored":"12","used":"12","default":false})"},
      {"Read in one voice only", R"({"key":"Read in one voice only","stored":"TRUE","used":"True","default":false})"},
      {"Scanner resolution", R"({"key":"Scanner resolution","stored":"lots","used":"300","default":true})"},
      {"Splash screen", R"({"key":"Splash screen","stored":null,"used":"True","default":true})"},
      {"View Pages Pane Size X", R"({"key":"View Pages Pane Size X","stored":null,"used":"260","default":true})"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyObject(r.out, c.key), c.object);
  EXPECT_EQ(r.out.find("{\"ok\":true,\"file\":\"" + file + "\""), 0u) << r.out;
  // The tool only reads: the file is as it was.
  EXPECT_EQ(testsupport::ReadFileText(file), text);
}

TEST(PrefsCommand, RefusesOtherWords) {
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"prefs", "--out", "x"}).status, 2);
}

}  // namespace
