/*
 * Holds the live menus in a map by id and builds them either item by item or from descriptions
 * parsed out of a table file. Edits to a live menu end in Changed, which passes the menu's id to
 * the observer. Installing a bar disposes the menus of the old bar, then makes each new one from
 * its description through Menu_GetResource. The bar's menu list and the set of submenus are kept
 * apart from the menus themselves, so disposing one menu by id leaves both lists as they are.
 */
#include "platform/Menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/AlertText.h"
#include "platform/ResourceTable.h"
#include "platform/TextBytes.h"

namespace {

// Allocated on first use and never freed, so the map does not depend on the order in which statics
// are built or destroyed. The other accessors below work the same way.
std::map<int16_t, std::unique_ptr<Menu>>& Menus() {
  static auto* menus = new std::map<int16_t, std::unique_ptr<Menu>>;
  return *menus;
}

std::function<void(int16_t)>& Observer() {
  static auto* observer = new std::function<void(int16_t)>;
  return *observer;
}

struct BarState {
  int16_t bar = 0;
  std::vector<int16_t> menus;
  std::set<int16_t> subMenus;
};
BarState& Bar() {
  static auto* bar = new BarState;
  return *bar;
}

platform::ResourceTable<MenuResource>& Table() {
  static auto* table = new platform::ResourceTable<MenuResource>("menus.tsv", ParseMenuResources);
  return *table;
}

MenuItemCheck& ItemCheck() {
  static auto* check = new MenuItemCheck;
  return *check;
}

// A menu number: -32768 to 32767, written with an optional '-'.
bool MenuNumber(const std::string& s, int* out) {
  bool negative = !s.empty() && s[0] == '-';
  int v = 0;
  // The digits are read without their sign, so the limit is 32768 to let -32768 through; the test
  // below then refuses +32768. Zero is refused because it stands for "none" in the bar and submenu
  // fields.
  if (!platform::FieldNumber(negative ? s.substr(1) : s, 0, 32768, &v)) return false;
  v = negative ? -v : v;
  if (v > 32767 || v == 0) return false;
  *out = v;
  return true;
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
  // Replacing a menu destroys the old one, so a MenuRef still held for the same id must not be
  // used afterwards.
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
  // Items count from 1, so `after` is also the index of the new item: 2 puts it between items 2
  // and 3.
  menu->items.insert(menu->items.begin() + long(at), MakeItem(text, command));
  Changed(menu->id);
}

void DeleteMenuItem(MenuRef menu, int item) {
  if (!menu || item < 1 || size_t(item) > menu->items.size()) return;
  menu->items.erase(menu->items.begin() + (item - 1));
  Changed(menu->id);
}

void EnableMenuItem(unsigned command, bool enable) {
  // 12903 splits into menu 129 and item 3, while 129 alone means the whole menu. 12900 gives item
  // 0 and is ignored.
  bool item = command >= 12800;
  unsigned id = item ? command / 100 : command;
  // Checked before the cast, which would otherwise wrap a large number onto some other menu's id.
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
  // The bar state and all menus go before the first notice, so the observer finds an empty model.
  // The ids are copied out because the map no longer has them by then.
  Bar() = BarState();
  std::vector<int16_t> ids;
  for (auto& kv : Menus()) ids.push_back(kv.first);
  Menus().clear();
  for (int16_t id : ids) Changed(id);
}

void Menu_SetObserver(std::function<void(int16_t)> observer) { Observer() = std::move(observer); }

void CheckMenuItem(MenuRef menu, int item, bool checked) {
  if (!menu || item < 1 || size_t(item) > menu->items.size()) return;
  menu->items[size_t(item) - 1].checked = checked;
  Changed(menu->id);
}

void EnableMenuCommand(uint32_t commandId, bool enable) {
  // The observer runs inside this walk of the map, so it must not dispose the menu it is told
  // about. Each menu is reported once, however many of its items match, and separators are passed
  // over even when they carry the command.
  for (auto& kv : Menus()) {
    bool changed = false;
    for (MenuItem& item : kv.second->items)
      if (item.command == commandId && !item.separator) {
        item.enabled = enable;
        changed = true;
      }
    if (changed) Changed(kv.first);
  }
}

void SetMenuItemCheck(MenuItemCheck check) { ItemCheck() = std::move(check); }

bool ParseMenuResources(const std::string& text, const std::string& fileName,
                        std::map<int, MenuResource>* out, std::string* error) {
  // Everything is collected here and moved to `out` only at the end, so a refused file leaves the
  // caller's table untouched.
  std::map<int, MenuResource> table;
  std::map<int, int> lineOf;  // the line that named a bar or a submenu, for the final check
  std::vector<std::pair<int, int>> wanted;  // (menu wanted, line)
  int lineNo = 0;
  auto fail = [&](int at, const std::string& what) {
    if (error) *error = fileName + ":" + std::to_string(at) + ": " + what;
    return false;
  };
  const bool ok = platform::ForEachTableLine(text, [&](int at, const std::vector<std::string>& f) {
    lineNo = at;
    int id = 0;
    if (f[0] == "bar" || f[0] == "menu") {
      if (f.size() != 3) return fail(lineNo, "expected 3 tab-separated fields");
      if (!MenuNumber(f[1], &id)) return fail(lineNo, "bad number \"" + f[1] + "\"");
      // Bars and menus share one set of numbers, so a bar cannot reuse the number of a menu.
      if (table.count(id)) return fail(lineNo, "number " + f[1] + " given twice");
      MenuResource r;
      r.bar = f[0] == "bar";
      if (r.bar) {
        for (const std::string& m : platform::SplitFields(f[2], ' ')) {
          int menu = 0;
          if (!MenuNumber(m, &menu)) return fail(lineNo, "bad menu number \"" + m + "\"");
          if (std::count(r.menus.begin(), r.menus.end(), int16_t(menu)))
            return fail(lineNo, "menu " + m + " given twice in the bar");
          r.menus.push_back(int16_t(menu));
          wanted.emplace_back(menu, lineNo);
        }
      } else {
        r.title = f[2];
      }
      table[id] = r;
      return true;
    }
    if (f[0] != "item") return fail(lineNo, "unknown line kind \"" + f[0] + "\"");
    if (f.size() < 4 || f.size() > 6) return fail(lineNo, "expected 4 to 6 tab-separated fields");
    if (!MenuNumber(f[1], &id)) return fail(lineNo, "bad menu number \"" + f[1] + "\"");
    auto it = table.find(id);
    // A menu line must come before its items, whereas bars and submenu flags may name menus that
    // are described further down.
    if (it == table.end() || it->second.bar) return fail(lineNo, "item of menu " + f[1] + ", which is not described above");
    MenuResource& menu = it->second;
    int number = 0;
    // The limit of 99 keeps menu x 100 + item from running into the numbers of the next menu.
    if (!platform::FieldNumber(f[2], 1, 99, &number)) return fail(lineNo, "bad item number \"" + f[2] + "\"");
    // The written number must equal the item's place in the list, so gaps, repeats and swapped
    // lines are all refused.
    if (size_t(number) != menu.items.size() + 1)
      return fail(lineNo, "item " + f[2] + " of menu " + f[1] + " out of order (expected " +
                              std::to_string(menu.items.size() + 1) + ")");
    MenuItemSpec item;
    item.text = f[3] == "-" ? std::string() : f[3];
    // An empty text would turn the item into a separator unnoticed, so a separator has to be
    // written as "-".
    if (item.text.empty() && f[3] != "-") return fail(lineNo, "empty item text (a separator is \"-\")");
    const std::string command = f.size() > 4 ? f[4] : "";
    // Six characters counting the quotes. The first letter ends up in the highest byte: 'pref'
    // becomes 0x70726566.
    if (command.size() == 6 && command.front() == '\'' && command.back() == '\'') {
      for (size_t i = 1; i < 5; ++i) item.command = (item.command << 8) | uint8_t(command[i]);
    } else if (!command.empty()) {
      int n = 0;
      if (!platform::FieldNumber(command, 1, 999999, &n)) return fail(lineNo, "bad command \"" + command + "\"");
      item.command = uint32_t(n);
    }
    if (f.size() > 5 && !f[5].empty()) {
      for (const std::string& flag : platform::SplitFields(f[5], ',')) {
        int sub = 0;
        if (flag == "check") item.toggle = true;
        else if (flag == "checked") item.toggle = item.checked = true;
        else if (flag == "off") item.disabled = true;
        else if (flag.compare(0, 4, "key=") == 0) {
          std::string k = flag.substr(4);
          // "key=shift+S" leaves "S" after both prefixes are cut; lower-case letters and longer
          // names are refused.
          if (k.compare(0, 6, "shift+") == 0) {
            item.shift = true;
            k = k.substr(6);
          }
          if (k.size() != 1 || k[0] < 'A' || k[0] > 'Z') return fail(lineNo, "bad key \"" + flag + "\"");
          item.key = k[0];
        }
        else if (flag.compare(0, 4, "sub=") == 0 && MenuNumber(flag.substr(4), &sub)) {
          item.submenu = int16_t(sub);
          wanted.emplace_back(sub, lineNo);
        } else {
          return fail(lineNo, "unknown flag \"" + flag + "\"");
        }
      }
    }
    // Runs on the finished item before it is stored, so the check sees its command and flags, and
    // its answer becomes the error text for this line.
    if (ItemCheck()) {
      const std::string why = ItemCheck()(id, number, item);
      if (!why.empty()) return fail(lineNo, why);
    }
    menu.items.push_back(item);
    return true;
  });
  if (!ok) return false;
  // Held back until all lines are read, because a bar or submenu may name a later menu. The saved
  // line number lets the error point at the line that named it.
  for (const auto& w : wanted) {
    auto it = table.find(w.first);
    if (it == table.end() || it->second.bar)
      return fail(w.second, "names menu " + std::to_string(w.first) + ", which is not described");
  }
  *out = std::move(table);
  return true;
}

bool LoadMenuResources(const std::string& path, std::string* error) { return Table().Load(path, error); }

const MenuResource* FindMenuResource(int id) { return Table().Find(id); }

MenuRef Menu_GetResource(int16_t id) {
  const MenuResource* r = FindMenuResource(id);
  if (!r || r->bar) return nullptr;
  const std::u16string title = platform::BytesToUtf16(r->title);
  auto menu = std::make_unique<Menu>();
  menu->id = id;
  menu->title = platform::AlertText(title.c_str());
  for (const MenuItemSpec& spec : r->items) {
    // The converted text is a temporary that lives until the end of this statement, long enough
    // for MakeItem to copy it. An empty text makes the item a separator.
    MenuItem item = MakeItem(platform::BytesToUtf16(spec.text).c_str(), spec.command);
    item.toggle = spec.toggle;
    item.checked = spec.checked;
    item.enabled = !spec.disabled;
    item.submenu = spec.submenu;
    item.key = spec.key;
    item.shift = spec.shift;
    menu->items.push_back(item);
  }
  MenuRef ref = menu.get();
  Menus()[id] = std::move(menu);
  Changed(id);
  return ref;
}

bool Menu_InstallBar(int16_t id) {
  const MenuResource* r = FindMenuResource(id);
  if (!r || !r->bar) return false;
  // A copy, so the list stays fixed while menus are disposed and made and the observer is called.
  const std::vector<int16_t> menus = r->menus;
  BarState& bar = Bar();
  // The old menus go first, so a menu found in both bars is made afresh from its description and
  // loses its ticks and enabled states. The Help menu is passed over here and made below only if
  // it does not exist yet.
  for (int16_t old : bar.menus)
    if (old != kHelpMenuId) Menu_Dispose(old);
  bar.bar = id;
  bar.menus = menus;
  for (int16_t m : menus)
    if (m != kHelpMenuId || !Menu_Find(m)) Menu_GetResource(m);
  return true;
}

int16_t Menu_InstalledBar() { return Bar().bar; }
const std::vector<int16_t>& Menu_BarMenus() { return Bar().menus; }

MenuRef Menu_InsertSubMenu(int16_t id) {
  MenuRef menu = Menu_GetResource(id);
  // Listed only when the menu was made, so Menu_SubMenuInstalled stays false for an id without a
  // description.
  if (menu) Bar().subMenus.insert(id);
  return menu;
}

void Menu_RemoveSubMenu(int16_t id) {
  // Only ids listed by Menu_InsertSubMenu are taken out; for any other id the menu is left alone.
  if (!Bar().subMenus.erase(id)) return;
  // A menu of the bar itself stays.
  if (std::find(Bar().menus.begin(), Bar().menus.end(), id) == Bar().menus.end()) Menu_Dispose(id);
}

bool Menu_SubMenuInstalled(int16_t id) { return Bar().subMenus.count(id) != 0; }
