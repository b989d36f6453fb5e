/*
 * Drives the window layer with synthetic host events and direct calls, then checks the globals,
 * menus and recorded callbacks that result. The fixture's Reset puts the window globals and hook
 * tables back to fixed values before and after each test, and SetUp then installs recorders for
 * clicks and commands. A test makes its windows, moves a hand-set clock with SetCs, sends events
 * through Send or Press and reads the outcome. A test that calls Reset midway loses the recorders
 * and must set its flags and hooks again before making windows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/Gfx.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "rendering/ScoreRenderer.h"
#include "ui/ClickKeys.h"
#include "ui/DocumentWindows.h"
#include "ui/Scrolling.h"
#include "ui/Toolbars.h"
#include "ui/WindowChoices.h"
#include "ui/WindowMenus.h"
#include "ui/WindowStandIns.h"
#include "support/ui/CloseWindows.h"

namespace {

uint64_t g_us = 0;
// Tests count in centiseconds while the clock runs in microseconds, so SetCs(1032) stores
// 10320000. Time stands still between calls, which makes the repeat and double-click checks exact.
void SetCs(uint64_t cs) { g_us = cs * 10000; }
// The recorders store copies of the poll blocks, so a test can examine a click after the event
// that carried it has returned.
std::vector<event_pollblock> g_clicks, g_scannedClicks;
std::vector<uint32_t> g_commands;

class WindowsTest : public ::testing::Test {
 protected:
  // Reset has to come before the hooks below, because it assigns fresh hook tables and would wipe
  // recorders installed earlier. The hand-set clock starts at 1000 centiseconds.
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    host::SetClockForTesting([] { return g_us; });
    SetCs(1000);
    GFX_Setup();
    host::SetAlertObserver([](const host::AlertRequest&, int) {});
    Reset();
    g_EditorAnswers.outputClicked = [](event_pollblock* b) {
      g_clicks.push_back(*b);
      return false;
    };
    g_EditorAnswers.editStaves = [](event_pollblock* b) { g_scannedClicks.push_back(*b); };
    ToolbarHooksInUse().command = [](uint32_t c) { g_commands.push_back(c); };
    InstallWindowCreators();
    WindowLayerHooksInUse().scrollBarPart = [](WindowRef w, int control, int part) { ScrollUPP(w, control, part); };
  }
  // Reset closes the windows while the test clock and the alert observer are still in place; only
  // then are both taken away.
  void TearDown() override {
    Reset();
    host::SetAlertObserver(nullptr);
    host::SetClockForTesting(nullptr);
  }
  // The values 1 and 2 mean that the score and scanned-image windows are not made; tests take a
  // handle above 9 as a real window. Windows are closed first, while the globals still hold their
  // handles.
  void Reset() {
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    performanceWin = loaderWin = loadingscreen = 0;
    detailToolWin = paletteToolWin = FloatingToolWindow{};
    detailToolWin.width = 132;
    detailToolWin.height = 194;
    outputHScroll = outputVScroll = scannedHScroll = scannedVScroll = 0;
    outputHMax = outputVMax = scannedHMax = scannedVMax = 0;
    outputRect = scannedRect = Rect{};
    // Several tests install lambdas that capture their own local variables by reference. Replacing
    // whole tables keeps such a lambda from being called in a later test, after those variables
    // are gone.
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    ScrollingHooksInUse() = ScrollingHooks{};
    ToolbarHooksInUse() = ToolbarHooks{};
    WindowLinksInUse() = WindowLinks{};
    g_EditorAnswers = EditorAnswers{};
    Event_Initialise();
    CancelDrag();
    ScrollButton = false;
    activating = false;
    BeforeAutoRepeat = false;
    AutoRepeat = 0;
    // TBover holds a button index, where 0 is a real button, so -1 stands for no button.
    TBover = -1;
    TBwin = 0;
    host::ReleaseAllKeys();
    host::SetFrontProcess(true);
    PreviewMode = false;
    UseQ4KeyPad = false;
    NumPages = CurrentPage = 0;
    outputSaved = true;
    scannedZoom = 100;
    g_clicks.clear();
    g_scannedClicks.clear();
    g_commands.clear();
    Menu_DisposeAll();
    GlobalDC = nullptr;
  }
  // Sets all four parameters whatever the kind of event, so one helper serves presses, drags,
  // releases and the wheel. The result is 0 for a handled event and kEventNotHandled for one that
  // was turned down.
  static int Send(WindowRef window, uint32_t cls, uint32_t kind, host::PortPoint at, int button = 1,
                  uint32_t modifiers = 0, int delta = 0) {
    host::Event e(cls, kind);
    e.Set(host::kParamLocal, at);
    e.Set(host::kParamButton, button);
    e.Set(host::kParamModifiers, modifiers);
    e.Set(host::kParamDelta, delta);
    return host::SendEvent(HostWindow(window), e);
  }
  // Sends the mouse-down alone. A test that needs the button to act on release sends kMouseUp
  // itself.
  static int Press(WindowRef w, host::PortPoint at, int button = 1, uint32_t mods = 0) {
    return Send(w, host::kMouseClass, host::kMouseDown, at, button, mods);
  }
  // Entries with command 0 are skipped and the order is kept, so the result is shorter than the
  // bar: the 16 entries of the score bar give 8 commands.
  static std::vector<uint32_t> Commands(const OWNTB* list, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i)
      if (list[i].command) out.push_back(uint32_t(list[i].command));
    return out;
  }
};

TEST_F(WindowsTest, TheScoreWindowIsMadeOnceAndItsBarFollowsThePartners) {
  CreateOutput();
  ASSERT_GT(outputWin, 9);
  ASSERT_GT(outputBar, 9);
  ASSERT_GT(outimageWin, 9);
  ASSERT_GT(detailWin, 9);
  ASSERT_GT(paletteWin, 9);
  EXPECT_EQ(16, outputTBn);
  EXPECT_EQ((std::vector<uint32_t>{24701, 24703, 24704, 23805, 23813, 24901, 20814, 23601}),
            Commands(outputTB, outputTBn));
  const WindowRef first = outputWin;
  // A second call must keep the window and must not append the buttons again, which would show as
  // a count above 16.
  CreateOutput();
  EXPECT_EQ(first, outputWin);
  EXPECT_EQ(16, outputTBn);
  Reset();
  // The link is set after Reset, which clears it, and before CreateOutput, which fills the bar.
  // The two extra commands, 24301 and 24302, land after 23805 and raise the count from 16 to 18.
  WindowLinksInUse().partnerInstalled = [](int) { return true; };
  CreateOutput();
  EXPECT_EQ(18, outputTBn);
  EXPECT_EQ((std::vector<uint32_t>{24701, 24703, 24704, 23805, 24301, 24302, 23813, 24901, 20814, 23601}),
            Commands(outputTB, outputTBn));
}

TEST_F(WindowsTest, TheScannedBarHoldsOneButtonInPreview) {
  CreateScanned();
  ASSERT_GT(scannedWin, 9);
  EXPECT_EQ(17, scannedTBn);
  EXPECT_EQ((std::vector<uint32_t>{21701, 24801, 24802, 24803, 21511, 21512, 21513, 21514, 21516}),
            Commands(scannedTB, scannedTBn));
  Reset();
  // Set after Reset, which turns preview off. Of the nine commands in the full bar only the last,
  // 21516, remains.
  PreviewMode = true;
  CreateScanned();
  EXPECT_EQ(1, scannedTBn);
  EXPECT_EQ((std::vector<uint32_t>{21516}), Commands(scannedTB, scannedTBn));
}

TEST_F(WindowsTest, TheKeypadHoldsTwentyEightButtonsInEitherLayout) {
  // The keypad is created twice with no Reset between, so a count of 28 in the second round also
  // shows that the buttons are filled in afresh and not added to the first 28.
  for (bool q4 : {false, true}) {
    UseQ4KeyPad = q4;
    createKeypad();
    EXPECT_EQ(28, paletteTBn);
    int keys = 0;
    for (int i = 0; i < paletteTBn; ++i) keys += paletteTB[i].imageCode == 18;
    EXPECT_EQ(18, keys);
    EXPECT_EQ(3, paletteTB[9].state);  // the last bottom button
    EXPECT_EQ(q4 ? 165 : 169, paletteTB[5].top);
  }
}

TEST_F(WindowsTest, ZoomsOutsideTheLimitsOnlyRecentre) {
  CreateOutput();
  CreateScanned();
  struct Case {
    // The limit applies to the product: 6.5 x 4/3 is about 8.67 and 0.12 x 0.75 is 0.09, and both
    // leave the zoom alone. An accepted zoom is kept to two decimals, so 1.333 becomes 1.33. Zero,
    // negative, NaN and infinite factors change nothing.
    double from, factor, to;
  } score[] = {{6.5, 4.0 / 3.0, 6.5}, {0.12, 0.75, 0.12}, {1.0, 4.0 / 3.0, 1.33}, {1.0, 0.0, 1.0},
               {1.0, -2.0, 1.0},      {1.0, NAN, 1.0},    {1.0, INFINITY, 1.0}};
  for (const Case& c : score) {
    CScoreRenderer::SetAbsoluteZoomFactor(c.from, false);
    ChangeZoomFactor(outputWin, c.factor);
    EXPECT_NEAR(c.to, CScoreRenderer::GetAbsoluteZoomFactor(), 1e-9) << c.from << " x " << c.factor;
  }
  struct ScanCase {
    int from;
    double factor;
    // The scanned zoom is a whole percentage: 670 x 4/3 is 893.3 and becomes 893, while 700 x 4/3
    // would be 933 and is refused. At the low end 12 x 0.75 would be 9, so 12 stays.
    int to;
  } scanned[] = {{700, 4.0 / 3.0, 700}, {670, 4.0 / 3.0, 893}, {12, 0.75, 12}, {100, 0.75, 75}, {100, NAN, 100}};
  for (const ScanCase& c : scanned) {
    scannedZoom = c.from;
    ChangeZoomFactor(scannedWin, c.factor);
    EXPECT_EQ(c.to, scannedZoom) << c.from;
  }
  // Reset does not set the renderer's zoom, so the test puts 1.0 back itself for those that
  // follow.
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
}

TEST_F(WindowsTest, PageKeysAtTheEndsOfThePageTurnThePage) {
  CreateOutput();
  NumPages = 3;
  CurrentPage = 1;
  outputVMax = 100;
  // The lowest scroll position counts the window height and a fixed 27 on top of outputVMax. A
  // page key turns the page only from such an end, so the test places the view there first.
  const int32_t bottom = CScoreRenderer::GetScanWinHeight() + outputVMax + 27;
  outputVScroll = bottom;
  EXPECT_TRUE(HandleScroll(outputWin, kVerticalBar, kBarPageDown));
  EXPECT_EQ(2, CurrentPage);
  EXPECT_EQ(0, outputVScroll);  // the next page from its top
  // Cleared by hand so that the next call counts as a new press; no release or null event comes in
  // between to clear it.
  ScrollButton = false;
  EXPECT_TRUE(HandleScroll(outputWin, kVerticalBar, kBarPageUp));
  EXPECT_EQ(1, CurrentPage);
  // The previous page from its bottom (its own range: the strip is worked
  // out again for the page).
  const int32_t newBottom = CScoreRenderer::GetScanWinHeight() + outputVMax + 27;
  EXPECT_EQ(newBottom, outputVScroll);
  ScrollButton = false;
  EXPECT_TRUE(HandleScroll(outputWin, kVerticalBar, kBarUpArrow));  // not at the top yet: scrolls
  // An arrow moves 16 at a time, and since the view was not yet at the top the page stays the
  // same.
  EXPECT_EQ(newBottom - 16, outputVScroll);
  outputVScroll = 0;
  ScrollButton = false;
  EXPECT_TRUE(HandleScroll(outputWin, kVerticalBar, kBarPageUp));
  EXPECT_EQ(1, CurrentPage);  // not before the first page
  CurrentPage = 3;
  outputVScroll = newBottom;
  ScrollButton = false;
  EXPECT_TRUE(HandleScroll(outputWin, kVerticalBar, kBarPageDown));
  EXPECT_EQ(3, CurrentPage);  // nor past the last
  // Unknown windows, controls and parts.
  EXPECT_FALSE(HandleScroll(0, kVerticalBar, kBarPageDown));
  EXPECT_FALSE(HandleScroll(outputWin, -1, kBarPageDown));
  EXPECT_FALSE(HandleScroll(outputWin, kVerticalBar, 0));
  EXPECT_FALSE(HandleScroll(outputWin, 7, kBarPageDown));
  EXPECT_FALSE(HandleScroll(scannedWin, kVerticalBar, kBarPageDown));  // not made yet
  // Part 0 is refused but 99 counts as handled, and a page key at the first or last page also
  // returns true. The result therefore does not tell whether anything moved.
  EXPECT_TRUE(HandleScroll(outputWin, kVerticalBar, 99));
}

TEST_F(WindowsTest, AHeldArrowRepeatsAfterThirtyTwoCentisecondsThenEveryTick) {
  CreateScanned();
  scannedVMax = 1000;
  bool down = true;
  ScrollingHooksInUse().buttonDown = [&down] { return down; };
  // The press itself scrolls one step of 16 at once, at centisecond 1000, and starts the wait for
  // the repeat.
  EXPECT_TRUE(HandleScroll(scannedWin, kVerticalBar, kBarDownArrow));
  EXPECT_EQ(16, scannedVScroll);
  // The first word of a null event's block names the window under the pointer, which the repeat
  // compares with the window being scrolled.
  event_pollblock null;
  null.data[0] = scannedWin;
  struct Step {
    uint64_t cs;
    int32_t scroll;
  } steps[] = {{1031, 16}, {1032, 32}, {1035, 32}, {1036, 48}, {1040, 64}};
  for (const Step& s : steps) {
    SetCs(s.cs);
    ScrollingHandler(&null, nullptr);
    EXPECT_EQ(s.scroll, scannedVScroll) << s.cs;
  }
  // The pointer in another window stops it.
  null.data[0] = 0;
  SetCs(1050);
  EXPECT_FALSE(ScrollingHandler(&null, nullptr));
  EXPECT_FALSE(ScrollButton);
  // So does the release.
  EXPECT_TRUE(HandleScroll(scannedWin, kVerticalBar, kBarDownArrow));
  down = false;
  null.data[0] = scannedWin;
  SetCs(1100);
  EXPECT_FALSE(ScrollingHandler(&null, nullptr));
  // The position was 64 when the first repeat stopped and the new press added 16. The handler call
  // at 1100 adds nothing, although the 32 centiseconds have passed, because the button is up.
  EXPECT_EQ(80, scannedVScroll);
  // Across the wrap of the centisecond clock.
  scannedVScroll = 0;
  SetCs(0xFFFFFFF0u);
  down = true;
  EXPECT_TRUE(HandleScroll(scannedWin, kVerticalBar, kBarDownArrow));
  // The sum is made in 32-bit unsigned arithmetic and wraps, so SetCs receives 16, a smaller
  // number than at the press. The repeat is due only if the elapsed time is taken as a wrapping
  // difference, which is still 32.
  SetCs(0xFFFFFFF0u + 32);
  EXPECT_TRUE(ScrollingHandler(&null, nullptr));
  EXPECT_EQ(32, scannedVScroll);
  // A window closed during its own repeat ends it.
  const WindowRef closed = scannedWin;
  FW_DisposeWindow(scannedWin);
  scannedWin = 2;
  null.data[0] = closed;
  SetCs(0xFFFFFFF0u + 40);
  EXPECT_FALSE(ScrollingHandler(&null, nullptr));
  EXPECT_FALSE(ScrollButton);
  CreateScanned();
  scannedVMax = 1000;
  down = false;
  // Clamped at the maximum.
  scannedVScroll = scannedVMax + 20;
  ScrollButton = true;  // no new repeat
  EXPECT_TRUE(HandleScroll(scannedWin, kVerticalBar, kBarDownArrow));
  // One step of 16 from 1020 would reach 1036, but the view stops at 1026, so the scanned window's
  // lowest position lies 26 beyond scannedVMax.
  EXPECT_EQ(scannedVMax + 26, scannedVScroll);
}

TEST_F(WindowsTest, ClicksReachTheWindowCodeAsPollBlocks) {
  CreateOutput();
  CreateScanned();
  FW_SelectWindow(outputWin);
  // Another program in front: the click only brings this one forward.
  host::SetFrontProcess(false);
  Press(outputWin, {30, 40});
  EXPECT_TRUE(g_clicks.empty());
  EXPECT_TRUE(host::IsFrontProcess());
  // The recorded presses fall at the same spot, so the clock moves on by 100 or more to keep them
  // from counting as double clicks; the detail window test uses a gap of 10 for one.
  SetCs(1200);
  Press(outputWin, {30, 40});
  ASSERT_EQ(1u, g_clicks.size());
  EXPECT_EQ(30, g_clicks[0].data[kClickX]);
  // The vertical coordinate changes sign on the way into the poll block: 40 down from the top of
  // the window becomes -40.
  EXPECT_EQ(-40, g_clicks[0].data[kClickY]);
  EXPECT_EQ(1024, g_clicks[0].data[kClickButtons]);
  EXPECT_EQ(-1, g_clicks[0].data[kClickIcon]);
  SetCs(1300);
  Press(outputWin, {30, 40}, 1, host::kModControl);
  // The button word depends on the modifiers as well as the button: the plain press above gave
  // 1024, and the same button with Control gives 2.
  EXPECT_EQ(2, g_clicks.back().data[kClickButtons]);
  // In the scanned-image window a Control-click is ignored.
  Press(scannedWin, {30, 40}, 1, host::kModControl);
  EXPECT_TRUE(g_scannedClicks.empty());
  SetCs(1400);
  Press(scannedWin, {30, 40}, 3);
  ASSERT_EQ(1u, g_scannedClicks.size());
  EXPECT_EQ(256, g_scannedClicks[0].data[kClickButtons]);
  EXPECT_EQ(0, g_scannedClicks[0].data[kClickIcon]);
}

TEST_F(WindowsTest, ADragTakenOutOfItsWindowFollowsThePointerAndEndsAtTheReleaseThere) {
  CreateOutput();
  CreateScanned();
  for (const WindowRef window : {outputWin, scannedWin}) {
    SCOPED_TRACE(window == outputWin ? "score" : "scanned");
    FW_SelectWindow(window);
    SetCs(2000);
    Press(window, {30, 40});
    // A press only arms the drag: DragTesting is set here, and Dragging follows once the pointer
    // has moved.
    ASSERT_EQ(window, DraggedWindow);
    ASSERT_TRUE(DragTesting);
    // Moved out past the left edge: the drag starts there all the same.
    SetCs(2010);
    Send(window, host::kMouseClass, host::kMouseDragged, {-25, 40});
    EXPECT_TRUE(Dragging);
    // The release goes to the window where the drag began, at a point outside it. Both flags must
    // fall, or the second round would start with the first window's drag still on.
    Send(window, host::kMouseClass, host::kMouseUp, {-25, 40});
    EXPECT_FALSE(Dragging);
    EXPECT_FALSE(DragTesting);
    g_clicks.clear();
    g_scannedClicks.clear();
  }
}

TEST_F(WindowsTest, TheWheelZoomsWithCommandAndScrollsOtherwise) {
  CreateOutput();
  // A page of 5000 by 5000 gives the view room to move both ways. Wimp_SetScroll is called after
  // the change so that the scroll ranges follow the new rectangle.
  outputRect.right = 5000;
  outputRect.bottom = 5000;
  Wimp_SetScroll(outputWin);
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  // A wheel delta of -1 with Command zooms in by the 4/3 step, giving 1.33.
  Send(outputWin, host::kMouseClass, host::kMouseWheel, {50, 50}, 1, host::kModCommand, -1);
  EXPECT_NEAR(1.33, CScoreRenderer::GetAbsoluteZoomFactor(), 1e-9);
  CScoreRenderer::SetAbsoluteZoomFactor(1.0, false);
  Wimp_SetScroll(outputWin);
  outputVScroll = outputHScroll = 0;
  EXPECT_EQ(0, Send(outputWin, host::kMouseClass, host::kMouseWheel, {50, 50}, 1, 0, -1));
  EXPECT_EQ(40, outputVScroll);
  Send(outputWin, host::kMouseClass, host::kMouseWheel, {50, 50}, 1, host::kModShift, -1);
  EXPECT_EQ(40, outputHScroll);
  Send(outputWin, host::kMouseClass, host::kMouseWheel, {50, 50}, 1, host::kModOption, -1);
  // A plain notch moves 40 and Shift turns it sideways. Option makes it ten times as large, so the
  // vertical position goes from 40 to 440.
  EXPECT_EQ(440, outputVScroll);
  // At the top a scroll up moves nothing: not handled.
  outputVScroll = 0;
  EXPECT_EQ(host::kEventNotHandled, Send(outputWin, host::kMouseClass, host::kMouseWheel, {50, 50}, 1, 0, 1));
}

TEST_F(WindowsTest, ActivationSwitchesTheBarAndANestedOneIsIgnored) {
  CreateOutput();
  FW_SelectWindow(outputWin);
  EXPECT_EQ(0, SendWindowEvent(outputWin, host::kWindowActivated));
  EXPECT_EQ(kScoreBar, Menu_InstalledBar());
  EXPECT_TRUE(outputMenuOn);
  EXPECT_NE(nullptr, zoomMenu);
  // Set by hand to imitate an activation that arrives while another is still being handled. Such a
  // nested event must be turned down.
  activating = true;
  EXPECT_EQ(host::kEventNotHandled, SendWindowEvent(outputWin, host::kWindowActivated));
  activating = false;
  CreateScanned();
  FW_SelectWindow(scannedWin);
  SendWindowEvent(scannedWin, host::kWindowActivated);
  EXPECT_EQ(kScannedBar, Menu_InstalledBar());
  EXPECT_TRUE(scannedMenuOn);
  // Closing the score window with both open leaves the scanned-image
  // window active with its bar.
  FW_SelectWindow(outputWin);
  SendWindowEvent(outputWin, host::kWindowActivated);
  EXPECT_EQ(kScoreBar, Menu_InstalledBar());
  EXPECT_EQ(0, SendWindowEvent(outputWin, host::kWindowClose));
  // Closing leaves the same values as Reset, 1 for the window and 0 for its bar and detail window,
  // so the handles no longer name closed windows.
  EXPECT_EQ(1, outputWin);
  EXPECT_EQ(0, outputBar);
  EXPECT_EQ(0, detailWin);
  EXPECT_EQ(kScannedBar, Menu_InstalledBar());
  EXPECT_TRUE(scannedMenuOn);
  // Events for windows not made yet are not handled.
  host::Event e(host::kWindowClass, host::kWindowUpdate);
  EXPECT_EQ(host::kEventNotHandled, Event_Dispatcher_Output(nullptr, e));
  // The scanned-image window exists at this point, yet the score window's dispatcher still turns
  // its event away.
  EXPECT_EQ(host::kEventNotHandled, Event_Dispatcher_Output(HostWindow(scannedWin), e));
}

TEST_F(WindowsTest, AnAutoRepeatedPageButtonDoesNotRunOnceMoreAtTheRelease) {
  NumPages = 3;
  // Page 2 of 3 has a page on either side, so the forward button is not greyed.
  CurrentPage = 2;
  CreateOutput();
  int turns = 0;
  ToolbarHooksInUse().pageButton = [&turns](int) { ++turns; };
  const OWNTB forward = outputTB[3];
  const host::PortPoint at{forward.left + 4, forward.top + 4};
  Press(outputBar, at);
  EXPECT_EQ(3, TBover);
  EXPECT_TRUE(BeforeAutoRepeat);
  Send(outputBar, host::kMouseClass, host::kMouseUp, at);
  EXPECT_EQ(1, turns);  // a plain press runs at the release
  Press(outputBar, at);
  // No timer runs in the test, so the count is set by hand. A nonzero count tells the release that
  // the button has already acted; the release skips the action and sets the count back to 0.
  AutoRepeat = 4;  // the event-loop timer repeated it
  Send(outputBar, host::kMouseClass, host::kMouseUp, at);
  EXPECT_EQ(1, turns);
  EXPECT_EQ(0, AutoRepeat);
  // A command button sends its command.
  const OWNTB save = outputTB[9];
  Press(outputBar, {save.left + 2, save.top + 2});
  Send(outputBar, host::kMouseClass, host::kMouseUp, {save.left + 2, save.top + 2});
  EXPECT_EQ((std::vector<uint32_t>{23805}), g_commands);
}

TEST_F(WindowsTest, BarButtonsDrawNormalPressedAndGreyed) {
  NumPages = 3;
  CurrentPage = 1;
  CreateOutput();
  updatePageIcons();  // on page 1 there is no page back
  EXPECT_EQ(3, outputTB[2].state);
  EXPECT_EQ(0, outputTB[3].state);
  const OWNTB back = outputTB[2], forward = outputTB[3], save = outputTB[9];
  // CheckButtons only puts its finding in nextButtonDown. Copying that to ButtonDown before
  // drawing is what makes the button appear pressed.
  CheckButtons(outputBar, save.left + 3, save.top + 3, 2);
  ButtonDown = nextButtonDown;
  DrawToolBar(outputBar);
  host::Port& p = HostWindow(outputBar)->ThePort();
  // Only the pressed button has a frame: the edge strip at its left.
  const host::Rgb bar = 0xE8E8E8;
  EXPECT_EQ(bar, p.Pixel(back.left, back.top + 10));        // greyed
  EXPECT_EQ(bar, p.Pixel(forward.left, forward.top + 10));  // normal
  EXPECT_NE(bar, p.Pixel(save.left, save.top + 10));        // pressed
  // The three states seen here are 0 for normal, 2 for pressed and 3 for greyed.
  EXPECT_EQ(2, outputTB[9].state);
  // A greyed button does nothing when released on.
  ButtonDown = -1;
  CheckButtons(outputBar, back.left + 3, back.top + 3, 2);
  ButtonDown = nextButtonDown;
  int turns = 0;
  ToolbarHooksInUse().pageButton = [&turns](int) { ++turns; };
  PressButton(outputBar, back.left + 3, back.top + 3);
  EXPECT_EQ(0, turns);
  EXPECT_EQ(std::u16string(u"1"), std::u16string(currpageText));
  EXPECT_EQ(std::u16string(u"3"), std::u16string(numpagesText));
}

TEST_F(WindowsTest, TheDetailWindowIgnoresDoubleClicksAndGrowsOnCommandClick) {
  CreateOutput();
  SetCs(2000);
  Press(detailWin, {10, 10});
  // Ten centiseconds after the first press this counts as a double click, which returns 0 as
  // handled but does nothing. The press at 2100 comes 90 later and counts as a single one.
  SetCs(2010);
  EXPECT_EQ(0, Press(detailWin, {10, 10}));  // the double click: nothing
  SetCs(2100);
  Press(detailWin, {10, 10}, 1, host::kModCommand);
  EXPECT_EQ(170, HostWindow(detailWin)->ThePort().Width());
  EXPECT_EQ(220, HostWindow(detailWin)->ThePort().Height());
}

TEST_F(WindowsTest, WindowsSmallerThanTheirBarsStillLayOut) {
  CreateOutput();
  CreateScanned();
  for (WindowRef w : {outputWin, scannedWin}) {
    host::Window* hw = HostWindow(w);
    const host::PortRect c = hw->Content();
    // A content area of 5 by 4 is smaller than the tool bar and scroll bars, so sizes found by
    // subtracting them would fall to zero or below. Layout and scrolling must still work, and the
    // bar's port must stay at least one pixel wide.
    hw->SetContent({c.left, c.top, c.left + 5, c.top + 4});
    host::Event e(host::kWindowClass, host::kWindowBoundsChanged);
    e.Set(host::kParamBounds, hw->Content());
    EXPECT_EQ(0, host::SendEvent(hw, e));
    EXPECT_TRUE(HandleScroll(w, kVerticalBar, kBarPageDown));
    EXPECT_TRUE(HandleScroll(w, kHorizontalBar, kBarPageUp));
  }
  EXPECT_GE(HostWindow(outputBar)->ThePort().Width(), 1);
}

}  // namespace
