// The menu bar on the display: one undecorated dock window across the top
// of the monitor's work area holding a GTK menu bar, rebuilt from the
// program's description, and the pop-up menus, each run over a nested
// loop until it is dismissed or an item is chosen.
#include <gtk/gtk.h>

#include <map>
#include <vector>

#include "host/Dialog.h"
#include "host/MenuBar.h"
#include "host/gtk/Display.h"
#include "host/gtk/Native.h"

namespace host {
namespace gtk {
namespace {

constexpr int kBarHeight = kMenuBarPixels;

// Null until the first BarChanged, and again after StopMenuBar.
GtkWidget* g_window = nullptr;
// Owned by g_window, so it goes when that is destroyed.
GtkWidget* g_bar = nullptr;
// Every GTK menu built for a menu id (a submenu opened from two places has
// two), so that a change of the menu reaches each.
std::multimap<int16_t, GtkWidget*> g_menus;
// Set while items are filled in, when a check item's toggling is ours.
bool g_filling = false;

// One pop-up in progress. The answer stays 0 when the menu is dismissed without a choice.
struct PopUpRun {
  GMainLoop* loop = nullptr;
  int32_t answer = 0;
};
// The innermost running pop-up, null when there is none; it points into the stack frame of PopUp.
PopUpRun* g_popUp = nullptr;

// What an item stands for, attached to its widget and deleted with it. `item` counts from 1 and
// includes separators.
struct ItemTag {
  int16_t menu;
  int item;
  uint32_t command;
  bool popUp;
};

// Runs from a menu's destroy signal, so g_menus never keeps a dead widget. It searches by widget
// because one id may have several entries.
void Forget(GtkWidget* menu) {
  for (auto it = g_menus.begin(); it != g_menus.end(); ++it)
    if (it->second == menu) {
      g_menus.erase(it);
      return;
    }
}

void OnActivate(GtkMenuItem* item, gpointer) {
  // An item that leads to a submenu is not a choice in itself.
  if (g_filling || gtk_menu_item_get_submenu(item)) return;
  const ItemTag* tag = static_cast<const ItemTag*>(g_object_get_data(G_OBJECT(item), "tm-item"));
  if (!tag || ModalDepth() > 0) return;
  if (tag->popUp) {
    // Menu id in the high 16 bits, item number in the low: menu 130, item 3 gives 130 * 65536 + 3
    // = 8519683. The uint16_t cast keeps a negative id from being sign-extended.
    if (g_popUp) g_popUp->answer = (int32_t(uint16_t(tag->menu)) << 16) | tag->item;
    return;
  }
  // The command runs once the menu is down.
  ItemTag* later = new ItemTag(*tag);
  // The idle source works on its own copy, since the widget and its tag may be destroyed by a
  // rebuild before it runs. It frees the copy and removes itself after one call.
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) -> gboolean {
    ItemTag* t = static_cast<ItemTag*>(data);
    if (TheMenuBarListener().chosen) TheMenuBarListener().chosen(t->menu, t->item, t->command);
    delete t;
    return G_SOURCE_REMOVE;
  }, later, nullptr);
}

int16_t MenuIdOf(GtkWidget* menu) {
  return int16_t(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menu), "tm-menu")));
}

// Connected to bar menus and their submenus alike, but not to pop-ups, so the listener hears
// nothing of those.
void OnShow(GtkWidget* menu, gpointer) {
  if (TheMenuBarListener().opening) TheMenuBarListener().opening(MenuIdOf(menu));
}
void OnHide(GtkWidget* menu, gpointer) {
  if (TheMenuBarListener().closed) TheMenuBarListener().closed(MenuIdOf(menu));
}

GtkWidget* BuildMenu(int16_t id, bool popUp, int depth);

// Replaces the items and keeps the menu widget, so its signal connections and its place under a
// title survive a refill.
void Fill(GtkWidget* menu, const MenuView& view, bool popUp, int depth) {
  g_filling = true;
  GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
  // The list is a copy, so destroying items while walking it is fine. Each item takes its submenu
  // along, whose destroy handler removes it from g_menus.
  for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(old);
  for (size_t i = 0; i < view.items.size(); ++i) {
    const MenuItemView& v = view.items[i];
    GtkWidget* item = nullptr;
    if (v.separator) {
      item = gtk_separator_menu_item_new();
    } else if (v.toggle || (popUp && v.checked)) {
      item = gtk_check_menu_item_new_with_label(v.text.c_str());
      // Changing the mark emits "activate". OnActivate is connected further down, so setting the
      // initial state is not taken for a click.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), v.checked);
      // A pop-up's marked entry (not an on-off setting) carries a round mark.
      if (!v.toggle) gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
    } else {
      item = gtk_menu_item_new_with_label(v.text.c_str());
    }
    if (!v.separator) {
      // A disabled menu greys all its items, whatever their own state.
      gtk_widget_set_sensitive(item, v.enabled && view.enabled);
      if (v.key) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        // Only displays the shortcut beside the text; no accelerator is installed here. GDK's
        // letter key values equal the ASCII codes, so 'S' becomes 83 - 65 + 97 = 115, 's'.
        if (GTK_IS_ACCEL_LABEL(label))
          gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), guint(v.key - 'A' + 'a'),
                                    GdkModifierType(GDK_CONTROL_MASK |
                                                    (v.shift ? GDK_SHIFT_MASK : 0)));
      }
      // The limit ends the recursion when menus contain each other in a circle. An item at depth 8
      // is still added, without its submenu.
      if (v.submenu && depth < 8) {
        GtkWidget* sub = BuildMenu(v.submenu, popUp, depth + 1);
        if (sub) gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
      }
      g_object_set_data_full(G_OBJECT(item), "tm-item",
                             new ItemTag{view.id, int(i) + 1, v.command, popUp},
                             [](gpointer p) { delete static_cast<ItemTag*>(p); });
      g_signal_connect(item, "activate", G_CALLBACK(OnActivate), nullptr);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  g_filling = false;
}

// Looks the id up in the current description and returns null when it is unknown. Together with
// Fill it recurses through the submenus, handing `popUp` down so that the whole tree behaves
// alike.
GtkWidget* BuildMenu(int16_t id, bool popUp, int depth) {
  auto it = CurrentMenuBar().menus.find(id);
  if (it == CurrentMenuBar().menus.end()) return nullptr;
  GtkWidget* menu = gtk_menu_new();
  g_object_set_data(G_OBJECT(menu), "tm-menu", GINT_TO_POINTER(int(id)));
  g_object_set_data(G_OBJECT(menu), "tm-popup", GINT_TO_POINTER(popUp ? 1 : 0));
  g_menus.emplace(id, menu);
  g_signal_connect(menu, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) { Forget(w); }), nullptr);
  if (!popUp) {
    g_signal_connect(menu, "show", G_CALLBACK(OnShow), nullptr);
    g_signal_connect(menu, "hide", G_CALLBACK(OnHide), nullptr);
  }
  Fill(menu, it->second, popUp, depth);
  return menu;
}

// While a modal dialog runs the bar takes no clicks.
gboolean OnBarButton(GtkWidget*, GdkEventButton*, gpointer) { return ModalDepth() > 0; }

// Takes the primary monitor, else the first, else a 1024 by 768 area. The size request is only a
// minimum, so the resize is needed to bring the window down when the area has become narrower.
void PlaceBar() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(GTK_WINDOW(g_window), area.x, area.y);
  gtk_widget_set_size_request(g_window, area.width, kBarHeight);
  gtk_window_resize(GTK_WINDOW(g_window), area.width, kBarHeight);
}

class GtkMenuBarBackend : public MenuBarBackend {
 public:
  // Creates the window once and afterwards only replaces the titles. BuildMenu reads
  // CurrentMenuBar() rather than `view`, so the new description must already be the current one.
  void BarChanged(const MenuBarView& view) override {
    if (!g_window) {
      g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_type_hint(GTK_WINDOW(g_window), GDK_WINDOW_TYPE_HINT_DOCK);
      gtk_window_set_decorated(GTK_WINDOW(g_window), FALSE);
      // Keeps a click on the bar from taking the keyboard focus away from the program's windows.
      gtk_window_set_accept_focus(GTK_WINDOW(g_window), FALSE);
      gtk_window_set_keep_above(GTK_WINDOW(g_window), TRUE);
      gtk_window_set_title(GTK_WINDOW(g_window), "Tallowmere menus");
      g_bar = gtk_menu_bar_new();
      // The bar keeps to its height whatever the theme's padding.
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(
          css, "#tm-menubar { padding: 0; min-height: 0; }"
               " #tm-menubar > menuitem { padding: 1px 8px; min-height: 0; }",
          -1, nullptr);
      gtk_widget_set_name(g_bar, "tm-menubar");
      // Added for the screen because a provider on the bar's own style context would not reach its
      // menu items. The name set above is what the selectors match.
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
      g_signal_connect(g_bar, "button-press-event", G_CALLBACK(OnBarButton), nullptr);
      gtk_container_add(GTK_CONTAINER(g_window), g_bar);
    }
    GList* old = gtk_container_get_children(GTK_CONTAINER(g_bar));
    for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    for (int16_t id : view.bar) {
      auto it = view.menus.find(id);
      if (it == view.menus.end()) continue;
      GtkWidget* title = gtk_menu_item_new_with_label(it->second.title.c_str());
      gtk_widget_set_sensitive(title, it->second.enabled);
      GtkWidget* menu = BuildMenu(id, false, 0);
      if (menu) gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
      gtk_menu_shell_append(GTK_MENU_SHELL(g_bar), title);
    }
    if (view.bar.empty()) {
      // An empty bar is hidden, not destroyed; the next one with titles reuses the window.
      gtk_widget_hide(g_window);
      return;
    }
    PlaceBar();
    gtk_widget_show_all(g_window);
  }

  void MenuChanged(const MenuView& view) override {
    // Collected first because Fill destroys and builds submenus, which changes g_menus and would
    // upset a walk over it.
    std::vector<GtkWidget*> targets;
    for (auto r = g_menus.equal_range(view.id); r.first != r.second; ++r.first)
      targets.push_back(r.first->second);
    for (GtkWidget* menu : targets) {
      const bool popUp = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menu), "tm-popup")) != 0;
      Fill(menu, view, popUp, 0);
    }
    // The bar's own title of the menu follows its enabling.
    if (!g_bar) return;
    GList* titles = gtk_container_get_children(GTK_CONTAINER(g_bar));
    for (GList* l = titles; l; l = l->next) {
      GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
      if (sub && MenuIdOf(sub) == view.id) gtk_widget_set_sensitive(GTK_WIDGET(l->data), view.enabled);
    }
    g_list_free(titles);
  }

  // Returns the packed answer of OnActivate, or 0 for no choice or an unknown menu. The menu is
  // built for this one run and destroyed after it.
  int32_t PopUp(int16_t id, int x, int y, int) override {
    GtkWidget* menu = BuildMenu(id, true, 0);
    if (!menu) return 0;
    PopUpRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    // Saved and restored, so a pop-up started from within another's loop gets its own answer and
    // leaves the outer one intact.
    PopUpRun* outer = g_popUp;
    g_popUp = &run;
    // The item's activation comes just after the menu is put away: end the
    // loop once both have happened.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
      // The idle source runs only after the current event is handled, which leaves time for the
      // activation to store the answer.
      g_idle_add([](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      }, data);
    }), run.loop);
    GdkWindow* root = gdk_get_default_root_window();
    GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    // A menu that did not come up would never send "deactivate", and the loop would not end.
    if (gtk_widget_get_visible(menu)) g_main_loop_run(run.loop);
    g_popUp = outer;
    g_main_loop_unref(run.loop);
    gtk_widget_destroy(menu);
    return run.answer;
  }
};

GtkMenuBarBackend* g_backend = nullptr;

}  // namespace

void StartMenuBar() {
  if (g_backend) return;
  g_backend = new GtkMenuBarBackend;
  SetMenuBarBackend(g_backend);
}

void StopMenuBar() {
  // Detached first, so the host no longer holds the backend when it is deleted below. The window
  // goes before g_menus is cleared, as its menus still call Forget while they are destroyed.
  SetMenuBarBackend(nullptr);
  if (g_window) gtk_widget_destroy(g_window);
  g_window = g_bar = nullptr;
  g_menus.clear();
  delete g_backend;
  g_backend = nullptr;
}

GtkWidget* MenuBarWidget() { return g_bar; }

namespace {
// Adds the widget's offset in its toplevel to that window's place on the screen: an origin of (0,
// 27), an offset of (60, 0) and a size of 48 by 20 give 60, 27, 108, 47. Right and bottom lie one
// past the last pixel. The outputs are untouched on failure.
bool GlobalBounds(GtkWidget* widget, int* left, int* top, int* right, int* bottom) {
  if (!widget || !gtk_widget_get_mapped(widget)) return false;
  GtkWidget* top_level = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(top_level);
  if (!window) return false;
  int ox = 0, oy = 0, wx = 0, wy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  gtk_widget_translate_coordinates(widget, top_level, 0, 0, &wx, &wy);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  *left = ox + wx;
  *top = oy + wy;
  *right = *left + a.width;
  *bottom = *top + a.height;
  return true;
}
}  // namespace

bool MenuBarItemBounds(int menu, int item, int* left, int* top, int* right, int* bottom) {
  if (!g_bar) return false;
  if (item == 0) {
    GList* titles = gtk_container_get_children(GTK_CONTAINER(g_bar));
    GtkWidget* found = nullptr;
    for (GList* l = titles; l && !found; l = l->next) {
      // A title is recognised by the id of its submenu; one without a submenu cannot be found.
      GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
      if (sub && MenuIdOf(sub) == menu) found = GTK_WIDGET(l->data);
    }
    g_list_free(titles);
    return GlobalBounds(found, left, top, right, bottom);
  }
  for (auto r = g_menus.equal_range(int16_t(menu)); r.first != r.second; ++r.first) {
    // The same menu may exist as several widgets; only one that is on screen has bounds to give.
    if (!gtk_widget_get_mapped(r.first->second)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(r.first->second));
    // Separators are children too, so this matches the numbering of ItemTag. A number beyond the
    // end, or a negative one turned into a huge unsigned, yields null.
    GList* at = g_list_nth(items, guint(item - 1));
    const bool ok = at && GlobalBounds(GTK_WIDGET(at->data), left, top, right, bottom);
    g_list_free(items);
    if (ok) return true;
  }
  return false;
}

}  // namespace gtk
}  // namespace host
