// tallowmere-tool preprocess on a drawn page: a skewed negative 8-bit TIFF.
#include <gtest/gtest.h>

#ifdef TM_TOOL

#include <filesystem>
#include <string>
#include <vector>

#include "PageTools.h"
#include "platform/File.h"
#include "platform/Sprite.h"
#include "support/core/RunTool.h"

namespace {

// Runs the tool as a separate program and checks its exit status, the JSON it prints and the
// picture it writes.
TEST(PreprocessToolTest, WritesTheUprightPositivePageAsTiff) {
  const std::string out = std::string(TM_BINARY_DIR) + "/imageinput-tool-out.tif";
  // A result left by an earlier run must not pass for the output of this one.
  std::filesystem::remove(out);
  const testsupport::ToolResult run =
      testsupport::RunProgram(TM_TOOL, {"preprocess", pagetools::PagePath("tool.tif"), out});
  const std::string& json = run.out;
  ASSERT_EQ(run.status, 0) << json;
  EXPECT_NE(json.find("\"ok\":true"), std::string::npos) << json;
  // Drawn at -1 degree; the search finds the angle to within a thousandth.
  const size_t at = json.find("\"skew\":");
  ASSERT_NE(at, std::string::npos) << json;
  // The searched text "skew": is 7 characters long, so the number starts at + 7, and stod stops at
  // the first character that is not part of it.
  EXPECT_NEAR(std::stod(json.substr(at + 7)), -1, 0.01) << json;
  EXPECT_NE(json.find("\"turn\":0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"inverted\":true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"dpi\":300"), std::string::npos) << json;

  char16_t path[300];
  ASSERT_TRUE(File_ProgramPath(out, path, 300));
  int size = 0, w = 0, h = 0, mode = -1, dpi = 0;
  // A null result means that the file could be read; anything else fails the test.
  ASSERT_EQ(Sprite_PreLoad(path, &size, &w, &h, &mode, &dpi, false), nullptr);
  EXPECT_EQ(mode, SPRITE_MODE_1BPP);
  EXPECT_EQ(dpi, 300);

  // An input that is missing must show both in the exit status and in the JSON.
  const testsupport::ToolResult bad =
      testsupport::RunProgram(TM_TOOL, {"preprocess", pagetools::PagePath("no-such.tif"), out});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.out.find("\"ok\":false"), std::string::npos);
}

}  // namespace
#endif
