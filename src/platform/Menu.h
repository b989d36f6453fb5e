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
#include <string>
#include <vector>

struct MenuItem {
  std::u16string text;
  uint32_t command = 0;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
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
// Enables or disables an item (command >= 12800) or a whole menu; nothing
// when the menu or item does not exist.
void EnableMenuItem(unsigned command, bool enable);

MenuRef Menu_Find(int16_t id);
void Menu_Dispose(int16_t id);
void Menu_DisposeAll();
// Called with the menu's id after every change.
void Menu_SetObserver(std::function<void(int16_t)> observer);

#endif
