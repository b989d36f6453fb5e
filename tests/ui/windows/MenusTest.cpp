/*
 * Loads the menu descriptions shipped with the program and checks the menus built from them, then
 * feeds faulty descriptions to the parser. Menu_InstallBar decides which top-level menus exist,
 * while GetSubMenus and DeleteSubMenus fill and clear the global submenu handles of one window.
 * Installed menus are process-wide state, so the fixture disposes of them before and after every
 * test. The parser test needs no fixture, since it writes into a table of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Menu.h"
#include "ui/WindowMenus.h"

namespace {

const std::string kMenus = std::string(TM_RESOURCES) + "/menus.tsv";

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LoadMenuResources(kMenus, &error)) << error;
    Menu_DisposeAll();
  }
  void TearDown() override { Menu_DisposeAll(); }
};

// Commands are found by menu number times 100 plus item, so a line added or removed in the menu
// file would shift every later command of that menu. The table pins items late in their menus,
// where such a shift shows.
TEST_F(MenusTest, TheCommandsSitAtTheirItemNumbers) {
  struct Case {
    int16_t menu;
    int item;
    const char16_t* text;
  } cases[] = {
      {200, 1, u"About Tallowmere…"}, {207, 16, u"Delete Page"},     {208, 14, u"Performance View"},
      {211, 9, u"C major"},           {212, 17, u"A♯ minor"},        {215, 16, u"Rescan This Page"},
      {218, 8, u"Repeat Both"},       {238, 13, u"Print…"},          {217, 5, u"In Place of This Page"},
      {247, 7, u"Zoom Out"},          {216, 12, u"View Pages Pane"}, {209, 10, u"Time Signature…"},
  };
  for (const Case& c : cases) {
    MenuRef m = Menu_GetResource(c.menu);
    ASSERT_NE(nullptr, m) << c.menu;
    // Stops the test before the index below could run past the items.
    ASSERT_GE(int(m->items.size()), c.item) << c.menu;
    EXPECT_EQ(std::u16string(c.text), m->items[size_t(c.item) - 1].text) << c.menu << " " << c.item;
  }
  // Keys 21108 and 21110 are separators between the flats, C and the sharps.
  MenuRef major = Menu_GetResource(211);
  EXPECT_TRUE(major->items[7].separator);
  EXPECT_TRUE(major->items[9].separator);
  // The fixed IDs, the check marks and the states at first.
  EXPECT_EQ(0x70726566u, Menu_GetResource(200)->items[2].command);  // 'pref'
  MenuRef file = Menu_GetResource(237);
  EXPECT_EQ(32017u, file->items[14].command);
  EXPECT_TRUE(file->items[13].separator);
  EXPECT_FALSE(file->items[12].enabled);  // 23713 is never enabled
  EXPECT_TRUE(Menu_GetResource(208)->items[0].toggle);
  EXPECT_FALSE(Menu_GetResource(218)->items[3].enabled);
  EXPECT_EQ(203, Menu_GetResource(249)->items[0].submenu);
}

// Installing a bar drops the menus that only the previous bar used, and looking them up then gives
// null. The Help menu survives with its contents, because its items are added at run time and
// could not be restored from the description.
TEST_F(MenusTest, ActivationInstallsOneBarAtATime) {
  ASSERT_TRUE(Menu_InstallBar(kStartBar));
  ASSERT_NE(nullptr, Menu_Find(kHelpMenuId));
  UniAppendMenu(Menu_Find(kHelpMenuId), u"Tallowmere Help", 32000);
  ASSERT_NE(nullptr, Menu_Find(237));
  ASSERT_TRUE(Menu_InstallBar(kScoreBar));
  EXPECT_EQ(kScoreBar, Menu_InstalledBar());
  EXPECT_EQ(nullptr, Menu_Find(237));  // the start-up file menu went with its bar
  EXPECT_EQ(nullptr, Menu_Find(205));
  ASSERT_NE(nullptr, Menu_Find(238));
  // The Help menu keeps the items added to it.
  ASSERT_EQ(1u, Menu_Find(kHelpMenuId)->items.size());
  ASSERT_TRUE(Menu_InstallBar(kScannedBar));
  EXPECT_EQ(nullptr, Menu_Find(238));
  EXPECT_NE(nullptr, Menu_Find(239));
  EXPECT_FALSE(Menu_InstallBar(250));  // no such bar: nothing changes
  EXPECT_EQ(kScannedBar, Menu_InstalledBar());
}

// The handles are globals shared by the window kinds. They go back to null with their menus, so a
// null check is enough to tell whether a submenu is there.
TEST_F(MenusTest, SubMenusComeAndGoWithTheirWindow) {
  Menu_InstallBar(kScoreBar);
  GetSubMenus(kScoreBar);
  for (MenuRef m : {createKeysigMenu, createKeysigMajMenu, createKeysigMinMenu, createBarrestMenu,
                    createBarlineMenu, createTextMenu, createLineMenu, outputPlayEspressivoMenu,
                    outputPlaySwingMenu, fileSendToMenu, zoomMenu, crossstaffMenu})
    ASSERT_NE(nullptr, m);
  EXPECT_EQ(247, zoomMenu->id);
  EXPECT_TRUE(Menu_SubMenuInstalled(218));
  DeleteSubMenus(kScoreBar);
  EXPECT_EQ(nullptr, createBarlineMenu);
  EXPECT_EQ(nullptr, Menu_Find(218));
  EXPECT_FALSE(Menu_SubMenuInstalled(218));
  GetSubMenus(kScannedBar);
  ASSERT_NE(nullptr, zoomMenu);
  // The same handle serves both windows but refers to different menus: 247 with the score bar, 248
  // with the scanned one.
  EXPECT_EQ(248, zoomMenu->id);
  GetSubMenus(205);  // any other id: nothing
  EXPECT_EQ(nullptr, createKeysigMenu);
}

// Starts from the score bar, so the test also shows that the bar is replaced. Items 4 to 7 of menu
// 204 need a document and are off.
TEST_F(MenusTest, StartMenusDisableTheDocumentCommands) {
  Menu_InstallBar(kScoreBar);
  InstallStartMenus();
  EXPECT_EQ(kStartBar, Menu_InstalledBar());
  for (int item : {4, 5, 6, 7}) EXPECT_FALSE(Menu_Find(204)->items[size_t(item) - 1].enabled) << item;
}

// Errors read file, line, reason, with lines counted from 1 and blank lines included: the unknown
// kind after an empty line is reported at 3. A bar or submenu may name a menu described later, so
// an unknown name is reported at the line that uses it. Items, by contrast, must follow their menu
// and run 1, 2, 3 without gaps.
TEST(MenuDescriptions, BadLinesAreRefusedWithFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"menu\t201\tA\nmenu\t201\tB\n", "m.tsv:2: number 201 given twice"},
      {"menu\t201\tA\nitem\t201\t2\tX\n", "m.tsv:2: item 2 of menu 201 out of order (expected 1)"},
      {"menu\t201\tA\nitem\t201\t1\tX\nitem\t201\t1\tY\n", "m.tsv:3: item 1 of menu 201 out of order (expected 2)"},
      {"item\t201\t1\tX\n", "m.tsv:1: item of menu 201, which is not described above"},
      {"bar\t166\t200 201\nmenu\t200\tA\n", "m.tsv:1: names menu 201, which is not described"},
      {"menu\t201\tA\nitem\t201\t1\tX\t\tsub=999\n", "m.tsv:2: names menu 999, which is not described"},
      {"menu\tabc\tA\n", "m.tsv:1: bad number \"abc\""},
      {"menu\t0\tA\n", "m.tsv:1: bad number \"0\""},
      {"menu\t201\tA\nitem\t201\t1\tX\t12x\n", "m.tsv:2: bad command \"12x\""},
      {"menu\t201\tA\nitem\t201\t1\tX\t\tbold\n", "m.tsv:2: unknown flag \"bold\""},
      {"menu\t201\tA\n\nwindow\t3\tB\n", "m.tsv:3: unknown line kind \"window\""},
      {"bar\t166\t200 200\nmenu\t200\tA\n", "m.tsv:1: menu 200 given twice in the bar"},
  };
  for (const Case& c : cases) {
    // A fresh table for each row, so that a menu left by an earlier row cannot count as a
    // duplicate.
    std::map<int, MenuResource> table;
    std::string error;
    EXPECT_FALSE(ParseMenuResources(c.text, "m.tsv", &table, &error)) << c.text;
    EXPECT_EQ(c.error, error);
  }
  std::map<int, MenuResource> table;
  std::string error;
  // Zero is refused as a number but negative ones are valid, and the bar here comes before the
  // menu it names.
  EXPECT_TRUE(ParseMenuResources("bar\t166\t-16490\nmenu\t-16490\tHelp\n", "m.tsv", &table, &error)) << error;
  EXPECT_EQ(1u, table.count(-16490));
}

}  // namespace
