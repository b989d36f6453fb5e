// Printing: the page loop over the chosen range, the page mapping, and
// the PDF file (pages, paper size, pixels against the screen drawing).
#include "rendering/Printing.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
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

// A page rasterised from the PDF by pdftoppm at the printer's resolution:
// rows top .. top + rows - 1, all columns given.
struct Printed {
  Printed(const std::string& pdf, int page, int top, int columns, int rows, const std::string& stem) {
    const int status =
        testsupport::RunProgram("/usr/bin/pdftoppm",
                                {"-r", std::to_string(kPrinterDpi), "-x", "0", "-y",
                                 std::to_string(top), "-W", std::to_string(columns), "-H",
                                 std::to_string(rows), "-f", std::to_string(page), "-l",
                                 std::to_string(page), "-png", "-singlefile", pdf, stem})
            .status;
    if (status == 0) image = cairo_image_surface_create_from_png((stem + ".png").c_str());
  }
  ~Printed() {
    if (image) cairo_surface_destroy(image);
  }
  bool Good() const { return image && cairo_surface_status(image) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(image); }
  int Height() const { return cairo_image_surface_get_height(image); }
  host::Rgb Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0xFFFFFF;
    const unsigned char* row =
        cairo_image_surface_get_data(image) + size_t(y) * size_t(cairo_image_surface_get_stride(image));
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  cairo_surface_t* image = nullptr;
};

// Whether each channel of v lies within a quarter of the range of the
// span of that channel over the 3 x 3 pixels round (x, y) of `at`.
template <class Pixels>
bool Within(host::Rgb v, const Pixels& at, int x, int y) {
  for (int shift : {0, 8, 16}) {
    int low = 255, high = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int c = int((at(x + dx, y + dy) >> shift) & 0xFF);
        low = std::min(low, c), high = std::max(high, c);
      }
    const int c = int((v >> shift) & 0xFF);
    if (c < low - 64 || c > high + 64) return false;
  }
  return true;
}

// The pixels of either image (rows `top` on of `drawn`, from 0 of the
// printed) that lie, by more than a quarter of the range, outside what the
// other holds within one pixel of them: a reader may place an image a
// fraction of a pixel off the grid (blending neighbours), which at 600 dpi
// no one sees; ink missing or moved is still found.
long Unmatched(const host::Port& drawn, int top, const Printed& printed) {
  auto d = [&](int x, int y) {
    return y + top >= 0 && y + top < drawn.Height() ? drawn.Pixel(x, y + top) & 0xFFFFFF
                                                    : host::Rgb{0xFFFFFF};
  };
  auto p = [&](int x, int y) { return printed.Pixel(x, y); };
  long count = 0;
  for (int y = 0; y < printed.Height(); ++y)
    for (int x = 0; x < printed.Width(); ++x) {
      if (p(x, y) == d(x, y)) continue;
      count += !Within(p(x, y), d, x, y);
      count += !Within(d(x, y), p, x, y);
    }
  return count;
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

// Each band goes on the page as the least image that holds it exactly:
// nothing for a white band, 1 bit for black and white (the pixels at word
// edges show the bit order), grey levels, colour.
TEST(Printing, BandsArePlacedExactly) {
  PrintState state;
  testsupport::TempFolder dir("tm-print-bands");
  const std::string pdf = dir.Path("bands.pdf");
  g_PrintTarget = PrintTarget{pdf, FindPaper("a4")};
  CPrintSession session(1);
  ASSERT_FALSE(session.StartDoc());
  CPrintManager::LastPrint() = CPrintManager::Record{};
  session.StartPage();
  struct Band {
    std::vector<std::pair<host::PortRect, host::Rgb>> marks;
  };
  const Band bands[] = {
      {{}},
      {{{{0, 3, 1, 4}, 0},
        {{31, 5, 34, 6}, 0},
        {{100, 7, 164, 40}, 0},
        {{4960, kPrintBandRows - 1, 4961, kPrintBandRows}, 0}}},
      {{{{10, 0, 20, 10}, 0x808080}, {{20, 0, 21, 10}, 0}, {{300, 200, 301, 201}, 0xFEFEFE}}},
      {{{{10, 10, 30, 30}, 0xFF0000}, {{40, 10, 50, 30}, 0x123456}}},
  };
  const int count = int(std::size(bands));
  host::Port expected(session.PageColumns(), count * kPrintBandRows);
  for (int b = 0; b < count; ++b) {
    session.StartBand(b * kPrintBandRows);
    host::Port* band = session.GetDC();
    ASSERT_NE(band, nullptr);
    for (const auto& [r, colour] : bands[b].marks)
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          band->SetPixel(x, y, colour);
          expected.SetPixel(x, b * kPrintBandRows + y, colour);
        }
    session.EndBand();
  }
  session.EndPage();
  ASSERT_TRUE(session.EndDoc());
  const CPrintManager::Record& rec = CPrintManager::LastPrint();
  EXPECT_EQ((std::vector<int>{rec.blankBands, rec.monoBands, rec.greyBands, rec.colourBands}),
            (std::vector<int>{1, 1, 1, 1}));

  const Printed printed(pdf, 1, 0, expected.Width(), expected.Height(), dir.Path("bands"));
  ASSERT_TRUE(printed.Good());
  ASSERT_EQ(printed.Width(), expected.Width());
  ASSERT_EQ(printed.Height(), expected.Height());
  EXPECT_EQ(Unmatched(expected, 0, printed), 0);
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
// again at the printer's resolution, against the same pages drawn for the
// screen at the printed scale and place (in one piece, not in bands): at
// most one pixel in two thousand may be unmatched (the printed and the
// screen pass part on a few edge pixels, and at this scale place one
// curve a few pixels apart, banded or not). The rows compared cross two of
// the printing's band seams.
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
  const int top = 2 * kPrintBandRows - 300, rows = kPrintBandRows + 600;
  for (int page = 1; page <= 3; ++page) {
    CurrentPage = page;
    loadPageData(false, false);
    session.StartPage();
    const int w = session.PageColumns();
    ASSERT_GE(session.PageRows(), top + rows);
    PrintedPlacement at;
    ASSERT_TRUE(CPrintManager::PlaceCurrentPage(session, &at));
    CScoreRenderer::SetIsPrinting(false);
    // The page alone: the window's frame, desk and messages are no paper's.
    g_DrawWindowFurniture = false;
    host::Port screen(w, top + rows);
    const PassRect compared{top, 0, top + rows - 1, w - 1};
    // The printing pass counts its region from (1, 1): its page lies one
    // pixel up and left of the screen's at the same origin.
    RedrawOutput(at.originX - 1, at.originY + 1, &screen, &compared, false, nullptr);
    g_DrawWindowFurniture = true;
    CScoreRenderer::SetIsPrinting(true);
    CPrintManager::RestorePageMappingMode(nullptr);
    CScoreRenderer::SetIsPrinting(false);
    session.EndPage();

    const Printed printed(pdf, page, top, w, rows, dir.Path("page-" + std::to_string(page)));
    ASSERT_TRUE(printed.Good());
    ASSERT_EQ((std::vector<int>{w, rows}), (std::vector<int>{printed.Width(), printed.Height()}));
    long ink = 0;
    for (int y = top; y < top + rows; ++y)
      for (int x = 0; x < w; ++x) ink += (screen.Pixel(x, y) & 0xFF) < 128;
    // The page drew its music, the staves across the page.
    EXPECT_GT(ink, 10000) << "page " << page;
    const long changed = Unmatched(screen, top, printed);
    EXPECT_LE(changed * 2000, long(w) * rows) << "page " << page << ": " << changed << " of "
                                             << long(w) * rows << " pixels differ";
  }
  session.AbandonDoc();
}

}  // namespace
