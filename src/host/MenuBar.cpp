/*
 * Holds one description of the menu bar and passes changes on to a display backend when one is
 * set, while choices travel back through the listener's callbacks. A new backend is given the
 * current bar at once, so the two can be set in either order. Shortcuts are resolved here against
 * the stored description, without the backend.
 */
#include "host/MenuBar.h"

#include <cctype>

#include "host/Dialog.h"

namespace host {
namespace {

MenuBarBackend* g_backend = nullptr;

MenuBarListener& Listener() {
  static auto* listener = new MenuBarListener;
  return *listener;
}

MenuBarView& Bar() {
  static auto* bar = new MenuBarView;
  return *bar;
}

}  // namespace

void SetMenuBarBackend(MenuBarBackend* backend) {
  g_backend = backend;
  if (g_backend) g_backend->BarChanged(Bar());
}

void SetMenuBarListener(MenuBarListener listener) { Listener() = std::move(listener); }
const MenuBarListener& TheMenuBarListener() { return Listener(); }

void SetMenuBar(MenuBarView view) {
  Bar() = std::move(view);
  if (g_backend) g_backend->BarChanged(Bar());
}

void UpdateMenu(const MenuView& menu) {
  auto it = Bar().menus.find(menu.id);
  // A menu that the stored bar does not hold is dropped and the backend is not told; SetMenuBar is
  // what adds menus.
  if (it == Bar().menus.end()) return;
  it->second = menu;
  if (g_backend) g_backend->MenuChanged(menu);
}

const MenuBarView& CurrentMenuBar() { return Bar(); }

int32_t PopUpMenu(int16_t menu, int x, int y, int item) {
  if (!g_backend || ModalDepth() > 0 || !Bar().menus.count(menu)) return 0;
  return g_backend->PopUp(menu, x, y, item);
}

bool TakeMenuShortcut(char key, bool shift) {
  if (ModalDepth() > 0 || key == 0) return false;
  const char want = char(std::toupper(static_cast<unsigned char>(key)));
  for (int16_t id : Bar().bar) {
    auto it = Bar().menus.find(id);
    if (it == Bar().menus.end() || !it->second.enabled) continue;
    const std::vector<MenuItemView>& items = it->second.items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].key != want || items[i].shift != shift || items[i].separator) continue;
      if (!items[i].enabled) return false;
      // The menu's enabling runs as if it had been opened.
      if (Listener().opening) Listener().opening(id);
      // The opening callback may have replaced the bar or this menu, which leaves `it` and `items`
      // dangling, so the menu is looked up again by id and the item by position.
      auto again = Bar().menus.find(id);
      const bool still = again != Bar().menus.end() && i < again->second.items.size() &&
                         again->second.items[i].enabled;
      const uint32_t command = still ? again->second.items[i].command : 0;
      if (Listener().closed) Listener().closed(id);
      // Item numbers start at 1 for the listener, so index 0 is reported as item 1.
      if (still && Listener().chosen) Listener().chosen(id, int(i) + 1, command);
      return true;
    }
  }
  return false;
}

}  // namespace host
