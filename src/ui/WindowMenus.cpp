/*
 * Installs and removes the submenus that go with a menu bar, and puts the menus back to their
 * start-up state. Two tables pair a submenu number with the global that holds its handle.
 * GetSubMenus picks a table by bar number and stores each inserted handle, and DeleteSubMenus
 * walks the same table to remove the submenus and null the globals.
 */
#include "ui/WindowMenus.h"

#include "platform/WindowLayer.h"

MenuRef createKeysigMenu = nullptr, createKeysigMajMenu = nullptr, createKeysigMinMenu = nullptr,
        createBarrestMenu = nullptr, createBarlineMenu = nullptr, createTextMenu = nullptr,
        createLineMenu = nullptr, outputPlayEspressivoMenu = nullptr, outputPlaySwingMenu = nullptr,
        fileSendToMenu = nullptr, zoomMenu = nullptr, crossstaffMenu = nullptr;
int32_t nInitRecentItems = 0, nOutputRecentItems = 0, nScannedRecentItems = 0;

namespace {

struct SubMenu {
  int16_t id;
  MenuRef* global;
};
const SubMenu kScoreSubMenus[] = {
    {210, &createKeysigMenu},         {211, &createKeysigMajMenu}, {212, &createKeysigMinMenu},
    {213, &createBarrestMenu},        {218, &createBarlineMenu},   {228, &createTextMenu},
    {227, &createLineMenu},           {231, &outputPlayEspressivoMenu},
    {232, &outputPlaySwingMenu},      {243, &fileSendToMenu},      {247, &zoomMenu},
    {203, &crossstaffMenu},
};
// zoomMenu is in the score table too, and Remove nulls it, so one bar's submenus must be deleted
// before the other's are installed or the new handle is lost.
const SubMenu kScannedSubMenus[] = {{248, &zoomMenu}};

// Taking the array by reference keeps its length, so a row added to a table is picked up by both
// Install and Remove.
template <size_t N>
void Install(const SubMenu (&menus)[N]) {
  for (const SubMenu& m : menus) *m.global = Menu_InsertSubMenu(m.id);
}
template <size_t N>
void Remove(const SubMenu (&menus)[N]) {
  for (const SubMenu& m : menus) {
    Menu_RemoveSubMenu(m.id);
    *m.global = nullptr;
  }
}

}  // namespace

void GetSubMenus(int16_t menuId) {
  if (menuId == kScoreBar) Install(kScoreSubMenus);
  else if (menuId == kScannedBar) Install(kScannedSubMenus);
}

void DeleteSubMenus(int16_t menuId) {
  if (menuId == kScoreBar) Remove(kScoreSubMenus);
  else if (menuId == kScannedBar) Remove(kScannedSubMenus);
}

void InstallStartMenus() {
  Menu_InstallBar(kStartBar);
  nInitRecentItems = 0;
  for (unsigned command : {20404u, 20405u, 20406u, 20407u}) EnableMenuItem(command, false);
  CheckMenuItem(Menu_Find(205), 1, ViewToolbar);
}
