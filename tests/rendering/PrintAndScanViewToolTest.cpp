// The print and scan-view subcommands from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/core/Pgm.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Runs the built tool as a separate process and judges it by exit status, printed JSON and the
// files it leaves. The scan-view test works on a freshly generated page, while the print tests use
// stored scores and have the PDF examined by the poppler programs. Each test writes into its own
// temporary folder.
const std::string kScore = std::string(TM_TEST_DATA) + "/render/staves.opt";

TEST(ScanViewTool, LevelsAndBadInput) {
  testsupport::TempFolder dir("tm-scan-view");
  const std::string page = dir.Path() + "/page.tif", truth = dir.Path() + "/page.json";
  ASSERT_EQ(testsupport::RunProgram(PAGEGEN, {"staves", "--seed", "3", "--staves", "2", "--spacing",
                                              "24", "--thickness", "2", "--dpi", "300", "--out",
                                              page, "--truth", truth})
                .status,
            0);
  const std::string png = dir.Path() + "/view.png";
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string has, hasNot;
  };
  // Each key is sought with its quotes and colon, so "7": cannot match inside "127":. Smoothing
  // swaps the expected keys at 1/4 scale, and the two malformed options must give status 2 while
  // still printing a JSON answer.
  const Case cases[] = {
      {{"--scale", "1/4"}, 0, "\"255\":", "\"7\":"},
      {{"--scale", "1/4", "--no-aa"}, 0, "\"7\":", "\"255\":"},
      {{"--scale", "1/1"}, 0, "\"7\":", "\"64\":"},
      {{"--scale", "1/2", "--preview", "0,0,1,1"}, 0, "\"96\":", "\"255\":"},
      {{"--scale", "0/1"}, 2, "\"ok\":false", ""},
      {{"--scale", "1/2", "--preview", "1,2"}, 2, "\"ok\":false", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"scan-view", page, png};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testsupport::ToolResult r = testsupport::RunProgram(TM_TOOL, args);
    // The second option labels a failure, so every case needs at least two.
    EXPECT_EQ(r.status, c.status) << c.options[1] << r.err;
    EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
    // Searching for an empty string always succeeds at position 0, so a case with nothing to
    // exclude must skip this check.
    if (!c.hasNot.empty()) {
      EXPECT_EQ(r.out.find(c.hasNot), std::string::npos) << r.out;
    }
  }
  // The options are valid here and only the input is absent, which gives status 1 rather than the
  // 2 of bad options.
  const testsupport::ToolResult missing =
      testsupport::RunProgram(TM_TOOL, {"scan-view", dir.Path() + "/none.tif", png, "--scale", "1/2"});
  EXPECT_EQ(missing.status, 1);
}

TEST(PrintTool, PagesPaperAndAnUnwritablePath) {
  testsupport::TempFolder dir("tm-print-tool");
  const std::string pdf = dir.Path() + "/score.pdf";
  const testsupport::ToolResult r = testsupport::RunProgram(
      TM_TOOL, {"print", std::string(TM_TEST_DATA) + "/render/pages.opt", pdf, "--from", "2", "--to",
                "99", "--paper", "letter"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The range 2 to 99 is cut to the score's three pages, leaving two to print; progress counts
  // those, so it reads 50 and then 100.
  EXPECT_NE(r.out.find("\"pages\":[2,3],\"progress\":[50,100]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"zoom_restored\":true,\"page_restored\":true"), std::string::npos) << r.out;
  const testsupport::ToolResult info = testsupport::RunProgram("/usr/bin/pdfinfo", {pdf});
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  // Letter paper is 8.5 by 11 inches, which at 72 points an inch is 612 by 792.
  EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;

  const std::string bad = dir.Path() + "/missing/score.pdf";
  const testsupport::ToolResult refused = testsupport::RunProgram(TM_TOOL, {"print", kScore, bad});
  EXPECT_EQ(refused.status, 1);
  // The refused job must not create the absent folder either.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/missing"));
}

// The texts print in their own faces and sizes, as the score window draws
// them: the page title (20-point Times) stands well above the 10-point
// bold face every text would take without the start-up fonts.
TEST(PrintTool, TextsPrintInTheirOwnFonts) {
  if (!std::filesystem::exists("/usr/bin/pdftoppm")) GTEST_SKIP() << "no pdftoppm (poppler-utils)";
  testsupport::TempFolder dir("tm-print-fonts");
  const std::string pdf = dir.Path() + "/texts.pdf";
  ASSERT_EQ(testsupport::RunProgram(TM_TOOL, {"print", std::string(TM_TEST_DATA) + "/render/texts.opt", pdf})
                .status,
            0);
  // One point a pixel, in grey.
  ASSERT_EQ(testsupport::RunProgram("/usr/bin/pdftoppm",
                                    {"-r", "72", "-gray", "-singlefile", pdf, dir.Path() + "/page"})
                .status,
            0);
  testsupport::GreyPage page;
  ASSERT_TRUE(testsupport::ReadPgm(dir.Path() + "/page.pgm", &page));
  // The title is the first ink in the middle of the page's width.
  auto inked = [&](int y) {
    // Only the middle 30 percent is searched, columns 214 to 396 of a 612-pixel page, so text near
    // the sides is not taken for the title.
    for (int x = page.width * 35 / 100; x < page.width * 65 / 100; ++x)
      if (page.row(y)[x] < 128) return true;
    return false;
  };
  const int height = page.height;
  int top = 0;
  while (top < height / 4 && !inked(top)) ++top;
  // Ends on the first row without ink, so bottom - top counts the inked rows: 60 and 74 give 14.
  int bottom = top;
  while (bottom < height / 4 && inked(bottom)) ++bottom;
  // Reaching the quarter mark means no title was found, and the height below would be meaningless.
  ASSERT_LT(top, height / 4);
  // Eleven rows is more than the whole size of the 10-point face, so a title in that fallback
  // should fall short.
  EXPECT_GE(bottom - top, 11) << "the title's ink is " << bottom - top << " points tall";
}

}  // namespace
