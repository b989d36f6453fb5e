/*
 * Drives the pointer tracking, the detail window and the performance view with real host windows
 * over the "two-voices" score and an invented scan. A test gives a document position, which
 * becomes a port pixel and goes to PointerAt. The outcome is then read from globals such as
 * selrectn, currStave and selrectcursor, or from the pixels of the windows. Nearly all of this
 * state is global, so the fixture closes the windows and resets the handles both before and after
 * a test. The detail and performance tests derive from the pointer fixture and start from the same
 * drawn windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/HitTests.h"
#include "host/Alert.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "platform/Pointer.h"
#include "platform/ReadingState.h"
#include "platform/Sprite.h"
#include "platform/WindowLayer.h"
#include "rendering/DetailDrawing.h"
#include "rendering/DragSegments.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"
#include "support/editor/EditorFixture.h"
#include "ui/ScreenShots.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/PerformanceView.h"
#include "ui/PointerTracking.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"
#include "support/ui/CloseWindows.h"

namespace {

// Holds the ids of the alerts raised since SetUp cleared it, so a test can tell a refusal with a
// message from a silent one.
std::vector<int> g_alerts;

// Low handles are turned away before the lookup, because ResetWindows stores 0, 1 and 2 for
// windows that are not created yet.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

// The shown scan: a 1-bit page with every object rectangle inked in
// alternate rows, so that its box holds both paper and ink.
struct ShownImage {
  // Scales the page by 300 pixels to 127 document units: a width of 1270 gives 3000, plus one, so
  // 3001 pixels. The page size and openScan's rectangles must be in place before this runs.
  ShownImage() {
    const int width = int(DocPageSizeX * 300 / 127.0) + 1, height = int(DocPageSizeY * 300 / 127.0) + 1;
    // Rows are padded to whole 32-bit words: 3001 pixels take 94 words, or 376 bytes.
    const int rowBytes = ((width + 31) / 32) * 4;
    bytes.assign(size_t(kSpriteImageStart + rowBytes * height) + 8, 0);
    auto* a = reinterpret_cast<sprite_areainfo*>(bytes.data());
    // Sprite_Create is given only the area's address, so the size and first offset have to be in
    // its header beforehand.
    a->areasize = int32_t(kSpriteImageStart + rowBytes * height);
    a->firstoffset = 16;
    EXPECT_EQ(Sprite_Create(a, "page", width, height, SPRITE_MODE_1BPP), nullptr);
    unsigned char* bits = Sprite_Image(a);
    // Rectangles are clipped to the bitmap, so one that hangs over the page edge cannot write
    // outside the buffer. Within a byte the lowest bit is the leftmost pixel: x = 10 sets bit 2 of
    // byte 1.
    for (int i = 0; i < openScan.nObjRects; ++i) {
      const ObjRect& r = openScan.objRects[i];
      for (int y = std::max<int>(0, r.y1); y <= r.y2 && y < height; y += 2)
        for (int x = std::max<int>(0, r.x1); x <= r.x2 && x < width; ++x)
          bits[size_t(y) * rowBytes + x / 8] |= uint8_t(1u << (x % 8));
    }
    // openScanImage only borrows this pointer into bytes, so the ShownImage must live as long as
    // anything draws the scan. The name has to match the one given to Sprite_Create, since
    // Sprite_ReadInfo is asked for the sprite by name.
    openScanImage.image = a;
    std::memset(openScanImage.imageName, 0, sizeof openScanImage.imageName);
    std::strcpy(openScanImage.imageName, "page");
    Sprite_ReadInfo(a, openScanImage.imageName, &openScanImage.imageInfo);
  }
  // Runs before the bytes member is freed, so no pointer to released memory stays in
  // openScanImage.
  ~ShownImage() { openScanImage.image = nullptr; }
  std::vector<unsigned char> bytes;
};

// Copies the port row by row from the top, so pixel (x, y) is at index y * width + x.
std::vector<host::Rgb> Pixels(WindowRef w) {
  std::vector<host::Rgb> out;
  const host::Port& p = HostWindow(w)->ThePort();
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) out.push_back(p.Pixel(x, y));
  return out;
}

// Gives -1 for pictures of unequal size, so a test that expects 0 also fails when the window was
// resized in between.
long Differences(const std::vector<host::Rgb>& a, const std::vector<host::Rgb>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += !(a[i] == b[i]);
  return n;
}

// Asks for the whole window and draws it at once, which makes the result independent of earlier
// partial redraws. A window that does not exist is passed over.
void Flush(WindowRef w) {
  if (!Exists(w)) return;
  Window_ForceWholeRedraw(w);
  Window_UpdateNow(w);
}

int g_noteChord = -1;  // the chord whose note head is under the pointer

// Sets up one page with one scan, the windows over it, and links that let a test decide what lies
// under the pointer. The order in SetUp matters: the fixture supplies the page, the image is made
// from the page, and the windows are then created over both.
class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    g_alerts.clear();
    host::SetAlertObserver([](const host::AlertRequest& a, int) { g_alerts.push_back(a.id); });
    ResetWindows();
    InstallWindowCreators();
    // The renderer's redraw requests reach the windows, as in the program.
    g_ScoreRendererLinks.forceRedraw = [](int window, int x0, int y0, int x1, int y1) {
      Window_ForceRedraw(window, x0, y0, x1, y1);
    };
    g_ScoreRendererLinks.forceWholeRedraw = [](int window) { Window_ForceWholeRedraw(window); };
    fixture_ = std::make_unique<testsupport::EditorFixture>("two-voices");
    NumPages = 1;
    CurrentPage = 1;
    nScans = 1;
    ScanList[0] = ScanRecord{};
    ScanList[0].globalId = pageids[0];
    currScan = 0;
    // The page data are in memory only: nothing is to be read back.
    PageList[0].scanId = -1;
    image_ = std::make_unique<ShownImage>();
    ShownPage().imageexists = true;
    CScoreRenderer::ReCalculateOutimageHeight(true);
    ViewFullDetail = true;
    ViewPalette = true;
    MoveOutImage = false;
    CreateOutput();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use outputWin
    // without asking again.
    ASSERT_TRUE(Exists(outputWin));
    setOutputSize(false);
    g_PointerTracking = PointerTrackingLinks{};
    // The coordinates are ignored: the answer is 0 for the item of g_noteChord wherever the
    // pointer is, and -1 for other items or when g_noteChord is -1. A test thus switches a head
    // hit on or off without needing the real shape of a note head.
    g_PointerTracking.noteUnder = [](int, int, int, const uint8_t* item) {
      return g_noteChord >= 0 && item == testsupport::EditorFixture::Item(g_noteChord) ? 0 : -1;
    };
    // The low three bits of an item's first byte are its kind, and 4 is the chord kind that
    // First(4) searches for. The null check covers the time when nothing is being edited.
    g_PointerTracking.editingNote = [] { return editBlock && (editBlock[0] & 7) == 4; };
    g_PointerTracking.editStave = [] { return editstave; };
    g_PointerTracking.setEditStave = [](int s) { editstave = s; };
    // Set anew for each test, because one test below puts a counting handler in this slot.
    g_WindowRedraw[static_cast<int>(RedrawWindow::Detail)] = RedrawDetailRect;
    g_noteChord = -1;
    ResetPointerTracking();
    inoutput = false;
    currStave = -1;
    selrectn = editrectn = -1;
    for (WindowRef w : {outimageWin, detailWin})
      if (Exists(w)) FW_ShowWindow(w);
    // Draws everything once, so that a test starts from complete pictures and not from windows
    // still waiting for their first redraw.
    for (WindowRef w : {outputWin, outimageWin, detailWin}) Flush(w);
  }
  // The windows are closed while the image and the links still stand, and only then are those
  // taken away.
  void TearDown() override {
    ResetWindows();
    image_.reset();
    g_PointerTracking = PointerTrackingLinks{};
    g_ScoreRendererLinks = ScoreRendererLinks{};
    host::SetAlertObserver(nullptr);
    ShownPage().imageexists = false;
    nScans = 0;
    currScan = -1;
  }
  static void ResetWindows() {
    testsupport::CloseEveryWindow();
    // These are placeholder handles, which Exists rejects; CreateOutput is what brings real
    // windows.
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    performanceWin = 0;
    detailToolWin = paletteToolWin = FloatingToolWindow{};
    detailToolWin.width = 132;
    detailToolWin.height = 194;
    outputHScroll = outputVScroll = 0;
    g_PerformanceMode = false;
    Event_Initialise();
    GlobalDC = nullptr;
  }
  // The score window's port position of a document point (x, depth).
  static host::PortPoint At(int x, int depth) {
    // The vertical origin takes in the scan strip's height and the gap below it, as the page
    // starts beneath them. Setting the origin changes the renderer's own state, and the lines
    // below read it back from there.
    const int S = CScoreRenderer::GetScanWinHeight();
    CScoreRenderer::SetWindowOrigin(1 - outputHScroll, outputVScroll - S - kStripGap);
    // The first pixel whose document position truncates to (x, depth).
    const double z = CScoreRenderer::GetAbsoluteZoomFactor();
    // Rounds up because the way back truncates. At zoom 1.5 with origin 0, x = 3 gives 4.5 and so
    // pixel 5, which maps back to 3.33 and truncates to 3, whereas pixel 4 would give 2. The tiny
    // subtraction keeps a product that is a hair above a whole number from going one pixel too
    // far.
    return {int(std::ceil((x + CScoreRenderer::GetWindowOriginX()) * z - 1e-9)),
            int(std::ceil((depth - CScoreRenderer::GetWindowOriginY()) * z - 1e-9))};
  }
  static void Point(int x, int depth) {
    const host::PortPoint p = At(x, depth);
    PointerAt(p.x, p.y);
  }
  // A document x right of every drawn object.
  static int RightOfEverything() {
    // Worked out from the boxes as they are now, so the result moves right once a test has widened
    // or moved one. A pointer here touches no object's box, which leaves only the choice of stave
    // row to be tested.
    int x = 0;
    for (int i = 0; i < ndrawn; ++i) x = std::max<int>(x, drawndata[i].x2);
    return x + 12;
  }
  static int First(int kind) { return testsupport::EditorFixture::FindObject(kind); }
  // Moves drawn object n's box into the empty band right of the page's
  // objects, on drawn stave row `row`.
  static void Isolate(int n, int row, int width) {
    // The moved box itself counts the next time. With a width of 80 its right edge lies 96 units
    // beyond the old rightmost edge (12 + 4 + 80), so repeated calls walk to the right and never
    // overlap.
    const int x = RightOfEverything() + 4;
    drawndata[n].x1 = int16_t(x);
    drawndata[n].x2 = int16_t(x + width);
    drawndata[n].y1 = int16_t(dstavey[row] - 6);
    drawndata[n].y2 = int16_t(dstavey[row] + 6);
  }

  std::unique_ptr<testsupport::EditorFixture> fixture_;
  std::unique_ptr<ShownImage> image_;
};

TEST_F(PointerTest, APageWithoutRectanglesShowsNoMarksAndHidesThePalette) {
  openScan.nObjRects = 0;
  ShownPage().imageexists = false;
  // The palette is shown first, since otherwise finding it hidden at the end would prove nothing.
  FW_ShowWindow(paletteWin);
  const std::vector<host::Rgb> before = Pixels(outputWin);
  const int chord = First(4);
  ASSERT_GE(chord, 0);
  Point((drawndata[chord].x1 + drawndata[chord].x2) / 2, (drawndata[chord].y1 + drawndata[chord].y2) / 2);
  EXPECT_EQ(selrectn, -1);
  EXPECT_EQ(selrectcursor, ptr_default);
  EXPECT_FALSE(HostWindow(paletteWin)->Visible());
  EXPECT_EQ(Differences(before, Pixels(outputWin)), 0);
}

TEST_F(PointerTest, ThePlaceholderSelectsNothingAndTheStripFollowsTheStave) {
  // The name alone makes the shown image the placeholder; the bitmap stays as it was. The note
  // head is switched on as well, so the missing selection must come from the placeholder.
  std::memcpy(openScanImage.imageName, kWaitImageName, 12);
  const int chord = First(4);
  const DrawnEntry e = drawndata[chord];
  g_noteChord = chord;
  Point((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
  EXPECT_EQ(selrectn, -1);
  EXPECT_EQ(currStave, e.dstave);
  EXPECT_EQ(irectx2, -1);  // the pointer mark, not an object's
}

TEST_F(PointerTest, ANoteHeadBeatsACloserBoxListedLater) {
  const int chord = First(4);
  ASSERT_GE(chord, 0);
  // Looks for an object that comes after the chord in the list and is not a chord itself. Stave 0
  // is left out because it is the base stave, which carries the page's texts.
  int later = -1;
  for (int k = chord + 1; k < ndrawn; ++k) {
    const uint8_t* item = testsupport::EditorFixture::Item(k);
    if (drawndata[k].stave != 0 && item && (item[0] & 7) != 4) {
      later = k;
      break;
    }
  }
  ASSERT_GE(later, 0);
  // Off the chord's centre, in a small box of the later object's own.
  const DrawnEntry e = drawndata[chord];
  const int x = e.x1 + 1, y = e.y1 + 1;
  // The box reaches one unit to each side of the pointer, so its centre is exactly the pointer
  // position, while the chord is touched only near its corner.
  drawndata[later].x1 = int16_t(x - 1), drawndata[later].x2 = int16_t(x + 1);
  drawndata[later].y1 = int16_t(y - 1), drawndata[later].y2 = int16_t(y + 1);
  Point(x, y);
  EXPECT_EQ(selrectn, later);  // no head there: the closer box
  g_noteChord = chord;
  // The pointer steps away and back, so the second look at (x, y) is a true move and not a repeat
  // of the position it already had.
  Point(x, y + 1);
  Point(x, y);
  EXPECT_EQ(selrectn, chord);
}

TEST_F(PointerTest, TheEditedNoteStaysUnderThePointerWithinItsXRange) {
  const int chord = First(4);
  ASSERT_TRUE(fixture_->Select(chord));
  editstave = drawndata[chord].dstave;
  const DrawnEntry e = drawndata[chord];
  Point((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
  ASSERT_EQ(currStave, e.dstave);
  // Three units above and below the box: for a box from 100 to 120 the depths are 97 and 123. Both
  // lie outside it, so only the hold on the edited note can keep it selected.
  for (int depth : {e.y1 - 3, e.y2 + 3}) {
    Point((e.x1 + e.x2) / 2, depth);
    EXPECT_EQ(selrectn, chord) << depth;
  }
  // Past its x range it is let go.
  Point(RightOfEverything(), e.y1 - 3);
  EXPECT_NE(selrectn, chord);
}

TEST_F(PointerTest, RowsArePickedByTheirDistanceFromThePointer) {
  ASSERT_GE(ndstaves, 2);
  // No object box is in reach at this x, so currStave depends on depth alone.
  const int x = RightOfEverything();
  // Without a strip: within 12 units only.
  const int H = CScoreRenderer::m_OutimageHeight1To1;
  CScoreRenderer::m_OutimageHeight1To1 = kNoScanStrip;
  currStave = -1;
  Point(x, dstavey[1] + 11);
  EXPECT_EQ(currStave, 1);
  currStave = -1;
  Point(x, dstavey[1] + 14);
  EXPECT_EQ(currStave, -1);
  // With a strip: the current row holds within half the strip height,
  // unless another lies within 8 units and closer.
  CScoreRenderer::m_OutimageHeight1To1 = H;
  ASSERT_NE(H, kNoScanStrip);
  const int gap = dstavey[1] - dstavey[0];
  ASSERT_GT(gap, 20);
  currStave = 0;
  // The second limit keeps the pointer at least 10 units from row 1, outside the 8 units in which
  // that row could take over. With H = 60 and a gap of 50 this is min(29, 40) = 29.
  const int hold = std::min(H / 2 - 1, gap - 10);
  Point(x, dstavey[0] + hold);
  EXPECT_EQ(currStave, 0);
  // Five units from row 1 is within its 8, and since the gap is over 20 row 0 is more than 15
  // away, so row 1 wins even where row 0 could still hold.
  Point(x, dstavey[1] - 5);
  EXPECT_EQ(currStave, dstavey[1] - 5 - dstavey[0] <= H / 2 ? 1 : 1);
  // With no current row there: the nearest within half the strip height.
  currStave = -1;
  // Stays short of the midpoint so that row 0 is the nearer one: with a gap of 50 the pointer is
  // at most 24 units from row 0 and at least 26 from row 1.
  Point(x, dstavey[0] + std::min(H / 2 - 1, gap / 2 - 1));
  EXPECT_EQ(currStave, 0);
}

TEST_F(PointerTest, TheFollowingStripKeepsClearOfTheWindowTop) {
  const host::PortRect score = HostWindow(outputWin)->Content();
  EXPECT_EQ(HostWindow(outimageWin)->Content().top - score.top, 26);  // its resting place
  // SetUp leaves following off, which is why the strip was still at rest above. From here it moves
  // with the current row; the top row tests the lower limit of 52, and the last row must bring it
  // further down than that.
  MoveOutImage = true;
  const int x = RightOfEverything();
  Point(x, dstavey[0]);
  ASSERT_EQ(currStave, 0);
  EXPECT_GE(HostWindow(outimageWin)->Content().top - score.top, 52);
  Point(x, dstavey[ndstaves - 1]);
  ASSERT_EQ(currStave, ndstaves - 1);
  EXPECT_GT(HostWindow(outimageWin)->Content().top - score.top, 52);
}

// Kept outside the test because the handler that counts here captures nothing.
int g_detailRedraws = 0;

TEST_F(PointerTest, LeavingAndComingBackRedrawsTheDetailWindowAtEachNewPosition) {
  ASSERT_TRUE(Exists(detailWin));
  g_WindowRedraw[static_cast<int>(RedrawWindow::Detail)] = [](int x0, int y0, host::Port* port, PageRect* r) {
    ++g_detailRedraws;
    RedrawDetailRect(x0, y0, port, r);
  };
  // Carries out any waiting redraw, then reads and clears the count, so each call reports only
  // what happened since the one before.
  auto redrawn = [] {
    Window_UpdateNow(detailWin);
    const int n = g_detailRedraws;
    g_detailRedraws = 0;
    return n > 0;
  };
  // Uses up redraws left over from opening the window, which would otherwise be credited to the
  // first move.
  redrawn();
  const int x = RightOfEverything();
  Point(x, dstavey[0]);
  EXPECT_TRUE(redrawn());
  Point(x, dstavey[0]);
  EXPECT_FALSE(redrawn());  // the same position
  PointerAt(-1, -1);
  EXPECT_TRUE(redrawn());
  PointerAt(-1, -1);
  EXPECT_FALSE(redrawn());
  Point(x, dstavey[0]);
  EXPECT_TRUE(redrawn());
}

TEST_F(PointerTest, GripsGoByQuartersAndHalvesOfTheBox) {
  drawndata[0].x1 = 100, drawndata[0].x2 = 200;
  selrectn = 0;
  const struct {
    // The box is 100 wide. The middle part runs from 125 to 175 with both ends included, so 124 is
    // still the start and 176 already the end; the halves divide at 150, which belongs to the
    // right one.
    int x, quarter, half;
  } cases[] = {{100, 0, 0}, {124, 0, 0}, {125, 1, 0}, {149, 1, 0}, {150, 1, 1}, {175, 1, 1}, {176, 2, 1}, {200, 2, 1}};
  for (const auto& c : cases) {
    g_MovingObjectStart = g_MovingObjectEnd = false;
    EXPECT_EQ(setObjectDragSegment(c.x, 0, true), c.quarter) << c.x;
    EXPECT_FALSE(g_MovingObjectStart || g_MovingObjectEnd);  // a query changes nothing
    EXPECT_EQ(setObjectDragSegmentHalves(c.x, 0, true), c.half) << c.x;
    setObjectDragSegment(c.x, 0, false);
    // The middle part sets both flags and so moves the whole object, while the outer quarters set
    // just their own end.
    EXPECT_EQ(g_MovingObjectStart, c.quarter < 2) << c.x;
    EXPECT_EQ(g_MovingObjectEnd, c.quarter > 0) << c.x;
    // The flags still hold what the quarter call left, so this call has to clear the start flag
    // itself. At x = 150 the quarters set both flags, yet the right half must end with the end
    // flag only.
    setObjectDragSegmentHalves(c.x, 0, false);
    EXPECT_EQ(g_MovingObjectStart, c.half == 0) << c.x;
    EXPECT_TRUE(g_MovingObjectEnd);
  }
  selrectn = -1;
  EXPECT_EQ(setObjectDragSegment(150, 0, false), -1);
  EXPECT_EQ(setObjectDragSegmentHalves(150, 0, false), -1);
}

TEST_F(PointerTest, ThePointerShapeTellsWhichPartOfASlurOrHairpinADragMoves) {
  int slur = -1;
  // A slur is an item of kind 6 with kGroupSlur in the four bits above the kind.
  for (int k = 0; k < ndrawn && slur < 0; ++k) {
    const uint8_t* item = testsupport::EditorFixture::Item(k);
    if (item && (item[0] & 7) == 6 && ((item[0] >> 3) & 15) == kGroupSlur) slur = k;
  }
  const int hairpin = testsupport::EditorFixture::FindObject(7, (kMiscCrescendo << 3) | 7);
  ASSERT_GE(slur, 0);
  ASSERT_GE(hairpin, 0);
  // In a box 80 units wide, 10, 50 and 90 percent put the pointer 8, 40 and 72 units in: near the
  // start, in the middle and near the end.
  const struct {
    int object, percent;
    CCrsrHandle shape;
  } cases[] = {{slur, 10, ptr_adjusthv}, {slur, 50, ptr_adjustv}, {slur, 90, ptr_adjusthv},
               {hairpin, 10, ptr_adjusthv}, {hairpin, 50, ptr_default}, {hairpin, 90, ptr_adjusth}};
  for (const auto& c : cases) {
    Isolate(c.object, 0, 80);
    const DrawnEntry e = drawndata[c.object];
    Point(e.x1 + (e.x2 - e.x1) * c.percent / 100, (e.y1 + e.y2) / 2);
    EXPECT_EQ(selrectn, c.object);
    EXPECT_EQ(selrectcursor, c.shape) << c.object << " at " << c.percent;
  }
}

// Two hundred moves over the page with edits between them, then the
// pointer leaves: the windows are what a fresh redraw makes of them.
TEST_F(PointerTest, MarksLeaveNothingBehind) {
  // The fixed seed repeats the same moves on every run, so a failure can be reproduced.
  std::mt19937 random(162);
  const host::Port& port = HostWindow(outputWin)->ThePort();
  std::uniform_int_distribution<int> xs(0, port.Width() - 20), rows(0, port.Height() - 20);
  for (int move = 0; move < 200; ++move) {
    // True at moves 39, 79, 119, 159 and 199, which makes five edits; the jumps onto an object
    // below come at every 25th move, eight in all.
    if (move % 40 == 39) {
      // An edit: another selection, and the window drawn again whole.
      fixture_->Select(int(random() % unsigned(ndrawn)));
      Flush(outputWin);
      updateOutImage(false, true);
    }
    if (move % 25 == 0) {
      // Now and then straight onto an object.
      const DrawnEntry& e = drawndata[random() % unsigned(ndrawn)];
      Point((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
    } else {
      PointerAt(xs(random), rows(random));
    }
    Window_UpdateNow(outimageWin);
  }
  PointerAt(-1, -1);
  leaveOutputMarks(false);
  Window_UpdateNow(outputWin);
  Window_UpdateNow(outimageWin);
  // These pictures are the product of many partial redraws. They must be taken before the flushes,
  // which paint over anything left behind.
  const std::vector<host::Rgb> score = Pixels(outputWin), strip = Pixels(outimageWin);
  Flush(outputWin);
  Flush(outimageWin);
  EXPECT_EQ(Differences(score, Pixels(outputWin)), 0);
  EXPECT_EQ(Differences(strip, Pixels(outimageWin)), 0);
}

TEST_F(PointerTest, ThePointerIsFollowedWhileAPageIsRead) {
  // The reading task draws nothing itself: the lock is the main thread's
  // alone, so the tracking never waits for it.
  ReadingThread = 1;
  const int chord = First(4);
  g_noteChord = chord;
  const DrawnEntry e = drawndata[chord];
  Point((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
  EXPECT_EQ(selrectn, chord);
  // TearDown does not touch this flag, so it is cleared here for the tests that follow.
  ReadingThread = 0;
}

// --- The detail window ---------------------------------------------------

class DetailTest : public PointerTest {
 protected:
  std::vector<host::Rgb> Draw() {
    Flush(detailWin);
    return Pixels(detailWin);
  }
};

TEST_F(DetailTest, ThePlaceholderShowsTheBackgroundOnly) {
  std::memcpy(openScanImage.imageName, kWaitImageName, 12);
  inoutput = true;
  const std::vector<host::Rgb> got = Draw();
  // Counts pixels of any colour but the background, so a single stray one fails the test.
  const long other = std::count_if(got.begin(), got.end(), [](host::Rgb c) { return c != RgbOf(WimpColour[27]); });
  EXPECT_EQ(other, 0) << std::hex << got[0] << " " << RgbOf(WimpColour[27]);
}

TEST_F(DetailTest, ASelectedChordIsHighlightedInTheImage) {
  const int chord = First(4);
  g_noteChord = chord;
  const DrawnEntry e = drawndata[chord];
  Point((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
  ASSERT_EQ(selrectn, chord);
  const std::vector<host::Rgb> got = Draw();
  const std::string golden = std::string(TM_TEST_DATA) + "/ui/detail-chord.png";
  // With this variable set, the present drawing replaces the stored picture and is then compared
  // with itself. Such a run cannot find a difference in the picture.
  if (std::getenv("TM_WRITE_GOLDENS")) {
    ASSERT_TRUE(HostWindow(detailWin)->ThePort().WritePng(golden));
  }
  int w = 0, h = 0;
  const std::vector<host::Rgb> want = uitest::PngPixels(golden, &w, &h);
  const host::Port& port = HostWindow(detailWin)->ThePort();
  ASSERT_EQ(w, port.Width()) << golden;
  ASSERT_EQ(h, port.Height());
  long differ = 0, highlighted = 0;
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    differ += !(want[i] == got[i]);
    // Counted apart from the comparison, because a stored picture without any highlight would
    // otherwise match a drawing without one.
    highlighted += got[i] == RgbOf(WimpColour[cursor_colour]);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(highlighted, 0);
}

TEST_F(DetailTest, WithoutASelectionAPlusSignMarksTheCentre) {
  Point(RightOfEverything(), dstavey[0]);
  ASSERT_EQ(selrectn, -1);
  Draw();
  const host::Port& port = HostWindow(detailWin)->ThePort();
  const host::Rgb plus = RgbOf(WimpColour[cursor_colour2]);
  const int cx = port.Width() / 2, cy = port.Height() / 2;
  // Both arms are sampled four pixels from the centre; the point ten pixels off diagonally must
  // not have the colour, which rules out a filled block.
  EXPECT_TRUE(port.Pixel(cx + 4, cy) == plus);
  EXPECT_TRUE(port.Pixel(cx, cy + 4) == plus);
  EXPECT_FALSE(port.Pixel(cx + 10, cy + 10) == plus);
}

// --- The performance view ------------------------------------------------

class PerformanceTest : public PointerTest {
 protected:
  // Rows of `height` units, `gap` apart, in systems of the sizes given.
  static void Rows(const std::vector<int>& systems, int height, int gap) {
    // Dropping the drawn objects leaves only the rows. Rows({3, 3}, 100, 50) puts tops at 100, 250
    // and 400, then 550 for the second system, with the first row's centre at 150.
    ndrawn = 0;
    ndstaves = pagenstaves = 0;
    int y = 100;
    for (size_t s = 0; s < systems.size(); ++s)
      for (int k = 0; k < systems[s]; ++k) {
        const int i = ndstaves++;
        dstavey1[i] = y;
        dstavey2[i] = y + height;
        dstavey[i] = y + height / 2;
        dstavexst[i] = 50;
        dstavexen[i] = 900;
        pagestaves[i] = StaveData{};
        // The system number alone separates systems, as the gap between them is the same as the
        // gap within them.
        pagestaves[i].system = int16_t(s);
        y += height + gap;
      }
    pagenstaves = ndstaves;
  }
  // Gives the window height in document units, so the rows can be sized as fractions of the screen
  // whatever the zoom.
  static int ScreenUnits() {
    return int(CScoreRenderer::WindowDToDocD(HostWindow(outputWin)->ThePort().Height()));
  }
  // A section may not begin or end between two rows of one system. The page's first and last rows
  // have no neighbour on that side and are not compared.
  static bool SectionsKeepSystems() {
    for (int i = 0; i < g_PerformanceSectionsInPage; ++i) {
      const int s = g_PerformanceStartStave[i], e = g_PerformanceEndStave[i];
      if (s > 0 && pagestaves[s].system == pagestaves[s - 1].system) return false;
      if (e + 1 < ndstaves && pagestaves[e].system == pagestaves[e + 1].system) return false;
    }
    return true;
  }
};

TEST_F(PerformanceTest, ATallPageIsShownInSectionsOfWholeSystems) {
  const int screen = ScreenUnits();
  // For a screen of 800 the rows are 100 high and 50 apart, so twelve of them take 1800 units and
  // cannot fit in one section.
  Rows({3, 3, 3, 3}, screen / 8, screen / 16);  // about twice the screen
  ASSERT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_GE(g_PerformanceSectionsInPage, 2);
  EXPECT_LE(g_PerformanceSectionsInPage, kPerformanceMaxSections);
  EXPECT_TRUE(SectionsKeepSystems());
  EXPECT_EQ(g_PerformanceStartStave[0], 0);
  EXPECT_EQ(g_PerformanceEndStave[g_PerformanceSectionsInPage - 1], ndstaves - 1);
  for (int i = 1; i < g_PerformanceSectionsInPage; ++i)
    EXPECT_EQ(g_PerformanceStartStave[i], g_PerformanceEndStave[i - 1] + 1);
  // Stepping: no section past the last or before the first.
  EXPECT_EQ(g_PerformanceCurrentSection, 0);
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(-2));
  // The call in the condition does the stepping, so the body is empty; the loop ends when there is
  // no further section.
  while (setUpPerformanceParametersForCurrentPage(2)) {
  }
  EXPECT_EQ(g_PerformanceCurrentSection, g_PerformanceSectionsInPage - 1);
  // Coming back onto the page: its last section.
  ASSERT_TRUE(setUpPerformanceParametersForCurrentPage(-1));
  EXPECT_EQ(g_PerformanceCurrentSection, g_PerformanceSectionsInPage - 1);
}

TEST_F(PerformanceTest, ManyRowsTakeAtMostEightSectionsAndATallSystemEndsAtItsLastRow) {
  const int screen = ScreenUnits();
  // Two of these rows with their gap are taller than the screen, so thirteen systems would need
  // more sections than the limit allows.
  Rows(std::vector<int>(13, 1), screen / 2, 10);
  ASSERT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_EQ(g_PerformanceSectionsInPage, kPerformanceMaxSections);
  // A system taller than the screen is one section, to its last row.
  Rows({5, 2}, screen / 3, 10);
  ASSERT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_EQ(g_PerformanceStartStave[0], 0);
  EXPECT_EQ(g_PerformanceEndStave[0], 4);
  EXPECT_TRUE(SectionsKeepSystems());
}

TEST_F(PerformanceTest, APageWithoutStavesIsOneSectionUnscrolled) {
  pagenstaves = 0;
  // A scroll other than zero, so that a reset to the top would be noticed.
  outputVScroll = 33;
  EXPECT_TRUE(setUpPerformanceParametersForCurrentPage(1));
  EXPECT_EQ(g_PerformanceSectionsInPage, 1);
  EXPECT_EQ(outputVScroll, 33);
  EXPECT_FALSE(setUpPerformanceParametersForCurrentPage(2));
}

TEST_F(PerformanceTest, EnteringAndLeavingPutsThePageZoomScrollAndTitleBack) {
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  ShownPage().dispWinSizeY = -1;
  setOutputSize(false);
  outputVScroll = 20;
  Wimp_SetScroll(outputWin);
  // Read back after the window has been given the scroll, so the later comparison is with what it
  // really holds and not with the 20 asked for.
  const int vscroll = outputVScroll, hscroll = outputHScroll;
  setOutputWindowTitle();
  const std::string title = HostWindow(outputWin)->Title();
  performanceModeOn();
  ASSERT_TRUE(g_PerformanceMode);
  // While the view is on, outputWin names the performance window, so code that draws or measures
  // through outputWin works on that one.
  EXPECT_EQ(outputWin, performanceWin);
  EXPECT_LE(CScoreRenderer::GetAbsoluteZoomFactor(), 1.5);
  EXPECT_FALSE(Exists(outimageWin) && HostWindow(outimageWin)->Visible());
  // The pointer is not followed meanwhile.
  PointerAt(10, 10);
  EXPECT_EQ(currStave, -1);
  performanceModeOff();
  EXPECT_FALSE(g_PerformanceMode);
  EXPECT_NE(outputWin, performanceWin);
  ASSERT_TRUE(Exists(outputWin));
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 1.0);
  EXPECT_EQ(outputVScroll, vscroll);
  EXPECT_EQ(outputHScroll, hscroll);
  EXPECT_EQ(HostWindow(outputWin)->Title(), title);
}

TEST_F(PerformanceTest, ASmallPageIsNotZoomedPastOneAndAHalf) {
  // The page is small enough that fitting it to the screen would call for a larger zoom, which
  // brings the upper limit into play.
  DocPageSizeX = openScan.pageWidth = 200;
  DocPageSizeY = openScan.pageHeight = 200;
  performanceModeOn();
  ASSERT_TRUE(g_PerformanceMode);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 1.5);
  performanceModeOff();
}

TEST_F(PerformanceTest, NoStaveSizeOrNoPagesRefuseTheView) {
  StaveSize = 0;
  performanceModeOn();
  EXPECT_FALSE(g_PerformanceMode);
  EXPECT_EQ(g_alerts.size(), 1u);
  StaveSize = 40;
  NumPages = 0;
  performanceModeOn();
  EXPECT_FALSE(g_PerformanceMode);
  // The count is still one: having no pages refuses the view silently, unlike the missing stave
  // size above.
  EXPECT_EQ(g_alerts.size(), 1u);
  performanceModeOff();  // off already: nothing
  EXPECT_FALSE(g_PerformanceMode);
}

}  // namespace
