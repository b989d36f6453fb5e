/*
 * Drives the window layer against the simulated host: window creation and placement, redraw and
 * scroll calls, event claims, dragging, auto-repeat and pointer enter/leave. The layer keeps its
 * state in globals, so the fixture puts them back before and after each test, and a test then sets
 * the few it depends on. Time stands still until a test moves it with SetCs, and the pointer and
 * keys are set through the host in the same way. Results are read from the host window behind a
 * WindowRef, from hooks that record their calls, or from the globals themselves. Wimp-style boxes
 * count y upwards from a top of 0, so their rows are negative, while host rectangles count
 * downwards.
 */
#include "platform/WindowLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "platform/Time.h"
#include "platform/WindowResources.h"
#include "support/ui/CloseWindows.h"

namespace {

// The fake clock in microseconds, kept at namespace scope so the clock lambda can read it without
// a capture. SetCs takes centiseconds: SetCs(1000) stores 10,000,000.
uint64_t g_us = 0;
void SetCs(uint64_t cs) { g_us = cs * 10000; }

// Both rectangle types become left, top, right, bottom in a vector, so one EXPECT_EQ compares four
// edges and a failure prints them all.
std::vector<int> Box(const host::PortRect& r) { return {r.left, r.top, r.right, r.bottom}; }
std::vector<int> Box(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Holds the host set-up and the cleaning of globals that the tests share. A global newly used by a
// test belongs in Reset, or its value leaks into the next test.
class WindowLayerTest : public ::testing::Test {
 protected:
  // The clock and screen are in place before GFX_Setup and Reset run. The placement tests count on
  // the default ScreenInfo being 1440 x 900: a 300 x 200 window pushed into its lower right corner
  // starts at (1140, 700).
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    host::SetClockForTesting([] { return g_us; });
    SetCs(1000);
    GFX_Setup();
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts_.push_back(r.text); });
    Reset();
  }
  // The alert observer captures this fixture, so it has to be removed before the fixture goes
  // away. Reset runs first, while observer and fake clock are still installed.
  void TearDown() override {
    Reset();
    host::SetAlertObserver(nullptr);
    host::SetClockForTesting(nullptr);
  }
  // Windows are closed before the globals are overwritten, so closing still sees the values the
  // test left. The hook structs are replaced by empty ones, which also drops lambdas that refer to
  // a finished test's locals.
  void Reset() {
    testsupport::CloseEveryWindow();
    // 1 and 2 are placeholder numbers with no host window behind them; a test that needs a real
    // score or scanned window assigns the result of Document.
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    outputHScroll = outputVScroll = scannedHScroll = scannedVScroll = 0;
    outputRect = scannedRect = Rect{};
    ViewToolbar = true;
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    Event_Initialise();
    // Claims take their sequence number from this counter, so the first claim of a test gets 1 and
    // the third gets 3.
    timerref = 1;
    CancelDrag();
    Drag_SetHandlers(nullptr, nullptr);
    BeforeAutoRepeat = false;
    AutoRepeat = 0;
    TBover = -1;
    TBwin = 0;
    CurrentWin = 0;
    CurrentInContent = false;
    host::ReleaseAllKeys();
    GlobalDC = nullptr;
  }
  // A shown document window with its content at (left, top), width x height.
  WindowRef Document(int left, int top, int width, int height) {
    // The edges are narrowed to 16 bits, so left + width and top + height must stay within 32767.
    Rect r;
    r.left = int16_t(left);
    r.top = int16_t(top);
    r.right = int16_t(left + width);
    r.bottom = int16_t(top + height);
    WindowRef w = 0;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(noErr, FW_NewCWindow(&w, &r, "doc", true, 0, 0, true, 0, 0, false, 0));
    return w;
  }
  host::Window* Host(WindowRef w) { return HostWindow(w); }
  // Texts of the alerts raised since the fixture was made; a test that counts them clears the list
  // just before the call it checks.
  std::vector<std::string> alerts_;
};

// The references start at 7 so a write is visible: an unknown resource number must give paramErr
// and also set the reference to 0.
TEST_F(WindowLayerTest, ResourceWindowsAndAnUnknownNumber) {
  WindowRef w = 7;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&w, 131, nullptr, nullptr, false, 0));
  ASSERT_NE(nullptr, Host(w));
  EXPECT_EQ(host::WindowClass::Toolbar, Host(w)->Class());
  EXPECT_EQ(100, Host(w)->ThePort().Width());
  EXPECT_EQ(100, Host(w)->ThePort().Height());
  WindowRef none = 7;
  EXPECT_EQ(paramErr, FW_GetNewCWindow(&none, 999, nullptr, nullptr, false, 0));
  EXPECT_EQ(0, none);
  WindowRef score = 0;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&score, 128, nullptr, nullptr, false, 0));
  EXPECT_EQ("Score", Host(score)->Title());
  EXPECT_FALSE(Host(score)->Visible());
  // Windows of the table get their palettes when made: the out-image strip
  // the buffer's, the score window the plain one; both outlive a second
  // set-up.
  GFX_Setup();
  WindowRef strip = 0, plain = 0;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&strip, 131, nullptr, nullptr, false, 0));
  ASSERT_EQ(noErr, FW_GetNewCWindow(&plain, 128, nullptr, nullptr, false, 0));
  EXPECT_EQ(GetPalette(strip), buffPalHandle);
  EXPECT_EQ(GetPalette(plain), tlmrPalHandle);
  SetPalette(plain, nullptr, true);
  SetPalette(999, buffPalHandle, true);  // no such window: nothing
  // A second set-up must not hand out default palettes again: the plain window was given a null
  // palette above and keeps it.
  GFX_Setup();
  EXPECT_EQ(GetPalette(strip), buffPalHandle);
  EXPECT_EQ(GetPalette(plain), nullptr);
  EXPECT_EQ(GetPalette(999), nullptr);
}

TEST_F(WindowLayerTest, BadWindowResourcesAreRefusedNamingFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"# ok\n128\tdocument\t10\t10\tA\t-\n128\tdocument\t10\t10\tB\t-\n", "w.tsv:3: window 128 given twice"},
      {"128\tround\t10\t10\tA\t-\n", "w.tsv:1: unknown window class \"round\""},
      {"128\tdocument\t0\t10\tA\t-\n", "w.tsv:1: bad size"},
      {"128\tdocument\t10\t10\tA\tclose,fly\n", "w.tsv:1: unknown attribute \"fly\""},
      {"12\tdocument\t10\t10\tA\t-\n", "w.tsv:1: bad window number \"12\""},
      {"128\tdocument\t10\n", "w.tsv:1: expected 6 tab-separated fields"},
  };
  for (const Case& c : cases) {
    // Entry 5 is there beforehand to show that a failed parse does not empty the caller's map.
    std::map<int, WindowResource> out{{5, WindowResource{}}};
    std::string error;
    EXPECT_FALSE(ParseWindowResources(c.text, "w.tsv", &out, &error)) << c.text;
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(1u, out.count(5));
  }
}

// The bar ends at 49. The low window's structure starts at 30, so it moves down 19 pixels and
// keeps its height of 200. The tall one would reach 90 + 880 = 970 on a screen 900 high, so it has
// to lose height: its structure ends up between 49 and 900.
TEST_F(WindowLayerTest, TheToolbarPushesDocumentWindowsDownAndCutsATooTallOne) {
  WindowRef low = Document(100, 52, 300, 200);   // structure top 30
  WindowRef tall = Document(500, 90, 300, 880);  // cut to the screen first
  Rect bar;
  bar.top = 22;
  bar.left = 0;
  bar.bottom = 49;
  bar.right = 1440;
  WindowRef toolbar = 0;
  ASSERT_EQ(noErr, FW_NewCWindow(&toolbar, &bar, "", false, 0, 0, false, 0, 0, false, 0));
  FW_ShowWindow(toolbar);
  // The bar is made hidden; after showing it s_ToolBar is set, and hiding it makes the pointer
  // null again.
  ASSERT_NE(nullptr, CarbonWindow::s_ToolBar);
  EXPECT_EQ(49, Host(low)->Structure().top);
  EXPECT_EQ(200, Host(low)->ThePort().Height());
  EXPECT_EQ(49, Host(tall)->Structure().top);
  EXPECT_EQ(900, Host(tall)->Structure().bottom);
  FW_HideWindow(toolbar);
  EXPECT_EQ(nullptr, CarbonWindow::s_ToolBar);
}

// A window is moved just far enough to fit and keeps its size: 1440 - 300 = 1140 and 900 - 200 =
// 700. A floating window lost on the left comes back to left edge 0.
TEST_F(WindowLayerTest, AWindowOffEveryMonitorIsBroughtBack) {
  WindowRef doc = Document(3000, 2000, 300, 200);
  EXPECT_EQ((std::vector<int>{1140, 700, 1440, 900}), Box(Host(doc)->Content()));
  Rect r;
  r.left = -900;
  r.top = 100;
  r.right = -700;
  r.bottom = 200;
  WindowRef floating = 0;
  ASSERT_EQ(noErr, FW_NewCWindow(&floating, &r, "f", true, 0, 0, false, 0, 0, true, 0));
  EXPECT_EQ(0, Host(floating)->Content().left);
}

TEST_F(WindowLayerTest, AnEmptyRectangleMakesAOneByOneWindowAtItsCorner) {
  WindowRef w = Document(50, 60, 0, 0);
  EXPECT_EQ((std::vector<int>{50, 60, 51, 61}), Box(Host(w)->Content()));
}

// The bare window is made by the host directly, so the shim has no wrapper for it. Selecting,
// showing and disposing must all do nothing, which is why it is still hidden and still exists at
// the end.
TEST_F(WindowLayerTest, TheShimLeavesWindowsWithoutAWrapperAlone) {
  host::Window* bare = host::NewWindow(host::WindowClass::Document, {10, 40, 60, 90});
  WindowRef front = Document(100, 100, 50, 50);
  FW_SelectWindow(bare->Id());
  FW_ShowWindow(bare->Id());
  EXPECT_FALSE(bare->Visible());
  EXPECT_EQ(front, FW_findFrontNonFloatWindow());
  FW_DisposeWindow(bare->Id());
  EXPECT_TRUE(host::WindowExists(bare));
}

// Two orders are kept apart: the floating window stays at the front of the host's order even after
// the document is selected, yet the search for the front window passes over it.
TEST_F(WindowLayerTest, FloatingWindowsNeverTakeTheFocus) {
  WindowRef doc = Document(100, 100, 200, 200);
  WindowRef floating = 0;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&floating, 132, nullptr, nullptr, true, 0));
  FW_ShowWindow(floating);
  FW_SelectWindow(floating);
  EXPECT_EQ(doc, FW_findFrontNonFloatWindow());
  EXPECT_EQ(Host(floating), host::WindowOrder().front());
  FW_SelectWindow(doc);
  EXPECT_EQ(Host(floating), host::WindowOrder().front());
}

// For a placeholder just the open flag is cleared: flags go from kWindowOpenFlag | 1 to 1 and minx
// keeps its 123. A hidden real window also loses the flag but gets its box filled in, here 220
// wide and 160 high with the top at 0.
TEST_F(WindowLayerTest, WindowStateOfAPlaceholderAndOfAHiddenWindow) {
  window_state s;
  s.minx = 123;
  s.flags = kWindowOpenFlag | 1;
  EXPECT_EQ(0, Wimp_GetWindowState(2, &s));
  EXPECT_EQ(123, s.minx);
  EXPECT_EQ(1u, s.flags);
  WindowRef w = 0;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&w, 130, nullptr, nullptr, true, 0));
  s.flags = kWindowOpenFlag;
  Wimp_GetWindowState(w, &s);
  EXPECT_EQ(0u, s.flags & kWindowOpenFlag);
  EXPECT_EQ((std::vector<int>{0, -160, 220, 0}), (std::vector<int>{s.minx, s.miny, s.maxx, s.maxy}));
}

// The values 7 and 5 are marks that show an output was not written. The exception is the redraw
// flag, which starts true and must become false, or a caller's redraw loop would go on for a
// window that does not exist.
TEST_F(WindowLayerTest, PlaceholdersAnswerAtOnceAndLeaveOutputsUntouched) {
  for (WindowRef p = 1; p <= 9; ++p) {
    Rect r;
    r.top = 7;
    GetWindowRect(p, &r);
    GetClientRect(p, &r);
    GetInvalidatedRegion(p, &r);
    EXPECT_EQ(7, r.top);
    window_redrawblock b{};
    b.window = p;
    b.minx = 5;
    bool more = true;
    EXPECT_EQ(0, Wimp_UpdateWindow(&b, &more));
    EXPECT_FALSE(more);
    EXPECT_EQ(5, b.minx);
    EXPECT_EQ(0, Window_ForceRedraw(p, 0, -10, 10, 0));
    EXPECT_EQ(0, Window_ForceWholeRedraw(p));
    EXPECT_EQ(0, Window_ForceWholeImmediateRedraw(p));
    EXPECT_EQ(0, Wimp_CloseWindow(p));
    EXPECT_EQ(nullptr, GetDC(p));
  }
}

// The horizontal offset is passed on as it is and the vertical one negated: 40 and 100 give 40 and
// -100. The box covers the full 400 x 300, shifted right by 1, while the clip stops 15 pixels
// short at the right and bottom to spare the scroll bars, giving 385 x 285. One rectangle serves
// the whole window, so the next Wimp_GetRectangle ends the loop.
TEST_F(WindowLayerTest, RedrawLoopOfTheScoreWindowGivesItsScrollOffsets) {
  outputWin = Document(100, 100, 400, 300);
  outputHScroll = 40;
  outputVScroll = 100;
  window_redrawblock b{};
  b.window = outputWin;
  bool more = false;
  Wimp_UpdateWindow(&b, &more);
  EXPECT_TRUE(more);
  EXPECT_EQ((std::vector<int>{1, -300, 401, 0, 40, -100}),
            (std::vector<int>{b.minx, b.miny, b.maxx, b.maxy, b.scrollx, b.scrolly}));
  EXPECT_EQ(&Host(outputWin)->ThePort(), GlobalDC);
  EXPECT_EQ((std::vector<int>{0, 0, 385, 285}), Box(GlobalDC->Clip()));
  Wimp_GetRectangle(&b, &more);
  EXPECT_FALSE(more);
}

// Less 15 pixels for each bar, the view is 600 x 800, so an extent of 1500 x 2000 gives maxima of
// 1500 - 600 = 900 and 2000 - 800 = 1200. The vertical position and the bar's maximum may go 26
// beyond scannedVMax, so 1900 is cut to 1226. The contents follow by 1900 - 1226 = 674 pixels.
TEST_F(WindowLayerTest, SettingTheExtentCutsTheScrollPositionAndScrollsTheContents) {
  scannedWin = Document(100, 60, 615, 815);
  host::Port& p = Host(scannedWin)->ThePort();
  p.SetPixel(10, 100, 0x123456);
  scannedVScroll = 1900;
  // Clears what creating the window left invalid, so the bounds read at the end come from the
  // scroll alone.
  Host(scannedWin)->Validate();
  Window_SetExtent(scannedWin, 0, -2000, 1500, 0);
  EXPECT_EQ((std::vector<int>{0, 0, 1500, 2000}), Box(scannedRect));
  EXPECT_EQ(1226, scannedVScroll);
  EXPECT_EQ(1200, scannedVMax);
  EXPECT_EQ(1226, scannedWinData.vertical.maximum);
  EXPECT_TRUE(scannedWinData.vertical.enabled);
  EXPECT_EQ(900, scannedWinData.horizontal.maximum);
  // Scrolled back by 674 pixels: the pixel moves down, the top is uncovered.
  EXPECT_EQ(0x123456u, p.Pixel(10, 774));
  EXPECT_EQ((std::vector<int>{0, 0, 600, 674}), Box(Host(scannedWin)->InvalidBounds()));
}

// With 13 the position 700, 700 and the stacking order are left alone and just the size is taken:
// 100 + 320 = 420 and 100 + 240 = 340. With 2 it is the size of 0 x 0 that is ignored, while the
// window moves, comes to the front and takes the focus.
TEST_F(WindowLayerTest, SetWindowPosFlagsThirteenOnlySizes) {
  WindowRef a = Document(100, 100, 200, 200);
  WindowRef b = Document(400, 100, 200, 200);
  SetWindowPos(a, 1, 700, 700, 320, 240, 13);
  EXPECT_EQ((std::vector<int>{100, 100, 420, 340}), Box(Host(a)->Content()));
  EXPECT_EQ(Host(b), host::WindowOrder().front());
  EXPECT_EQ(b, FW_findFrontNonFloatWindow());
  SetWindowPos(a, 1, 300, 200, 0, 0, 2);
  EXPECT_EQ((std::vector<int>{300, 200, 620, 440}), Box(Host(a)->Content()));
  EXPECT_EQ(Host(a), host::WindowOrder().front());
  EXPECT_EQ(a, FW_findFrontNonFloatWindow());
}

TEST_F(WindowLayerTest, AFloatingWindowDraggedToTheLowerRightGetsCornerThree) {
  detailWin = 0;
  detailToolWin = FloatingToolWindow{};
  detailToolWin.width = 200;
  detailToolWin.height = 100;
  ASSERT_NE(0, CreateFloatingToolWindow(&detailToolWin, u"Detail", u"Detail"));
  // A name that is not recognised returns 0 and leaves the caller's struct as it was, shown by the
  // offset of 5.
  FloatingToolWindow unknown;
  unknown.xoffset = 5;
  EXPECT_EQ(0, CreateFloatingToolWindow(&unknown, u"Other", u"x"));
  EXPECT_EQ(5, unknown.xoffset);
  Host(detailWin)->MoveTo(1100, 700);
  // The test passes the bounds-changed event to DragDetailUpdate itself. At (1100, 700) a 200 x
  // 100 window lies in the lower right quarter of the screen, hence corner 3.
  host::Event moved(host::kWindowClass, host::kWindowBoundsChanged);
  DragDetailUpdate(moved);
  EXPECT_EQ(3, detailToolWin.corner);
  // Placed back from that corner, it lands where it was.
  Host(detailWin)->MoveTo(10, 40);
  SetFloatingToolWindowPos(&detailToolWin);
  EXPECT_EQ(1100, Host(detailWin)->Content().left);
}

// One forced redraw and the box, in host coordinates, that it should leave invalid in the chosen
// window.
struct ForceCase {
  int which;  // 0 score, 1 strip, 2 scanned, 3 pane
  bool wimp;  // Wimp_ForceRedraw, else Window_ForceRedraw
  std::vector<int> local;
};

// Each call gets x 100 to 200 and y -300 to -200, which is 200 to 300 downwards. All four windows
// add 1 to x; they differ in the scroll offsets taken off. The score window through
// Wimp_ForceRedraw gives 100 - 40 + 1 = 61 and 200 - 100 = 100, but through Window_ForceRedraw no
// offset applies. The strip follows outputHScroll alone, the scanned window both of its own
// offsets (91 and 180), and the pane none.
TEST_F(WindowLayerTest, ForcedRedrawsInTheFourShiftedWindows) {
  outputWin = Document(100, 100, 400, 400);
  outimageWin = Document(100, 300, 400, 400);
  scannedWin = Document(600, 100, 400, 400);
  viewpagesPane = Document(0, 100, 300, 400);
  outputHScroll = 40;
  outputVScroll = 100;
  scannedHScroll = 10;
  scannedVScroll = 20;
  WindowRef windows[] = {outputWin, outimageWin, scannedWin, viewpagesPane};
  const ForceCase cases[] = {
      {0, true, {61, 100, 161, 200}},  {0, false, {101, 200, 201, 300}},
      {1, true, {61, 200, 161, 300}},  {1, false, {61, 200, 161, 300}},
      {2, true, {91, 180, 191, 280}},  {2, false, {91, 180, 191, 280}},
      {3, true, {101, 200, 201, 300}}, {3, false, {101, 200, 201, 300}},
  };
  for (const ForceCase& c : cases) {
    WindowRef w = windows[c.which];
    // InvalidBounds covers all that is pending, so leftovers from the previous case would widen
    // the box.
    for (WindowRef x : windows) Host(x)->Validate();
    window_redrawblock b{};
    b.window = w;
    b.minx = 100;
    b.miny = -300;
    b.maxx = 200;
    b.maxy = -200;
    if (c.wimp)
      Wimp_ForceRedraw(&b);
    else
      Window_ForceRedraw(w, 100, -300, 200, -200);
    EXPECT_EQ(c.local, Box(Host(w)->InvalidBounds())) << c.which << " " << c.wimp;
  }
  // A hidden window must not collect invalid areas.
  FW_HideWindow(outputWin);
  Host(outputWin)->Validate();
  Window_ForceRedraw(outputWin, 0, -10, 10, 0);
  EXPECT_TRUE(Host(outputWin)->InvalidBounds().Empty());
}

// Shared by the counting handlers below; a test sets it to 0 before it dispatches.
int g_calls = 0;
std::vector<WindowRef> g_served;
bool CountHandler(event_pollblock*, void*) { return ++g_calls, true; }
bool OtherHandler(event_pollblock*, void*) { return true; }
// Notes which window CurrGCursorWin names at the time of the call, since the claim itself is for
// any window.
bool ServedHandler(event_pollblock* b, void*) {
  g_served.push_back(CurrGCursorWin);
  (void)b;
  return true;
}
// Changes the claim table while it is being walked. It returns true like the others, and the walk
// still goes on to the claim it added.
bool ClaimingHandler(event_pollblock*, void*) {
  ++g_calls;
  Event_Claim(0, event_ANY, event_ANYI, CountHandler);
  return true;
}
bool ReleasingHandler(event_pollblock*, void*) {
  ++g_calls;
  Event_Release(0, event_ANY, event_ANYI, CountHandler);
  return true;
}

// Claiming again with the same arguments removes the old record and appends a new one, so window
// 21 moves to the front, and window 20 carries sequence 3 because the counter advanced on each
// claim.
TEST_F(WindowLayerTest, ClaimsRepeatFillWrapAndMatch) {
  EXPECT_TRUE(Event_Claim(0, 20, event_ANYI, CountHandler));
  EXPECT_TRUE(Event_Claim(0, 21, event_ANYI, OtherHandler));
  EXPECT_TRUE(Event_Claim(0, 20, event_ANYI, CountHandler));  // again: one record, at the end
  ASSERT_EQ(2, nEvents);
  EXPECT_EQ(21, EventList[0].window);
  EXPECT_EQ(20, EventList[1].window);
  EXPECT_EQ(3, EventList[1].sequence);
  // Releasing with the marker does not release a claim for a window, nor the reverse.
  EXPECT_FALSE(Event_Release(0, event_ANY, event_ANYI, CountHandler));
  Event_Claim(0, event_ANY, event_ANYI, OtherHandler);
  EXPECT_FALSE(Event_Release(0, 21, event_ANYI, CountHandler));
  EXPECT_TRUE(Event_Release(0, event_ANY, event_ANYI, OtherHandler));
  // The table holds 128; the 129th is refused with message 640.
  Event_Initialise();
  // The window numbers 100 to 227 all differ, because a repeated claim would replace its record
  // instead of filling another slot.
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(Event_Claim(0, 100 + i, -1, CountHandler));
  alerts_.clear();
  EXPECT_FALSE(Event_Claim(0, 999, -1, CountHandler));
  EXPECT_EQ(128, nEvents);
  EXPECT_EQ(1u, alerts_.size());
  // The sequence counter restarts at 1 after 65536.
  Event_Initialise();
  timerref = 65536;
  // The two claims differ in icon so that both records stay and their sequence numbers can be
  // compared.
  Event_Claim(0, 20, 0, CountHandler);
  Event_Claim(0, 20, 1, CountHandler);
  EXPECT_EQ(65536, EventList[0].sequence);
  EXPECT_EQ(1, EventList[1].sequence);
}

// The walk has to follow the table as it stands, not a length or a next entry fetched beforehand.
// Dispatch_Null gives true when a handler was called and false on an empty table.
TEST_F(WindowLayerTest, DispatchVisitsAClaimAddedDuringTheWalkAndSurvivesReleases) {
  g_calls = 0;
  Event_Claim(0, event_ANY, event_ANYI, ClaimingHandler);
  EXPECT_TRUE(Dispatch_Null(30, -1));
  EXPECT_EQ(2, g_calls);  // the claiming handler, then the claim it added
  EXPECT_EQ(2, nEvents);
  Event_Initialise();
  g_calls = 0;
  Event_Claim(0, event_ANY, event_ANYI, ReleasingHandler);
  Event_Claim(0, event_ANY, event_ANYI, CountHandler);
  EXPECT_TRUE(Dispatch_Null(30, -1));
  EXPECT_EQ(1, g_calls);  // the released claim is not called
  Event_Initialise();
  EXPECT_FALSE(Dispatch_Null(30, -1));
}

// The pointer is put 5 pixels inside each window in turn and the timer run once. The fourth window
// is not one the timer serves, so even an any-window claim gets no call there.
TEST_F(WindowLayerTest, AnAnyClaimIsCalledForEveryWindowTheTimerServes) {
  outputWin = Document(100, 100, 200, 200);
  scannedWin = Document(400, 100, 200, 200);
  detailWin = Document(700, 100, 100, 100);
  WindowRef other = Document(900, 100, 100, 100);
  g_served.clear();
  Event_Claim(0, event_ANY, event_ANYI, ServedHandler);
  for (WindowRef w : {outputWin, scannedWin, detailWin, other}) {
    host::PortRect c = Host(w)->Content();
    host::SetPointerPosition(c.left + 5, c.top + 5);
    EventLoopTimer(nullptr, nullptr);
  }
  EXPECT_EQ((std::vector<WindowRef>{outputWin, scannedWin, detailWin}), g_served);
}

// The drag callbacks are plain functions without captures, so their counts live in globals.
int g_updates = 0, g_ends = 0;
void OnUpdate() { ++g_updates; }
void OnEnd() { ++g_ends; }

// Pointer offset from the press, centiseconds since the press, and whether a drag should start.
struct DragCase {
  int dx, dy, cs;
  bool drag;
};

// A drag starts at 4 pixels along one axis in either direction, or after 20 cs even with no
// movement. The axes are not added together: (3, 3) at 19 cs is still no drag.
TEST_F(WindowLayerTest, DragThresholds) {
  WindowRef w = Document(100, 100, 300, 300);
  const DragCase cases[] = {
      {4, 0, 0, true},  {0, -4, 19, true}, {3, 3, 19, false}, {-3, 0, 0, false},
      {0, 0, 20, true}, {1, 1, 25, true},
  };
  for (const DragCase& c : cases) {
    // Each press happens at 1000 again, so cs counts from the press; CancelDrag below then clears
    // the state for the next case.
    SetCs(1000);
    SetupDrag(w, 50, 60, 104);
    SetCs(1000 + uint64_t(c.cs));
    EXPECT_EQ(c.drag, DragStarting(w, 50 + c.dx, 60 + c.dy)) << c.dx << "," << c.dy << "@" << c.cs;
    CancelDrag();
  }
  // A move in another window ends the testing.
  SetupDrag(w, 50, 60, 104);
  // An offset of 40 and 30 pixels would be plenty in the pressed window; in another one it gives
  // up the press instead.
  EXPECT_FALSE(DragStarting(w + 1, 90, 90));
  EXPECT_FALSE(DragTesting);
}

TEST_F(WindowLayerTest, TheDragClickCarriesItsCodeAndOneEndCallbackRuns) {
  WindowRef w = Document(100, 100, 300, 300);
  std::vector<std::vector<int>> clicks;
  int objectEnds = 0;
  // Handlers are installed from inside the click, as part of the drag starting. The click carries
  // the position of the press, y negated, not the current pointer.
  NullEventHooksInUse().windowClicked = [&](event_pollblock* b) {
    clicks.push_back({b->data[0], b->data[1], b->data[2], b->data[3]});
    Drag_SetHandlers(OnUpdate, OnEnd);
  };
  NullEventHooksInUse().objectDragEnd = [&] { ++objectEnds; };
  for (bool option : {false, true}) {
    host::SetKeyDown(58, option);
    g_updates = g_ends = 0;
    SetupDrag(w, 50, 60, 104);
    ASSERT_TRUE(DragStarting(w, 70, 60));
    // Each pass logs two clicks, this being the second, so clicks[0] belongs to the pass without
    // the key and clicks[2] to the one with it. The update here and the one from TryDragging(w)
    // make 2; TryDragging on another window adds none.
    DragStarting(w, 80, 60);  // an update, and the drag click again
    TryDragging(w);
    TryDragging(w + 1);
    EndDrag();
    EXPECT_EQ(2, g_updates);
    EXPECT_EQ(1, g_ends);
    EXPECT_EQ(nullptr, DragEndFunc);
    EXPECT_EQ(nullptr, DragUpdateFunc);
    EXPECT_EQ(-1, draggingstave);
  }
  EXPECT_EQ((std::vector<int>{50, -60, 64, w}), clicks[0]);
  EXPECT_EQ((std::vector<int>{50, -60, 16, w}), clicks[2]);
  EXPECT_EQ(0, objectEnds);
  // A press that never became a drag has no callbacks, as the previous EndDrag cleared them, so
  // the end goes to objectDragEnd instead.
  SetupDrag(w, 50, 60, 104);
  g_ends = 0;
  EndDrag();
  EXPECT_EQ(1, objectEnds);
  EXPECT_EQ(0, g_ends);
}

// The times (cs after the press) of the first repeats of a held output-bar
// button, with the timer every 5 cs from `start`.
std::vector<int> RepeatGaps(uint64_t start) {
  // Press times are collected in centiseconds and turned into gaps at the end, the first gap being
  // measured from start.
  std::vector<uint64_t> at;
  NullEventHooksInUse().pressButton = [&](WindowRef, int, int) { at.push_back(g_us / 10000); };
  SetCs(start);
  // Has to follow SetCs, so that the button counts as held from start.
  repeatStart = Time_Monotonic64();
  BeforeAutoRepeat = true;
  AutoRepeat = 0;
  // 100 ticks cover 500 cs. The first 23 presses take 25 + 15 + 15 + 20 * 10 = 255 cs and the
  // other 245 cs give 49 more, 72 in all, so cutting the list to 60 never pads it with zeros.
  for (int tick = 1; tick <= 100; ++tick) {
    SetCs(start + uint64_t(5 * tick));
    EventLoopTimer(nullptr, nullptr);
  }
  std::vector<int> gaps;
  uint64_t last = start;
  for (uint64_t t : at) {
    gaps.push_back(int(t - last));
    last = t;
  }
  return gaps;
}

TEST_F(WindowLayerTest, OutputBarRepeatIntervalsAlsoAcrossTheClocksWrap) {
  outputBar = Document(100, 100, 400, 30);
  host::SetPointerPosition(110, 110);
  std::vector<int> expected = {25, 15, 15};    // first after more than 20 cs
  for (int k = 4; k <= 23; ++k) expected.push_back(10);
  while (expected.size() < 60) expected.push_back(5);  // every tick from the 24th
  std::vector<int> gaps = RepeatGaps(1000);
  gaps.resize(60);
  EXPECT_EQ(expected, gaps);
  // The 32-bit centisecond count wraps 100 cs after this start, between the seventh press at 95
  // and the eighth at 105, so a wrong difference would show up early in the list.
  std::vector<int> wrapped = RepeatGaps((uint64_t(1) << 32) - 100);
  wrapped.resize(60);
  EXPECT_EQ(expected, wrapped);
}

// The window spans x 100 to 500 with the bar in its last 15 pixels, so 495 is on the bar. Two
// leaves stand between the two enters, so code hooked to ptrLeave must cope with a leave that has
// no enter before it.
TEST_F(WindowLayerTest, LeavingOntoAScrollBarReportsALeaveWithoutAnEnter) {
  outputWin = Document(100, 100, 400, 300);
  std::vector<std::string> seen;
  NullEventHooksInUse().ptrEnter = [&](WindowRef) { seen.push_back("enter"); };
  NullEventHooksInUse().ptrLeave = [&](event_pollblock*) { seen.push_back("leave"); };
  host::SetPointerPosition(200, 200);
  CheckEnterLeave(0);
  host::SetPointerPosition(495, 200);  // the vertical scroll bar
  CheckEnterLeave(0);
  CheckEnterLeave(0);
  host::SetPointerPosition(300, 200);
  CheckEnterLeave(0);
  CheckLeave();
  EXPECT_EQ((std::vector<std::string>{"enter", "leave", "leave", "enter", "leave"}), seen);
}

}  // namespace
