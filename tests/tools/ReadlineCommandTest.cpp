// The readline subcommand: a line of bars read into words with their boxes,
// a line without ink read as no words, and the failures.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Bitmap.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Draws small bitmaps, saves them as TIFF files and runs the tool's readline command on them,
// checking the exit status and parts of the JSON it prints. The fixture owns the temporary folder,
// and its helper returns the path that goes to the tool. A failed assertion in SetUp keeps the
// test body from running without a folder.
class ReadlineCommand : public ::testing::Test {
 protected:
  testsupport::TempFolder dir{"tm-readlinecmd"};
  void SetUp() override { ASSERT_TRUE(dir.Made()); }
  std::string Tiff(const pagegen::Bitmap& b, const std::string& leaf) {
    std::string path = dir.Path(leaf), error;
    EXPECT_TRUE(pagegen::WriteTiff(b, 300, path, &error)) << error;
    return path;
  }
};

TEST_F(ReadlineCommand, ReadsWordsWithTheirBoxes) {
  // Two groups of three bars, far apart: two words.
  pagegen::Bitmap page(200, 30);
  // The bars of a group start 8 columns apart and are 3 wide, so the first group runs from 10 to
  // 26 + 3 = 29, giving the box 10,4,29,26. Gaps are 5 columns inside a group and 101 between the
  // groups.
  for (int k = 0; k < 3; ++k) {
    page.fill(4, 10 + 8 * k, 26, 13 + 8 * k);
    page.fill(4, 130 + 8 * k, 26, 133 + 8 * k);
  }
  const auto r = testsupport::RunProgram(TM_TOOL, {"readline", Tiff(page, "bars.tif"), "--mode", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"capheight\":"), std::string::npos);
  EXPECT_NE(r.out.find("\"enwidth\":"), std::string::npos);
  EXPECT_NE(r.out.find("\"box\":[10,4,29,26]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"box\":[130,4,149,26]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"styles\":["), std::string::npos);
}

TEST_F(ReadlineCommand, ALineWithoutInkHasNoWords) {
  pagegen::Bitmap page(50, 20);
  const auto r = testsupport::RunProgram(TM_TOOL, {"readline", Tiff(page, "blank.tif")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Without ink both measures are 0 and the word list is present but empty.
  EXPECT_NE(r.out.find("\"capheight\":0,\"enwidth\":0,\"words\":[]"), std::string::npos) << r.out;
}

TEST_F(ReadlineCommand, RefusesBadArguments) {
  pagegen::Bitmap page(50, 20);
  const std::string image = Tiff(page, "blank.tif");
  // No image, a mode above the accepted 3, a file that does not exist, and a second image.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"readline"}, {"readline", image, "--mode", "4"}, {"readline", dir.Path("none.tif")},
        {"readline", image, image}}) {
    const auto r = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_NE(r.status, 0) << args.back();
  }
}

}  // namespace
