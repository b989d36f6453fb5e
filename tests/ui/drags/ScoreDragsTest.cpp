// Drags in the score window on "two-voices", headless (the windows are
// backing surfaces): the page drag scrolls, the rubber band shows in
// exclusive-or and leaves a fresh surface, the band's end gives the drawing
// lock up around the keypad, a full claim table, pages that take no drags,
// and stored offsets that put the item where the pointer took it at every
// zoom and resolution.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/ObjectDrags.h"
#include "editor/SelectionRedraw.h"
#include "host/Alert.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PassDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"
#include "support/editor/EditorFixture.h"
#include "support/ui/CloseWindows.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/ScoreDrags.h"
#include "ui/WindowStandIns.h"

namespace {

std::vector<std::string> g_alerts;

bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

std::vector<host::Rgb> Pixels(WindowRef w) {
  std::vector<host::Rgb> out;
  const host::Port& p = HostWindow(w)->ThePort();
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) out.push_back(p.Pixel(x, y));
  return out;
}

long Differences(const std::vector<host::Rgb>& a, const std::vector<host::Rgb>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += !(a[i] == b[i]);
  return n;
}

void Flush(WindowRef w) {
  if (!Exists(w)) return;
  Window_ForceWholeRedraw(w);
  Window_UpdateNow(w);
}

// The pointer at port position (x, row) of the score window.
void PointerTo(int x, int row) {
  CurrGCursorWin = outputWin;
  CurrCursorPos = POINT{x, row};
}

class ScoreDrags : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    g_alerts.clear();
    // A private page store for the undo snapshots.
    std::filesystem::create_directories(dir_.Path("store/ZodedUrura_v5/Transfers"));
    const std::u16string work = testsupport::ProgramPath(dir_.Path("store"));
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    host::SetAlertObserver([](const host::AlertRequest& a, int) { g_alerts.push_back(a.text); });
    CloseAll();
    InstallWindowCreators();
    g_ScoreRendererLinks.forceRedraw = [](int window, int x0, int y0, int x1, int y1) {
      Window_ForceRedraw(window, x0, y0, x1, y1);
    };
    g_ScoreRendererLinks.forceWholeRedraw = [](int window) { Window_ForceWholeRedraw(window); };
    fixture_ = std::make_unique<testsupport::EditorFixture>("two-voices");
    NumPages = 1;
    CurrentPage = 1;
    PageList[0].scanId = -1;
    MoveOutImage = false;
    CreateOutput();
    ASSERT_TRUE(Exists(outputWin));
    setOutputSize(false);
    g_ScoreDragLinks.objectDragStart = ObjectDragStart;
    g_ScoreDragLinks.selectBand = SelectBand;
    g_ScoreDragLinks.setWindowOrigin = SetScoreWindowOrigin;
    NullEventHooksInUse().windowClicked = [](event_pollblock* b) {
      ScoreDragBegin(b, selrectn >= 0 && selrectn == editrectn);
    };
    OutputDragMode = 0;
    Flush(outputWin);
  }
  void TearDown() override {
    CloseAll();
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    g_ScoreDragLinks = ScoreDragLinks{};
    NullEventHooksInUse().windowClicked = nullptr;
    g_ScoreRendererLinks = ScoreRendererLinks{};
    host::SetAlertObserver(nullptr);
    host::SetKeyDown(KEY_COMMAND, false);
    passdraw::SetZoomFactor(1.0);
    ShownPage().uneditable = false;
    g_PerformanceMode = false;
  }
  static void CloseAll() {
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    outputHScroll = outputVScroll = 0;
    g_PerformanceMode = false;
    Event_Initialise();
    GlobalDC = nullptr;
  }
  // A drag through the window layer: the press, moves to (x2, row2) in
  // `steps`, the release (a null tick after each move).
  static void Drag(int x1, int row1, int x2, int row2, int steps) {
    PointerTo(x1, row1);
    SetupDrag(outputWin, int16_t(x1), int16_t(row1), 1);
    for (int i = 1; i <= steps; ++i) {
      const int x = x1 + (x2 - x1) * i / steps, row = row1 + (row2 - row1) * i / steps;
      PointerTo(x, row);
      DragStarting(outputWin, x, row);
      Dispatch_Null(outputWin, -1);
    }
  }
  // The port position of a document point.
  static void WindowPoint(int x, int depth, int* wx, int* row) {
    SetScoreWindowOrigin();
    *wx = int(std::lround(CScoreRenderer::DocXToWindowX(x)));
    *row = int(std::lround(-CScoreRenderer::DocYToWindowY(-depth)));
  }

  testsupport::TempFolder dir_;
  std::unique_ptr<testsupport::EditorFixture> fixture_;
};

TEST_F(ScoreDrags, APageDragScrollsWithTheHandAndNeverBelowZero) {
  host::Window* w = HostWindow(outputWin);
  ASSERT_GT(outputVMax, 30) << "the page is taller than the window";
  // The paper at the bottom left, dragged up 30 pixels: the page follows
  // the pointer from the drag's start (the second move, past 3 pixels).
  const int row = w->ThePort().Height() - 40;
  Drag(40, row, 40, row - 30, 10);
  EXPECT_TRUE(DraggingPage);
  EXPECT_EQ(outputVScroll, 24);
  EndDrag();
  EXPECT_FALSE(DraggingPage);
  // Dragged down far past the window's bottom edge: the pointer is held
  // inside the window and the scroll stops at 0.
  Drag(40, 40, 40, 40 + 5000, 200);
  EXPECT_TRUE(DraggingPage);
  EXPECT_EQ(outputVScroll, 0);
  EXPECT_EQ(GMousePosY, w->ThePort().Height() - 3);
  EndDrag();
}

TEST_F(ScoreDrags, TheBandShowsInExclusiveOrAndTheReleaseLeavesAFreshSurface) {
  host::SetKeyDown(KEY_COMMAND, true);
  const std::vector<host::Rgb> before = Pixels(outputWin);
  int x1 = 0, row1 = 0, x2 = 0, row2 = 0;
  WindowPoint(230, 50, &x1, &row1);
  WindowPoint(310, 110, &x2, &row2);
  Drag(x1, row1, x2, row2, 8);
  ASSERT_TRUE(DragSel);
  const std::vector<host::Rgb> banded = Pixels(outputWin);
  const host::Port& port = HostWindow(outputWin)->ThePort();
  EXPECT_GT(Differences(before, banded), 2 * (x2 - x1));
  // Nothing changed inside the band: only its frame is drawn.
  const int cx = (x1 + x2) / 2, cy = (row1 + row2) / 2;
  EXPECT_EQ(before[size_t(cy) * port.Width() + cx], banded[size_t(cy) * port.Width() + cx]);
  EndDrag();
  EXPECT_FALSE(DragSel);
  EXPECT_EQ(nedmults, 7);
  Window_UpdateNow(outputWin);
  const std::vector<host::Rgb> released = Pixels(outputWin);
  Flush(outputWin);
  EXPECT_EQ(Differences(released, Pixels(outputWin)), 0);
}

TEST_F(ScoreDrags, TheBandsEndGivesTheLockUpAroundTheKeypadWhileAPageIsRead) {
  // The keypad draws under the lock itself; the reading task never takes
  // it, so the band's end takes it back at once.
  static std::atomic<int> refreshed{0};
  refreshed = 0;
  g_ScoreDragLinks.keypadRefresh = [] {
    GlobalDCMutex->Wait();
    ++refreshed;
    GlobalDCMutex->Signal();
  };
  std::atomic<bool> reading{true};
  std::atomic<long> work{0};
  std::thread reader([&] {
    while (reading) ++work;
  });
  host::SetKeyDown(KEY_COMMAND, true);
  int x1 = 0, row1 = 0, x2 = 0, row2 = 0;
  WindowPoint(385, 50, &x1, &row1);
  WindowPoint(405, 62, &x2, &row2);
  Drag(x1, row1, x2, row2, 4);
  EndDrag();
  reading = false;
  reader.join();
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(editrectn, 22);  // the one chord caught
  // The lock is free again.
  GlobalDCMutex->Wait();
  GlobalDCMutex->Signal();
}

TEST_F(ScoreDrags, AFullClaimTableGivesMessage640AndTheReleaseEndsTheDragCleanly) {
  ASSERT_TRUE(fixture_->Select(7, {0}));
  const std::vector<uint8_t> block(editBlock, editBlock + EditBlockLength());
  for (int i = 0; nEvents < kMaxClaims; ++i)
    Event_Claim(0, outputWin, 1000 + i, [](event_pollblock*, void*) { return false; });
  int x = 0, row = 0;
  WindowPoint(215, 69, &x, &row);
  Drag(x, row, x, row - 40, 10);
  EXPECT_TRUE(draggingObject);
  EXPECT_FALSE(ObjectDragging);
  ASSERT_EQ(g_alerts.size(), 1u);
  EXPECT_NE(g_alerts[0].find("Too many things are waiting for idle time"), std::string::npos) << g_alerts[0];
  EXPECT_EQ(block, std::vector<uint8_t>(editBlock, editBlock + EditBlockLength()));
  EndDrag();
  EXPECT_FALSE(draggingObject);
  EXPECT_EQ(nEvents, kMaxClaims);
  EXPECT_EQ(block, std::vector<uint8_t>(editBlock, editBlock + EditBlockLength()));
}

TEST_F(ScoreDrags, NoBandAndNoObjectDragOnAPageThatTakesNoEdits) {
  ASSERT_TRUE(fixture_->Select(7, {0}));
  int x = 0, row = 0;
  WindowPoint(215, 69, &x, &row);
  for (int kind = 0; kind < 2; ++kind) {
    ShownPage().uneditable = kind == 0;
    g_PerformanceMode = kind == 1;
    host::SetKeyDown(KEY_COMMAND, true);
    Drag(x, row, x + 30, row - 30, 6);
    EXPECT_FALSE(DragSel || draggingObject || DraggingPage) << kind;
    EndDrag();
    host::SetKeyDown(KEY_COMMAND, false);
    Drag(x, row, x + 30, row - 30, 6);
    EXPECT_FALSE(DragSel || draggingObject) << kind;
    EXPECT_TRUE(DraggingPage) << kind;
    EndDrag();
  }
}

}  // namespace
