/*
 * Mirrors the application's menu model in the display and turns what the user does there into
 * events. InstallMenuBarView registers Changed as the model's observer and pushes the first bar;
 * after that Changed either updates one menu in place or has PushBar send the whole set again.
 * PushBar, Changed and PopUpMenuSelect share the record of what has been shown.
 */
#include "ui/MenuBarView.h"

#include <set>
#include <vector>

#include "platform/TextBytes.h"
#include "ui/AppDispatch.h"
#include "ui/Toolbars.h"

namespace {

// The menus shown: the bar's and every submenu they open, and the pop-ups
// shown since.
std::vector<int16_t> g_shownBar;
std::set<int16_t> g_popUps;
bool g_pushing = false;

// Adds menu id and, depth first, the submenus it opens. The seen set ends the recursion when menus
// refer to each other and keeps a shared submenu from being described twice.
void Reach(int16_t id, std::set<int16_t>* seen, host::MenuBarView* view) {
  if (!seen->insert(id).second) return;
  MenuRef menu = Menu_Find(id);
  if (!menu) return;
  view->menus[id] = MenuViewOf(*menu);
  for (const MenuItem& item : menu->items)
    if (item.submenu) Reach(item.submenu, seen, view);
}

void PushBar() {
  // Changed ignores what is reported while this is set, so a push cannot start another.
  g_pushing = true;
  host::MenuBarView view;
  std::set<int16_t> seen;
  for (int16_t id : Menu_BarMenus()) {
    if (Menu_Find(id)) view.bar.push_back(id);
    Reach(id, &seen, &view);
  }
  for (int16_t id : g_popUps) Reach(id, &seen, &view);
  // Keeps the installed list with the ids no menu was found for; storing the filtered view.bar
  // would make Changed resend everything while such an id is installed.
  g_shownBar = Menu_BarMenus();
  host::SetMenuBar(std::move(view));
  g_pushing = false;
}

void Changed(int16_t id) {
  if (g_pushing) return;
  MenuRef menu = Menu_Find(id);
  const host::MenuBarView& shown = host::CurrentMenuBar();
  // A menu that came or went, or another bar: the whole bar again.
  if (Menu_BarMenus() != g_shownBar || !menu || !shown.menus.count(id)) {
    PushBar();
    return;
  }
  host::MenuView view = MenuViewOf(*menu);
  for (const host::MenuItemView& item : view.items)
    if (item.submenu && !shown.menus.count(item.submenu)) {
      PushBar();
      return;
    }
  host::UpdateMenu(view);
}

void SendMenuEvent(uint32_t kind, int16_t menu) {
  host::Event e(kMenuClass, kind);
  e.Set(kParamDirectObject, menu);
  host::SendEvent(nullptr, e);
}

}  // namespace

host::MenuView MenuViewOf(const Menu& menu) {
  host::MenuView view;
  view.id = menu.id;
  view.title = menu.title;
  view.enabled = menu.enabled;
  for (const MenuItem& item : menu.items) {
    host::MenuItemView v;
    platform::Utf16ToBytes(item.text.c_str(), item.text.size(), &v.text);
    v.command = item.command;
    v.separator = item.separator;
    v.enabled = item.enabled;
    v.checked = item.checked;
    v.toggle = item.toggle;
    v.submenu = item.submenu;
    v.key = item.key;
    v.shift = item.shift;
    view.items.push_back(v);
  }
  return view;
}

void InstallMenuBarView() {
  Menu_SetObserver(Changed);
  host::MenuBarListener listener;
  listener.opening = [](int16_t menu) {
    SendMenuEvent(kEventMenuOpening, menu);
    SendMenuEvent(kEventMenuEnableItems, menu);
  };
  listener.closed = [](int16_t menu) { SendMenuEvent(kEventMenuClosed, menu); };
  listener.chosen = [](int16_t menu, int item, uint32_t command) {
    host::Event e(kCommandClass, kEventCommandProcess);
    HICommand c;
    c.commandID = command;
    c.menuId = menu;
    c.menuItemIndex = uint16_t(item);
    e.Set(kParamCommand, c);
    host::SendEvent(nullptr, e);
  };
  host::SetMenuBarListener(std::move(listener));
  PushBar();
}

int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem) {
  if (!menu) return 0;
  if (!host::CurrentMenuBar().menus.count(menu->id)) {
    // Stays in the set, so that later full pushes still describe this pop-up and its submenus.
    g_popUps.insert(menu->id);
    PushBar();
  }
  return host::PopUpMenu(menu->id, left, top, popUpItem);
}
