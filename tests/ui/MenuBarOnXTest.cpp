// The menu bar on a real X server: the bar of the window in front, a file
// menu opened with xdotool showing the recent files, one of them opened, an
// item ticked, and pop-up menus answering the item chosen or 0.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/RecentFiles.h"
#include "host/MenuBar.h"
#include "imageinput/OpenQueue.h"
#include "host/Thread.h"
#include "host/gtk/Display.h"
#include "platform/Gfx.h"
#include "platform/Menu.h"
#include "rendering/EditorState.h"
#include "support/core/RunTool.h"
#include "ScreenShots.h"
#include "ui/AppDispatch.h"
#include "ui/MenuBarView.h"
#include "ui/WindowMenus.h"

namespace {

const std::string kGoldens = std::string(TM_TEST_DATA) + "/ui/";
// The bar's left part: every bar's menus fit in it.
const host::PortRect kBarStrip{0, 0, 640, 22};

void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};
bool Find(int menu, int item, Box* b) {
  return host::gtk::MenuBarItemBounds(menu, item, &b->left, &b->top, &b->right, &b->bottom);
}
void ClickOn(const Box& b) {
  XDo({"mousemove", std::to_string((b.left + b.right) / 2), std::to_string((b.top + b.bottom) / 2)});
  XDo({"click", "1"});
}

// Keys sent while a pop-up's own loop runs.
int32_t PopUpWithKeys(MenuRef menu, std::vector<std::string> keys) {
  auto* pending = new std::vector<std::string>(std::move(keys));
  g_timeout_add(300, [](gpointer data) -> gboolean {
    auto* k = static_cast<std::vector<std::string>*>(data);
    std::vector<std::string> args = {"key"};
    args.insert(args.end(), k->begin(), k->end());
    testsupport::RunProgram("/usr/bin/xdotool", args);
    delete k;
    return G_SOURCE_REMOVE;
  }, pending);
  return PopUpMenuSelect(menu, 200, 300, 1);
}

class MenuBarOnX : public ::testing::Test {
 protected:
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
    Menu_SetObserver(nullptr);
    Menu_DisposeAll();
    host::SetMenuBar(host::MenuBarView{});
    g_NRecentFiles = 0;
    XDo({"key", "Escape"});
  }
  static bool started_;
};
bool MenuBarOnX::started_ = false;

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
  std::copy(a.c_str(), a.c_str() + a.size() + 1, g_RecentFileList[0]);
  std::copy(b.c_str(), b.c_str() + b.size() + 1, g_RecentFileList[1]);
  host::gtk::Settle();
  Box title;
  ASSERT_TRUE(Find(238, 0, &title));
  ClickOn(title);
  Box recent;
  ASSERT_TRUE(Find(238, 16, &recent));  // the second recent file, shown
  EXPECT_EQ(u"2 March.opt", Menu_Find(238)->items[15].text);
  Box first, last;
  ASSERT_TRUE(Find(238, 1, &first));
  ASSERT_TRUE(Find(238, 18, &last));
  EXPECT_EQ(0, uitest::DifferFromGolden(host::PortRect{first.left, first.top, last.right, last.bottom},
                                        kGoldens + "file-menu-recent.png"));
  // The recent file chosen is opened.
  static std::vector<std::u16string> opened;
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
  EXPECT_EQ(DrawBeatCount, Menu_Find(208)->items[4].checked);
  DrawBeatCount = before;
  DeleteSubMenus(kScoreBar);
}

TEST_F(MenuBarOnX, APopUpAnswersTheItemChosenOrNothing) {
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);
  ASSERT_NE(nullptr, zoomMenu);
  EXPECT_EQ(0, PopUpWithKeys(zoomMenu, {"Escape"}));
  EXPECT_EQ((247 << 16) | 1, PopUpWithKeys(zoomMenu, {"Down", "Return"}));
  DeleteSubMenus(kScoreBar);
}

}  // namespace
