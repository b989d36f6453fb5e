#include "platform/Menu.h"

#include <map>
#include <memory>

#include "platform/AlertText.h"

namespace {

std::map<int16_t, std::unique_ptr<Menu>>& Menus() {
  static auto* menus = new std::map<int16_t, std::unique_ptr<Menu>>;
  return *menus;
}

std::function<void(int16_t)>& Observer() {
  static auto* observer = new std::function<void(int16_t)>;
  return *observer;
}

void Changed(int16_t id) {
  if (Observer()) Observer()(id);
}

MenuItem MakeItem(const char16_t* text, uint32_t command) {
  MenuItem item;
  item.text = text ? text : u"";
  item.command = command;
  item.separator = item.text.empty();
  return item;
}

}  // namespace

MenuRef UniNewMenu(int16_t id, const char16_t* title) {
  auto menu = std::make_unique<Menu>();
  menu->id = id;
  menu->title = platform::AlertText(title);  // a length-prefixed title: 255 bytes
  MenuRef ref = menu.get();
  Menus()[id] = std::move(menu);
  Changed(id);
  return ref;
}

void UniAppendMenu(MenuRef menu, const char16_t* text, uint32_t command) {
  if (!menu) return;
  menu->items.push_back(MakeItem(text, command));
  Changed(menu->id);
}

void UniInsertMenu(MenuRef menu, const char16_t* text, int16_t after, uint32_t command) {
  if (!menu) return;
  size_t at = after < 0 ? 0 : size_t(after);
  if (at > menu->items.size()) at = menu->items.size();
  menu->items.insert(menu->items.begin() + long(at), MakeItem(text, command));
  Changed(menu->id);
}

void EnableMenuItem(unsigned command, bool enable) {
  bool item = command >= 12800;
  unsigned id = item ? command / 100 : command;
  if (id > 32767) return;
  MenuRef menu = Menu_Find(int16_t(id));
  if (!menu) return;
  if (!item) {
    menu->enabled = enable;
  } else {
    unsigned n = command % 100;
    if (n < 1 || n > menu->items.size()) return;
    menu->items[n - 1].enabled = enable;
  }
  Changed(menu->id);
}

MenuRef Menu_Find(int16_t id) {
  auto it = Menus().find(id);
  return it == Menus().end() ? nullptr : it->second.get();
}

void Menu_Dispose(int16_t id) {
  if (Menus().erase(id)) Changed(id);
}

void Menu_DisposeAll() {
  std::vector<int16_t> ids;
  for (auto& kv : Menus()) ids.push_back(kv.first);
  Menus().clear();
  for (int16_t id : ids) Changed(id);
}

void Menu_SetObserver(std::function<void(int16_t)> observer) { Observer() = std::move(observer); }
