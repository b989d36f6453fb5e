// The pre-processing pipeline on pages drawn by scripts/render-test-pages
// (3 staves of five 3-px lines, 1200 px long, at 300 dpi), its stages on
// small histograms, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "PageTools.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"

using namespace imageinput;
using pagetools::PagePath;
using pagetools::ReadPgm;

namespace {

const int kStaveRows = 15;  // at least one whole row per stave line
const int kLineLength = 1190;

struct Quiet {
  Quiet() { ProgressRecord().quiet = true; }
} quiet;

PreprocessState StateFor(PageImage picture, int dpi = 300) {
  PreprocessState st;
  st.scannedgreyArea.Swap(picture);
  st.openScan.dpi = dpi;
  return st;
}

int FirstInkRow(const PageImage& bits) {
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < bits.width(); ++x)
      if (IsInk(bits.row(y), x)) return y;
  return -1;
}

struct PageCase {
  const char* file;
  double skew;
  bool turned, inverted;
};

class RenderedPages : public ::testing::TestWithParam<PageCase> {};

// Every distorted page comes out upright (text line at the top), deskewed
// (whole stave lines along rows) and positive.
TEST_P(RenderedPages, ComeOutUprightStraightAndPositive) {
  const PageCase c = GetParam();
  PreprocessState st = StateFor(ReadPgm(PagePath(c.file)));
  ASSERT_FALSE(st.scannedgreyArea.empty()) << c.file;
  ASSERT_TRUE(PreProcessImage(st, 256, false));
  const PageImage& out = st.openScan.image;
  EXPECT_NEAR(st.result.skew, c.skew, 0.1) << c.file;
  EXPECT_EQ(st.result.turned, c.turned) << c.file;
  EXPECT_EQ(st.result.inverted, c.inverted) << c.file;
  EXPECT_GE(pagetools::RowsWithRun(out, kLineLength), kStaveRows) << c.file;
  EXPECT_GT(FirstInkRow(out), 40) << c.file;   // the text line, upright
  EXPECT_LT(FirstInkRow(out), 130) << c.file;
  EXPECT_LT(out.width(), 1500);  // landscape, as drawn
  EXPECT_EQ(st.openScan.width, out.width());
  EXPECT_EQ(st.openScan.height, out.height());
  EXPECT_TRUE(st.scannedgreyArea.empty());
  EXPECT_TRUE(pagetools::PaddingClear(out));
}

INSTANTIATE_TEST_SUITE_P(
    Distortions, RenderedPages,
    ::testing::Values(PageCase{"upright.pgm", 0, false, false},
                      PageCase{"skew_0.5.pgm", 0.5, false, false},
                      PageCase{"skew_-1.pgm", -1, false, false},
                      PageCase{"skew_2.pgm", 2, false, false},
                      PageCase{"turn90.pgm", 0, true, false},
                      PageCase{"negative.pgm", 0, false, true},
                      PageCase{"light.pgm", 0, false, false}));

TEST(PipelineTest, SpecksGoAndDotsStay) {
  PreprocessState clean = StateFor(ReadPgm(PagePath("upright.pgm")));
  ASSERT_TRUE(PreProcessImage(clean, 256, false));
  PageImage noisyGrey = ReadPgm(PagePath("noise.pgm"));
  const int specksBefore = pagetools::Components(pagetools::ToBits(noisyGrey), 1, 4);
  PreprocessState noisy = StateFor(std::move(noisyGrey));
  ASSERT_TRUE(PreProcessImage(noisy, 256, false));
  const PageImage& a = clean.openScan.image;
  const PageImage& b = noisy.openScan.image;
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());

  // Specks away from the outer 8 columns (which the clean-up leaves) are
  // gone but for a few that touched each other.
  PageImage inner = pagetools::Filled(b.width() - 16, b.height() - 2, 1, 0);
  for (int y = 1; y < b.height() - 1; ++y)
    for (int x = 8; x < b.width() - 8; ++x)
      if (IsInk(b.row(y), x)) SetInk(inner.row(y - 1), x - 8);
  EXPECT_GT(specksBefore, 1000);
  EXPECT_LT(pagetools::Components(inner, 1, 4), specksBefore / 100);

  // Every pixel of the clean page's dots, heads, stems and letters is still
  // there, bar the odd one a speck of paper fell on.
  long lost = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) lost += IsInk(a.row(y), x) && !IsInk(b.row(y), x);
  EXPECT_LT(lost, pagetools::InkCount(a) / 200);
  EXPECT_GE(pagetools::Components(b, 40, 100), pagetools::Components(a, 40, 100));
}

TEST(PipelineTest, LightGreyScanKeepsStaveLinesWhole) {
  PreprocessState st = StateFor(ReadPgm(PagePath("light.pgm")));
  ASSERT_TRUE(PreProcessImage(st, 256, false));
  // All three rows of every line, as on the clean page.
  EXPECT_GE(pagetools::RowsWithRun(st.openScan.image, kLineLength), 3 * kStaveRows);
  EXPECT_GT(st.result.threshold, 110);  // above the ink, below the paper (225)
  EXPECT_LT(st.result.threshold, 225);
}

TEST(PipelineTest, OneBitPageIsDeskewedAndSmallAnglesKept) {
  PreprocessState st = StateFor(pagetools::ToBits(ReadPgm(PagePath("skew_-2.pgm"))));
  ASSERT_TRUE(PreProcessImage(st, 2, false));
  EXPECT_NEAR(st.result.skew, -2, 0.1);
  EXPECT_GE(pagetools::RowsWithRun(st.openScan.image, kLineLength), kStaveRows);
  EXPECT_EQ(st.result.threshold, -1);

  // An upright 1-bit page is handed over at its own size (no rotation).
  PreprocessState up = StateFor(pagetools::ToBits(ReadPgm(PagePath("upright.pgm"))));
  ASSERT_TRUE(PreProcessImage(up, 2, false));
  EXPECT_EQ(up.result.skew, 0);
  EXPECT_EQ(up.openScan.image.width(), 1400);
  EXPECT_EQ(up.openScan.image.height(), 900);
}

TEST(PipelineTest, WithoutAutoRotateQuarterTurnsStillHappen) {
  PreprocessState turned = StateFor(ReadPgm(PagePath("turn90.pgm")));
  turned.autoRotate = false;
  ASSERT_TRUE(PreProcessImage(turned, 256, false));
  EXPECT_TRUE(turned.result.turned);
  EXPECT_GE(pagetools::RowsWithRun(turned.openScan.image, kLineLength), kStaveRows);

  PreprocessState skewed = StateFor(ReadPgm(PagePath("skew_1.pgm")));
  skewed.autoRotate = false;
  ASSERT_TRUE(PreProcessImage(skewed, 256, false));
  EXPECT_EQ(skewed.result.skew, 0);
  EXPECT_EQ(pagetools::RowsWithRun(skewed.openScan.image, kLineLength), 0);
}

TEST(PipelineTest, FourBitPageUsesSeventeenTimesItsThreshold) {
  const PageImage grey = ReadPgm(PagePath("upright.pgm"));
  PageImage four;
  ASSERT_TRUE(four.Create(grey.width(), grey.height(), 4));
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) {
      const int v = grey.row(y)[x] / 17;
      four.row(y)[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
    }
  double hist[16];
  MakeHistogram(four, hist, 16);
  whitePos = -1;
  const int t16 = GetGreyThreshold(hist, 16, false, true);
  PreprocessState st = StateFor(std::move(four));
  st.autoRotate = false;
  ASSERT_TRUE(PreProcessImage(st, 16, false));
  EXPECT_EQ(st.result.threshold, 17 * t16);
  EXPECT_EQ(st.openScan.image.bpp(), 1);
  EXPECT_EQ(st.openScan.image.width(), grey.width());
  EXPECT_EQ(st.openScan.image.height(), grey.height());
  EXPECT_GE(pagetools::RowsWithRun(st.openScan.image, kLineLength), kStaveRows);
}

TEST(PipelineTest, StagesShowTheirProgressTitlesAndTheDialogCloses) {
  auto& log = ProgressRecord();
  log.titles.clear();
  const int closes = log.closes;
  PreprocessState st = StateFor(ReadPgm(PagePath("skew_1.pgm")));
  ASSERT_TRUE(PreProcessImage(st, 256, false));
  const std::vector<int> want = {531, 536, 531, 536, 537, 538, 755};
  EXPECT_EQ(log.titles, want);
  EXPECT_FALSE(log.open);
  EXPECT_EQ(log.closes, closes + 1);
}

std::u16string ProgramPath(const std::filesystem::path& p) {
  char16_t buf[300];
  EXPECT_TRUE(File_ProgramPath(p.string(), buf, 300));
  return buf;
}

TEST(PipelineTest, SideFileKeepsThePixelsAndNamesTheScan) {
  const auto dir = std::filesystem::path(TM_BINARY_DIR) / "imageinput-side";
  std::filesystem::create_directories(dir);
  const auto image = dir / "page.tif";
  std::ofstream(image.string() + ".stv") << "x";
  PreprocessState st = StateFor(ReadPgm(PagePath("negative.pgm")));
  st.scannedFile = ProgramPath(image);
  ScanStoreView store;
  store.scans.push_back({u"Mass 4", 7});
  st.scans = &store;
  SetLastScName(u"Mass");
  ASSERT_TRUE(PreProcessImage(st, 256, false));
  EXPECT_TRUE(st.result.sideFile);
  EXPECT_FALSE(st.result.inverted);
  EXPECT_EQ(st.result.skew, 0);
  EXPECT_EQ(st.scannedFile.substr(0, 4), u"Mass");
  EXPECT_EQ(st.scannedFile.back(), u'5');
  const PageImage& out = st.openScan.image;
  // Still a negative (mostly ink), but with its border cleared.
  EXPECT_GT(pagetools::InkCount(out), long(out.width()) * out.height() / 2);
  EXPECT_FALSE(IsInk(out.row(0), 10) || IsInk(out.row(10), 1) || IsInk(out.row(10), out.width() - 1));
  SetLastScName(kUseDefaultStem);
}

TEST(PipelineTest, PdfPageFileIsDeletedAndNamedPdf) {
  const auto dir = std::filesystem::path(TM_BINARY_DIR) / "imageinput-pdf";
  std::filesystem::create_directories(dir);
  const auto bmp = dir / "score.pdf.bmp";
  std::ofstream(bmp.string()) << "x";
  PreprocessState st = StateFor(pagetools::Filled(100, 80, 8, 255));
  st.scannedFile = ProgramPath(bmp);
  ASSERT_TRUE(PreProcessImage(st, 256, false));
  EXPECT_FALSE(std::filesystem::exists(bmp));
  const std::u16string tail = u".pdf";
  ASSERT_GE(st.scannedFile.size(), tail.size());
  EXPECT_EQ(st.scannedFile.substr(st.scannedFile.size() - 4), tail);
}

TEST(PipelineTest, BadInputGivesDefinedResults) {
  // Each picture at grey and at 1 bit: the pipeline ends with a 1-bit page
  // whose padding is clear, and never reads outside the picture (ASan).
  struct Case { const char* what; int w, h, value, dpi; } cases[] = {
      {"all white", 600, 500, 255, 300}, {"all black", 600, 500, 0, 300},
      {"one row", 700, 1, 0, 300},       {"1 x 1", 1, 1, 0, 300},
      {"narrower than a window", 10, 600, 0, 300}, {"4 x 4", 4, 4, 255, 300},
      {"50 dpi", 240, 180, 128, 50},     {"1200 dpi", 400, 300, 0, 1200},
      {"0 dpi", 64, 64, 0, 0},
  };
  for (const auto& c : cases) {
    for (int levels : {256, 2}) {
      PageImage pic = pagetools::Filled(c.w, c.h, levels == 2 ? 1 : 8,
                                        levels == 2 ? (c.value < 128) : c.value);
      PreprocessState st = StateFor(std::move(pic), c.dpi);
      EXPECT_TRUE(PreProcessImage(st, levels, false)) << c.what << " " << levels;
      EXPECT_FALSE(st.openScan.image.empty()) << c.what;
      EXPECT_TRUE(pagetools::PaddingClear(st.openScan.image)) << c.what;
      EXPECT_FALSE(ProgressRecord().open);
    }
  }
  // Real pages drawn at other resolutions.
  for (int dpi : {50, 1200}) {
    PreprocessState st = StateFor(ReadPgm(PagePath("skew_1.pgm")), dpi);
    EXPECT_TRUE(PreProcessImage(st, 256, false)) << dpi;
  }
  PreprocessState wrong = StateFor(pagetools::Filled(20, 20, 8, 0));
  EXPECT_FALSE(PreProcessImage(wrong, 3, false));
  EXPECT_FALSE(PreProcessImage(wrong, 2, false));  // depth does not match
  EXPECT_FALSE(PreProcessImage(wrong, 512, false));
}

TEST(InvertTest, NegativesAreInvertedWholePixelsToo) {
  struct Case { const char* what; int w, inkCols; bool inverted; } cases[] = {
      {"more ink than paper", 13, 9, true},  // sampled: 3 of 4 columns ink
      {"as much ink as paper", 16, 8, true},  // 2 of 4
      {"less ink", 16, 4, false},
      {"all ink", 16, 16, false},
      {"all paper", 16, 0, false},
  };
  for (const auto& c : cases) {
    // Ink in the first inkCols columns; the histogram samples every 4th.
    PageImage bits = pagetools::Filled(c.w, 8, 1, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < c.inkCols; ++x) SetInk(bits.row(y), x);
    double hist[2];
    MakeHistogram(bits, hist, 2);
    PreprocessState st = StateFor(std::move(bits));
    const long before = pagetools::InkCount(st.scannedgreyArea);
    EXPECT_EQ(AutoInvert(st, hist, 2), c.inverted) << c.what;
    if (c.inverted) {
      // The last w mod 8 columns are inverted too; padding stays paper.
      EXPECT_EQ(pagetools::InkCount(st.scannedgreyArea), long(c.w) * 8 - before) << c.what;
      EXPECT_TRUE(pagetools::PaddingClear(st.scannedgreyArea));
    }
  }
  // A grey picture whose dark half of the used range holds more pixels.
  PreprocessState grey = StateFor(pagetools::Filled(40, 40, 8, 30));
  for (int y = 0; y < 40; y += 4) grey.scannedgreyArea.row(y)[0] = 220;
  double hist[256];
  MakeHistogram(grey.scannedgreyArea, hist, 256);
  EXPECT_TRUE(AutoInvert(grey, hist, 256));
  EXPECT_EQ(grey.scannedgreyArea.row(1)[5], 225);
  EXPECT_GT(hist[225], hist[35]);
}

TEST(ThresholdTest, PeaksOfTheHistogram) {
  // Black peak at 40 and white at 230: with keepWhite false the threshold
  // leans to white, (40 + 230 + 95) / 2 = 182; kept white 230 with the black
  // peak gives (40 + 230) / 2 + 40 / 20 = 137.
  double hist[256] = {};
  for (int v = 30; v < 50; ++v) hist[v] = 0.01;
  for (int v = 220; v < 240; ++v) hist[v] = 0.04;
  hist[20] = 0.001;
  hist[250] = 0.001;
  whitePos = -1;
  EXPECT_EQ(GetGreyThreshold(hist, 256, false, false), 182);
  EXPECT_EQ(whitePos, 230);
  double noWhite[256] = {};
  for (int v = 30; v < 50; ++v) noWhite[v] = 0.01;
  noWhite[100] = 0.001;
  EXPECT_EQ(GetGreyThreshold(noWhite, 256, false, true), 137);
  EXPECT_EQ(whitePos, 230);  // kept

  // 16 levels: no 20-entry window fits; first and last used levels.
  double h16[16] = {};
  h16[2] = 0.2;
  h16[14] = 0.7;
  whitePos = -1;
  EXPECT_EQ(GetGreyThreshold(h16, 16, false, true), (2 + 14) / 2 + 0);
  double none[256] = {};
  whitePos = 255;
  EXPECT_GE(GetGreyThreshold(none, 256, false, true), 0);
}

TEST(ThresholdTest, StaveLinesDoNotCountAsDark) {
  // Long dark runs along the rows are counted at the white level, short
  // ones at their own level.
  PageImage pic = pagetools::Filled(400, 400, 8, 240);
  for (int y = 100; y < 300; y += 20)
    for (int x = 0; x < 400; ++x) pic.row(y)[x] = 60;  // lines
  for (int y = 0; y < 400; ++y)
    for (int x = 200; x < 204; ++x) pic.row(y)[x] = 20;  // a thin stroke across rows
  PreprocessState st = StateFor(std::move(pic));
  double hist[256];
  MakeHistogram(st.scannedgreyArea, hist, 256);
  whitePos = -1;
  MakeNonStavelineHistogram(st, hist, 256);
  EXPECT_GT(hist[20], 0);
  EXPECT_EQ(hist[60], 0);
  EXPECT_GT(hist[240], 0);
}

TEST(PaletteTest, GreyMapOfPackedIndices) {
  PaletteColour bw[2] = {{0, 0, 0}, {65535, 65535, 65535}};
  const uint8_t* map = NormalisePalette(bw, 1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0x00], 0xFF);  // black index 0 becomes ink
  EXPECT_EQ(map[0xFF], 0x00);
  EXPECT_EQ(map[0x0F], 0xF0);
  PaletteColour ramp[16];
  for (int i = 0; i < 16; ++i) ramp[i] = {uint16_t(i * 4369), uint16_t(i * 4369), uint16_t(i * 4369)};
  map = NormalisePalette(ramp, 4);
  for (int j : {0x00, 0x1F, 0xA5, 0xFF}) EXPECT_EQ(map[j], j);
  PaletteColour inverse[16];
  for (int i = 0; i < 16; ++i) inverse[i] = ramp[15 - i];
  map = NormalisePalette(inverse, 4);
  EXPECT_EQ(map[0x0F], 0xF0);
  EXPECT_EQ(NormalisePalette(ramp, 16), nullptr);  // more than 256 colours
}

TEST(ThresholdTest, MeanSquaredErrorOfTwoClasses) {
  double hist[8] = {1, 1, 0, 0, 0, 0, 2, 2};
  EXPECT_DOUBLE_EQ(GetMSE(0, 4, 8, hist), 0.25 * 2 + 0.25 * 4);
  EXPECT_DOUBLE_EQ(GetMSE(0, 0, 8, hist), GetMSE(0, 0, 8, hist));
}

}  // namespace

namespace {

TEST(PipelineTest, CropAfterScanAndPreviews) {
  // After an automatic scan the page is cropped to its content plus half an
  // inch; a preview is neither turned nor deskewed, and fails without content.
  PreprocessState scan = StateFor(ReadPgm(PagePath("upright.pgm")));
  ASSERT_TRUE(PreProcessImage(scan, 256, true));
  EXPECT_LT(scan.openScan.width, 1400);
  EXPECT_LT(scan.openScan.height, 901);
  EXPECT_GE(pagetools::RowsWithRun(scan.openScan.image, kLineLength), kStaveRows);

  struct Case { const char* file; bool ok; } cases[] = {{"turn90.pgm", true}, {"skew_2.pgm", true}};
  for (const auto& c : cases) {
    PreprocessState st = StateFor(ReadPgm(PagePath(c.file)));
    st.preview = true;
    EXPECT_EQ(PreProcessImage(st, 256, true), c.ok) << c.file;
    EXPECT_FALSE(st.result.turned) << c.file;
    EXPECT_EQ(st.result.skew, 0) << c.file;
    EXPECT_EQ(pagetools::RowsWithRun(st.openScan.image, kLineLength), 0) << c.file;
  }
  PreprocessState blank = StateFor(pagetools::Filled(900, 900, 8, 255));
  blank.preview = true;
  EXPECT_FALSE(PreProcessImage(blank, 256, false));
  EXPECT_FALSE(ProgressRecord().open);
}

}  // namespace

namespace {

// Stave-like lines 3 px thick and 2400 px long falling to the right at
// `degrees`, on a 1-bit page.
PageImage SlopedLines(double degrees) {
  PageImage img = pagetools::Filled(2600, 900, 1, 0);
  const double slope = std::tan(degrees * 3.14159265358979323846 / 180);
  for (int k = 0; k < 15; ++k) {
    const int y0 = 150 + (k / 5) * 220 + (k % 5) * 20;
    for (int x = 100; x < 2500; ++x) {
      const int y = y0 + int(std::floor((x - 100) * slope));
      for (int t = 0; t < 3; ++t) SetInk(img.row(y + t), x);
    }
  }
  return img;
}

TEST(PipelineTest, OneBitSkewsBelowAnEighthOfADegreeAreKept) {
  struct Case { double degrees; bool rotated; } cases[] = {{0.1, false}, {0.2, true}, {-0.2, true}};
  for (const auto& c : cases) {
    PreprocessState st = StateFor(SlopedLines(c.degrees));
    ASSERT_TRUE(PreProcessImage(st, 2, false));
    EXPECT_EQ(st.result.skew != 0, c.rotated) << c.degrees;
    if (c.rotated) {
      EXPECT_NEAR(st.result.skew, c.degrees, 0.06) << c.degrees;
    }
    EXPECT_EQ(st.openScan.width == 2600, !c.rotated) << c.degrees;
  }
}

}  // namespace
