// The menu model: menus by id, their items and commands, enabling.
//
// A command number is menu id x 100 + item (items from 1); menu ids start
// at 128, so a number of 12800 or more names an item and a smaller one a
// whole menu. The display layer draws menus from this model and hears of
// every change through Menu_SetObserver; headless, tests read it directly.
// Main thread only.
#ifndef TALLOWMERE_PLATFORM_MENU_H
#define TALLOWMERE_PLATFORM_MENU_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct MenuItem {
  std::u16string text;
  uint32_t command = 0;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  bool toggle = false;    // shows a check mark when checked
  int16_t submenu = 0;    // the menu it opens, 0 none
  char key = 0;           // its Ctrl shortcut (an upper-case letter), 0 none
  bool shift = false;     // the shortcut is Ctrl+Shift
};

struct Menu {
  int16_t id = 0;
  std::string title;  // UTF-8, at most 255 bytes
  bool enabled = true;
  std::vector<MenuItem> items;  // item 1 is items[0]
};
typedef Menu* MenuRef;

// Creates menu `id` (replacing one of the same id) with its title.
MenuRef UniNewMenu(int16_t id, const char16_t* title);
// Appends an item; an empty text makes a separator that still carries the
// command id.
void UniAppendMenu(MenuRef menu, const char16_t* text, uint32_t command);
// Inserts after item `after` (0: at the top; past the end: at the end).
void UniInsertMenu(MenuRef menu, const char16_t* text, int16_t after, uint32_t command);
// Removes item `item` (from 1); nothing when there is no such item.
void DeleteMenuItem(MenuRef menu, int item);
// Enables or disables an item (command >= 12800) or a whole menu; nothing
// when the menu or item does not exist.
void EnableMenuItem(unsigned command, bool enable);

MenuRef Menu_Find(int16_t id);
void Menu_Dispose(int16_t id);
void Menu_DisposeAll();
// Called with the menu's id after every change.
void Menu_SetObserver(std::function<void(int16_t)> observer);

// Ticks or unticks item `item` (from 1) of a menu.
void CheckMenuItem(MenuRef menu, int item, bool checked);
// Enables or disables every item that carries the fixed command ID (such
// as 'pref' or 32017) in the menus that exist.
void EnableMenuCommand(uint32_t commandId, bool enable);

// The menu descriptions ("menus.tsv" of the resource folder): the menu
// bars (lists of menus) and the menus with their items at their numbers,
// fixed command IDs, separators, check marks and submenus. Lines, tab
// separated, '#' for a comment:
//   bar   ID  MENU-ID MENU-ID ...       (space separated)
//   menu  ID  TITLE
//   item  MENU-ID  NUMBER  TEXT  [COMMAND]  [FLAGS]
// TEXT "-" is a separator; COMMAND is empty, a number or a four-character
// code in quotes ('pref'); FLAGS a comma list of "check" (a check mark
// item), "checked" (ticked at first), "off" (disabled at first) and
// "sub=ID" (opens menu ID) and "key=X" or "key=shift+X" (the Ctrl or
// Ctrl+Shift shortcut, a letter). Items come in order from 1. Bad lines, repeated
// or unknown numbers and bars or submenus naming a missing menu are
// refused with the file and the line.
struct MenuItemSpec {
  std::string text;  // UTF-8, empty for a separator
  uint32_t command = 0;
  bool toggle = false, checked = false, disabled = false;
  int16_t submenu = 0;
  char key = 0;
  bool shift = false;
};
struct MenuResource {
  bool bar = false;
  std::vector<int16_t> menus;  // a bar's menus, left to right
  std::string title;
  std::vector<MenuItemSpec> items;
};
// A check every described item must pass at load (the program's command
// table): it answers why the item is refused, or "" to take it. Null: none.
using MenuItemCheck = std::function<std::string(int menuId, int item, const MenuItemSpec& spec)>;
void SetMenuItemCheck(MenuItemCheck check);
bool ParseMenuResources(const std::string& text, const std::string& fileName,
                        std::map<int, MenuResource>* table, std::string* error);
// Replaces the descriptions with those of a file; false (the old ones
// kept) with the reason when it is refused.
bool LoadMenuResources(const std::string& path, std::string* error);
// A bar or menu description, or null (the first look-up loads the file
// from the resource folder).
const MenuResource* FindMenuResource(int id);

// Makes menu `id` from its description (replacing a menu of that id);
// null when there is none.
MenuRef Menu_GetResource(int16_t id);
// The system's Help menu, which is kept across bars: the program's help
// items are added to it once.
constexpr int16_t kHelpMenuId = -16490;
// Installs bar `id`: the menus of the bar installed before go (the Help
// menu stays), the bar's menus are made from their descriptions. False
// (nothing changed) when the bar has no description.
bool Menu_InstallBar(int16_t id);
// The bar installed (0 none) and its menus, left to right.
int16_t Menu_InstalledBar();
const std::vector<int16_t>& Menu_BarMenus();
// Submenus (hierarchical menus) made from their descriptions and listed
// with the bar, and their removal.
MenuRef Menu_InsertSubMenu(int16_t id);
void Menu_RemoveSubMenu(int16_t id);
bool Menu_SubMenuInstalled(int16_t id);

#endif
