// The stave editor of the scanned-image window, headless: clicks, drags and
// keys arrive as the window layer hands them over, on blank and generated
// pages lent to the shown scan, with a page store of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Feedback.h"
#include "pagegen/lib/StavePage.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "platform/Pointer.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/Bitmap.h"
#include "reading/GeneratedPage.h"
#include "reading/task/ReadPage.h"
#include "support/core/TempFolder.h"
#include "ui/ClickKeys.h"
#include "ui/ScannedUndo.h"
#include "ui/StaveEditor.h"
#include "ui/StaveOverlay.h"
#include "ui/WindowStandIns.h"

namespace {

using readingtest::Bitmap;
using readingtest::LentPage;

std::set<int> g_held;
std::vector<std::string> g_alerts;

StaveData Flat(int left, int top, int right, int bottom, int system, int lines = 5) {
  StaveData s;
  s.left = int16_t(left), s.top = int16_t(top), s.right = int16_t(right), s.bottom = int16_t(bottom);
  s.lines = int16_t(lines), s.system = int16_t(system), s.thickness = 1;
  s.midX = int16_t((left + right) / 2), s.midTop = s.rightTop = int16_t(top);
  return s;
}

class StaveEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    std::filesystem::create_directories(folder_.Path("ZodedUrura_v5/Transfers"));
    const std::u16string work = folder_.Program();
    std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
    work.copy(ZodedUruraPath, work.size());
    nScans = 1;
    currScan = 0;
    ScanList[0] = ScanRecord{};
    ScanList[0].scanId = 25;
    ScanList[0].globalId = 1025;
    ScanList[0].dpi = 300;
    NumPages = 0;
    savedWin_ = scannedWin;
    scannedWin = 0;
    scannedZoom = 100;
    scannedHScroll = scannedVScroll = 0;
    PreviewMode = false;
    openScan.nStaves = 0;
    selStave = selStavePtr = -1;
    draggingstave = -1;
    draggingpreview = false;
    DragUpdateFunc = DragEndFunc = nullptr;
    resetScannedUndoBuffer();
    g_held.clear();
    g_alerts.clear();
    g_StaveEditorHooks.keyDown = [](int key) { return g_held.count(key) != 0; };
    host::SetAlertObserver([](const host::AlertRequest& r, int) { g_alerts.push_back(r.text); });
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    g_StaveEditorHooks = StaveEditorHooks{};
    openScan.nStaves = 0;
    nScans = 0;
    currScan = -1;
    scannedWin = savedWin_;
    selStave = -1;
    draggingstave = -1;
    PreviewMode = false;
    ZodedUruraPath[0] = 0;
  }
  // Image pixel (x, y) at zoom 100 with no scrolling, in click coordinates.
  static void PointerAt(int x, int y) { CurrCursorPos = POINT{x, y + kScannedBand}; }
  static void Click(int x, int y, int code) {
    PointerAt(x, y);
    event_pollblock b = MakeClickBlock(scannedWin, x, y + kScannedBand, code, -1);
    StavesClicked(&b);
  }
  // A press at (x1, y1) seen as a drag at the first of `steps` steps towards
  // (x2, y2), then the other steps and the release, as the window layer
  // runs them.
  static void Drag(int x1, int y1, int x2, int y2, int steps = 4, int code = kClickDrag) {
    auto at = [&](int i) { PointerAt(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps); };
    at(1);
    event_pollblock b = MakeClickBlock(scannedWin, x1, y1 + kScannedBand, code, -1);
    StavesClicked(&b);
    for (int i = 1; i <= steps && DragUpdateFunc; ++i) {
      at(i);
      DragUpdateFunc();
    }
    if (DragEndFunc) DragEndFunc();
    DragUpdateFunc = DragEndFunc = nullptr;
    draggingstave = -1;
    draggingpreview = false;
  }
  static void Put(int k, const StaveData& s) {
    openScan.staves[k] = s;
    openScan.hasLineTable[k] = 0;
    openScan.irregular[k] = 0;
    openScan.nStaves = std::max(openScan.nStaves, k + 1);
  }
  // What the page store holds for the shown scan equals the staves shown.
  static ::testing::AssertionResult StoredAsShown() {
    static readscanattr stored;
    stored.nStaves = -1;
    int index = 0;
    loadStaveData(&stored, &index);
    if (stored.nStaves != openScan.nStaves)
      return ::testing::AssertionFailure() << stored.nStaves << " staves stored, " << openScan.nStaves << " shown";
    for (int k = 0; k < stored.nStaves; ++k) {
      const StaveData &a = stored.staves[k], &b = openScan.staves[k];
      if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom ||
          a.system != b.system || a.lines != b.lines || a.midTop != b.midTop || a.rightTop != b.rightTop)
        return ::testing::AssertionFailure() << "stave " << k << " differs";
    }
    return ::testing::AssertionSuccess();
  }
  testsupport::TempFolder folder_{"tm-staveeditor"};
  WindowRef savedWin_ = 0;
};

// A blank page of w x h at `dpi` lent to the shown scan.
struct BlankPage {
  BlankPage(int w, int h, int dpi) : bitmap(w, h), lent(&openScan, bitmap, dpi) {}
  Bitmap bitmap;
  LentPage lent;
};

TEST_F(StaveEditor, FittingKeepsAStaveInsideThePageAndBetweenItsNeighbours) {
  // 2000 x 2800 at 200 dpi: widths of at least 400, heights 40 .. 200,
  // the left end at least 25 and the right end at most 1996.
  BlankPage page(2000, 2800, 200);
  struct Case {
    const char* what;
    StaveData in;
    int left, top, right, bottom, midX, midTop, rightTop, slope;
  } cases[] = {
      {"narrow: widened to the right", Flat(300, 500, 400, 560, 0), 300, 500, 700, 560, 350, 500, 500, 0},
      {"short: 40 tall", Flat(300, 500, 900, 520, 0), 300, 500, 900, 540, 600, 500, 500, 0},
      {"tall: dpi tall", Flat(300, 500, 900, 800, 0), 300, 500, 900, 700, 600, 500, 500, 0},
      {"left of the page: shifted, then held at dpi / 8", Flat(-50, 500, 500, 560, 0), 25, 500, 551, 560, 225, 500,
       500, 0},
      {"past the right edge: 2 px narrower, then held", Flat(1700, 500, 2100, 560, 0), 1601, 500, 1996, 560, 1900,
       500, 500, 0},
      {"above the page: shifted down to dpi / 50", Flat(300, -10, 900, 50, 0), 300, 4, 900, 64, 600, 4, 4, 0},
      {"below the page: shifted up", Flat(300, 2790, 900, 2850, 0), 300, 2736, 900, 2796, 600, 2736, 2736, 0},
  };
  for (const Case& c : cases) {
    openScan.nStaves = 0;
    Put(0, c.in);
    fitStave(0);
    const StaveData& s = openScan.staves[0];
    EXPECT_EQ(s.left, c.left) << c.what;
    EXPECT_EQ(s.top, c.top) << c.what;
    EXPECT_EQ(s.right, c.right) << c.what;
    EXPECT_EQ(s.bottom, c.bottom) << c.what;
    EXPECT_EQ(s.midX, c.midX) << c.what;
    EXPECT_EQ(s.midTop, c.midTop) << c.what;
    EXPECT_EQ(s.rightTop, c.rightTop) << c.what;
    EXPECT_EQ(s.spare, c.slope) << c.what;
  }
  // Between neighbours: the middle stave overlapping both is shifted below
  // the one above, then held above the one below; its middle and right-end
  // tops stay inside the room, the middle x inside its ends; the slope.
  openScan.nStaves = 0;
  Put(0, Flat(300, 400, 1300, 480, 0));
  StaveData mid = Flat(300, 450, 1300, 530, 1);
  mid.midX = 1290, mid.midTop = 300, mid.rightTop = 520;
  Put(1, mid);
  Put(2, Flat(300, 560, 1300, 640, 2));
  fitStave(1);
  const StaveData& s = openScan.staves[1];
  EXPECT_EQ(s.top, 480);     // shifted down to the bottom above
  EXPECT_EQ(s.bottom, 560);  // and held at the top below (no shift back)
  EXPECT_EQ(s.midX, 1300 - 25);
  EXPECT_EQ(s.midTop, 480);
  EXPECT_EQ(s.rightTop, 480);
  EXPECT_EQ(s.spare, 0);
  openScan.staves[1].rightTop = 470 + 10;
  openScan.staves[1].top = 480, openScan.staves[1].bottom = 520, openScan.staves[1].rightTop = 490;
  fitStave(1);
  EXPECT_EQ(openScan.staves[1].spare, 10 * 4096 / 1000);
  // No width: a page narrower than a stave can be leaves slope 0.
  BlankPage narrow(20, 2800, 200);
  openScan.nStaves = 0;
  StaveData tiny = Flat(10, 500, 10, 560, 0);
  tiny.rightTop = 540;
  Put(0, tiny);
  fitStave(0);
  EXPECT_LE(openScan.staves[0].right, openScan.staves[0].left);
  EXPECT_EQ(openScan.staves[0].spare, 0);
  // No resolution: nothing is touched.
  BlankPage none(2000, 2800, 0);
  openScan.nStaves = 0;
  Put(0, Flat(300, 500, 400, 520, 0));
  fitStave(0);
  EXPECT_EQ(openScan.staves[0].right, 400);
  EXPECT_EQ(openScan.staves[0].bottom, 520);
}

TEST_F(StaveEditor, SystemsAreJoinedWhereNinetyPerCentOfTheRowsBetweenHoldInk) {
  // Two staves 100 rows apart at the left end; ink in `rows` of them beside
  // the left end (at 200 dpi, 25 px either side).
  for (int rows : {100, 90, 89, 0}) {
    BlankPage page(2000, 1000, 200);
    for (int y = 141; y < 141 + rows; ++y) page.bitmap.Set(310, y);
    openScan.nStaves = 0;
    Put(0, Flat(300, 100, 1300, 140, 0));
    Put(1, Flat(300, 240, 1300, 280, 1));
    UpdateStaveGroups(1);
    EXPECT_EQ(openScan.staves[1].system, rows >= 90 ? 0 : 1) << rows << " rows";
    // From the upper stave the same rows are looked at, from its bottom.
    openScan.staves[1].system = 5;
    UpdateStaveGroups(0);
    EXPECT_EQ(openScan.staves[1].system, rows >= 90 ? 0 : 1) << rows << " rows";
  }
}

TEST_F(StaveEditor, SystemsFromGeneratedPagesWithAndWithoutBarlines) {
  for (bool barlines : {true, false}) {
    pagegen::StaveOptions o;
    o.seed = 7;
    o.staves = 6;
    o.systems = 3;
    o.symbols = barlines;  // the systems' barlines come with the symbols
    o.dpi = 300;
    const pagegen::StavePage page = pagegen::MakeStavePage(o);
    const Bitmap b = readingtest::PageBitmap(page);
    LentPage lent(&openScan, b, o.dpi);
    openScan.nStaves = 0;
    for (size_t k = 0; k < page.truth.size(); ++k) {
      StaveData d;
      StaveDataFromStave(readingtest::TruthStaveRecord(page.truth[k]), &d);
      d.system = int16_t(k);  // every stave a system of its own at first
      Put(int(k), d);
    }
    for (int k = 0; k < openScan.nStaves; ++k) UpdateStaveGroups(k);
    for (int k = 0; k < openScan.nStaves; ++k)
      EXPECT_EQ(openScan.staves[k].system, barlines ? page.truth[size_t(k)].system : k)
          << (barlines ? "with" : "without") << " barlines, stave " << k;
    // A split and a join by Option-clicks on the neighbour of the selected
    // stave: the numbers stay 0, 1, 2 ... without gaps.
    const StaveData& s0 = openScan.staves[0];
    const StaveData& s1 = openScan.staves[1];
    Click((s0.left + s0.right) / 2, (s0.top + s0.bottom) / 2, kClickSingle);
    ASSERT_EQ(selStave, 0);
    const bool joined = s1.system == s0.system;
    Click((s1.left + s1.right) / 2, (s1.top + s1.bottom) / 2, kClickOption);
    EXPECT_EQ(selStave, 1);
    EXPECT_EQ(openScan.staves[1].system == openScan.staves[0].system, !joined);
    for (int k = 1; k < openScan.nStaves; ++k) {
      const int step = openScan.staves[k].system - openScan.staves[k - 1].system;
      EXPECT_TRUE(step == 0 || step == 1) << "stave " << k;
    }
    EXPECT_TRUE(StoredAsShown());
    // Staves that are not neighbours are neither joined nor split.
    const unsigned beeps = host::BeepsSoFar();
    const StaveData& s3 = openScan.staves[3];
    Click((s3.left + s3.right) / 2, (s3.top + s3.bottom) / 2, kClickOption);
    EXPECT_EQ(host::BeepsSoFar(), beeps + 1);
    EXPECT_EQ(selStave, 3);
  }
}

// An edit as the editor makes one: the state before goes into the ring.
void Edit(int value) {
  updateScannedUndoBuffer();
  openScan.staves[0].top = int16_t(value);
  currScannedUndoStored = false;
}

TEST_F(StaveEditor, TheUndoRingHoldsSixteenSteps) {
  Put(0, Flat(300, 0, 900, 60, 0));
  // Empty, or during a drag: only a beep.
  unsigned beeps = host::BeepsSoFar();
  undoScannedUndoBuffer();
  redoScannedUndoBuffer();
  EXPECT_EQ(host::BeepsSoFar(), beeps + 2);
  Edit(1);
  draggingstave = 0;
  EXPECT_FALSE(canScannedUndo());
  undoScannedUndoBuffer();
  EXPECT_EQ(openScan.staves[0].top, 1);
  draggingstave = -1;
  // 16 edits are all undone, back to the state before the first.
  resetScannedUndoBuffer();
  openScan.staves[0].top = 0;
  for (int i = 1; i <= 16; ++i) Edit(i);
  for (int i = 15; i >= 0; --i) {
    ASSERT_TRUE(canScannedUndo()) << i;
    undoScannedUndoBuffer();
    EXPECT_EQ(openScan.staves[0].top, i);
  }
  EXPECT_FALSE(canScannedUndo());
  // And all redone.
  for (int i = 1; i <= 16; ++i) {
    ASSERT_TRUE(canScannedRedo()) << i;
    redoScannedUndoBuffer();
    EXPECT_EQ(openScan.staves[0].top, i);
  }
  EXPECT_FALSE(canScannedRedo());
  // After 17 edits 16 undos reach the state after the first; the 17th
  // beeps. More edits: 16 again.
  for (int more : {17, 30}) {
    resetScannedUndoBuffer();
    openScan.staves[0].top = 0;
    for (int i = 1; i <= more; ++i) Edit(i);
    for (int i = 0; i < 16; ++i) undoScannedUndoBuffer();
    EXPECT_EQ(openScan.staves[0].top, more - 16) << more;
    beeps = host::BeepsSoFar();
    undoScannedUndoBuffer();
    EXPECT_EQ(host::BeepsSoFar(), beeps + 1) << more;
    EXPECT_EQ(openScan.staves[0].top, more - 16) << more;
  }
  // Undo then redo: staves, selection and scroll as they were.
  resetScannedUndoBuffer();
  selStave = 0;
  scannedHScroll = 40, scannedVScroll = 100;
  Edit(7);
  Put(1, Flat(300, 200, 900, 260, 1));
  selStave = 1;
  scannedHScroll = 0, scannedVScroll = 300;
  undoScannedUndoBuffer();
  EXPECT_EQ(openScan.nStaves, 1);
  EXPECT_EQ(selStave, 0);
  EXPECT_EQ(scannedHScroll, 40);
  EXPECT_EQ(scannedVScroll, 100);
  redoScannedUndoBuffer();
  EXPECT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(openScan.staves[0].top, 7);
  EXPECT_EQ(openScan.staves[1].top, 200);
  EXPECT_EQ(selStave, 1);
  EXPECT_EQ(scannedVScroll, 300);
  // Showing another image empties the ring (through the window's hook).
  InstallStaveEditor();
  ASSERT_TRUE(g_ScannedHooks.resetScannedUndoBuffer);
  g_ScannedHooks.resetScannedUndoBuffer();
  EXPECT_FALSE(canScannedUndo());
  beeps = host::BeepsSoFar();
  scannedKey(26);
  EXPECT_EQ(host::BeepsSoFar(), beeps + 1);
  g_ScannedHooks = ScannedHooks{};
  g_EditorAnswers = EditorAnswers{};
}

TEST_F(StaveEditor, NewStavesCopiesAndDeletes) {
  BlankPage page(2000, 2800, 200);
  // A new stave needs more than 64 pixels of rightward travel when the
  // drag is seen.
  Drag(300, 500, 500, 560, 4);  // seen at 50 px
  EXPECT_EQ(openScan.nStaves, 0);
  Drag(300, 500, 700, 560, 4);  // seen at 100 px
  ASSERT_EQ(openScan.nStaves, 1);
  EXPECT_EQ(selStave, 0);
  EXPECT_EQ(openScan.staves[0].left, 300);
  EXPECT_EQ(openScan.staves[0].top, 500);
  EXPECT_GE(openScan.staves[0].right - openScan.staves[0].left, 400);
  EXPECT_EQ(openScan.staves[0].lines, 5);
  EXPECT_TRUE(StoredAsShown());
  // Drawn slowly, first seen as a rectangle smaller than the least stave
  // (under 40 high, under twice the dpi wide): the sizing after it still
  // puts the corner under the pointer.
  Drag(300, 900, 1200, 1050, 4);
  const StaveData fast = openScan.staves[1];
  scannedKey(127);
  ASSERT_EQ(openScan.nStaves, 1);
  PointerAt(400, 905);
  event_pollblock slow = MakeClickBlock(scannedWin, 300, 900 + kScannedBand, kClickDrag, -1);
  StavesClicked(&slow);
  for (const auto& p : {std::pair<int, int>{420, 906}, {800, 1000}, {1200, 1050}}) {
    PointerAt(p.first, p.second);
    ASSERT_TRUE(DragUpdateFunc);
    DragUpdateFunc();
  }
  DragEndFunc();
  DragUpdateFunc = DragEndFunc = nullptr;
  ASSERT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(openScan.staves[1].left, fast.left);
  EXPECT_EQ(openScan.staves[1].top, fast.top);
  EXPECT_EQ(openScan.staves[1].right, fast.right);
  EXPECT_EQ(openScan.staves[1].bottom, fast.bottom);
  EXPECT_EQ(openScan.staves[1].bottom, 1050);
  scannedKey(127);
  ASSERT_EQ(openScan.nStaves, 1);
  Click(500, 530, kClickSingle);
  ASSERT_EQ(selStave, 0);
  // An Option-click off the staves copies the selected one with its middle
  // on the click; the copy is selected and stored.
  Click(600, 1000, kClickOption);
  ASSERT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(selStave, 1);
  EXPECT_EQ((openScan.staves[1].top + openScan.staves[1].bottom) / 2, 1000);
  EXPECT_EQ(openScan.staves[1].bottom - openScan.staves[1].top,
            openScan.staves[0].bottom - openScan.staves[0].top);
  EXPECT_TRUE(StoredAsShown());
  // A copy above the first stave goes first.
  Click(600, 200, kClickOption);
  ASSERT_EQ(openScan.nStaves, 3);
  EXPECT_EQ(selStave, 0);
  EXPECT_LT(openScan.staves[0].top, openScan.staves[1].top);
  // With nothing selected an Option-click only beeps.
  scannedKey(27);
  EXPECT_EQ(selStave, -1);
  unsigned beeps = host::BeepsSoFar();
  Click(600, 2000, kClickOption);
  EXPECT_EQ(openScan.nStaves, 3);
  EXPECT_EQ(host::BeepsSoFar(), beeps + 1);
  // Delete with nothing selected is not the editor's; with a stave
  // selected it goes.
  EXPECT_EQ(scannedKey(127), 0);
  const StaveData& s = openScan.staves[1];
  Click((s.left + s.right) / 2, (s.top + s.bottom) / 2, kClickSingle);
  ASSERT_EQ(selStave, 1);
  EXPECT_EQ(scannedKey(8), 1);
  EXPECT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(selStave, -1);
  EXPECT_TRUE(StoredAsShown());
  // A 14th stave is refused: the drag beeps, the copy clears the
  // selection.
  openScan.nStaves = 0;
  for (int k = 0; k < kMaxPageStaves; ++k) Put(k, Flat(300, 100 + k * 200, 1300, 160 + k * 200, k));
  beeps = host::BeepsSoFar();
  Drag(300, 2695, 500, 2730, 2);
  EXPECT_EQ(openScan.nStaves, kMaxPageStaves);
  EXPECT_EQ(host::BeepsSoFar(), beeps + 1);
  Click(500, 130, kClickSingle);
  ASSERT_EQ(selStave, 0);
  Click(500, 2710, kClickOption);
  EXPECT_EQ(openScan.nStaves, kMaxPageStaves);
  EXPECT_EQ(selStave, -1);
  // Deleting the only stave leaves none and no system is worked out.
  openScan.nStaves = 0;
  Put(0, Flat(300, 500, 1300, 560, 3));
  Click(800, 530, kClickSingle);
  ASSERT_EQ(selStave, 0);
  scannedKey(127);
  EXPECT_EQ(openScan.nStaves, 0);
  EXPECT_TRUE(StoredAsShown());
  scannedKey(26);
  EXPECT_EQ(openScan.nStaves, 1);
  EXPECT_EQ(openScan.staves[0].system, 3);
}

// Command-double-click off the staves finds them again from the image, as
// one undo step; without Command a double click does nothing.
// The window layer starts a drag at the first move past its threshold.
// That move counts: at the next update (a null event, the pointer still)
// and at the release when no update came between.
TEST_F(StaveEditor, TheMoveThatStartsADragIsApplied) {
  BlankPage page(2000, 2800, 200);
  Put(0, Flat(300, 500, 1300, 560, 0));
  Click(800, 530, kClickSingle);
  ASSERT_EQ(selStave, 0);
  for (const bool update : {true, false}) {
    const int top = openScan.staves[0].top;
    PointerAt(800, top + 30 + 50);
    event_pollblock b = MakeClickBlock(scannedWin, 800, top + 30 + kScannedBand, kClickDrag, -1);
    StavesClicked(&b);
    ASSERT_EQ(draggingstave, kDragWhole);
    if (update) {
      DragUpdateFunc();
      EXPECT_EQ(openScan.staves[0].top, top + 50) << "at the update";
    }
    DragEndFunc();
    DragUpdateFunc = DragEndFunc = nullptr;
    EXPECT_EQ(draggingstave, -1);
    EXPECT_EQ(openScan.staves[0].top, top + 50) << (update ? "after the update" : "at the release");
    EXPECT_EQ(openScan.staves[0].bottom, top + 110);
    EXPECT_TRUE(StoredAsShown());
  }
}

TEST_F(StaveEditor, CommandDoubleClickFindsTheStavesAgain) {
  BlankPage page(2000, 2800, 200);
  Put(0, Flat(300, 500, 1300, 560, 0));
  g_StaveEditorHooks.findStaves = [] {
    openScan.staves[1] = Flat(300, 900, 1300, 960, 1);
    openScan.nStaves = 2;
    return 2;
  };
  Click(800, 1500, kClickDouble);
  EXPECT_EQ(openScan.nStaves, 1);
  g_held.insert(KEY_COMMAND);
  Click(800, 1500, kClickDouble);
  EXPECT_EQ(openScan.nStaves, 2);
  EXPECT_TRUE(StoredAsShown());
  scannedKey(26);
  EXPECT_EQ(openScan.nStaves, 1);
}

TEST_F(StaveEditor, TheRefusals) {
  BlankPage page(2000, 2800, 200);
  Put(0, Flat(300, 500, 1300, 560, 0));
  // The scan being read: message 1225 and nothing else.
  ReadingThread.store(1);
  ReadingPage = 0;
  Click(800, 530, kClickSingle);
  EXPECT_EQ(selStave, -1);
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_NE(g_alerts[0].find("being read"), std::string::npos) << g_alerts[0];
  ReadingThread.store(0);
  ReadingPage = 0;
  // Staves from a stave file: clicks do nothing.
  ScanList[0].flags = 2;
  Click(800, 530, kClickSingle);
  EXPECT_EQ(selStave, -1);
  ScanList[0].flags = 0;
  // Keys with no selection change nothing; 5 and 6 are taken all the same.
  EXPECT_EQ(scannedKey('5'), 1);
  EXPECT_EQ(scannedKey(27), 1);
  EXPECT_EQ(scannedKey('x'), 0);
  EXPECT_FALSE(canScannedUndo());
  // A click outside the image makes nothing.
  Drag(-300, 500, -100, 560, 1);
  Click(2100, 500, kClickOption);
  EXPECT_EQ(openScan.nStaves, 1);
  // A scan of no resolution is not edited.
  openScan.dpi = 0;
  Click(800, 530, kClickSingle);
  EXPECT_EQ(selStave, -1);
  openScan.dpi = 200;
  // Undo during a drag beeps.
  Click(800, 530, kClickSingle);
  ASSERT_EQ(selStave, 0);
  PointerAt(810, 530);
  event_pollblock press = MakeClickBlock(scannedWin, 800, 530 + kScannedBand, kClickDrag, -1);
  StavesClicked(&press);
  ASSERT_EQ(draggingstave, int(kDragWhole));
  const unsigned beeps = host::BeepsSoFar();
  scannedKey(26);
  EXPECT_EQ(host::BeepsSoFar(), beeps + 1);
  // Escape in a drag puts the stave back and leaves nothing to redo; the
  // page store holds it as it was.
  PointerAt(900, 700);
  DragUpdateFunc();
  EXPECT_NE(openScan.staves[0].top, 500);
  scannedKey(27);
  DragUpdateFunc = DragEndFunc = nullptr;
  EXPECT_EQ(draggingstave, -1);
  EXPECT_EQ(openScan.staves[0].top, 500);
  EXPECT_EQ(openScan.staves[0].left, 300);
  EXPECT_FALSE(canScannedRedo());
  EXPECT_TRUE(StoredAsShown());
}

TEST_F(StaveEditor, LineCountKeysTakeAnUndoStepAndAreStored) {
  // Five-line staves of a generated page: key 6 gives six lines, kept in
  // the page store and undone in one step.
  pagegen::StaveOptions o;
  o.seed = 3;
  o.staves = 4;
  o.dpi = 300;
  const pagegen::StavePage page = pagegen::MakeStavePage(o);
  const Bitmap b = readingtest::PageBitmap(page);
  LentPage lent(&openScan, b, o.dpi);
  for (size_t k = 0; k < page.truth.size(); ++k) {
    StaveData d;
    StaveDataFromStave(readingtest::TruthStaveRecord(page.truth[k]), &d);
    Put(int(k), d);
  }
  const StaveData& s = openScan.staves[2];
  Click((s.left + s.right) / 2, (s.top + s.bottom) / 2, kClickSingle);
  ASSERT_EQ(selStave, 2);
  EXPECT_EQ(scannedKey('6'), 1);
  EXPECT_EQ(openScan.staves[2].lines, 6);
  EXPECT_TRUE(StoredAsShown());
  ASSERT_TRUE(canScannedUndo());
  scannedKey(26);
  EXPECT_EQ(openScan.staves[2].lines, 5);
  scannedKey(25);
  EXPECT_EQ(openScan.staves[2].lines, 6);
}

TEST_F(StaveEditor, HandlesAndPointerShapes) {
  BlankPage page(2000, 2800, 200);
  Put(0, Flat(300, 500, 1300, 560, 0));
  Put(1, Flat(300, 800, 1300, 860, 1));
  // Another stave than the selected one shows the default pointer.
  PointerAt(800, 530);
  ScannedHandler(nullptr, nullptr);
  EXPECT_EQ(CurrentPtr(), ptr_default);
  selStave = 0;
  struct {
    int x, y, handle;
    CCrsrHandle shape;
  } zones[] = {{295, 530, 2, ptr_adjusthv}, {1304, 530, 1, ptr_adjusthv}, {800, 496, 3, ptr_adjusthv},
               {800, 564, 4, ptr_adjustv},  {600, 530, 0, ptr_default},   {800, 830, -1, ptr_default}};
  for (const auto& z : zones) {
    EXPECT_EQ(StaveHandleAt(0, z.x, z.y), z.handle) << z.x << "," << z.y;
    PointerAt(z.x, z.y);
    ScannedHandler(nullptr, nullptr);
    EXPECT_EQ(CurrentPtr(), z.shape) << z.x << "," << z.y;
  }
  // A press on each handle starts the drag of its part; the release
  // stores the staves.
  const struct {
    int x, y, mode;
  } presses[] = {{295, 530, kDragLeftEnd}, {1304, 530, kDragRightEnd}, {800, 496, kDragMiddle},
                 {800, 564, kDragBottom},  {600, 530, kDragWhole}};
  for (const auto& p : presses) {
    Put(0, Flat(300, 500, 1300, 560, 0));  // as it was before the last drag moved it
    PointerAt(p.x + 5, p.y + 5);
    event_pollblock press = MakeClickBlock(scannedWin, p.x, p.y + kScannedBand, kClickDrag, -1);
    StavesClicked(&press);
    EXPECT_EQ(draggingstave, p.mode) << p.x << "," << p.y;
    ASSERT_TRUE(DragEndFunc);
    DragUpdateFunc();
    DragEndFunc();
    DragUpdateFunc = DragEndFunc = nullptr;
    EXPECT_EQ(draggingstave, -1);
    EXPECT_TRUE(StoredAsShown());
  }
}

// Generated pages: staves dragged two steps off their lines, or their right
// ends a quarter inch off, lock onto the printed lines to within 1 px.
TEST_F(StaveEditor, DraggedStavesLockOntoTheirTruth) {
  const readingtest::StaveSample pages[] = {{31, 20, 3, 0.3, 1, 300}, {32, 26, 4, -0.2, 0, 400}};
  int staves = 0, good = 0;
  for (const auto& p : pages) {
    const pagegen::StavePage page = pagegen::MakeStavePage(readingtest::SixStaves(p));
    const Bitmap b = readingtest::PageBitmap(page);
    LentPage lent(&openScan, b, p.dpi);
    const int step = std::max(1, p.dpi / 200);
    pagegen::Random rnd(p.seed);
    for (int placement = 0; placement < 2; ++placement) {
      openScan.nStaves = 0;
      resetScannedUndoBuffer();
      for (size_t k = 0; k < page.truth.size(); ++k) {
        StaveData d;
        StaveDataFromStave(readingtest::TruthStaveRecord(page.truth[k]), &d);
        Put(int(k), d);
      }
      for (size_t k = 0; k < page.truth.size(); ++k) {
        const pagegen::TruthStave& t = page.truth[k];
        const StaveData& s = openScan.staves[k];
        const int w = t.right - t.left;
        Click(s.left + w / 3, (s.top + s.bottom) / 2, kClickSingle);
        ASSERT_EQ(selStave, int(k));
        if (placement == 0) {
          const int dy = (rnd.below(2) ? 2 : -2) * step;
          Drag(s.left + w / 3, (s.top + s.bottom) / 2, s.left + w / 3, (s.top + s.bottom) / 2 + dy);
        } else {
          const int dx = rnd.below(p.dpi / 2 + 1) - p.dpi / 4;
          const int y = s.rightTop + (s.bottom - s.top) / 2;
          Drag(s.right + 2, y, s.right + 2 + dx, y);
        }
        auto row = [&](int line, int x) { return t.rows[size_t(line)][size_t(std::clamp(x - t.left, 0, w - 1))]; };
        const bool ok = s.left == t.left && std::abs(s.right - (t.right - 1)) <= 1 && s.lines == 5 &&
                        std::fabs(s.top - row(0, s.left + p.dpi / 2)) <= 1 &&
                        std::fabs(s.bottom - row(4, s.left + p.dpi / 2)) <= 1 &&
                        std::fabs(s.midTop - row(0, s.midX)) <= 1 &&
                        std::fabs(s.rightTop - row(0, s.right - p.dpi / 2)) <= 1;
        ++staves;
        good += ok;
      }
      EXPECT_TRUE(StoredAsShown());
    }
  }
  std::printf("%d of %d dragged staves locked to within 1 px\n", good, staves);
  EXPECT_GE(good * 100, staves * 98);
}

TEST_F(StaveEditor, ThePreviewRectangle) {
  BlankPage page(1000, 1400, 100);
  PreviewMode = true;
  // The corners' pointers and the zones.
  Preview = PreviewRect{100, 200, 600, 700};
  struct {
    int x, y, zone;
    CCrsrHandle shape;
  } zones[] = {{200, 100, 1, ptr_adjustd2}, {400, 100, 2, ptr_adjustv}, {700, 100, 3, ptr_adjustd1},
               {700, 300, 4, ptr_adjusth},  {700, 600, 5, ptr_adjustd2}, {400, 600, 6, ptr_adjustv},
               {200, 600, 7, ptr_adjustd1}, {200, 300, 8, ptr_adjusth},  {400, 300, 9, ptr_default},
               {900, 900, 0, ptr_default}};
  for (const auto& z : zones) {
    PointerAt(z.x, z.y);
    ScannedHandler(nullptr, nullptr);
    EXPECT_EQ(PreviewHandle, z.zone) << z.x << "," << z.y;
    EXPECT_EQ(CurrentPtr(), z.shape) << z.x << "," << z.y;
  }
  struct Case {
    const char* what;
    PreviewRect before;
    int x1, y1, x2, y2;
    PreviewRect after;
  } cases[] = {
      {"the right edge past the left: 50 wide", {100, 200, 600, 700}, 700, 300, 100, 300, {100, 200, 600, 250}},
      {"the bottom-right corner in: 50 a side", {100, 200, 600, 700}, 700, 600, 220, 110, {100, 200, 150, 250}},
      {"the whole past the image: at its edge", {100, 200, 600, 700}, 400, 300, 1400, 300, {100, 949, 600, 999}},
      {"the top edge above the image", {100, 200, 600, 700}, 400, 100, 400, -300, {0, 200, 600, 700}},
      {"a new one outside, drawn up and left", {100, 200, 600, 700}, 900, 1300, 800, 1000, {1000, 800, 1300, 900}},
      {"a new one to the right and down", {100, 200, 300, 400}, 500, 500, 900, 1200, {500, 500, 1200, 900}},
  };
  for (const Case& c : cases) {
    Preview = c.before;
    Drag(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Preview.top, c.after.top) << c.what;
    EXPECT_EQ(Preview.left, c.after.left) << c.what;
    EXPECT_EQ(Preview.bottom, c.after.bottom) << c.what;
    EXPECT_EQ(Preview.right, c.after.right) << c.what;
    EXPECT_FALSE(draggingpreview);
  }
  // An image under 50 pixels a side: the rectangle stays inside it.
  BlankPage small(30, 40, 100);
  Preview = PreviewRect{5, 5, 10, 10};
  fitPreview();
  EXPECT_EQ(Preview.left, 0);
  EXPECT_EQ(Preview.top, 0);
  EXPECT_EQ(Preview.right, 29);
  EXPECT_EQ(Preview.bottom, 39);
}

}  // namespace
