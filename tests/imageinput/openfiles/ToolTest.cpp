// tallowmere-tool open: files through the queue into numbered TIFF pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "OpenFixture.h"
#include "support/core/RunTool.h"

namespace openfiles {
namespace {

using OpenTool = OpenFilesTest;

TEST_F(OpenTool, PdfAndTiffBecomeNumberedPages) {
  // The queue opens files in name order, so both lie in one folder: the PDF
  // (whose resolution the dialog asks: it takes the --dpi answer) comes
  // before the TIFF (at 400 dpi, no question).
  WriteTiff(Path("two.tif"), {300, 320}, 420, 400);
  std::filesystem::copy_file(Pdf("three.pdf"), Path("three.pdf"));
  const std::string out = Path("out");
  const auto r = testsupport::RunProgram(TM_TOOL, {"open", Path("two.tif"), Path("three.pdf"), "--out", out, "--dpi", "300"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (int n = 1; n <= 3; ++n) {
    const std::string page = "{\"file\":\"page-00" + std::to_string(n) + ".tif\",\"source\":\"" +
                             Path("three.pdf") + "\",\"page\":" + std::to_string(n) + ",\"dpi\":300";
    EXPECT_NE(r.out.find(page), std::string::npos) << r.out;
  }
  EXPECT_NE(r.out.find("{\"file\":\"page-005.tif\",\"source\":\"" + Path("two.tif") + "\",\"page\":2,\"dpi\":400"),
            std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out + "/page-005.tif"));
  EXPECT_FALSE(std::filesystem::exists(out + "/page-006.tif"));
}

TEST_F(OpenTool, PasswordFromStandardInput) {
  const std::string out = Path("out");
  auto r = testsupport::RunProgram(
      TM_TOOL, {"open", Pdf("locked.pdf"), "--out", out, "--password-stdin"}, "se(cr)et\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(out + "/page-003.tif"));
  r = testsupport::RunProgram(TM_TOOL, {"open", Pdf("locked.pdf"), "--out", out});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(MessageText(1193)), std::string::npos) << r.out;
}

}  // namespace
}  // namespace openfiles
