/*
 * Checks that the menu bar on the display mirrors the menu model, and that shortcut keys reach the
 * command handlers. The fixture installs the view as the model's observer and points the save
 * hooks at g_saves. The tests then change the model and read the result back through
 * host::CurrentMenuBar, or press a key and look at what was recorded. The menus, hooks and records
 * are global, so they are reset around every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ScoreFile.h"
#include "host/Dialog.h"
#include "host/MenuBar.h"
#include "host/Thread.h"
#include "platform/Menu.h"
#include "ui/AppDispatch.h"
#include "ui/MenuBarView.h"
#include "ui/WindowMenus.h"

namespace {

const std::string kMenus = std::string(TM_RESOURCES) + "/menus.tsv";
std::vector<int> g_saves;

class MenuBarViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    std::string error;
    ASSERT_TRUE(LoadMenuResources(kMenus, &error)) << error;
    Menu_DisposeAll();
    InstallAppDispatcher();
    AppCommandHooksInUse() = AppCommandHooks{};
    AppStandIns().clear();
    InstallMenuBarView();
    g_saves.clear();
    // The comma expression records the command and then returns 0. FileSaveAs stores the negated
    // command, so one list shows which hook ran and in what order.
    g_ScoreDocHooks.FileSave = [](int c) { return g_saves.push_back(c), 0; };
    g_ScoreDocHooks.FileSaveAs = [](int c) { g_saves.push_back(-c); };
  }
  void TearDown() override {
    // The observer goes first, so that disposing of the menus is no longer reported to the
    // display.
    Menu_SetObserver(nullptr);
    Menu_DisposeAll();
    host::SetMenuBar(host::MenuBarView{});
    g_ScoreDocHooks.FileSave = nullptr;
    g_ScoreDocHooks.FileSaveAs = nullptr;
  }
  // Item numbers start at 1 and the vector at 0. A missing menu or item throws from at() and fails
  // the test.
  static const host::MenuItemView& Item(int16_t menu, int item) {
    return host::CurrentMenuBar().menus.at(menu).items.at(size_t(item) - 1);
  }
};

TEST_F(MenuBarViewTest, TheDisplaysBarFollowsTheModel) {
  Menu_InstallBar(kStartBar);
  EXPECT_EQ((std::vector<int16_t>{200, 237, 204, 205, 201, kHelpMenuId}), host::CurrentMenuBar().bar);
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);  // as the score window's activation does
  const host::MenuBarView& view = host::CurrentMenuBar();
  EXPECT_EQ(238, view.bar[1]);
  EXPECT_EQ(0u, view.menus.count(237));
  // The submenus the bar opens come with it.
  for (int16_t sub : {247, 210, 211, 218, 203, 243}) EXPECT_EQ(1u, view.menus.count(sub)) << sub;
  EXPECT_EQ(u8"Zoom", view.menus.at(247).title);
  // Enabling, ticks and inserted items reach the display.
  EnableMenuItem(20704, false);
  EXPECT_FALSE(Item(207, 4).enabled);
  CheckMenuItem(Menu_Find(208), 5, true);
  EXPECT_TRUE(Item(208, 5).checked);
  // Inserting after item 14 makes the new entry item 15.
  UniInsertMenu(Menu_Find(238), u"1 Waltz.opt", 14, 32007);
  EXPECT_EQ("1 Waltz.opt", Item(238, 15).text);
  EXPECT_EQ('S', Item(238, 5).key);
  EXPECT_TRUE(Item(238, 6).shift);
  DeleteSubMenus(kScoreBar);
  EXPECT_EQ(0u, host::CurrentMenuBar().menus.count(247));
}

// A command is the menu number times 100 plus the item, so 23805 is item 5 of menu 238. The two
// keys taken leave three entries, because item 5 reaches both FileSave and FileSaveAs.
TEST_F(MenuBarViewTest, CtrlShortcutsChooseOnlyTheFileItems) {
  Menu_InstallBar(kScoreBar);
  struct Case {
    char key;
    bool shift;
    bool taken;
  } cases[] = {{'S', false, true}, {'s', true, true}, {'A', false, false}, {'Z', false, false},
               {'C', false, false}};
  for (const Case& c : cases) EXPECT_EQ(c.taken, host::TakeMenuShortcut(c.key, c.shift)) << c.key;
  EXPECT_EQ((std::vector<int>{23805, -23805, -23806}), g_saves);
  // Ctrl+O opens; in the start-up bar Save is off and its key does nothing.
  EXPECT_TRUE(host::TakeMenuShortcut('O', false));
  EXPECT_EQ(std::vector<std::string>{"FileOpen 0"}, AppStandIns());
  Menu_InstallBar(kStartBar);
  g_saves.clear();
  EXPECT_FALSE(host::TakeMenuShortcut('S', false));
  EXPECT_TRUE(g_saves.empty());
  // Nothing while a modal dialog runs.
  host::ModalScope modal;
  AppStandIns().clear();
  EXPECT_FALSE(host::TakeMenuShortcut('O', false));
  EXPECT_TRUE(AppStandIns().empty());
}

// With no display to choose from, the answer is 0, the same as for a null menu.
TEST_F(MenuBarViewTest, APopUpWithoutADisplayIsDismissed) {
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);
  EXPECT_EQ(0, PopUpMenuSelect(zoomMenu, 100, 100, 1));
  EXPECT_EQ(0, PopUpMenuSelect(nullptr, 100, 100, 1));
  DeleteSubMenus(kScoreBar);
}

}  // namespace
