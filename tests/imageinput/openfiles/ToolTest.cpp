// tallowmere-tool open: files through the queue into numbered TIFF pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "OpenFixture.h"
#include "support/core/RunTool.h"
#include "support/core/Files.h"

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
  // The TIFF is named first on purpose: "three.pdf" sorts before "two.tif", so pages 1 to 3 come
  // from the PDF and 4 and 5 from the TIFF, whatever the order of the arguments.
  const auto r = testsupport::RunProgram(TM_TOOL, {"open", Path("two.tif"), Path("three.pdf"), "--out", out, "--dpi", "300"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (int n = 1; n <= 3; ++n) {
    // The number appears twice: in the output file's name and as the page within the source. They
    // agree here only because the PDF is opened first.
    const std::string page = "{\"file\":\"page-00" + std::to_string(n) + ".tif\",\"source\":\"" +
                             Path("three.pdf") + "\",\"page\":" + std::to_string(n) + ",\"dpi\":300";
    EXPECT_NE(r.out.find(page), std::string::npos) << r.out;
  }
  // Here the two numbers part: three PDF pages and then the TIFF's second page give output 5 from
  // source page 2. Its 400 dpi also shows that the --dpi answer of 300 was not applied to the
  // TIFF.
  EXPECT_NE(r.out.find("{\"file\":\"page-005.tif\",\"source\":\"" + Path("two.tif") + "\",\"page\":2,\"dpi\":400"),
            std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out + "/page-005.tif"));
  EXPECT_FALSE(std::filesystem::exists(out + "/page-006.tif"));
}

TEST_F(OpenTool, PasswordFromStandardInput) {
  const std::string out = Path("out");
  // The password arrives as a line on standard input; the newline that ends it must not count as
  // part of it, or the file would not open.
  auto r = testsupport::RunProgram(
      TM_TOOL, {"open", Pdf("locked.pdf"), "--out", out, "--password-stdin"}, "se(cr)et\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(out + "/page-003.tif"));
  // The same file without --password-stdin must fail. This run shares the first run's output
  // folder, where page-003.tif already exists, so only the status and the message are checked, not
  // the files.
  r = testsupport::RunProgram(TM_TOOL, {"open", Pdf("locked.pdf"), "--out", out});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(MessageText(1193)), std::string::npos) << r.out;
}

// Every named file gets its outcome; one that gives no page makes the run
// fail, and the pages of the others are still written.
TEST_F(OpenTool, EachFileSaysWhatHappened) {
  // Two entries in the list make two pages, which is the count the outcome below expects.
  WriteTiff(Path("a-two.tif"), {300, 320}, 420, 300);
  testsupport::WriteFileText(Path("b-notes.txt"), "not a page\n");
  // Eight signature bytes followed by plain text: enough to be recognised as PNG, though there is
  // no image to decode.
  testsupport::WriteFileText(Path("c-page.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  testsupport::WriteFileText(Path("d-score.opt"), "Manscrpt");
  testsupport::WriteFileText(Path("e-damaged.tif"), "II*\0 and nothing more");
  const std::string missing = Path("f-missing.bmp");
  // The name alone is 304 characters. The file is not created, yet the error expected is "path too
  // long" and not the one for a missing file, so the two cases stay apart.
  const std::string longName = Path(std::string(300, 'x') + ".tif");
  const auto r = testsupport::RunProgram(
      TM_TOOL, {"open", Path("a-two.tif"), Path("b-notes.txt"), Path("c-page.png"),
                Path("d-score.opt"), Path("e-damaged.tif"), missing, longName, "--out",
                Path("out")});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with the overall failure.
  EXPECT_EQ(r.out.rfind("{\"ok\":false,", 0), 0u) << r.out;
  const struct {
    std::string file;
    std::string error;  // "": its pages were opened
  } expected[] = {
      {Path("a-two.tif"), ""},
      {Path("b-notes.txt"), "not a TIFF, BMP or PDF file"},
      {Path("c-page.png"), "PNG images are not read: convert the page to TIFF or BMP"},
      {Path("d-score.opt"), "a score document: open takes page images (TIFF, BMP) and PDF files"},
      {Path("e-damaged.tif"), "TIFF didn't Open"},
      {missing, "No such file or directory"},
      {longName, "path too long"},
  };
  for (const auto& e : expected) {
    // The page count of 2 is written into the success case because a-two.tif is the one file in
    // the table with no error. A failed file must report 0 pages together with its reason.
    const std::string outcome = "{\"file\":\"" + e.file + "\"," +
                                (e.error.empty() ? std::string("\"ok\":true,\"pages\":2,")
                                                 : "\"ok\":false,\"pages\":0,\"error\":\"" +
                                                       e.error + "\"");
    EXPECT_NE(r.out.find(outcome), std::string::npos) << outcome << "\n" << r.out;
    // A failure is reported twice, in the JSON on standard output and as a "file: reason" line on
    // standard error.
    if (!e.error.empty()) {
      EXPECT_NE(r.err.find(e.file + ": " + e.error), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(Path("out/page-002.tif")));
  EXPECT_EQ(r.err.find(":tmp:"), std::string::npos) << r.err;  // never the program's form
  // Progress of a file with several pages.
  EXPECT_NE(r.err.find(Path("a-two.tif") + ": page 2 of 2"), std::string::npos) << r.err;
}

TEST_F(OpenTool, BadResolutionIsRefusedBeforeAnythingOpens) {
  // 72 lies below the range and 601 just above it. "300x" begins with a valid number, so a parser
  // that stopped at the first odd character would wrongly accept it.
  for (const char* dpi : {"72", "abc", "601", "300x", ""}) {
    const auto r = testsupport::RunProgram(
        TM_TOOL, {"open", Pdf("three.pdf"), "--out", Path("out"), "--dpi", dpi});
    // Status 2 marks a bad argument, as against 1 for a run whose files failed.
    EXPECT_EQ(r.status, 2) << dpi << ": " << r.err;
    EXPECT_NE(r.err.find("--dpi takes a resolution from 150 to 600"), std::string::npos) << r.err;
    // The output folder must not even be created. The cases share one path, so a folder left by an
    // earlier value would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(Path("out"))) << dpi;
  }
}

TEST_F(OpenTool, RenderingProgressOnStandardError) {
  const auto r = testsupport::RunProgram(TM_TOOL, {"open", Pdf("three.pdf"), "--out", Path("out")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (int n = 1; n <= 3; ++n) {
    const std::string page = std::to_string(n) + " of 3";
    EXPECT_NE(r.err.find(Pdf("three.pdf") + ": rendering page " + page), std::string::npos)
        << r.err;
    // The colon directly before "page" keeps this search from being satisfied by the "rendering
    // page" line, so each page needs both messages.
    EXPECT_NE(r.err.find(Pdf("three.pdf") + ": page " + page), std::string::npos) << r.err;
  }
  EXPECT_NE(r.out.find("\"file\":\"" + Pdf("three.pdf") + "\",\"ok\":true,\"pages\":3"),
            std::string::npos) << r.out;
}

// preprocess takes one page image: of a multi-page TIFF it says it took
// page 1; a PDF or a PNG gets the command or format to use.
TEST_F(OpenTool, PreprocessSaysWhatItTookOrWhatToUse) {
  WriteTiff(Path("three.tif"), {300, 320, 340}, 420, 300);
  auto r = testsupport::RunProgram(TM_TOOL, {"preprocess", Path("three.tif"), Path("out.tif")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The warning is looked for in the JSON and again on standard error, while the status stays 0:
  // taking page 1 of several is not a failure.
  EXPECT_NE(r.out.find("\"pages\":3,\"warning\":\"" + Path("three.tif") +
                       " holds 3 pages: page 1 was taken"),
            std::string::npos) << r.out;
  EXPECT_NE(r.err.find("page 1 was taken"), std::string::npos) << r.err;

  testsupport::WriteFileText(Path("page.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  const struct {
    std::string in, message;
  } refused[] = {
      {Pdf("three.pdf"), "a PDF file: render its pages with \"tallowmere-tool open " +
                             Pdf("three.pdf") + " --out DIR\""},
      {Path("page.png"), "a PNG image, which is not read: convert it to TIFF or BMP first"},
      {Path("missing.tif"), "No such file or directory"},
  };
  for (const auto& c : refused) {
    // The output name differs from the out.tif of the successful run, so a file found under it
    // could only come from a refused input.
    r = testsupport::RunProgram(TM_TOOL, {"preprocess", c.in, Path("out2.tif")});
    EXPECT_EQ(r.status, 1) << c.in;
    EXPECT_NE(r.err.find(c.in + ": " + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out2.tif")));
  }
}

}  // namespace
}  // namespace openfiles
