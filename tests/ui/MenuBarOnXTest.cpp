// The menu bar on a real X server: the bar of the window in front, a file
// menu opened with xdotool showing the recent files, one of them opened, an
// item ticked, and pop-up menus answering the item chosen or 0.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "document/RecentFiles.h"
#include "document/ScanIndex.h"
#include "host/Events.h"
#include "host/MenuBar.h"
#include "host/Window.h"
#include "imageinput/OpenQueue.h"
#include "host/Thread.h"
#include "host/gtk/Display.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "reading/task/ReadingTask.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "support/core/RunTool.h"
#include "ScreenShots.h"
#include "ui/AppDispatch.h"
#include "ui/DocumentWindows.h"
#include "ui/MenuBarView.h"
#include "ui/ViewPages.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowMenus.h"
#include "ui/WindowStandIns.h"
#include "support/ui/CloseWindows.h"

namespace {

const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";
// The bar's left part: every bar's menus fit in it.
const host::PortRect kBarStrip{0, 0, 640, 22};

// Settles the display after each command, so that the next check in a test sees what the key or
// click did.
void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Item 0 is the menu's title in the bar and its items count from 1, while `Menu_Find(...)->items`
// counts from 0. False means that no such place is on the screen, as for a menu of a bar not
// installed.
bool Find(int menu, int item, Box* b) {
  return host::gtk::MenuBarItemBounds(menu, item, &b->left, &b->top, &b->right, &b->bottom);
}
// Moves and clicks in two commands, so the bar has handled the pointer's arrival before the button
// goes down.
void ClickOn(const Box& b) {
  XDo({"mousemove", std::to_string((b.left + b.right) / 2), std::to_string((b.top + b.bottom) / 2)});
  XDo({"click", "1"});
}

// Keys sent while a pop-up's own loop runs.
int32_t PopUpWithKeys(MenuRef menu, std::vector<std::string> keys) {
  // On the heap because the timer's callback takes a single pointer. The callback owns the vector:
  // it runs once and deletes it.
  auto* pending = new std::vector<std::string>(std::move(keys));
  // Set before the menu opens, because PopUpMenuSelect returns after the choice is made. The 300
  // ms give the menu time to be up before the keys arrive.
  g_timeout_add(300, [](gpointer data) -> gboolean {
    auto* k = static_cast<std::vector<std::string>*>(data);
    std::vector<std::string> args = {"key"};
    args.insert(args.end(), k->begin(), k->end());
    // Runs xdotool directly and not through XDo, whose Settle would run inside the pop-up's own
    // loop.
    testsupport::RunProgram("/usr/bin/xdotool", args);
    delete k;
    return G_SOURCE_REMOVE;
  }, pending);
  return PopUpMenuSelect(menu, 200, 300, 1);
}

// The redraws of the score window, its strip and the scanned-image window
// while one lives, each counted and not drawn.
int g_redraws[kRedrawWindows] = {};
class CountedRedraws {
 public:
  // Saves the whole table but replaces three entries. Any other window's redraw stays as it was
  // and still draws.
  CountedRedraws() {
    std::copy(std::begin(g_WindowRedraw), std::end(g_WindowRedraw), saved_);
    g_WindowRedraw[int(RedrawWindow::Score)] = [](int, int, host::Port*, PageRect*) {
      ++g_redraws[int(RedrawWindow::Score)];
    };
    g_WindowRedraw[int(RedrawWindow::Strip)] = [](int, int, host::Port*, PageRect*) {
      ++g_redraws[int(RedrawWindow::Strip)];
    };
    g_WindowRedraw[int(RedrawWindow::Scanned)] = [](int, int, host::Port*, PageRect*) {
      ++g_redraws[int(RedrawWindow::Scanned)];
    };
    Zero();
  }
  ~CountedRedraws() { std::copy(std::begin(saved_), std::end(saved_), g_WindowRedraw); }
  // Lets a test start the count again halfway, for instance once a menu is open and its own
  // effects are past.
  static void Zero() { std::fill(std::begin(g_redraws), std::end(g_redraws), 0); }
  static int Of(RedrawWindow w) { return g_redraws[int(w)]; }

 private:
  WindowRedrawFn saved_[kRedrawWindows] = {};
};

// The document windows and the pane of a test, gone however it ends.
struct OwnWindows {
  OwnWindows() {
    InstallWindowHooks();
    Event_Initialise();
    ResetViewPagesForTesting();
  }
  // Closes the windows before the hooks are cleared and the ids put back. The tests take an id
  // above 9 as a real window, so 1, 2 and 0 all read as none.
  ~OwnWindows() {
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    viewpagesPane = outimageWin = outputBar = scannedBar = paletteWin = detailWin = 0;
    detailToolWin.window = paletteToolWin.window = 0;
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    ResetViewPagesForTesting();
    host::gtk::Settle();
  }
};

class MenuBarOnX : public ::testing::Test {
 protected:
  // A display that fails to start leaves `started_` false, and SetUp then fails each test with the
  // reason already on stderr.
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    if (!started_) std::fprintf(stderr, "no display: %s\n", why.c_str());
    GFX_Setup();
  }
  static void TearDownTestSuite() { host::gtk::StopDisplay(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    std::string error;
    ASSERT_TRUE(LoadMenuResources(std::string(TM_SOURCE_DIR) + "/resources/menus.tsv", &error)) << error;
    Menu_DisposeAll();
    InstallAppDispatcher();
    InstallMenuBarView();
    g_NRecentFiles = 0;
  }
  void TearDown() override {
    // The observer goes first, so that disposing of the menus reports to nobody.
    Menu_SetObserver(nullptr);
    Menu_DisposeAll();
    host::SetMenuBar(host::MenuBarView{});
    g_NRecentFiles = 0;
    // Closes a menu that a test left open, which would otherwise take the next test's clicks.
    XDo({"key", "Escape"});
  }
  static bool started_;
};
bool MenuBarOnX::started_ = false;

// Menus 237, 238 and 239 each belong to one of the three bars, so finding the new one, and no
// longer the old, shows that the bar was replaced. The pictures must match exactly here, with no
// budget of changed pixels.
TEST_F(MenuBarOnX, TheBarAcrossTheTopShowsTheBarInstalled) {
  Menu_InstallBar(kStartBar);
  host::gtk::Settle();
  Box file;
  ASSERT_TRUE(Find(237, 0, &file));
  EXPECT_EQ(0, file.top);
  EXPECT_LE(file.bottom, 22);
  EXPECT_EQ(0, uitest::DifferFromGolden(kBarStrip, kGoldens + "menubar-166.png"));
  Menu_InstallBar(kScoreBar);
  host::gtk::Settle();
  Box none;
  EXPECT_FALSE(Find(237, 0, &none));
  EXPECT_TRUE(Find(238, 0, &file));
  EXPECT_EQ(0, uitest::DifferFromGolden(kBarStrip, kGoldens + "menubar-167.png"));
  Menu_InstallBar(kScannedBar);
  host::gtk::Settle();
  EXPECT_TRUE(Find(239, 0, &file));
  EXPECT_TRUE(Find(215, 0, &file));
  EXPECT_EQ(0, uitest::DifferFromGolden(kBarStrip, kGoldens + "menubar-168.png"));
}

TEST_F(MenuBarOnX, AFileMenuOpensWithItsRecentFilesAndAViewItemTicks) {
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);
  g_NRecentFiles = 2;
  const std::u16string a = u"Music:Waltz.opt", b = u"Music:March.opt";
  // The extra unit copied is the ending null, which marks where the path stops in its fixed array.
  std::copy(a.c_str(), a.c_str() + a.size() + 1, g_RecentFileList[0]);
  std::copy(b.c_str(), b.c_str() + b.size() + 1, g_RecentFileList[1]);
  host::gtk::Settle();
  Box title;
  ASSERT_TRUE(Find(238, 0, &title));
  ClickOn(title);
  Box recent;
  ASSERT_TRUE(Find(238, 16, &recent));  // the second recent file, shown
  // Item 16 on the screen is `items[15]`. Its text is the file's place in the list and its name,
  // without the "Music:" in front.
  EXPECT_EQ(u"2 March.opt", Menu_Find(238)->items[15].text);
  Box first, last;
  // The picture runs from the top left of item 1 to the bottom right of item 18, so it holds the
  // items and leaves out the title in the bar.
  ASSERT_TRUE(Find(238, 1, &first));
  ASSERT_TRUE(Find(238, 18, &last));
  EXPECT_EQ(0, uitest::DifferFromGolden(host::PortRect{first.left, first.top, last.right, last.bottom},
                                        kGoldens + "file-menu-recent.png"));
  // The recent file chosen is opened.
  static std::vector<std::u16string> opened;
  // Static storage outlives a run of the test, so paths from an earlier run are dropped here.
  opened.clear();
  g_OpenQueueLinks.LoadManscrpt = [](const message_block* m) { opened.push_back(m->path); };
  ClickOn(recent);
  g_OpenQueueLinks.LoadManscrpt = nullptr;
  EXPECT_EQ(std::vector<std::u16string>{b}, opened);
  const bool before = DrawBeatCount;
  ASSERT_TRUE(Find(208, 0, &title));
  ClickOn(title);
  Box badTiming;
  ASSERT_TRUE(Find(208, 5, &badTiming));
  ClickOn(badTiming);
  EXPECT_NE(before, DrawBeatCount);
  // The flag and the tick must agree whichever way the click turned them, since the test starts
  // from the flag's current value.
  EXPECT_EQ(DrawBeatCount, Menu_Find(208)->items[4].checked);
  DrawBeatCount = before;
  DeleteSubMenus(kScoreBar);
}

// View > Show bad timing redraws the score window; opening the menu and
// leaving it does not.
TEST_F(MenuBarOnX, ShowBadTimingRedrawsTheScoreWindow) {
  // Declared before the counters and so destroyed after them: the real redraw functions are back
  // in the table before the windows close.
  OwnWindows own;
  CreateOutput();
  host::gtk::Settle();
  ASSERT_GT(outputWin, 9);
  // Away from the menu, so that the menu closing exposes none of it.
  const host::PortRect area = HostWindow(outputWin)->Content();
  SetWindowPos(outputWin, 0, area.left + 600, area.top, 500, 500, 4 | 8);
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);
  host::gtk::Settle();
  // Made after the display has settled, so the first drawing of the new window is not counted.
  CountedRedraws counted;
  const bool before = DrawBeatCount;
  Box view, badTiming;
  ASSERT_TRUE(Find(208, 0, &view));
  ClickOn(view);
  XDo({"key", "Escape"});
  EXPECT_EQ(0, CountedRedraws::Of(RedrawWindow::Score)) << "the menu alone";
  ClickOn(view);
  ASSERT_TRUE(Find(208, 5, &badTiming));
  // The second opening of the menu is wiped from the count, which leaves the click on the item as
  // the cause of any redraw.
  CountedRedraws::Zero();
  ClickOn(badTiming);
  EXPECT_NE(before, DrawBeatCount);
  EXPECT_GT(CountedRedraws::Of(RedrawWindow::Score), 0);
  DrawBeatCount = before;
  DeleteSubMenus(kScoreBar);
}

// A reader's progress posted from a worker thread, as the reading task
// posts it, redraws the pane (its bar shows on the screen) and no document
// window.
TEST_F(MenuBarOnX, AReadersProgressFromAWorkerRedrawsOnlyThePane) {
  OwnWindows own;
  CreateOutput();
  CreateScanned();
  CreateViewPagesPane();
  ASSERT_GT(viewpagesPane, 9);
  HostWindow(viewpagesPane)->SetContent({20, 60, 280, 660});
  ViewPagesClient() = PaneClient{260, 600};
  nScans = 1;
  ScanList[0] = ScanRecord{};
  ScanList[0].scanName[0] = u'p';
  ScanList[0].scanId = 1;
  ScanList[0].flags = SCANFLAG_READ_NEXT;
  SetViewPagesExtent();
  Window_ForceWholeRedraw(viewpagesPane);
  // Moves the pointer away from the pane. XDo also settles, so the redraw forced above is over
  // before the reading state changes.
  XDo({"mousemove", "1430", "890"});
  // The scan is being read, 60 % through; nothing has asked for a redraw.
  ReadingPage = 0;
  ReadingThread.store(1);
  ngreyblocks.store(100);
  greyblockn.store(60);
  CountedRedraws counted;
  const host::PortRect c = HostWindow(viewpagesPane)->Content();
  // One pixel high and 233 wide (237 - 4), cutting across the progress bar. At 60 of 100 blocks
  // about 140 of those pixels would be filled, so asking for more than 100 leaves some slack.
  const host::PortRect row{c.left + 4, c.top + 57 + 8, c.left + 237, c.top + 57 + 9};
  auto green = [&] {
    // Counts pixels close to pure green: red and blue below 16, green above 200, taken from the
    // packed value's three bytes.
    const std::vector<host::Rgb> line = uitest::Screenshot(row);
    return std::count_if(line.begin(), line.end(), [](host::Rgb p) {
      return (p >> 16) < 16 && (p & 0xFF) < 16 && ((p >> 8) & 0xFF) > 200;
    });
  };
  // The progress is already set but not drawn, so green seen later must come from the posted
  // event.
  EXPECT_EQ(0, green());
  std::thread worker([] { host::PostEvent(nullptr, host::Event(kReaderClass, 3)); });
  // Joined before settling, so the event is already posted when the main thread runs its loop.
  worker.join();
  host::gtk::Settle();
  EXPECT_GT(green(), 100) << "the bar drawn";
  EXPECT_EQ(0, CountedRedraws::Of(RedrawWindow::Score));
  EXPECT_EQ(0, CountedRedraws::Of(RedrawWindow::Strip));
  EXPECT_EQ(0, CountedRedraws::Of(RedrawWindow::Scanned));
  ReadingThread.store(0);
  ReadingPage = 0;
  nScans = 0;
}

TEST_F(MenuBarOnX, APopUpAnswersTheItemChosenOrNothing) {
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);
  ASSERT_NE(nullptr, zoomMenu);
  EXPECT_EQ(0, PopUpWithKeys(zoomMenu, {"Escape"}));
  // The answer holds the menu's id in the high 16 bits and the item in the low ones: menu 247,
  // item 1 gives 16187393. Down from the freshly opened menu lands on item 1.
  EXPECT_EQ((247 << 16) | 1, PopUpWithKeys(zoomMenu, {"Down", "Return"}));
  DeleteSubMenus(kScoreBar);
}

}  // namespace
