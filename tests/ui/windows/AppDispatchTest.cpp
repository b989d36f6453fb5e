/*
 * Drives the application's event dispatcher through the host layer and checks what each event
 * answers and which globals, windows and menus it changes. The fixture loads the menu table,
 * installs the dispatcher and points the program's hooks at lambdas that write to the logs below.
 * Helpers then build command, menu and reader events and send them with a null target. A handler's
 * effect is read from those logs, from the list behind AppStandIns or from the program's own
 * globals. Those globals outlive a test, so SetUp and TearDown reset many of them, and some tests
 * put back the rest themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/UndoRing.h"
#include "host/Alert.h"
#include "host/Dialog.h"
#include "host/EventQueue.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Scanning.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Menu.h"
#include "platform/ReadingState.h"
#include "reading/task/ReadingTask.h"
#include "recognition/SymbolTemplates.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "ui/AppDispatch.h"
#include "ui/DocumentWindows.h"
#include "ui/Toolbars.h"
#include "ui/WindowChoices.h"
#include "ui/WindowMenus.h"
#include "ui/WindowStandIns.h"

namespace {

const std::string kMenus = std::string(TM_RESOURCES) + "/menus.tsv";
// These logs sit at namespace scope so that the captureless lambdas installed in SetUp can write
// to them. SetUp clears them before each test.
std::vector<int> g_readerKinds;
std::vector<std::string> g_alerts;
// Both save hooks share this log: FileSave adds the command as it is and FileSaveAs adds it
// negated, so one vector shows which hook ran and in what order.
std::vector<int> g_saves;
bool g_saveSucceeds = false;

// With an id of 0 the handler has to work the command out from the menu and item. Choose relies on
// this: 20805 is split into menu 208 and item 5. A bare id with menu 0 stands for a command that
// came from no menu, such as a toolbar button.
int Command(uint32_t id, int16_t menu = 0, uint16_t item = 0) {
  host::Event e(kCommandClass, kEventCommandProcess);
  HICommand c;
  c.commandID = id;
  c.menuId = menu;
  c.menuItemIndex = item;
  e.Set(kParamCommand, c);
  return host::SendEvent(nullptr, e);
}
// A command chosen from a menu.
int Choose(int number) { return Command(0, int16_t(number / 100), uint16_t(number % 100)); }

int MenuEvent(uint32_t kind, int16_t menu) {
  host::Event e(kMenuClass, kind);
  e.Set(kParamDirectObject, menu);
  return host::SendEvent(nullptr, e);
}

// Swapping with an empty vector returns the notes and clears the list in one step, so each call
// sees only what was noted since the last one.
std::vector<std::string> TakeStandIns() {
  std::vector<std::string> out;
  out.swap(AppStandIns());
  return out;
}

class AppDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The thread that runs the tests becomes the main thread, which the worker test needs when it
    // drains the main queue.
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    std::string error;
    // A menu table that fails to load ends the set-up here and fails the test with the parser's
    // message, since the later checks rest on those menus.
    ASSERT_TRUE(LoadMenuResources(kMenus, &error)) << error;
    Menu_DisposeAll();
    InstallAppDispatcher();
    // Assigning a fresh struct drops every hook an earlier test set, including lambdas that refer
    // to that test's locals.
    AppCommandHooksInUse() = AppCommandHooks{};
    AppCommandHooksInUse().twainacquire = [] { return 0; };
    AppStandIns().clear();
    g_readerKinds.clear();
    g_alerts.clear();
    g_saves.clear();
    g_saveSucceeds = false;
    g_ReaderHooks.onEvent = [](int kind) { g_readerKinds.push_back(kind); };
    host::SetAlertObserver([](const host::AlertRequest& r, int) { g_alerts.push_back(r.text); });
    // Imitates a save whose outcome the test picks through g_saveSucceeds. On success it also sets
    // outputSaved, because the quit test reads that flag afterwards.
    g_ScoreDocHooks.FileSave = [](int command) {
      g_saves.push_back(command);
      if (g_saveSucceeds) outputSaved = true;
      return g_saveSucceeds ? 1 : 0;
    };
    g_ScoreDocHooks.FileSaveAs = [](int command) { g_saves.push_back(-command); };
    outputSaved = true;
    quit = false;
    ReadingThread.store(0);
    NumPages = CurrentPage = 0;
    g_NRecentFiles = 0;
    usingSysX = false;
  }
  void TearDown() override {
    // Handles up to 9 are not windows made here: outputWin and scannedWin rest at 1 and 2 between
    // tests, and the other two at 0. The HostWindow check skips a window that is already gone.
    for (WindowRef w : {outputWin, scannedWin, viewpagesPane, mainWin})
      if (w > 9 && HostWindow(w)) host::DisposeWindow(HostWindow(w));
    outputWin = 1;
    scannedWin = 2;
    viewpagesPane = mainWin = 0;
    g_ReaderHooks.onEvent = nullptr;
    g_ScoreDocHooks.FileSave = nullptr;
    g_ScoreDocHooks.FileSaveAs = nullptr;
    host::SetAlertObserver(nullptr);
    host::SetScriptedAnswers({});
    Menu_DisposeAll();
    outputSaved = true;
    quit = false;
  }
  // Validate comes last, so the window starts with nothing to redraw and a later non-empty
  // InvalidBounds must come from the event under test.
  static WindowRef MakeWindow(host::WindowClass cls, int top, int height) {
    host::Window* w = host::NewWindow(cls, host::PortRect{100, top, 600, top + height});
    w->Show();
    w->Validate();
    return w->Id();
  }
};

TEST_F(AppDispatchTest, ReaderEventsAnswerNoErrAndProgressRedrawsOnlyThePane) {
  viewpagesPane = MakeWindow(host::WindowClass::Floating, 100, 300);
  outputWin = MakeWindow(host::WindowClass::Document, 100, 300);
  for (int kind = 1; kind <= 5; ++kind) {
    host::Event e(kReaderClass, uint32_t(kind));
    EXPECT_EQ(host::kEventNoErr, host::SendEvent(nullptr, e)) << kind;
  }
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), g_readerKinds);
  // The five events above may have left areas to redraw, so both windows are cleared before the
  // progress event is looked at alone.
  HostWindow(viewpagesPane)->Validate();
  HostWindow(outputWin)->Validate();
  host::Event progress(kReaderClass, 3);
  host::SendEvent(nullptr, progress);
  EXPECT_FALSE(HostWindow(viewpagesPane)->InvalidBounds().Empty());
  EXPECT_TRUE(HostWindow(outputWin)->InvalidBounds().Empty());
  // Posted from a worker, as the reading task does, it runs on the main thread.
  HostWindow(viewpagesPane)->Validate();
  std::thread worker([] { host::PostEvent(nullptr, host::Event(kReaderClass, 3)); });
  // Joining first guarantees that the event is in the queue before the main thread drains it.
  worker.join();
  host::DrainMainQueue();
  EXPECT_FALSE(HostWindow(viewpagesPane)->InvalidBounds().Empty());
  EXPECT_TRUE(HostWindow(outputWin)->InvalidBounds().Empty());
  // A kind the reader does not post is not taken.
  host::Event other(kReaderClass, 6);
  EXPECT_EQ(host::kEventNotHandled, Event_Dispatcher(nullptr, other));
}

TEST_F(AppDispatchTest, CommandsRunAndStillLeaveTheEventToTheSystem) {
  // Each row gives a menu command, the answer expected from the dispatcher and the one note it
  // should leave. Most rows expect kEventNotHandled even though the command ran, so the answer
  // alone does not tell whether anything happened.
  struct Case {
    int command;
    int answer;
    const char* standIn;  // null: none noted
  } cases[] = {
      {20001, host::kEventNotHandled, "OpenAboutDlg"},
      {20002, host::kEventNotHandled, nullptr},
      {20903, host::kEventNotHandled, "OpenClefDlg"},
      {20704, host::kEventNotHandled, "outputKey 24"},
      {20707, host::kEventNotHandled, "outputKey 127"},
      {21507, host::kEventNotHandled, "scannedKey 127"},
      {21301, host::kEventNotHandled, "CreateRest 1"},
      {20302, host::kEventNotHandled, "AdjustNotesStaff 1"},
      {23701, host::kEventNotHandled, "FileOpen 0"},
      {23902, host::kEventNotHandled, "FileOpen 1"},
      {23809, host::kEventNotHandled, "OpenQuickPrefs 20 0"},
      {23710, host::kEventNoErr, nullptr},
      {53002, host::kEventNoErr, nullptr},
      {21516, host::kEventNotHandled, nullptr},
      {23601, host::kEventNotHandled, "PlayMIDI"},
      {53006, host::kEventNotHandled, "OpenPreferencesDlg"},
      {20101, host::kEventNotHandled, nullptr},  // no scanned-image window: ignored
      {20102, host::kEventNotHandled, nullptr},
      {29999, host::kEventNotHandled, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, Choose(c.command)) << c.command;
    const std::vector<std::string> noted = TakeStandIns();
    if (c.standIn) {
      // The whole list is compared, so a command that leaves its note twice, or a second note
      // beside it, fails as well.
      EXPECT_EQ(std::vector<std::string>{c.standIn}, noted) << c.command;
    } else {
      EXPECT_TRUE(noted.empty()) << c.command;
    }
  }
  // Scan one page from the toolbar, and a rescan, set the scan flags.
  PreviewMode = false;
  // The value 3 is there to be recognised: the rescan must copy currScan into origCurrScan. Both
  // currScan and rescan are put back below because SetUp does not reset them.
  currScan = 3;
  Command(53002);
  EXPECT_TRUE(ScanningOnePageOnly && ScanningFirstPage && !rescan);
  Choose(21516);
  EXPECT_TRUE(rescan);
  EXPECT_EQ(3, origCurrScan);
  currScan = -1;
  rescan = false;
  // A save that saved answers 1; one that did not falls back to Save As.
  g_saveSucceeds = true;
  EXPECT_EQ(kCommandSaved, Choose(23805));
  g_saveSucceeds = false;
  EXPECT_EQ(host::kEventNotHandled, Choose(23905));
  // The first save succeeds and logs 23805 alone. The second fails, so 23905 is followed by -23905
  // from Save As, with the same command passed on.
  EXPECT_EQ((std::vector<int>{23805, 23905, -23905}), g_saves);
  // A menu that cannot be found and an unknown help item are not taken.
  EXPECT_EQ(host::kEventNotHandled, Command(0, 0, 4));
  EXPECT_TRUE(TakeStandIns().empty());
  // The Help items without their IDs go where the IDs go.
  Command(0, kHelpMenuId, 5);
  Command(0, kHelpMenuId, 7);
  EXPECT_EQ((std::vector<std::string>{"OpenDocument", "OpenWebPage"}), TakeStandIns());
}

TEST_F(AppDispatchTest, KeySignatureAndBarlineItemsGiveTheirCodes) {
  std::vector<std::string> want;
  for (int c = 21101; c <= 21117; ++c) {
    Choose(c);
    if (c == 21108 || c == 21110) continue;
    // The codes run without a gap although two commands in the range give none: 21101 to 21107
    // become 0 to 6, 21109 becomes 7, and 21111 to 21117 become 8 to 14. Commands 21108 and 21110
    // are still sent, and the final comparison fails if they note anything.
    const int k = c <= 21107 ? c - 21101 : c == 21109 ? 7 : c - 21103;
    want.push_back("CreateMajKeysig " + std::to_string(k));
  }
  Choose(21209);
  want.push_back("CreateMinKeysig 7");
  // Eight commands are sent but seven barline codes are expected, so one of them must leave no
  // note.
  for (int c = 21801; c <= 21808; ++c) Choose(c);
  for (int b = 0; b <= 6; ++b) want.push_back("CreateBarline " + std::to_string(b));
  EXPECT_EQ(want, TakeStandIns());
}

TEST_F(AppDispatchTest, ViewCommandsFlipTheirFlagAndTickTheItem) {
  Menu_InstallBar(kScoreBar);
  outputWin = MakeWindow(host::WindowClass::Document, 100, 300);
  const bool before = DrawBeatCount;
  Choose(20805);
  EXPECT_NE(before, DrawBeatCount);
  // The items vector counts from 0 while commands count from 1, so item 5 of menu 208 is items[4].
  EXPECT_EQ(DrawBeatCount, Menu_Find(208)->items[4].checked);
  EXPECT_FALSE(HostWindow(outputWin)->InvalidBounds().Empty());
  Choose(20805);
  EXPECT_EQ(before, DrawBeatCount);
  // The pane's toggle from a toolbar button (a command with no menu).
  Command(53003);
  EXPECT_EQ(std::vector<std::string>{"ToggleViewPagesPane"}, TakeStandIns());
}

TEST_F(AppDispatchTest, ScoreZoomToFitStaysWithinItsLimits) {
  for (double z : {0.01, 0.1, 1.5, 8.0, 40.0}) {
    const double held = ClampScoreZoom(z);
    EXPECT_GE(held, 0.1) << z;
    EXPECT_LE(held, 8.0) << z;
  }
  EXPECT_DOUBLE_EQ(1.5, ClampScoreZoom(1.5));
  // A NaN is neither below the lower limit nor above the upper one, so a clamp built only from
  // those two comparisons could let it through. It has to come out as the lower limit.
  EXPECT_DOUBLE_EQ(0.1, ClampScoreZoom(std::nan("")));
  outputZoomFit = false;
  Choose(24701);
  EXPECT_TRUE(outputZoomFit);
  Choose(24703);
  EXPECT_FALSE(outputZoomFit);
}

TEST_F(AppDispatchTest, TheToolbarMovesTheWindowsTopsByItsHeightAndBack) {
  Menu_InstallBar(kScoreBar);
  mainWin = MakeWindow(host::WindowClass::Toolbar, 22, 40);
  outputWin = MakeWindow(host::WindowClass::Document, 200, 300);
  scannedWin = MakeWindow(host::WindowClass::Document, 210, 300);
  viewpagesPane = MakeWindow(host::WindowClass::Floating, 220, 300);
  const int h = HostWindow(mainWin)->Structure().bottom - HostWindow(mainWin)->Structure().top;
  std::vector<host::PortRect> at;
  for (WindowRef w : {outputWin, scannedWin, viewpagesPane}) at.push_back(HostWindow(w)->Structure());
  // SetUp does not set ViewToolbar, so the test reads its present value and works from either
  // state.
  const bool shown = ViewToolbar;
  Choose(20801);
  EXPECT_EQ(!shown, ViewToolbar);
  EXPECT_EQ(ViewToolbar, Menu_Find(208)->items[0].checked);
  EXPECT_EQ(ViewToolbar, HostWindow(mainWin)->Visible());
  // Showing the toolbar pushes the tops down by its height h and hiding it pulls them up by h. The
  // bottoms must stay where they were, so the windows change height instead of sliding.
  const int step = ViewToolbar ? h : -h;
  size_t i = 0;
  for (WindowRef w : {outputWin, scannedWin, viewpagesPane}) {
    host::PortRect s = HostWindow(w)->Structure();
    EXPECT_EQ(at[i].top + step, s.top) << w;
    EXPECT_EQ(at[i].bottom, s.bottom) << w;
    ++i;
  }
  Rect standard;
  ASSERT_TRUE(GetStandardState(outputWin, &standard));
  Rect area;
  GetClientRect(0, &area);
  EXPECT_EQ(area.top + 22, standard.top);
  Choose(20801);
  EXPECT_EQ(shown, ViewToolbar);
  i = 0;
  for (WindowRef w : {outputWin, scannedWin, viewpagesPane})
    EXPECT_EQ(at[i++].top, HostWindow(w)->Structure().top) << w;
}

TEST_F(AppDispatchTest, EachEnablingRowFollowsItsCondition) {
  Menu_InstallBar(kScoreBar);
  // These menus are fetched one by one so that Menu_Find can reach them in addition to the
  // installed bar.
  Menu_GetResource(215);
  Menu_GetResource(217);
  Menu_GetResource(218);
  Menu_GetResource(203);
  Menu_GetResource(237);
  // Takes a command number apart as Choose does, with 20706 giving menu 207 and items[5]. A menu
  // that cannot be found reads as disabled.
  auto enabled = [](unsigned c) {
    MenuRef m = Menu_Find(int16_t(c / 100));
    return m && m->items[c % 100 - 1].enabled;
  };
  int stave = -1;
  bool emptyCut = true;
  // The hooks capture by reference, so assigning stave and emptyCut in the loop changes what the
  // next enabling pass sees.
  AppCommandHooksInUse().selStave = [&] { return stave; };
  AppCommandHooksInUse().cuttingBlockEmpty = [&] { return emptyCut; };
  // The rows differ so that conditions can be told apart. The third has a selection, a cut block
  // and a stave, yet its page is uneditable and in preview, so 20704, 20706 and 21507 must all be
  // off. The fourth has a cut block but no selection, so 20706 is on while 20704 is off.
  struct State {
    int pages;
    bool uneditable;
    int edit;
    bool cut;
    int stave;
    bool preview;
    int current;
  } states[] = {
      {0, false, -1, false, -1, false, 0}, {2, false, 0, true, 1, false, 1},
      {2, true, 0, true, 1, true, 0},      {2, false, -1, true, -1, false, 2},
  };
  for (const State& s : states) {
    NumPages = s.pages;
    ShownPage().uneditable = s.uneditable;
    editrectn = s.edit;
    // Held at 0 so that the expected selection depends on editrectn alone.
    nedmults = 0;
    emptyCut = !s.cut;
    stave = s.stave;
    PreviewMode = s.preview;
    CurrentPage = s.current;
    // The event names menu 207, yet the checks below cover items in other menus too: one enabling
    // pass has to bring all of them up to date.
    MenuEvent(kEventMenuEnableItems, 207);
    const bool editable = s.pages > 0 && !s.uneditable, selected = s.edit >= 0;
    for (unsigned c : {20704u, 20705u, 20707u, 20709u, 20301u, 20302u, 24904u})
      EXPECT_EQ(editable && selected, enabled(c)) << c;
    EXPECT_EQ(editable, enabled(20708));
    EXPECT_EQ(editable && s.cut, enabled(20706));
    EXPECT_EQ(canUndo(), enabled(20701));
    EXPECT_EQ(s.pages > 0, enabled(23813));
    EXPECT_FALSE(enabled(23713));
    EXPECT_FALSE(enabled(21804));
    for (unsigned c : {21504u, 21505u, 21506u, 21508u}) EXPECT_FALSE(enabled(c)) << c;
    for (unsigned c : {21507u, 21509u}) EXPECT_EQ(s.stave >= 0 && !s.preview, enabled(c)) << c;
    EXPECT_EQ(!s.preview, enabled(21511));
    EXPECT_EQ(!s.preview, Menu_Find(217)->enabled);
    for (unsigned c : {21702u, 21703u, 21705u}) EXPECT_EQ(s.current != 0, enabled(c)) << c;
  }
  // SetUp resets NumPages and CurrentPage but not PreviewMode, uneditable or editrectn, so they
  // are put back here for the tests that follow.
  PreviewMode = false;
  NumPages = CurrentPage = 0;
  ShownPage().uneditable = false;
  editrectn = -1;
  // Opening the score's view menu offers full detail only with a page image.
  for (bool image : {true, false}) {
    ShownPage().imageexists = image;
    MenuEvent(kEventMenuOpening, 208);
    EXPECT_EQ(image, enabled(20803));
  }
}

TEST_F(AppDispatchTest, OpeningAFileMenuRebuildsItsRecentItemsOnce) {
  Menu_InstallBar(kStartBar);
  const size_t bare = Menu_Find(237)->items.size();
  MenuEvent(kEventMenuOpening, 237);
  EXPECT_EQ(bare, Menu_Find(237)->items.size());  // no recent files: no separator
  g_NRecentFiles = 2;
  std::u16string a = u"Music:Scores:Waltz.opt", b = u"Music:Scores:March.opt";
  // The extra element copies the terminating zero, which marks where the path ends in the list
  // entry.
  std::copy(a.c_str(), a.c_str() + a.size() + 1, g_RecentFileList[0]);
  std::copy(b.c_str(), b.c_str() + b.size() + 1, g_RecentFileList[1]);
  MenuEvent(kEventMenuOpening, 237);
  // The second opening must replace the recent items, not add another set.
  MenuEvent(kEventMenuOpening, 237);
  MenuRef file = Menu_Find(237);
  // Two files add three items, the two entries and one separator. They go in before the end of the
  // menu, so command 32017 moves down to items[17]. Each label is the entry's number and the last
  // part of its colon-separated path, and entry i gets command 32007 + i.
  ASSERT_EQ(bare + 3, file->items.size());
  EXPECT_TRUE(file->items[13].separator);
  EXPECT_EQ(u"1 Waltz.opt", file->items[14].text);
  EXPECT_EQ(32007u, file->items[14].command);
  EXPECT_EQ(u"2 March.opt", file->items[15].text);
  EXPECT_EQ(32008u, file->items[15].command);
  EXPECT_TRUE(file->items[16].separator);
  EXPECT_EQ(32017u, file->items[17].command);
  EXPECT_EQ(3, nInitRecentItems);
  g_NRecentFiles = 0;
  MenuEvent(kEventMenuOpening, 237);
  EXPECT_EQ(bare, Menu_Find(237)->items.size());
  // A recent-file command opens its entry through the open queue; one whose
  // entry has gone is ignored.
  static std::vector<std::u16string> opened;
  // The vector is static so that the lambda can use it without a capture. It therefore keeps its
  // contents if the test is run again in the same process, hence the clear.
  opened.clear();
  g_OpenQueueLinks.LoadManscrpt = [](const message_block* m) { opened.push_back(m->path); };
  // The list still holds the second path here, but the count is 0. The count decides whether an
  // entry exists, so nothing is opened.
  Command(32008);
  EXPECT_TRUE(opened.empty());
  g_NRecentFiles = 2;
  Command(32008);
  EXPECT_EQ(std::vector<std::u16string>{b}, opened);
  EXPECT_EQ(0, g_NFilesToOpen);
  g_OpenQueueLinks.LoadManscrpt = nullptr;
  g_NRecentFiles = 0;
}

TEST_F(AppDispatchTest, QuitAsksAboutAnUnsavedScoreAndQuitsOnlyWhenItIsSafe) {
  // While a page is read: 1226 and nothing changes.
  ReadingThread.store(1);
  outputSaved = false;
  // A result of 1 means the quit was refused. The single alert shows that the save question is not
  // asked while reading, although the score is unsaved.
  EXPECT_EQ(1, QuitApplication());
  ReadingThread.store(0);
  ASSERT_EQ(1u, g_alerts.size());
  EXPECT_NE(std::string::npos, g_alerts[0].find("cannot quit"));
  EXPECT_FALSE(quit);
  // Only a result of 0 sets quit. Don't Save quits and leaves outputSaved false, while Save with a
  // failing save behaves like Cancel, so the score is not lost.
  struct Case {
    int answer;  // 1 Save, 2 Cancel, 3 Don't Save
    bool saves;
    int result;
    bool savedAfter;
  } cases[] = {
      {2, true, 1, false}, {3, true, 0, false}, {1, true, 0, true}, {1, false, 1, false},
  };
  for (const Case& c : cases) {
    outputSaved = false;
    quit = false;
    g_alerts.clear();
    g_saveSucceeds = c.saves;
    host::SetScriptedAnswers({c.answer});
    EXPECT_EQ(c.result, QuitApplication()) << c.answer;
    ASSERT_EQ(1u, g_alerts.size());
    EXPECT_NE(std::string::npos, g_alerts[0].find("Save it before quitting")) << c.answer;
    EXPECT_EQ(c.result == 0, quit) << c.answer;
    EXPECT_EQ(c.savedAfter, outputSaved) << c.answer;
  }
  // The quit item and the desktop's quit reach the same question.
  outputSaved = false;
  quit = false;
  host::SetScriptedAnswers({2});
  Command(kCommandQuit);
  Command(host::FourCC("quit"));
  EXPECT_FALSE(quit);
  // The scripted Cancel must be used up, which shows that the question was really asked.
  EXPECT_EQ(0u, host::ScriptedAnswersLeft());
  outputSaved = true;
}

TEST_F(AppDispatchTest, NoCommandIsTakenWhileAModalDialogRuns) {
  {
    // The modal state lasts until the inner block ends. The same About command is then sent again
    // to show that it was the dialog that held it back.
    host::ModalScope modal;
    Choose(20001);
    Command(53003);
  }
  EXPECT_TRUE(TakeStandIns().empty());
  Choose(20001);
  EXPECT_EQ(std::vector<std::string>{"OpenAboutDlg"}, TakeStandIns());
}

TEST_F(AppDispatchTest, AMenuDescriptionThatDoesNotMatchTheCommandsIsRefused) {
  struct Case {
    const char* lines;
    const char* error;  // "" when taken
  } cases[] = {
      {"item\t207\t1\tUndo\nitem\t207\t2\tRedo\nitem\t207\t3\tMystery\n", "menus.tsv:4: item 3"},
      {"item\t207\t1\t-\n", "menus.tsv:2: separator at command 20701"},
      {"item\t207\t1\tUndo\nitem\t207\t2\tRedo\nitem\t207\t3\tLater\t\toff\n", ""},
  };
  for (const Case& c : cases) {
    std::map<int, MenuResource> table;
    std::string error;
    const bool taken = ParseMenuResources(std::string("menu\t207\tEdit\n") + c.lines, "menus.tsv",
                                          &table, &error);
    EXPECT_EQ(*c.error == 0, taken) << c.lines;
    if (*c.error) {
      // Position 0 means that the message must begin with the expected text; whatever follows it
      // is not checked.
      EXPECT_EQ(0u, error.find(c.error)) << error;
    }
  }
}

}  // namespace
