// Printing: the page loop over the chosen range, the page mapping, and
// the PDF file (pages, paper size, pixels against the screen drawing).
#include "rendering/Printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "host/Keys.h"
#include "imageinput/Progress.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "rendering/ScoreRenderer.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

struct PrintState {
  PrintState() {
    GFX_Setup();
    imageinput::ProgressRecord().quiet = true;
    savedPages = NumPages;
    savedPage = CurrentPage;
    savedSize = StaveSize;
    savedUnit = mm0_1topix;
    for (int i = 0; i < 4; ++i) savedBorder[i] = g_PageBorder[i], g_PageBorder[i] = 0;
    StaveSize = 24;
    DocPageSizeX = 4661;
    DocPageSizeY = 6713;
    openScan.pageWidth = openScan.pageHeight = 0;
  }
  ~PrintState() {
    NumPages = savedPages;
    CurrentPage = savedPage;
    StaveSize = savedSize;
    mm0_1topix = savedUnit;
    for (int i = 0; i < 4; ++i) g_PageBorder[i] = savedBorder[i];
    g_PrintTarget = PrintTarget{};
    g_PrintDialog = nullptr;
  }
  int32_t savedPages, savedPage, savedSize;
  double savedUnit;
  int16_t savedBorder[4];
};

int g_from = 1, g_to = kAllPages;
bool Choose(CPrintOptions& o) {
  o.SetFirstPage(g_from);
  o.SetLastPage(g_to);
  return true;
}

TEST(Printing, ChosenRangeClampedAndProgress) {
  struct Case {
    int from, to;
    std::vector<int> pages, progress;
  };
  const Case cases[] = {
      {2, 99, {2, 3}, {50, 100}},
      {0, 0, {1}, {100}},
      {1, kAllPages, {1, 2, 3}, {33, 66, 100}},
  };
  for (const Case& c : cases) {
    PrintState state;
    testsupport::TempFolder dir("tm-print");
    const std::string pdf = dir.Path() + "/out.pdf";
    NumPages = 3;
    CurrentPage = 2;
    CScoreRenderer::SetAbsoluteZoomFactor(1.5, false);
    const double unit = mm0_1topix;
    g_PrintTarget = PrintTarget{pdf, FindPaper("a4")};
    g_from = c.from, g_to = c.to;
    g_PrintDialog = Choose;
    CPrintManager::OnPrint();
    const CPrintManager::Record& rec = CPrintManager::LastPrint();
    EXPECT_EQ(rec.pages, c.pages) << c.from << ".." << c.to;
    EXPECT_EQ(rec.progress, c.progress) << c.from << ".." << c.to;
    EXPECT_TRUE(rec.printed);
    EXPECT_EQ(CurrentPage, 2);
    EXPECT_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 1.5);
    EXPECT_EQ(mm0_1topix, unit);
    const testsupport::ToolResult info = testsupport::RunProgram("/usr/bin/pdfinfo", {pdf});
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(c.pages.size())), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
  }
}

TEST(Printing, NothingPrintedWithoutPagesStaveSizeOrAWritablePath) {
  struct Case {
    const char* what;
    int pages, staveSize;
    bool writable;
  };
  const Case cases[] = {
      {"no pages", 0, 24, true}, {"stave size 0", 2, 0, true}, {"unwritable", 2, 24, false}};
  for (const Case& c : cases) {
    PrintState state;
    testsupport::TempFolder dir("tm-print");
    const std::string pdf = dir.Path() + (c.writable ? "/out.pdf" : "/missing/out.pdf");
    NumPages = c.pages;
    StaveSize = c.staveSize;
    g_PrintTarget = PrintTarget{pdf, FindPaper("letter")};
    CPrintManager::OnPrint();
    EXPECT_FALSE(CPrintManager::LastPrint().printed) << c.what;
    EXPECT_TRUE(CPrintManager::LastPrint().pages.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(pdf)) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << c.what;  // no partial file
  }
}

TEST(Printing, EscapeEndsTheJobAfterThePageAndKeepsIt) {
  PrintState state;
  testsupport::TempFolder dir("tm-print");
  const std::string pdf = dir.Path() + "/out.pdf";
  NumPages = 3;
  g_PrintTarget = PrintTarget{pdf, FindPaper("a4")};
  host::SetKeyDown(KEY_ESCAPE, true);
  CPrintManager::OnPrint();
  host::ReleaseAllKeys();
  const CPrintManager::Record& rec = CPrintManager::LastPrint();
  EXPECT_EQ(rec.pages, std::vector<int>{1});
  EXPECT_TRUE(rec.printed);
  const testsupport::ToolResult info = testsupport::RunProgram("/usr/bin/pdfinfo", {pdf});
  EXPECT_NE(info.out.find("Pages:           1"), std::string::npos) << info.out;
}

TEST(Printing, PageMappingFitsAndCentres) {
  PrintState state;
  g_PrintTarget = PrintTarget{"/dev/null", FindPaper("a4")};
  CPrintSession session(1);
  SIZE logical{}, device{}, origin{};
  CScoreRenderer::SetIsPrinting(true);
  // No borders, content in the printable area's proportions: f = 1, and the
  // page sits half the right margin in from the printable area's left edge.
  ASSERT_TRUE(CPrintManager::GetPageDimensionsForPrinter(nullptr, logical, device, origin, session));
  EXPECT_DOUBLE_EQ(CPrintManager::LastShrink(), 1.0);
  EXPECT_EQ(device.cx, 4661);
  EXPECT_EQ(origin.cx, 75);
  EXPECT_EQ(origin.cy, 0);
  // Borders wider than the paper margins shrink the page.
  for (int i = 0; i < 4; ++i) g_PageBorder[i] = 400;
  ASSERT_TRUE(CPrintManager::GetPageDimensionsForPrinter(nullptr, logical, device, origin, session));
  EXPECT_LT(CPrintManager::LastShrink(), 1.0);
  // Sizes that would divide by 0 are refused.
  DocPageSizeX = 0;
  EXPECT_FALSE(CPrintManager::GetPageDimensionsForPrinter(nullptr, logical, device, origin, session));
  DocPageSizeX = 4661;
  StaveSize = 0;
  EXPECT_FALSE(CPrintManager::GetPageDimensionsForPrinter(nullptr, logical, device, origin, session));
  CPrintManager::RestorePageMappingMode(nullptr);
  CScoreRenderer::SetIsPrinting(false);
}

TEST(Printing, ScreenMappingAndNoPrinterName) {
  SIZE logical{}, device{};
  const PageRect r{10, 20, 110, 220};
  CPrintManager::GetPageDimensionsForScreen(nullptr, logical, device, &r);
  EXPECT_EQ(device.cx, 200);
  EXPECT_EQ(device.cy, 100);
  EXPECT_EQ(logical.cx, int(200 * CScoreRenderer::GetPrecision()));
  const char16_t* name = u"x";
  EXPECT_FALSE(CPrintManager::GetPrinterName(&name));
  EXPECT_EQ(name, nullptr);
}

}  // namespace
