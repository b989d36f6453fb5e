// Printing: the page loop over the chosen range, the page mapping, and
// the PDF file (pages, paper size, pixels against the screen drawing).
#include "rendering/Printing.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "host/Keys.h"
#include "imageinput/Progress.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/WorkFolder.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PagePass.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"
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
    WinSizeX = 777;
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
    EXPECT_EQ(WinSizeX, 777);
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

// The printed pages of the three-page fixture, rasterised from the PDF
// again, against the same pages drawn for the screen at the printed scale
// and place: at most one pixel in ten thousand may differ by more than a
// quarter of the range (the printed and the screen pass part on a few
// edge pixels).
TEST(Printing, PrintedPagesMatchTheScreenDrawing) {
  testsupport::TempFolder dir("tm-print-screen");
  std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
  const std::u16string work = testsupport::ProgramPath(dir.Path("store"));
  std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
  std::copy(work.begin(), work.end(), ZodedUruraPath);
  outputSaved = true;
  const std::string score = std::string(TM_TEST_DATA) + "/render/pages.opt";
  ASSERT_TRUE(LoadManscrptFile(testsupport::ProgramPath(score).c_str(), false, false));
  ASSERT_EQ(NumPages, 3);
  GFX_Setup();
  imageinput::ProgressRecord().quiet = true;
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  InstallPageDrawing();
  ShadeUnhighlightedObjects = false;
  SetUnitFactors();
  CurrentPage = 1;
  const std::string pdf = dir.Path("score.pdf");
  g_PrintTarget = PrintTarget{pdf, FindPaper("a4")};
  CPrintManager::OnPrint();
  ASSERT_TRUE(CPrintManager::LastPrint().printed);

  g_PrintTarget = PrintTarget{dir.Path("unused.pdf"), FindPaper("a4")};
  CPrintSession session(NumPages);
  ASSERT_FALSE(session.StartDoc());
  for (int page = 1; page <= 3; ++page) {
    CurrentPage = page;
    loadPageData(false, false);
    session.StartPage();
    host::Port* const raster = session.GetDC();
    ASSERT_NE(raster, nullptr);
    const int w = raster->Width(), h = raster->Height();
    PrintedPlacement at;
    ASSERT_TRUE(CPrintManager::PlaceCurrentPage(session, &at));
    CScoreRenderer::SetIsPrinting(false);
    // The page alone: the window's frame, desk and messages are no paper's.
    g_DrawWindowFurniture = false;
    host::Port screen(w, h);
    const PassRect all{0, 0, h - 1, w - 1};
    // The printing pass counts its region from (1, 1): its page lies one
    // pixel up and left of the screen's at the same origin.
    RedrawOutput(at.originX - 1, at.originY + 1, &screen, &all, false, nullptr);
    g_DrawWindowFurniture = true;
    CScoreRenderer::SetIsPrinting(true);
    CPrintManager::RestorePageMappingMode(nullptr);
    CScoreRenderer::SetIsPrinting(false);
    session.EndPage();

    const std::string stem = dir.Path("page-" + std::to_string(page));
    // Rasterised at the raster's own size (the paper is a fraction of a
    // pixel wider, which would resample every column).
    ASSERT_EQ(testsupport::RunProgram("/usr/bin/pdftoppm",
                                      {"-scale-to-x", std::to_string(w), "-scale-to-y",
                                       std::to_string(h), "-f", std::to_string(page), "-l",
                                       std::to_string(page), "-png", "-singlefile", pdf, stem})
                  .status,
              0);
    cairo_surface_t* printed = cairo_image_surface_create_from_png((stem + ".png").c_str());
    ASSERT_EQ(cairo_surface_status(printed), CAIRO_STATUS_SUCCESS);
    const int pw = cairo_image_surface_get_width(printed), ph = cairo_image_surface_get_height(printed);
    ASSERT_EQ((std::vector<int>{w, h}), (std::vector<int>{pw, ph}));
    const int stride = cairo_image_surface_get_stride(printed);
    const unsigned char* data = cairo_image_surface_get_data(printed);
    long ink = 0, changed = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x];
        const host::Rgb s = screen.Pixel(x, y);
        int most = 0;
        for (int shift : {0, 8, 16})
          most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((s >> shift) & 0xFF)));
        changed += most > 64;
        ink += (s & 0xFF) < 128;
      }
    cairo_surface_destroy(printed);
    // The page drew its music, the staves across the page.
    EXPECT_GT(ink, 10000) << "page " << page;
    EXPECT_LE(changed * 10000, long(w) * h) << "page " << page << ": " << changed << " of "
                                          << long(w) * h << " pixels differ";
  }
  session.AbandonDoc();
}

}  // namespace
