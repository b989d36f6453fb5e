// The score window's keys in memory on "two-voices": the performance
// view's page turns, the keys while music plays or an object is dragged,
// the routing of the main windows' keys, and the keypad's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/UndoRing.h"
#include "editor/CreateItems.h"
#include "editor/KeyCommands.h"
#include "editor/Keypad.h"
#include "editor/Selection.h"
#include "export/PlaybackPosition.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/KeypadState.h"
#include "rendering/ScoreRenderer.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

std::vector<std::string> g_calls;

class KeyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_KeyWindows = KeyCommandHooks();
    g_KeyWindows.advancePerformance = [](int action) {
      g_calls.push_back("advance " + std::to_string(action));
      return g_advances;
    };
    g_KeyWindows.setupNewPageForPerformance = [](int action) {
      g_calls.push_back("page " + std::to_string(CurrentPage) + " from " + std::to_string(action));
    };
    g_KeyWindows.performanceModeOff = [] { g_calls.push_back("off"); };
    g_KeyWindows.scroll = [](bool horizontal, int part, int32_t) {
      g_calls.push_back(std::string(horizontal ? "h" : "v") + std::to_string(part));
    };
    g_advances = false;
  }
  void TearDown() override {
    g_KeyWindows = KeyCommandHooks();
    g_PerformanceMode = false;
    g_PlaybackRunning = false;
    draggingObject = false;
    placeobject = false;
    NumPages = 1;
    CurrentPage = 1;
  }
  static bool g_advances;
};
bool KeyCommands::g_advances = false;

TEST_F(KeyCommands, PerformanceViewTurnsPages) {
  EditorFixture page("two-voices");
  g_PerformanceMode = true;
  NotEverSaved = false;
  NumPages = 3;
  CurrentPage = 1;
  // Space: the view first tries to go on within the page.
  g_advances = true;
  EXPECT_TRUE(outputKey(32));
  EXPECT_EQ(std::vector<std::string>({"advance 2"}), g_calls);
  EXPECT_EQ(1, CurrentPage);
  g_advances = false;
  g_calls.clear();
  EXPECT_TRUE(outputKey(32));
  EXPECT_EQ(std::vector<std::string>({"advance 2", "page 2 from 1"}), g_calls);
  // Page Up onto a page shows its last section.
  g_calls.clear();
  EXPECT_TRUE(outputKey(415));
  EXPECT_EQ(std::vector<std::string>({"advance -2", "page 1 from -1"}), g_calls);
  // End, then Page Down on the last page: nothing more.
  outputKey(395);
  EXPECT_EQ(3, CurrentPage);
  g_calls.clear();
  EXPECT_TRUE(outputKey(414));
  EXPECT_EQ(std::vector<std::string>({"advance 2"}), g_calls);
  EXPECT_EQ(3, CurrentPage);
  // Home, and the arrow keys as page turns.
  outputKey(30);
  EXPECT_EQ(1, CurrentPage);
  outputKey(397);
  EXPECT_EQ(2, CurrentPage);
  outputKey(396);
  EXPECT_EQ(1, CurrentPage);
  // No cursor moves, no edits in the performance view.
  EXPECT_EQ(-1, editrectn);
  g_calls.clear();
  EXPECT_TRUE(outputKey(27));
  EXPECT_EQ(std::vector<std::string>({"off"}), g_calls);
}

TEST_F(KeyCommands, WhileMusicPlaysOnlyPageTurnsPAndEscapeAct) {
  EditorFixture page("two-voices");
  g_PerformanceMode = true;
  g_PlaybackRunning = true;
  NumPages = 2;
  CurrentPage = 1;
  EXPECT_FALSE(outputKey(397));
  EXPECT_FALSE(outputKey(32));
  EXPECT_FALSE(outputKey(30));
  EXPECT_EQ(1, CurrentPage);
  EXPECT_TRUE(outputKey(10414));
  EXPECT_EQ(2, CurrentPage);
  EXPECT_TRUE(outputKey(10415));
  EXPECT_EQ(1, CurrentPage);
  // Escape stops the music and leaves the view on.
  EXPECT_TRUE(outputKey(27));
  EXPECT_FALSE(PlayingMIDI());
  EXPECT_TRUE(g_PerformanceMode);
}

TEST_F(KeyCommands, DraggingTakesOnlyEscape) {
  EditorFixture page("two-voices");
  ASSERT_TRUE(page.Select(5, {0}));
  draggingObject = true;
  const std::string before = EditorFixture::StreamHex(1);
  for (int key : {88, 127, 397, 51, 1})
    EXPECT_FALSE(outputKey(key)) << key;
  EXPECT_EQ(before, EditorFixture::StreamHex(1));
  EXPECT_EQ(5, editrectn);
  bool released = false;
  static bool* flag = nullptr;
  flag = &released;
  g_KeyWindows.releaseObjectDrag = [] { *flag = true; };
  EXPECT_TRUE(outputKey(27));
  EXPECT_TRUE(released);
  EXPECT_FALSE(draggingObject);
}

TEST_F(KeyCommands, NavigationWithoutAnEditItemScrolls) {
  EditorFixture page("two-voices");
  for (int key : {398, 399, 414, 415, 30, 395}) EXPECT_TRUE(outputKey(key)) << key;
  EXPECT_EQ(std::vector<std::string>({"v21", "v20", "v23", "v22", "v129", "v129"}), g_calls);
  EXPECT_FALSE(outputKey(430));
}

TEST_F(KeyCommands, MainWindowsRouteTheirKeys) {
  EditorFixture page("two-voices");
  const WindowRef keepOutput = outputWin, keepScanned = scannedWin, keepPane = viewpagesPane;
  outputWin = 20;
  scannedWin = 21;
  viewpagesPane = 22;
  g_KeyWindows.scannedKey = [](int key) {
    g_calls.push_back("scanned " + std::to_string(key));
    return 7;
  };
  g_KeyWindows.viewpagesKey = [](int key) {
    g_calls.push_back("pane " + std::to_string(key));
    return 8;
  };
  event_pollblock b;
  b.data[kKeyBlockWindow] = 21;
  b.data[kKeyBlockCode] = 397;
  EXPECT_EQ(7, KeyPressed(&b));
  b.data[kKeyBlockWindow] = 22;
  EXPECT_EQ(8, KeyPressed(&b));
  b.data[kKeyBlockWindow] = 20;
  EXPECT_EQ(1, KeyPressed(&b));
  EXPECT_EQ(1, editrectn);
  b.data[kKeyBlockWindow] = 5;  // no window of the program
  EXPECT_EQ(0, KeyPressed(&b));
  EXPECT_EQ(1, KeyPress(&b, nullptr));
  EXPECT_EQ(0, KeyPressed(nullptr));
  EXPECT_EQ(std::vector<std::string>({"scanned 397", "pane 397"}), g_calls);
  outputWin = keepOutput;
  scannedWin = keepScanned;
  viewpagesPane = keepPane;
}

TEST_F(KeyCommands, KeypadRefusalsAndPlacing) {
  EditorFixture page("two-voices");
  ASSERT_TRUE(page.Select(5, {0}));
  const std::string before = EditorFixture::StreamHex(1);
  CurrCavGrid = 0;
  for (int n : {-1, 0, 1, 4, 10, 28, 99}) DoCavEdit(0, n);
  EXPECT_EQ(before, EditorFixture::StreamHex(1));
  EXPECT_FALSE(canUndo());
  // A button with nothing selected starts placing; Escape is the palette's.
  clearSelection();
  DoCavEdit(0, 18);
  EXPECT_TRUE(placeobject);
  EXPECT_TRUE(CavAdjust);
  EXPECT_FALSE(outputKey(27));
  EXPECT_TRUE(placeobject);
  KeypadEscape();
  EXPECT_FALSE(placeobject);
  // The keypad lights the chord it is given and takes its voice.
  ASSERT_TRUE(page.Select(6, {0}));
  setCavKeypad();
  EXPECT_TRUE(CavButtOn[0]);   // a quarter
  EXPECT_FALSE(CavButtOn[63]);  // a quarter has no beam to show
  EXPECT_FALSE(CavButtOn[128]);
  EXPECT_EQ(1, CavVoice);
  ASSERT_TRUE(page.Select(13, {0}));  // an eighth starting a beam
  setCavKeypad();
  EXPECT_TRUE(CavButtOn[1]);
  EXPECT_TRUE(CavButtOn[61]);
  EXPECT_EQ(0, CavVoice);
  ASSERT_TRUE(page.Select(6, {0}));
  setCavKeypad();
  SetCavPalVoice(7);
  EXPECT_EQ(1, CavVoice);
  // A multi-selection lights what its items share: chords and a rest
  // share nothing but the keypad's page.
  clearSelection();
  nedmults = 2;
  editmultn[0] = 5;
  editmultn[1] = 6;
  setCavKeypad();
  EXPECT_TRUE(CavButtOn[0]);
  editmultn[1] = 14;
  setCavKeypad();
  EXPECT_FALSE(CavButtOn[0]);
  EXPECT_FALSE(CavButtOn[128]);
  nedmults = 0;
  CavVoice = -1;
  CurrCavGrid = -1;
}

TEST_F(KeyCommands, SelectAllKeepsAtMost1024) {
  EditorFixture page("full");
  ASSERT_GT(int(ndrawn), 1024);
  EXPECT_FALSE(outputKey(1));
  EXPECT_EQ(1024, nedmults);
  EXPECT_EQ(-1, editrectn);
  // No growth past 1,024 entries.
  EXPECT_TRUE(outputKey(413));
  EXPECT_EQ(1024, nedmults);
  nedmults = 0;
}

TEST(KeypadState, PagesHoldEighteenCodesEach) {
  // Page 0 as the keypad shows it: quarter on 4, the rest on 0, the tie on
  // Enter; every page starts with Clear.
  EXPECT_EQ(0, CavGridCode(0, 8));
  EXPECT_EQ(128, CavGridCode(0, 16));
  EXPECT_EQ(29, CavGridCode(0, 15));
  for (int page = 0; page < kCavPages; ++page) EXPECT_EQ(16, CavGridCode(page, 0));
  EXPECT_EQ(-1, CavGridCode(0, 18));
  EXPECT_EQ(CavGridCode(0, 3), CavGridCode(9, 3));
}

}  // namespace
