// The menu bar as the display shows it: a plain description of the bar's
// menus and of every submenu they open, which the program's menu model
// hands over whenever it changes, and the answers of the display (a menu
// opening and closing, an item chosen, a Ctrl shortcut). Headless there
// is no display: the description is only kept, and a pop-up menu is
// dismissed at once. Main thread only.
#ifndef TALLOWMERE_HOST_MENUBAR_H
#define TALLOWMERE_HOST_MENUBAR_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host {

struct MenuItemView {
  std::string text;  // UTF-8; empty for a separator
  uint32_t command = 0;
  bool separator = false, enabled = true, checked = false, toggle = false;
  int16_t submenu = 0;
  char key = 0;  // Ctrl+key chooses it (an upper-case letter), 0 none
  bool shift = false;  // Ctrl+Shift+key
};
struct MenuView {
  int16_t id = 0;
  std::string title;
  bool enabled = true;
  std::vector<MenuItemView> items;
};
struct MenuBarView {
  std::vector<int16_t> bar;              // the bar's menus, left to right
  std::map<int16_t, MenuView> menus;     // every menu the bar or a pop-up may show
};

class MenuBarBackend {
 public:
  virtual ~MenuBarBackend() = default;
  // The bar was replaced (other menus, or another bar).
  virtual void BarChanged(const MenuBarView& view) = 0;
  // One menu's items or state changed; the bar stays.
  virtual void MenuChanged(const MenuView& menu) = 0;
  // Shows `menu` at the global point with item `item` under the pointer and
  // waits: answers (menu id << 16) | item chosen, 0 when dismissed.
  virtual int32_t PopUp(int16_t menu, int x, int y, int item) = 0;
};
void SetMenuBarBackend(MenuBarBackend* backend);  // null: headless

// What the program hears from the display.
struct MenuBarListener {
  std::function<void(int16_t menu)> opening;  // before it shows
  std::function<void(int16_t menu)> closed;
  std::function<void(int16_t menu, int item, uint32_t command)> chosen;
};
void SetMenuBarListener(MenuBarListener listener);
const MenuBarListener& TheMenuBarListener();

void SetMenuBar(MenuBarView view);
void UpdateMenu(const MenuView& menu);
const MenuBarView& CurrentMenuBar();
int32_t PopUpMenu(int16_t menu, int x, int y, int item);

// Ctrl+key (a letter, either case): chooses the enabled item of the bar
// that carries that key. False when none does or a modal dialog runs.
bool TakeMenuShortcut(char key, bool shift);

}  // namespace host

#endif
