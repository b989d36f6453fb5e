// PDF import: pages in order at the chosen resolution, vector and scanned
// pages, protected files, damaged and oversized input, page file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Code/Unicode/Utils/ResStrings.h"
#include "OpenFixture.h"
#include "host/Alert.h"
#include "host/Keys.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/PdfImport.h"
#include "platform/File.h"
#include "platform/Kbd.h"
#include "platform/WorkFolder.h"
#include "support/core/Files.h"

namespace openfiles {
namespace {

using PdfImport = OpenFilesTest;

std::vector<std::string> PageFilesLeft() {
  char16_t folder[400];
  MakeZodedUruraFileName(folder, u"PDF");
  std::string posix;
  EXPECT_TRUE(File_PosixPath(folder, &posix));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(posix))
    if (e.path().string().find(".pdf.bmp") != std::string::npos) left.push_back(e.path().string());
  return left;
}

TEST_F(PdfImport, ThreePagesInOrderAt300Dpi) {
  Open({Pdf("three.pdf")});
  ASSERT_EQ(m_stored.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(m_stored[i].loaded);
    EXPECT_EQ(m_stored[i].dpi, 300);
    EXPECT_NEAR(m_stored[i].width, 900, 3);  // 3 inches; deskewing may add a pixel
    EXPECT_NEAR(m_stored[i].height, 600, 3);
  }
  // Page n carries n boxes: the ink grows page by page.
  EXPECT_LT(m_stored[0].ink, m_stored[1].ink);
  EXPECT_LT(m_stored[1].ink, m_stored[2].ink);
  EXPECT_EQ(imageinput::OpenDialogRecord().dpiProposed, std::vector<int>{300});
  EXPECT_TRUE(m_alerts.empty());
  // Each page's file goes once it is opened.
  EXPECT_TRUE(PageFilesLeft().empty());
}

TEST_F(PdfImport, ChosenResolutionIsTheRenderingResolution) {
  imageinput::SetDpiDialogAnswers({200});
  Open({Pdf("vector.pdf")});
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_EQ(m_stored[0].dpi, 200);
  EXPECT_NEAR(m_stored[0].width, 800, 3);  // 4 inches
}

TEST_F(PdfImport, VectorAndScannedPagesBothImport) {
  for (const char* leaf : {"vector.pdf", "raster.pdf"}) {
    m_stored.clear();
    Open({Pdf(leaf)});
    ASSERT_EQ(m_stored.size(), 1u) << leaf;
    EXPECT_TRUE(m_stored[0].loaded) << leaf;
    // Staves and noteheads, but far from a black page.
    EXPECT_GT(m_stored[0].ink, 2000) << leaf;
    EXPECT_LT(m_stored[0].ink, long(m_stored[0].width) * m_stored[0].height / 4) << leaf;
  }
}

TEST_F(PdfImport, BytesBeforeTheHeaderAreNeverRunAsPostScript) {
  // Leading bytes that are PostScript: were they run, the page would be black.
  testsupport::WriteFileText(Path("junk.pdf"), "0 0 5000 5000 rectfill showpage\n" + testsupport::ReadFileText(Pdf("vector.pdf")));
  Open({Path("junk.pdf")});
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_LT(m_stored[0].ink, long(m_stored[0].width) * m_stored[0].height / 4);
}

TEST_F(PdfImport, ProtectedPdfAsksOnceAndCancelImportsNothing) {
  Open({Pdf("locked.pdf")});
  EXPECT_EQ(imageinput::OpenDialogRecord().passwordAsked, 1);
  EXPECT_TRUE(m_stored.empty());
  EXPECT_EQ(CountAlerts(MessageText(1193)), 1);
}

TEST_F(PdfImport, ProtectedPdfOpensWithItsPassword) {
  // The parentheses would end a PostScript string early if it were one.
  imageinput::SetPasswordSource([] { return std::u16string(u"se(cr)et"); });
  Open({Pdf("locked.pdf")});
  EXPECT_EQ(imageinput::OpenDialogRecord().passwordAsked, 1);
  ASSERT_EQ(m_stored.size(), 3u);
  EXPECT_LT(m_stored[0].ink, m_stored[2].ink);
  EXPECT_TRUE(m_alerts.empty());
}

TEST_F(PdfImport, ScriptedCancelOfThePasswordQuestion) {
  imageinput::SetPasswordSource([] { return std::u16string(u"se(cr)et"); });
  host::SetScriptedAnswers({2});
  Open({Pdf("locked.pdf")});
  EXPECT_TRUE(m_stored.empty());
  EXPECT_EQ(CountAlerts(MessageText(1193)), 1);
}

TEST_F(PdfImport, WrongPasswordGivesTheMessageAfterOneQuestion) {
  imageinput::SetPasswordSource([] { return std::u16string(u"guess"); });
  Open({Pdf("locked.pdf")});
  EXPECT_EQ(imageinput::OpenDialogRecord().passwordAsked, 1);
  EXPECT_TRUE(m_stored.empty());
  EXPECT_EQ(CountAlerts(MessageText(1193)), 1);
}

TEST_F(PdfImport, BadFilesGetTheirMessageAndWhatCameBeforeStays) {
  const std::string three = testsupport::ReadFileText(Pdf("three.pdf"));
  testsupport::WriteFileText(Path("b-truncated.pdf"), three.substr(0, 400));
  std::filesystem::copy_file(Pdf("empty.pdf"), Path("c-empty.pdf"));
  testsupport::WriteFileText(Path("d-fake.pdf"), "Dear reader, this is a letter, not a PDF file.\n");
  testsupport::WriteFileText(Path("e-nothing.pdf"), "");
  std::filesystem::create_directories(Path("f"));
  testsupport::WriteFileText(Path("f/.pdf"), "a name that is all extension\n");
  WriteBmp(Path("a-good.bmp"), 300, 200, 300);
  Open({Path("a-good.bmp"), Path("b-truncated.pdf"), Path("c-empty.pdf"), Path("d-fake.pdf"),
        Path("e-nothing.pdf"), Path("f/.pdf")});
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_TRUE(m_stored[0].loaded);
  EXPECT_EQ(CountAlerts(MessageText(1193)), 5);
  // None of them names an encryption dictionary, so no password is asked.
  EXPECT_EQ(imageinput::OpenDialogRecord().passwordAsked, 0);
}

TEST_F(PdfImport, PageTooLargeForMemoryIsRefusedAndTheRestImported) {
  // reversed.pdf gives its large page's box from the upper corner.
  for (const char* leaf : {"huge.pdf", "reversed.pdf"}) {
    m_stored.clear();
    m_alerts.clear();
    Open({Pdf(leaf)});
    ASSERT_EQ(m_stored.size(), 1u) << leaf;
    // The small page (3 x 2 inches; a lone box, which may be turned upright).
    EXPECT_NEAR(std::max(m_stored[0].width, m_stored[0].height), 900, 3) << leaf;
    EXPECT_EQ(CountAlerts(MessageText(470)), 1) << leaf;
  }
}

TEST_F(PdfImport, PagesAfterARefusedPageKeepTheirNumbers) {
  Open({Pdf("hugefirst.pdf")});
  ASSERT_EQ(m_stored.size(), 2u);
  EXPECT_EQ(CountAlerts(MessageText(470)), 1);
  // Pages 2 (one box) and 3 (two boxes), in order, under their own numbers.
  EXPECT_LT(m_stored[0].ink, m_stored[1].ink);
  for (size_t i = 0; i < 2; ++i) {
    const std::string end = std::to_string(i + 2) + ".pdf.bmp";
    ASSERT_GE(m_stored[i].head.size(), end.size());
    EXPECT_EQ(m_stored[i].head.substr(m_stored[i].head.size() - end.size()), end);
  }
}

TEST_F(PdfImport, PageLimits) {
  EXPECT_TRUE(PdfPageFitsMemory(595, 842, 600));       // A4 at 600 dpi
  EXPECT_FALSE(PdfPageFitsMemory(14400, 14400, 300));  // 60,000 pixels a side
  EXPECT_FALSE(PdfPageFitsMemory(3933, 100, 600));     // 32,775 pixels wide
  EXPECT_FALSE(PdfPageFitsMemory(0, 842, 300));
}

TEST_F(PdfImport, EscapeLeavesNoPageFiles) {
  host::SetKeyDown(KEY_ESCAPE, true);
  Open({Pdf("three.pdf")});
  host::SetKeyDown(KEY_ESCAPE, false);
  EXPECT_TRUE(m_stored.empty());
  EXPECT_TRUE(PageFilesLeft().empty());
  EXPECT_EQ(m_autoReads, 0);  // a cancelled queue starts no reading
}

TEST_F(PdfImport, OddCharactersInPathsNeverReachTheInterpreterAsSyntax) {
  // The work folder's path reaches Ghostscript; the document's own name
  // never does (it renders a working copy), but names the page files.
  const struct {
    const char* folder;  // holds the work folder and the document
    const char* leaf;    // the document
    int pages;  // -1: either imported or refused with its message
  } cases[] = {
      {"with space", "a b.pdf", 1},
      {"quote'\"s", "it's \"q\".pdf", 1},
      {"per%dcent%s", "100%d%s.pdf", 1},
      {"-dNOSAFER", "-sOutputFile=x.pdf", 1},
      {"n\xc3\xb6n-\xc3\xa4scii \xe9\x9f\xb3", "\xc3\xa9t\xc3\xa9.pdf", 1},
      {"co:lon;semi", "p(a)r\\en.pdf", 1},
      {"star*|pipe@at", "|echo x.pdf", 1},
      {"plain", "%pipe%echo x.pdf", 1},
      {"dot", ".pdf", 1},  // a name that is all extension
      // Ghostscript 10 refuses any path that names its pipe device.
      {"%pipe%echo x", "doc.pdf", -1},
  };
  for (const auto& c : cases) {
    m_stored.clear();
    m_alerts.clear();
    const std::string folder = Path(c.folder);
    std::filesystem::create_directories(folder + "/data");
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ASSERT_TRUE(SetUpWorkFolder()) << c.folder;
    std::filesystem::copy_file(Pdf("vector.pdf"), folder + "/" + c.leaf);
    Open({folder + "/" + c.leaf});
    const int pages = c.pages >= 0 ? c.pages : int(m_stored.size());
    ASSERT_EQ(m_stored.size(), size_t(pages)) << c.folder << " / " << c.leaf;
    if (pages) {
      EXPECT_TRUE(m_stored[0].loaded) << c.folder;
      EXPECT_LT(m_stored[0].ink, long(m_stored[0].width) * m_stored[0].height / 4) << c.folder;
      EXPECT_TRUE(m_alerts.empty()) << c.folder << ": " << m_alerts[0].text;
    } else {
      EXPECT_EQ(CountAlerts(MessageText(1193)), 1) << c.folder;
    }
    EXPECT_TRUE(PageFilesLeft().empty()) << c.folder;
    // Nothing was written beside the document or in the current folder.
    EXPECT_FALSE(std::filesystem::exists("x.pdf"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.pdf"));
  }
}

TEST_F(PdfImport, PageFileNamesAreCutToFit) {
  char16_t word[32];
  UniLoadString(nullptr, 1007, word, 32);
  ASSERT_EQ(std::u16string(word), u" page ") << "the cases below assume this string";
  const struct {
    const char16_t* name;
    const char* leaf;
  } cases[] = {
      {u"Sonata", "Sonata page 7.pdf.bmp"},
      {u"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz page 7.pdf.bmp"},
  };
  for (const auto& c : cases) {
    char16_t out[kMaxPathUnits];
    CPDFImportMonitor::MakePDFOutputFilename(out, c.name, 7);
    const std::string path = Utf8(out);
    EXPECT_EQ(path.substr(path.rfind(':') + 1), c.leaf);
    EXPECT_NE(path.find(":ZodedUrura_v5:PDF:"), std::string::npos);
  }
  // The import itself keeps 21 characters of the PDF's name.
  std::filesystem::copy_file(Pdf("vector.pdf"), Path("abcdefghijklmnopqrstuvwxyz0123.pdf"));
  Open({Path("abcdefghijklmnopqrstuvwxyz0123.pdf")});
  ASSERT_EQ(m_stored.size(), 1u);
  EXPECT_EQ(m_stored[0].head.substr(m_stored[0].head.rfind(':') + 1),
            "abcdefghijklmnopqrstu page 1.pdf.bmp");
}

}  // namespace
}  // namespace openfiles

namespace openfiles {
namespace {

// The page-by-page loader finds the page count by bisection while it reads.
TEST_F(PdfImport, PageByPageLoaderFindsTheCount) {
  const struct {
    const char* leaf;
    int pages;
  } cases[] = {{"three.pdf", 3}, {"empty.pdf", 0}};
  for (const auto& c : cases) {
    ResetPDFTempFolder();
    char16_t pdf[kMaxPathUnits];
    ASSERT_TRUE(File_ProgramPath(Pdf(c.leaf), pdf, kMaxPathUnits));
    CPDFImportMonitor monitor;
    monitor.StartLoadingPDF(pdf, u"doc", nullptr);
    int status = 0, last = -1;
    for (int step = 0; step < 50 && status != 100; ++step) {
      status = monitor.CheckStatus();
      EXPECT_GE(status, last);
      last = status;
    }
    ASSERT_EQ(status, 100) << c.leaf;
    EXPECT_TRUE(monitor.CountKnown());
    EXPECT_EQ(monitor.PageCount(), c.pages) << c.leaf;
    EXPECT_EQ(monitor.PagesRead(), c.pages) << c.leaf;
    EXPECT_EQ(PageFilesLeft().size(), size_t(c.pages)) << c.leaf;
  }
}

TEST(GhostscriptVersions, Order) {
  EXPECT_DOUBLE_EQ(GetVersionNumber(u"10.00"), 10.0);
  EXPECT_EQ(GetVersionNumber(u""), 0);
  EXPECT_FALSE(IsLaterVersionThan(u"", u"9.5"));
  EXPECT_TRUE(IsLaterVersionThan(u"9.5", u""));
  EXPECT_TRUE(IsLaterVersionThan(u"10.02", u"9.56"));
  EXPECT_FALSE(IsLaterVersionThan(u"9.56", u"9.56"));
}

}  // namespace
}  // namespace openfiles
