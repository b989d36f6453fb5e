/*
 * Exercises the scanned-page window: its zoom and title, the loading of scans, the stave overlay
 * and the window's place among others. The code under test works on globals such as openScan,
 * openScanImage, scannedZoom and selStave, so a test fills these, calls one function and reads the
 * globals or a picture back. Drawing goes to off-screen ports, either the overlay alone through
 * Draw or the whole window through Redraw. Pixels are then checked by colour, by area or against
 * stored pictures. The fixture resets much of this state; what a test changes beyond that it puts
 * back itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Port.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/StavePage.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Mem.h"
#include "platform/NullEvents.h"
#include "platform/Time.h"
#include "reading/task/ReadingTask.h"
#include "platform/Sprite.h"
#include "rendering/RedrawEntry.h"
#include "support/core/TempFolder.h"
#include "ui/DocumentWindows.h"
#include "ui/Scanned.h"
#include "ui/StaveOverlay.h"
#include "ui/WindowStandIns.h"
#include "../ScreenShots.h"
#include "support/ui/CloseWindows.h"

namespace {

// The simulated time in microseconds, so 10000 is one centisecond. Tests move it by hand, which
// makes the delays exact.
uint64_t g_us = 0;
int g_alerts = 0;

// A flat stave: line i lies i spacings below the top line all along.
StaveData Flat(int left, int top, int right, int lines, int spacing, int system) {
  StaveData s;
  s.left = int16_t(left), s.top = int16_t(top), s.right = int16_t(right);
  s.bottom = int16_t(top + (lines - 1) * spacing);
  s.lines = int16_t(lines), s.system = int16_t(system);
  s.midX = int16_t((left + right) / 2), s.midTop = int16_t(top), s.rightTop = int16_t(top);
  return s;
}

// Fills one slot of openScan but leaves nStaves to the caller. Table entries are offsets from the
// stave's top, not rows.
void Put(int k, const StaveData& s, bool bad = false) {
  openScan.staves[k] = s;
  openScan.hasLineTable[k] = 1;
  openScan.irregular[k] = bad;
  // Recovers the spacing from the record; a stave of one line has no gap to divide by and gets 0.
  const int spacing = s.lines > 1 ? (s.bottom - s.top) / (s.lines - 1) : 0;
  // All line slots are filled, also those beyond the stave's own lines, so nothing from an earlier
  // test remains in them.
  for (int i = 0; i < kMaxStaveLines; ++i)
    for (int q = 0; q < kLineTableSamples; ++q) openScan.lineTables[k][i][q] = int16_t(i * spacing);
}

// A 1-bit page of `width` x `height` pixels, inked in its rows from `from`
// on, as the shown scan.
struct ShownImage {
  ShownImage(int width, int height, int from) {
    // Rows are padded to whole 32-bit words: 120 pixels need 4 words, which is 16 bytes.
    const int rowBytes = ((width + 31) / 32) * 4;
    bytes.assign(size_t(kSpriteImageStart + rowBytes * height) + 8, 0);
    auto* a = reinterpret_cast<sprite_areainfo*>(bytes.data());
    a->areasize = int32_t(kSpriteImageStart + rowBytes * height);
    // The area header is written by hand before Sprite_Create, which needs a size and a first
    // offset to place the sprite.
    a->firstoffset = 16;
    EXPECT_EQ(Sprite_Create(a, "page", width, height, SPRITE_MODE_1BPP), nullptr);
    // Set bits are ink, so the rows before `from` stay paper.
    std::memset(Sprite_Image(a) + size_t(from) * rowBytes, 0xFF, size_t(rowBytes) * (height - from));
    // The global points into this object's buffer, so the object must live through every redraw
    // that shows it. The destructor clears the pointer before the buffer goes.
    openScanImage.image = a;
    std::memset(openScanImage.imageName, 0, sizeof openScanImage.imageName);
    std::strcpy(openScanImage.imageName, "page");
    Sprite_ReadInfo(a, openScanImage.imageName, &openScanImage.imageInfo);
  }
  ~ShownImage() { openScanImage.image = nullptr; }
  std::vector<unsigned char> bytes;
};

std::unique_ptr<host::Port> Redraw(int width, int height) {
  auto port = host::NewPicture(width, height);
  // The rectangle's order is top, left, bottom, right, so the height comes before the width.
  PageRect all{0, 0, height, width};
  RedrawScanned(0, 0, port.get(), &all);
  return port;
}

// Gives every test an empty scan list, no selection, zoom 100 and a clock it controls, and counts
// alerts instead of waiting on them. Tests that make windows must close them and clear scannedWin
// and scannedBar, since the teardown does not.
class ScannedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetClockForTesting([] { return g_us; });
    // Begins at 1000 cs. The clock function reads the variable at each call, so later additions
    // take effect at once.
    g_us = 1000 * 10000;
    GFX_Setup();
    g_alerts = 0;
    host::SetAlertObserver([](const host::AlertRequest&, int) { ++g_alerts; });
    openScan.nStaves = 0;
    nScans = 0;
    currScan = -1;
    selStave = -1;
    draggingstave = -1;
    scannedZoom = 100;
    scannedWin = 0;
    PreviewMode = false;
    std::memset(openScanImage.imageName, 0, sizeof openScanImage.imageName);
  }
  void TearDown() override {
    openScan.nStaves = 0;
    nScans = 0;
    currScan = -1;
    selStave = -1;
    draggingstave = -1;
    GlobalDC = nullptr;
    host::SetAlertObserver(nullptr);
    host::SetClockForTesting(nullptr);
  }
  // The overlay drawn as the window draws it (work-area top at row 0) into
  // a blank picture.
  std::unique_ptr<host::Port> Draw(const sprite_scalefactors* scale = nullptr) {
    auto port = host::NewPicture(900, 700);
    // The drawing code paints into whatever GlobalDC names. It is cleared straight after, so it
    // does not outlive the picture.
    GlobalDC = port.get();
    drawStaves(0, -kScannedBand, scale);
    GlobalDC = nullptr;
    return port;
  }
  // Counts exact matches only; a pixel blended at an edge does not count.
  static int Count(const host::Port& p, host::Rgb colour) {
    int n = 0;
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) n += p.Pixel(x, y) == colour;
    return n;
  }
};

// The first row gives 95200 / 1000 = 95 and the second 77400 / 1000 = 77, rounded down. Missing
// sizes give 1 here, whereas FittingZoom keeps the old zoom.
TEST_F(ScannedWindowTest, TheFittingZoomFollowsTheWindowsShape) {
  struct Case {
    int W, H, w, h, zoom;
  } cases[] = {
      {2000, 1000, 1000, 1000, (1000 * 100 - 4800) / 1000},  // wider: the height less 48
      {800, 2000, 1000, 1000, (800 * 100 - 2600) / 1000},    // narrower: the width less 26
      {1000, 1000, 100000, 100000, 1},                       // held to 1
      {3000, 3000, 10, 10, 999},                             // held to 999
      {0, 900, 100, 100, 1},                                 // no window size
      {1000, 900, 0, 0, 1},                                  // a 0 x 0 image
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScannedFitZoom(c.W, c.H, c.w, c.h), c.zoom) << c.W << "x" << c.H;
}

TEST_F(ScannedWindowTest, TheTitleNamesTheScanAndTheZoom) {
  // The path has 19 characters; the twentieth copied is its terminating zero.
  std::memcpy(scannedFile, u"/tmp/pages/page.tif", 20 * sizeof(char16_t));
  nScans = 3;
  currScan = 1;
  scannedZoom = 75;
  // currScan counts from 0 and the title from 1, so scan 1 is shown as 2.
  EXPECT_EQ(ScannedTitle(), u"page.tif (Scan 2 of 3, zoom 75%)");
  PreviewMode = true;
  EXPECT_EQ(ScannedTitle(), u"page.tif (Preview, zoom 75%)");
  int w = 0, h = 0;
  openScanImage.imageInfo.width = 200, openScanImage.imageInfo.height = 101;
  ScaleScanned(&w, &h);
  // Gives 155 x 79: the image is scaled first, rounding down (7575 / 100 = 75), and the fixed
  // margins of 5 and 4 are added unscaled.
  EXPECT_EQ(w, 75 * 200 / 100 + 5);
  EXPECT_EQ(h, 75 * 101 / 100 + 4);
}

// Zoom to fit is on, yet the zoom stays at 37 and no window is made, because a placeholder is no
// scan to fit.
TEST_F(ScannedWindowTest, ThePlaceholderKeepsItsSizeAndOpeningChangesNothing) {
  ASSERT_TRUE(getWaitScanned());
  EXPECT_TRUE(ShowingPlaceholder());
  scannedZoom = 37;
  scannedZoomFit = true;
  openImage(true);
  EXPECT_EQ(scannedZoom, 37);
  EXPECT_EQ(scannedWin, 0);
  FreeScanImage(&openScanImage);
}

TEST_F(ScannedWindowTest, NoMemoryForThePlaceholderIsReported) {
  // With 0 the next allocation fails, and -1 lets them succeed again. The flag is set to true
  // beforehand so that the failure is seen to clear it.
  Mem_FailAllocationsForTesting(0);
  ShownPage().imageexists = true;
  EXPECT_FALSE(getWaitScanned());
  Mem_FailAllocationsForTesting(-1);
  EXPECT_FALSE(ShownPage().imageexists);
  EXPECT_EQ(g_alerts, 1);
}

// A scan with flags 2 does not count, one with flags 1 does. A single such scan anywhere in the
// list is enough.
TEST_F(ScannedWindowTest, OnlyAMarkedScanAsksForTheReadIcons) {
  nScans = 2;
  ScanList[0].flags = 2;
  ScanList[1].flags = 0;
  EXPECT_FALSE(updateSelPageIcons());
  ScanList[1].flags = 1;
  EXPECT_TRUE(updateSelPageIcons());
  ScanList[0].flags = ScanList[1].flags = 0;
}

// The wait runs from the latest request, not the first. After five requests 100 cs have gone by
// but only 20 since the last, so nothing loads; 6 more make 26 and the load takes place.
TEST_F(ScannedWindowTest, FlippingFasterThanTheDelayLoadsNothing) {
  nScans = 1;
  ScanList[0].globalId = 77;
  pageids[0] = 77;
  CurrentPage = 1;
  LSHOn = true;
  for (int step = 0; step < 5; ++step) {
    loadScannedTime = Time_Monotonic();  // a new request every 20 cs
    g_us += 20 * 10000;
    EXPECT_TRUE(loadScannedHandler(nullptr, nullptr));
    EXPECT_TRUE(LSHOn);
  }
  g_us += 6 * 10000;
  loadScannedHandler(nullptr, nullptr);
  EXPECT_FALSE(LSHOn);
  EXPECT_TRUE(ShownPage().imageexists);
  // Not covered by the teardown, so it is put back here.
  CurrentPage = 0;
}

TEST_F(ScannedWindowTest, LineRowsComeFromTheTables) {
  openScan.nStaves = 2;
  Put(0, Flat(100, 50, 900, 5, 10, 0));
  // Makes the top line sink by one row every 100 samples, so that the sample chosen can be told
  // from the row returned.
  for (int q = 0; q < kLineTableSamples; ++q) openScan.lineTables[0][0][q] = int16_t(q / 100);
  EXPECT_EQ(GetStaveY2(&openScan, 0, 100), 50);
  // The column picks the sample: (899 - 100) * 1024 / 800 is 1022, whose offset is 10, so the line
  // is at row 60.
  EXPECT_EQ(GetStaveY2(&openScan, 0, 899), 50 + 1022 / 100);
  EXPECT_EQ(GetStaveY2(&openScan, 0, 5000), 50 + 1023 / 100);  // held to the last sample
  EXPECT_EQ(GetStaveY2L(&openScan, 0, 4, 100), 90);
  // A zero-width stave reads sample 0.
  Put(1, Flat(300, 200, 300, 5, 10, 1));
  openScan.lineTables[1][0][0] = 3;
  EXPECT_EQ(GetStaveY2(&openScan, 1, 300), 203);
  EXPECT_EQ(GetStaveY2(&openScan, 1, 400), 203);
}

// A tall stave gets no margin at all: row 90, 10 above its top, is off. For the thin one the reach
// is measured in window pixels, so it shrinks in scan pixels as the zoom grows: row 297 is on at
// zoom 1 and off at zoom 2.
TEST_F(ScannedWindowTest, APointNearAThinStavesMiddleIsOnIt) {
  openScan.nStaves = 2;
  Put(0, Flat(0, 100, 500, 5, 10, 0));  // 40 pixels tall
  Put(1, Flat(0, 300, 500, 2, 1, 1));   // 1 pixel tall
  struct Case {
    int k, y;
    double z;
    bool on;
  } cases[] = {
      {0, 100, 1, true}, {0, 139, 1, true}, {0, 141, 1, false}, {0, 90, 1, false},
      // 4 pixels either side of the middle (300.5), one pixel higher.
      {1, 297, 1, true}, {1, 303, 1, true}, {1, 295, 1, false}, {1, 304, 1, false},
      {1, 298, 2, true}, {1, 302, 2, true}, {1, 297, 2, false}, {1, 303, 2, false},
      // At zoom 4 it is 4 window pixels tall: its own band.
      {1, 300, 4, true}, {1, 301, 4, false}, {1, 299, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withinStaffVertically(250, c.y, &openScan, c.k, c.z, false), c.on)
        << c.k << " " << c.y << " " << c.z;
}

// Every pixel that drawing a stave changes lies in its area, and every
// pixel of a join in the join's area, at each zoom, with labels and handles.
TEST_F(ScannedWindowTest, TheAreasHoldEverythingDrawn) {
  for (int zoom : {50, 100, 200}) {
    scannedZoom = zoom;
    openScan.nStaves = 2;
    Put(0, Flat(40, 40, 380, 5, 12, 0), true);
    Put(1, Flat(20, 150, 360, 6, 12, 0));
    // The gap adds a second join, which the join's area must cover as well.
    openScan.staves[1].gapStart = 150, openScan.staves[1].gapEnd = 200;
    for (int selected : {0, 1}) {
      selStave = selected;
      const auto both = Draw();
      // Draws stave k by itself by moving it into slot 0 and setting the count to 1, then undoes
      // both. The line tables need no swap, since Put gave both staves the same spacing of 12 and
      // so the same tables. The selection follows the stave to its new slot, or is dropped if it
      // belongs to the other one.
      auto alone = [&](int k) {
        openScan.nStaves = 1;
        std::swap(openScan.staves[0], openScan.staves[k]);
        std::swap(openScan.irregular[0], openScan.irregular[k]);
        const int keep = selStave;
        selStave = selStave == k ? 0 : -1;
        auto p = Draw();
        selStave = keep;
        std::swap(openScan.staves[0], openScan.staves[k]);
        std::swap(openScan.irregular[0], openScan.irregular[k]);
        openScan.nStaves = 2;
        return p;
      };
      const auto first = alone(0), second = alone(1);
      int a[4], b[4], j[4];
      ASSERT_TRUE(staveArea(0, &a[0], &a[1], &a[2], &a[3]));
      ASSERT_TRUE(staveArea(1, &b[0], &b[1], &b[2], &b[3]));
      ASSERT_TRUE(stavejoinArea(0, &j[0], &j[1], &j[2], &j[3]));
      // Areas include their right and bottom edges.
      auto in = [](const int* r, int x, int y) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; };
      const host::Rgb white = 0xFFFFFF;
      int outside = 0;
      for (int y = 0; y < both->Height(); ++y)
        for (int x = 0; x < both->Width(); ++x) {
          if (first->Pixel(x, y) != white && !in(a, x, y)) ++outside;
          if (second->Pixel(x, y) != white && !in(b, x, y)) ++outside;
          // A join has no picture of its own. Its pixels are those inked when both staves are
          // drawn but blank in each stave's separate picture.
          const bool join = both->Pixel(x, y) != white && first->Pixel(x, y) == white &&
                            second->Pixel(x, y) == white;
          if (join && !in(j, x, y)) ++outside;
        }
      EXPECT_EQ(outside, 0) << "zoom " << zoom << " selected " << selected;
    }
  }
  // An index without an area returns false before anything is written, so null pointers are
  // accepted. A join belongs to the stave above it, so the last stave, here 1, has none.
  EXPECT_FALSE(staveArea(-1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(stavejoinArea(1, nullptr, nullptr, nullptr, nullptr));
}

// Red marks a bad stave whether or not it is selected, but gives way while that stave is dragged.
// Green needs a good stave that is both selected and dragged: dragging without the selection shows
// neither.
TEST_F(ScannedWindowTest, LabelsShowABadStaveAndAGoodDrag) {
  const host::Rgb red = RgbOf(RGB(255, 0, 64)), green = RgbOf(RGB(0, 160, 64));
  struct Case {
    bool bad, selected, dragging;
    bool red, green;
  } cases[] = {
      {true, false, false, true, false},  {true, true, false, true, false},
      {true, true, true, false, false},   {false, true, true, false, true},
      {false, false, true, false, false}, {false, true, false, false, false},
  };
  for (const Case& c : cases) {
    openScan.nStaves = 1;
    Put(0, Flat(40, 40, 500, 5, 12, 0), c.bad);
    selStave = c.selected ? 0 : -1;
    draggingstave = c.dragging ? 0 : -1;
    const auto p = Draw();
    EXPECT_EQ(Count(*p, red) > 0, c.red) << c.bad << c.selected << c.dragging;
    EXPECT_EQ(Count(*p, green) > 0, c.green) << c.bad << c.selected << c.dragging;
  }
}

TEST_F(ScannedWindowTest, PensAndColoursFollowTheStave) {
  const host::Rgb normal = RgbOf(WimpColour[g_NormalStaveColour]);
  const host::Rgb fixed = RgbOf(WimpColour[g_UneditableStaveColour]);
  const host::Rgb join = RgbOf(WimpColour[g_SystemJoinColour]);
  openScan.nStaves = 2;
  Put(0, Flat(40, 40, 440, 5, 12, 0));
  Put(1, Flat(40, 150, 440, 5, 12, 0), true);
  // Column 300 crosses each line of a good stave 3 pixels deep, of a bad
  // one 1 pixel deep.
  auto depth = [&](const host::Port& p, int top, int bottom, host::Rgb c) {
    int n = 0;
    for (int y = top; y < bottom; ++y) n += p.Pixel(300, y) == c;
    return n;
  };
  auto p = Draw();
  // Rows in the picture are 26 below those of the scan. The lines lie at 40, 52, 64, 76 and 88,
  // all within the 60 rows counted.
  EXPECT_EQ(depth(*p, 26 + 40, 26 + 100, normal), 5 * 3);
  EXPECT_EQ(depth(*p, 26 + 150, 26 + 210, normal), 5 * 1);
  EXPECT_GT(Count(*p, join), 0);
  // With scale factors: 1-pixel lines, no labels, no handles.
  selStave = 0;
  // Factors of 1 leave the size alone; passing them at all is what selects the plain drawing.
  sprite_scalefactors one{1, 1, 1, 1};
  p = Draw(&one);
  EXPECT_EQ(depth(*p, 26 + 40, 26 + 100, RgbOf(WimpColour[g_NormalStaveSelectedColour])), 5);
  EXPECT_EQ(Count(*p, RgbOf(RGB(255, 0, 64))), 0);
  EXPECT_EQ(Count(*p, RgbOf(WimpColour[7])), 0);
  // Staves from a stave file, joins included, in the uneditable colour.
  nScans = 1;
  currScan = 0;
  ScanList[0].flags = 2;
  p = Draw();
  EXPECT_EQ(Count(*p, join), 0);
  EXPECT_EQ(Count(*p, normal), 0);
  EXPECT_GT(Count(*p, fixed), 0);
  // ScanList is not reset by the teardown, so the mark would carry over to later tests.
  ScanList[0].flags = 0;
}

TEST_F(ScannedWindowTest, ASplitLowerStaveGetsASecondJoin) {
  const host::Rgb join = RgbOf(WimpColour[g_SystemJoinColour]);
  openScan.nStaves = 2;
  Put(0, Flat(40, 40, 440, 5, 12, 0));
  Put(1, Flat(40, 150, 440, 5, 12, 0));
  // Row 120 lies between the upper stave's last line at 88 and the lower stave's top at 150, where
  // only joins are drawn.
  auto columns = [&](const host::Port& p) {
    std::vector<int> xs;
    for (int x = 0; x < p.Width(); ++x)
      if (p.Pixel(x, 26 + 120) == join) xs.push_back(x);
    return xs;
  };
  const auto whole = columns(*Draw());
  ASSERT_FALSE(whole.empty());
  // The ordinary join sits near the left edge, at 40. The second one belongs at the far end of the
  // gap, hence a column of at least 255 for a gap ending at 260.
  EXPECT_LT(whole.back(), 60);
  openScan.staves[1].gapStart = 200, openScan.staves[1].gapEnd = 260;
  const auto split = columns(*Draw());
  ASSERT_FALSE(split.empty());
  EXPECT_GE(split.back(), 255);
}

TEST_F(ScannedWindowTest, BadRecordsAreBounded) {
  // The count claims more staves than the arrays hold, and the loop below fills only the slots
  // that exist. Drawing and hit testing must stop at the array's end and not trust the count.
  openScan.nStaves = 40;
  for (int k = 0; k < kMaxPageStaves; ++k) Put(k, Flat(10, 10 + k * 40, 300, 5, 6, k));
  openScan.staves[2].lines = 12;
  openScan.staves[3].gapStart = -50, openScan.staves[3].gapEnd = 9000;  // outside its stave
  // Points past the scan list, so looking up the current scan's flags has to be bounded too.
  currScan = 99;
  const auto p = Draw();
  EXPECT_GT(Count(*p, RgbOf(WimpColour[g_NormalStaveColour])), 0);
  // Index 13 is below the claimed count of 40 and is still refused.
  EXPECT_FALSE(withinStaffVertically(0, 0, &openScan, 13, 1, false));
  scannedZoom = 0;
  Draw();  // a zoom outside 1 .. 999 draws nothing and does not fail
}

// A page of three systems of two staves, the second stave bad, the fourth
// split, the fifth selected, the lines rising slightly to the right: its
// overlay at each zoom matches its picture, the lines pixel for pixel, the
// labels (drawn by the font engine) within a few pixels.
TEST_F(ScannedWindowTest, AThreeSystemPageMatchesItsPictures) {
  // The four colours in which lines and joins are drawn. A differing pixel is put down to the
  // lines if either picture has one of these there, and to the labels otherwise.
  const host::Rgb lines[] = {RgbOf(WimpColour[49]), RgbOf(WimpColour[50]), RgbOf(WimpColour[51]),
                             RgbOf(WimpColour[52])};
  auto isLine = [&](host::Rgb c) { return std::find(std::begin(lines), std::end(lines), c) != std::end(lines); };
  // With this variable set, the pictures are written anew and then read back, so the comparison in
  // that run only checks the file just written.
  const bool write = std::getenv("TM_WRITE_GOLDENS") != nullptr;
  for (int zoom : {50, 100, 200}) {
    scannedZoom = zoom;
    openScan.nStaves = 6;
    for (int k = 0; k < 6; ++k) {
      // Odd staves are indented by 10 and each system starts 40 lower than even spacing would
      // give: stave 3 begins at column 70, row 60 + 330 + 40 = 430. Stave 2 has six lines.
      Put(k, Flat(60 + (k % 2) * 10, 60 + k * 110 + (k / 2) * 40, 900, k == 2 ? 6 : 5, 12, k / 2), k == 1);
      for (int i = 0; i < kMaxStaveLines; ++i)
        for (int q = 0; q < kLineTableSamples; ++q) openScan.lineTables[k][i][q] = int16_t(i * 12 - q / 200);
      openScan.staves[k].rightTop = int16_t(openScan.staves[k].top - 1023 / 200);
    }
    openScan.staves[3].gapStart = 400, openScan.staves[3].gapEnd = 470;
    selStave = 4;
    auto port = host::NewPicture(1000 * zoom / 100, 900 * zoom / 100);
    GlobalDC = port.get();
    drawStaves(0, -kScannedBand, nullptr);
    GlobalDC = nullptr;
    const std::string golden = std::string(TM_TEST_DATA) + "/ui/scanned/overlay-" + std::to_string(zoom) + ".png";
    if (write) {
      ASSERT_TRUE(port->WritePng(golden));
    }
    int w = 0, h = 0;
    const std::vector<host::Rgb> want = uitest::PngPixels(golden, &w, &h);
    // The sizes are checked first because the loop indexes the stored pixels by this width.
    ASSERT_EQ(w, port->Width()) << golden;
    ASSERT_EQ(h, port->Height()) << golden;
    long lineFaults = 0, labelChanges = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const host::Rgb got = port->Pixel(x, y), was = want[size_t(y) * w + x];
        if (got == was) continue;
        // Looking at both pixels catches a line that vanished as well as one that appeared.
        if (isLine(got) || isLine(was)) ++lineFaults;
        else ++labelChanges;
      }
    EXPECT_EQ(lineFaults, 0) << "zoom " << zoom;
    EXPECT_LE(labelChanges, 60) << "zoom " << zoom;
  }
}

// A generated scan of three systems of two slightly skewed staves, with
// the staves of its truth as their records and line tables; the second
// stave bad, the fourth split, the fifth selected. The whole window at each
// zoom matches its picture: the overlay's lines pixel for pixel, the scan
// and the labels within a few pixels.
TEST_F(ScannedWindowTest, AGeneratedScanWithItsStavesMatchesItsPictures) {
  pagegen::StaveOptions o;
  // The fixed seed makes the same page in every run, which the stored pictures depend on.
  o.seed = 11, o.staves = 6, o.systems = 3, o.spacing = 12, o.skewDegrees = 0.4;
  o.symbols = true, o.width = 800, o.height = 640;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);
  ASSERT_EQ(page.truth.size(), 6u);
  testsupport::TempFolder dir("tm-scanned-gen");
  std::string error;
  ASSERT_TRUE(pagegen::WriteTiff(page.page, 300, dir.Path("page.tif"), &error)) << error;
  const std::u16string tif = dir.Program("page.tif");
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  // The first pass only reports how large the sprite will be; the buffer is then made to that size
  // with 8 bytes to spare, and its header filled in, before the real load.
  ASSERT_EQ(nullptr, Sprite_PreLoad(tif.c_str(), &size, &width, &height, &mode, &dpi, false));
  std::vector<unsigned char> bytes(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(bytes.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  ASSERT_EQ(nullptr, Sprite_Load(area, tif.c_str()));
  openScanImage.image = area;
  Sprite_GetName(area, openScanImage.imageName, 1);
  Sprite_ReadInfo(area, openScanImage.imageName, &openScanImage.imageInfo);
  ASSERT_EQ(openScanImage.imageInfo.width, 800);
  openScan.nStaves = 6;
  for (int k = 0; k < 6; ++k) {
    const pagegen::TruthStave& t = page.truth[size_t(k)];
    const int w = t.right - t.left;
    // The truth holds a fractional row for each line and column, counted from the stave's left
    // edge. The column is held to the last one, w - 1, and the row rounded to the nearest pixel.
    auto row = [&](int line, int column) {
      return int(std::lround(t.rows[size_t(line)][size_t(std::clamp(column, 0, w - 1))]));
    };
    StaveData s;
    s.left = int16_t(t.left), s.right = int16_t(t.right);
    s.top = int16_t(row(0, 0)), s.bottom = int16_t(row(t.lines - 1, 0));
    s.lines = int16_t(t.lines), s.system = int16_t(t.system), s.thickness = int16_t(t.thickness);
    s.midX = int16_t(t.left + w / 2), s.midTop = int16_t(row(0, w / 2)), s.rightTop = int16_t(row(0, w - 1));
    openScan.staves[k] = s;
    openScan.hasLineTable[k] = 1;
    openScan.irregular[k] = k == 1;
    // Resamples each line from w columns to the table's fixed number of samples: in a stave 700
    // wide, the sample halfway along reads column 350. Line slots past the last repeat the last
    // line, since the truth has no rows for them. Subtracting the top turns rows into the offsets
    // that the tables hold.
    for (int i = 0; i < kMaxStaveLines; ++i)
      for (int q = 0; q < kLineTableSamples; ++q)
        openScan.lineTables[k][i][q] =
            int16_t(row(std::min(i, t.lines - 1), int(int64_t(q) * w / kLineTableSamples)) - s.top);
  }
  // Set after the loop, because the loop copies a whole record over each slot.
  openScan.staves[3].gapStart = int16_t(openScan.staves[3].left + 300);
  openScan.staves[3].gapEnd = int16_t(openScan.staves[3].left + 360);
  selStave = 4;
  nScans = 1;
  currScan = 0;
  const host::Rgb lines[] = {RgbOf(WimpColour[49]), RgbOf(WimpColour[50]), RgbOf(WimpColour[51]),
                             RgbOf(WimpColour[52])};
  auto isLine = [&](host::Rgb c) { return std::find(std::begin(lines), std::end(lines), c) != std::end(lines); };
  const bool write = std::getenv("TM_WRITE_GOLDENS") != nullptr;
  for (int zoom : {50, 100, 200}) {
    scannedZoom = zoom;
    // The picture is taller than the scaled scan by the band above the work area, as Redraw draws
    // the window from its top.
    auto port = Redraw(800 * zoom / 100, 640 * zoom / 100 + kScannedBand);
    const std::string golden = std::string(TM_TEST_DATA) + "/ui/scanned/generated-" + std::to_string(zoom) + ".png";
    if (write) {
      ASSERT_TRUE(port->WritePng(golden));
    }
    int w = 0, h = 0;
    const std::vector<host::Rgb> want = uitest::PngPixels(golden, &w, &h);
    ASSERT_EQ(w, port->Width()) << golden;
    ASSERT_EQ(h, port->Height()) << golden;
    long lineFaults = 0, otherChanges = 0, lineShown = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const host::Rgb got = port->Pixel(x, y), was = want[size_t(y) * w + x];
        lineShown += isLine(got);
        if (got == was) continue;
        if (isLine(got) || isLine(was)) ++lineFaults;
        else ++otherChanges;
      }
    // Makes sure that lines were drawn at all, since a picture without any would also match a
    // stored one without any. At zoom 100 that asks for more than 6 * 5 * 600 = 18000 line pixels.
    EXPECT_GT(lineShown, 6 * 5 * 600 * zoom / 100) << "zoom " << zoom;
    EXPECT_EQ(lineFaults, 0) << "zoom " << zoom;
    EXPECT_LE(otherChanges, 60) << "zoom " << zoom;
  }
  // The buffer is local, so the global pointer is cleared before it goes out of scope.
  openScanImage.image = nullptr;
}

// While a page is read, the paper of the rows read so far turns grey:
// colour spritecol (the page image's paper, 12) becomes colour 1.
TEST_F(ScannedWindowTest, WhileReadingTheReadBandIsTinted) {
  // Rows 0 to 89 are paper and rows 90 to 99 ink.
  ShownImage page(120, 100, 90);
  nScans = 1;
  currScan = 0;
  spritecol = 12;
  auto plain = Redraw(140, 140);
  const host::Rgb paper = plain->Pixel(60, kScannedBand + 10), ink = plain->Pixel(60, kScannedBand + 95);
  ASSERT_EQ(paper, RgbOf(tlmrCTabHandle->ctTable[12].rgb));
  ASSERT_NE(ink, paper);
  // Stands for a reading that has got as far as row 40. Row 10 is then tinted and row 60 is not;
  // ink keeps its colour. Both values are cleared before the checks, because they are global and
  // outlive the test.
  ReadingThread.store(1);
  ReadingGrey.store(40);
  auto tinted = Redraw(140, 140);
  ReadingThread.store(0);
  ReadingGrey.store(0);
  spritecol = 0;
  const host::Rgb tint = RgbOf(tlmrCTabHandle->ctTable[1].rgb);
  EXPECT_EQ(tinted->Pixel(60, kScannedBand + 10), tint);
  EXPECT_EQ(tinted->Pixel(60, kScannedBand + 60), paper);
  EXPECT_EQ(tinted->Pixel(60, kScannedBand + 95), ink);
  // Nothing is drawn without a shown scan.
  currScan = -1;
  auto none = Redraw(140, 140);
  EXPECT_EQ(Count(*none, 0xFFFFFF), 140 * 140);
}

// The zoom would otherwise shrink the placeholder to a quarter of its size, so the two pictures
// must agree in every pixel.
TEST_F(ScannedWindowTest, ThePlaceholderIsDrawnAtItsOwnSize) {
  ASSERT_TRUE(getWaitScanned());
  nScans = 1;
  currScan = 0;
  scannedZoom = 100;
  auto full = Redraw(300, 300);
  scannedZoom = 25;
  auto small = Redraw(300, 300);
  FreeScanImage(&openScanImage);
  long differ = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) differ += full->Pixel(x, y) != small->Pixel(x, y);
  EXPECT_EQ(differ, 0);
}

// State 3 is grey. Button 10 goes back and 11 forward, so each is grey at its own end of the list
// and both are in a preview. Without a current scan (-1) only going back is grey. Opening an image
// also drops the stave selection, which is why it is set to 4 before every call.
TEST_F(ScannedWindowTest, TheScanButtonsGreyAtTheEndsAndInPreview) {
  InstallWindowCreators();
  ShownImage page(200, 100, 50);
  nScans = 3;
  struct Case {
    int scan;
    bool preview;
    bool previousGrey, nextGrey;
  } cases[] = {{0, false, true, false}, {1, false, false, false}, {2, false, false, true},
               {1, true, true, true}, {-1, false, true, false}};
  for (const Case& c : cases) {
    currScan = c.scan;
    PreviewMode = c.preview;
    selStave = 4;
    openImage(false);
    EXPECT_EQ(scannedTB[10].state == 3, c.previousGrey) << c.scan << c.preview;
    EXPECT_EQ(scannedTB[11].state == 3, c.nextGrey) << c.scan << c.preview;
    EXPECT_EQ(selStave, -1);
  }
  EXPECT_GT(scannedWin, 9);
  // The window takes the scaled image plus the margin: 200 at zoom 100, and 5.
  EXPECT_EQ(scannedRect.right, 100 * 200 / 100 + 5);
  // Zoom to fit (24801) takes the fitting zoom and keeps fitting.
  scannedZoomFit = false;
  // The result tells whether the command was taken here: 24801 is, 24802 is not.
  EXPECT_TRUE(ScannedCommand(24801));
  EXPECT_TRUE(scannedZoomFit);
  EXPECT_EQ(scannedZoom, scannedZoomToFit());
  EXPECT_FALSE(ScannedCommand(24802));
  // Closing the windows leaves the stored numbers behind, so they are zeroed or the next test
  // would take the window as already made.
  testsupport::CloseEveryWindow();
  scannedWin = scannedBar = 0;
}

// A window made for a load nobody asked for goes behind the front document
// window, which stays active, its bar hidden; showing the scan brings it
// forward, active, with its bar.
TEST_F(ScannedWindowTest, AWindowMadeBehindStaysThereUntilTheScanIsShown) {
  InstallWindowCreators();
  ShownImage page(200, 100, 50);
  nScans = 1;
  currScan = 0;
  host::Window* front = host::NewWindow(host::WindowClass::Document, {300, 100, 700, 500});
  front->Show();
  host::SetActiveWindow(front);
  // The order runs from front to back, so a larger place means further behind.
  auto place = [](host::Window* w) {
    const auto& order = host::WindowOrder();
    return std::find(order.begin(), order.end(), w) - order.begin();
  };
  // Passing a window's number makes the new one behind it.
  CreateScanned(front->Id());
  host::Window* scan = HostWindow(scannedWin);
  ASSERT_NE(scan, nullptr);
  EXPECT_TRUE(scan->Visible());
  EXPECT_GT(place(scan), place(front)) << "behind the front window";
  EXPECT_EQ(host::ActiveWindow(), front);
  EXPECT_FALSE(HostWindow(scannedBar)->Visible()) << "the bar would cover the front window";
  CreateScanned(front->Id());  // made already: left where it is
  EXPECT_GT(place(scan), place(front));
  openImage(false);
  EXPECT_LT(place(scan), place(front));
  EXPECT_EQ(host::ActiveWindow(), scan);
  EXPECT_TRUE(HostWindow(scannedBar)->Visible());
  testsupport::CloseEveryWindow();
  scannedWin = scannedBar = 0;
}

TEST_F(ScannedWindowTest, TheStavesOfThePageBeingReadAreCopiedWhenSettled) {
  nScans = 2;
  ReadingPage = 1;
  readScan.nStaves = 2;
  readScan.staves[0] = Flat(10, 20, 300, 5, 8, 0);
  readScan.staves[1] = Flat(10, 120, 300, 5, 8, 0);
  readScan.hasLineTable[1] = 1;
  // One distinct value deep in the table shows that the tables are copied along with the records.
  readScan.lineTables[1][4][7] = 33;
  // While staves are still being found the records may change, so nothing is copied; at 0 they
  // have settled and both arrive.
  for (int finding : {1, 0}) {
    openScan.nStaves = 0;
    FindingStaves.store(finding);
    displayScanned(1);  // the scan has no file here: only the staves are copied
    EXPECT_EQ(openScan.nStaves, finding ? 0 : 2);
  }
  EXPECT_EQ(openScan.staves[1].top, 120);
  EXPECT_EQ(openScan.hasLineTable[1], 1);
  EXPECT_EQ(openScan.lineTables[1][4][7], 33);
  // Another scan than the one being read keeps its own.
  openScan.nStaves = 0;
  displayScanned(0);
  EXPECT_EQ(openScan.nStaves, 0);
  displayScanned(5);  // past the scans: nothing
  // The teardown resets neither the page being read nor its staves.
  ReadingPage = 0;
  readScan.nStaves = 0;
}

}  // namespace
