// Dialogs on GTK: each item becomes a widget placed at its rectangle in a
// GtkFixed over the window's port, so the theme drawing in the port shows
// between them. The widgets write back into the dialog record; the record's
// changes come back through Changed. A modal run is a nested main loop that
// ends with the item hit (a button, or a key the program's filter takes).
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/Dialog.h"
#include "host/Feedback.h"
#include "host/Keys.h"
#include "host/Port.h"
#include "host/ResourceFolder.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "host/gtk/Native.h"

namespace host {
namespace gtk {
namespace {

// Hangs on the dialog's native pointer from Created to Disposed. A dialog whose native is null has
// no widgets, so the code that handles it tests for null first.
struct DialogNative {
  GtkWidget* fixed = nullptr;
  std::map<int, GtkWidget*> items;  // item number → widget
  // Non-null while RunModal waits. Its presence decides whether a user's action ends the modal run
  // or is reported to the program at once.
  GMainLoop* loop = nullptr;
  // Item that ended the modal run; Hit writes it just before quitting the loop and RunModal
  // returns it.
  int hit = 0;
  bool updating = false;  // our own change of a widget: not the user's
};

DialogNative* DN(Dialog* d) { return static_cast<DialogNative*>(d->native); }

Window* WindowOfDialog(Dialog* d) { return WindowById(d->window); }

Dialog* DialogOfWindow(Window* w) { return DialogOfWindowId(w->Id()); }

// A plain search through the map by widget. Build numbers items from 1, so 0 can stand for a
// widget that is not in the map.
int ItemOfWidget(Dialog* d, GtkWidget* widget) {
  for (const auto& e : DN(d)->items)
    if (e.second == widget) return e.first;
  return 0;
}

// The single way for an item to count as hit. In a modal run it stores the item and quits the
// nested loop, so RunModal returns it; otherwise the item goes straight to ReportItemHit. Hits
// that come from our own widget changes are dropped.
void Hit(Dialog* d, int item) {
  DialogNative* n = DN(d);
  if (!n || n->updating) return;
  if (n->loop) {
    n->hit = item;
    g_main_loop_quit(n->loop);
  } else {
    ReportItemHit(d, item);
  }
}

// Signals carry the dialog as a raw pointer that may outlive it, so DialogExists checks the
// pointer before DN reads through it. Handlers stop when this gives null.
Dialog* DialogOfData(gpointer data) {
  Dialog* d = static_cast<Dialog*>(data);
  return DialogExists(d) && DN(d) ? d : nullptr;
}

void OnClicked(GtkWidget* widget, gpointer data) {
  if (Dialog* d = DialogOfData(data)) Hit(d, ItemOfWidget(d, widget));
}

// The control's value is written before Hit, so the program already finds the new state when it
// hears of the item. A click leaves 1 or 0; the mixed value 2 comes from the record alone.
void OnToggled(GtkToggleButton* widget, gpointer data) {
  Dialog* d = DialogOfData(data);
  if (!d || DN(d)->updating) return;
  int item = ItemOfWidget(d, GTK_WIDGET(widget));
  if (DialogItem* it = d->Item(item))
    if (it->control) it->control->value = gtk_toggle_button_get_active(widget) ? 1 : 0;
  Hit(d, item);
}

// Runs at each edit and copies the whole text into the control, or into the item itself when it
// has no control, the same place ItemText reads it from.
void OnEntryChanged(GtkEditable* widget, gpointer data) {
  Dialog* d = DialogOfData(data);
  if (!d || DN(d)->updating) return;
  int item = ItemOfWidget(d, GTK_WIDGET(widget));
  DialogItem* it = d->Item(item);
  if (!it) return;
  std::string text = gtk_entry_get_text(GTK_ENTRY(widget));
  if (it->control) it->control->text = text;
  else it->text = text;
  // Reported directly and not through Hit, which would end a modal run at the first typed
  // character. During such a run the new text just waits in the record.
  if (!DN(d)->loop) ReportItemHit(d, item);
}

// Keeps the dialog's focus in step with the focus the user sets by click or Tab; Sync would
// otherwise pull it back to the older control. FALSE lets GTK do its own focus work afterwards.
gboolean OnFocusIn(GtkWidget* widget, GdkEvent*, gpointer data) {
  if (Dialog* d = DialogOfData(data))
    if (DialogItem* it = d->Item(ItemOfWidget(d, widget)))
      if (it->control) d->focus = it->control;
  return FALSE;
}

// Copies the view's selection into the control. Like typing, selecting a row does not end a modal
// run.
void OnListSelection(GtkTreeSelection* selection, gpointer data) {
  Dialog* d = DialogOfData(data);
  if (!d || DN(d)->updating) return;
  GtkWidget* view = GTK_WIDGET(gtk_tree_selection_get_tree_view(selection));
  int item = ItemOfWidget(d, view);
  DialogItem* it = d->Item(item);
  if (!it || !it->control) return;
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (it->control->multiple) {
    Control* c = it->control;
    // The flags are rebuilt from nothing on each change. With 5 rows and rows 1 and 3 selected
    // they become 0,1,0,1,0, and selRow becomes 1, the lowest selected row.
    c->selectedRows.assign(size_t(std::max(0, c->rows)), 0);
    c->selRow = -1;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    for (GList* l = rows; l; l = l->next) {
      const int row = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0];
      if (row >= 0 && row < c->rows) c->selectedRows[size_t(row)] = 1;
      if (c->selRow < 0 || row < c->selRow) c->selRow = row;
    }
    // The list and the paths in it belong to the caller, so both are freed here.
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  } else if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    it->control->selRow = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
  } else {
    it->control->selRow = -1;
  }
  if (!DN(d)->loop) ReportItemHit(d, item);
}

// A double click or Enter on a row raises the activations count. During a modal run nothing is
// reported, so the count is the trace the activation leaves.
void OnRowActivated(GtkTreeView* view, GtkTreePath*, GtkTreeViewColumn*, gpointer data) {
  Dialog* d = DialogOfData(data);
  if (!d || DN(d)->updating) return;
  const int item = ItemOfWidget(d, GTK_WIDGET(view));
  DialogItem* it = d->Item(item);
  if (!it || !it->control) return;
  ++it->control->activations;
  if (!DN(d)->loop) ReportItemHit(d, item);
}

void OnPopUpChanged(GtkComboBox* widget, gpointer data) {
  Dialog* d = DialogOfData(data);
  if (!d || DN(d)->updating) return;
  const int item = ItemOfWidget(d, GTK_WIDGET(widget));
  DialogItem* it = d->Item(item);
  if (!it || !it->control) return;
  // The record counts menu entries from 1 and GTK from 0: the third entry is active index 2 and
  // value 3. With no entry active GTK gives -1, which becomes 0.
  it->control->value = gtk_combo_box_get_active(widget) + 1;
  Hit(d, item);
}

// Fills a list's view from its control: a text column a list column, or,
// for a list definition with a cell drawer, each cell as the drawer draws it.
void FillList(GtkTreeView* view, const Control& c) {
  // At least one column, because the cell width below divides by this count and the store needs a
  // column.
  const int columns = std::max(1, c.columns);
  const ListCellDrawer drawer = ListCellDrawerOf(c.listDefinition);
  GList* old = gtk_tree_view_get_columns(view);
  // Sync fills the same view again at each change, so the columns of the previous fill must go
  // before new ones are appended.
  for (GList* l = old; l; l = l->next) gtk_tree_view_remove_column(view, GTK_TREE_VIEW_COLUMN(l->data));
  g_list_free(old);
  std::vector<GType> types(size_t(columns), drawer ? GDK_TYPE_PIXBUF : G_TYPE_STRING);
  GtkListStore* store = gtk_list_store_newv(columns, types.data());
  // The list's width is shared equally, with the remainder dropped: 300 pixels over 3 columns give
  // 100 each. The lower limit of 1 keeps the picture for a drawn cell from having no width.
  const int cellWidth = std::max(1, (c.bounds.right - c.bounds.left) / columns);
  const int cellHeight = c.cellHeight > 0 ? c.cellHeight : 18;
  for (int r = 0; r < c.rows; ++r) {
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    for (int col = 0; col < columns; ++col) {
      // Cells lie row after row: with 3 columns, row 2 and column 1 is cell 7. A position past the
      // end of the cells shows as empty text.
      const size_t at = size_t(r * c.columns + col);
      if (drawer) {
        Port cell(cellWidth, cellHeight);
        drawer(cell, c, r, col, r == c.selRow && col == c.selColumn);
        // Drawing still pending in cairo must reach the surface before its pixels are copied into
        // the pixbuf.
        cairo_surface_flush(cell.Surface());
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(cell.Surface(), 0, 0, cellWidth, cellHeight);
        gtk_list_store_set(store, &iter, col, pixbuf, -1);
        // The store takes its own reference to the picture, so ours is given up here, or each
        // refill would leak every cell.
        if (pixbuf) g_object_unref(pixbuf);
      } else {
        gtk_list_store_set(store, &iter, col, at < c.cells.size() ? c.cells[at].c_str() : "", -1);
      }
    }
  }
  gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
  // The view now holds the model, so it lives until the view gets another model or is destroyed.
  g_object_unref(store);
  for (int col = 0; col < columns; ++col) {
    GtkCellRenderer* cell = drawer ? gtk_cell_renderer_pixbuf_new() : gtk_cell_renderer_text_new();
    if (drawer) gtk_cell_renderer_set_padding(cell, 0, 0);
    GtkTreeViewColumn* column =
        gtk_tree_view_column_new_with_attributes("", cell, drawer ? "pixbuf" : "text", col, nullptr);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, cellWidth);
    gtk_tree_view_append_column(view, column);
  }
  GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
  gtk_tree_selection_set_mode(selection, c.multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
  if (c.multiple) {
    // Selection is put back from the record after the new model is in place. These calls raise the
    // "changed" signal, which OnListSelection ignores because the callers of Sync have set
    // updating.
    for (int r = 0; r < c.rows && r < int(c.selectedRows.size()); ++r) {
      if (!c.selectedRows[size_t(r)]) continue;
      GtkTreePath* path = gtk_tree_path_new_from_indices(r, -1);
      gtk_tree_selection_select_path(selection, path);
      gtk_tree_path_free(path);
    }
  } else if (c.selRow >= 0 && c.selRow < c.rows) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(c.selRow, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path);
    gtk_tree_path_free(path);
  }
}

// A control's text takes precedence over the item's own; the handlers for edits write by the same
// rule.
std::string ItemText(const DialogItem& it) { return it.control ? it.control->text : it.text; }

// Creates the widget for one item and puts it in the fixed container, or returns null for an item
// that has none. Initial text and state are set before the change handlers are connected, so
// building does not look like user input.
GtkWidget* MakeWidget(Dialog* d, int number, DialogItem& it) {
  // The control's type decides when there is one. An item without a control becomes an entry or a
  // label by its kind, and anything else gets no widget.
  ControlType type = it.control ? it.control->type : it.kind == kItemEdit ? ControlType::EditText
                                                                          : it.kind == kItemStatic
                                                                              ? ControlType::StaticText
                                                                              : ControlType::None;
  std::string text = ItemText(it);
  GtkWidget* w = nullptr;
  switch (type) {
    case ControlType::PushButton:
      w = gtk_button_new_with_label(text.c_str());
      g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), d);
      break;
    case ControlType::CheckBox:
      w = gtk_check_button_new_with_label(text.c_str());
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), d);
      break;
    case ControlType::Radio: {
      // The program sets its radios on and off itself; a GTK radio alone in
      // its group is always on, so each has a hidden partner to be off with.
      GtkWidget* off = gtk_radio_button_new(nullptr);
      // The partner is never put in a container, so its floating reference is turned into one we
      // own. It is released together with the visible radio by the function attached below.
      g_object_ref_sink(off);
      w = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(off), text.c_str());
      g_object_set_data_full(G_OBJECT(w), "tm-off", off, [](gpointer p) {
        gtk_widget_destroy(GTK_WIDGET(p));
        g_object_unref(p);
      });
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(off), TRUE);
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), d);
      break;
    }
    case ControlType::EditText:
      w = gtk_entry_new();
      gtk_entry_set_has_frame(GTK_ENTRY(w), TRUE);
      gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
      g_signal_connect(w, "changed", G_CALLBACK(OnEntryChanged), d);
      g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocusIn), d);
      break;
    case ControlType::StaticText:
      w = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(w), 0);
      gtk_label_set_yalign(GTK_LABEL(w), 0);
      gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
      break;
    case ControlType::PopUp:
      w = gtk_combo_box_text_new();
      if (it.control && !it.control->menu.empty()) {
        for (const std::string& entry : it.control->menu)
          gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), entry.c_str());
        // A value of 1 picks the first entry, index 0. A value of 0 gives -1, which GTK takes as
        // no active entry.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), it.control->value - 1);
        g_signal_connect(w, "changed", G_CALLBACK(OnPopUpChanged), d);
      } else if (!text.empty()) {
        // Without a menu the text is shown as the one entry. No handler is connected, as there is
        // no choice to write back.
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), text.c_str());
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
      }
      break;
    case ControlType::List: {
      w = gtk_tree_view_new();
      gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w), FALSE);
      g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)), "changed",
                       G_CALLBACK(OnListSelection), d);
      g_signal_connect(w, "row-activated", G_CALLBACK(OnRowActivated), d);
      break;
    }
    case ControlType::UserItem:
    case ControlType::None:
      return nullptr;  // drawn by the program into the port
  }
  (void)number;
  gtk_widget_set_size_request(w, it.rect.right - it.rect.left, it.rect.bottom - it.rect.top);
  gtk_fixed_put(GTK_FIXED(DN(d)->fixed), w, it.rect.left, it.rect.top);
  gtk_widget_show(w);
  return w;
}

// Brings one widget into line with the record, the reverse of the signal handlers. Callers set
// updating around it, since GTK raises the same signals for these changes as for the user's.
void Sync(Dialog* d, int number, DialogItem& it, GtkWidget* w) {
  (void)number;
  Control* c = it.control;
  std::string text = ItemText(it);
  if (GTK_IS_ENTRY(w)) {
    if (c) gtk_entry_set_visibility(GTK_ENTRY(w), !c->secret);
    // An entry that already shows the text is left alone, so a Changed that follows typing does
    // not rewrite what the user is editing.
    if (text != gtk_entry_get_text(GTK_ENTRY(w))) gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
    // Only a range with some length is selected; equal start and end leave the caret where it is.
    if (c && c->selEnd > c->selStart) gtk_editable_select_region(GTK_EDITABLE(w), c->selStart, c->selEnd);
  } else if (GTK_IS_LABEL(w)) {
    gtk_label_set_text(GTK_LABEL(w), text.c_str());
  } else if (GTK_IS_TOGGLE_BUTTON(w) && c) {
    // Only radios carry this partner. A GTK radio cannot be switched off directly, so value 0
    // switches the partner on, which puts the visible one off. A check box has no partner and
    // takes its value itself.
    auto* off = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), "tm-off"));
    if (off && c->value == 0) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(off), TRUE);
    else gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c->value != 0);
    // A check box's mixed value (2) shows as its mixed state.
    if (!off) gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(w), c->value == 2);
  } else if (GTK_IS_TREE_VIEW(w) && c) {
    FillList(GTK_TREE_VIEW(w), *c);
  } else if (GTK_IS_COMBO_BOX(w) && c && !c->menu.empty()) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(w), c->value - 1);
  }
  if (c) {
    gtk_widget_set_sensitive(w, c->highlight != 255);
    // An item whose left edge lies beyond 8192 counts as hidden: 8192 still shows, 8193 does not.
    // Build uses the same limit when it decides whether to make a widget.
    gtk_widget_set_visible(w, c->visible && it.rect.left <= 8192);
    // Focus is grabbed only when it is elsewhere. Grabbing it again in an entry can select the
    // whole text, and the next key typed would then replace it.
    if (d->focus == c && !gtk_widget_has_focus(w)) gtk_widget_grab_focus(w);
  } else {
    gtk_widget_set_visible(w, it.rect.left <= 8192);
  }
}

// Connects the dialog records to GTK: Created and Build make the widgets, Changed refreshes them
// from the record, and RunModal waits for Hit.
class GtkDialogs : public DialogBackend {
 public:
  void Created(Dialog* d) override {
    Window* w = WindowOfDialog(d);
    Native* n = w ? NativeOf(w) : nullptr;
    // Without a native window the dialog keeps a null native. Changed and Disposed then do
    // nothing, and RunModal answers at once.
    if (!n) return;
    // From here on the window's key handler passes its keys to DialogKey.
    n->dialog = true;
    DialogNative* dn = new DialogNative;
    d->native = dn;
    dn->fixed = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(n->overlay), dn->fixed);
    // The fixed container covers the whole port. Pass-through lets clicks between the widgets
    // reach the drawing area below, where the program handles its own drawn items.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(n->overlay), dn->fixed, TRUE);
    gtk_widget_show(dn->fixed);
    Build(d);
  }
  // A control that has a widget is refreshed in place, which keeps the other widgets and their
  // focus. A null control, or one without a widget, means the set of items may have changed, so
  // all of them are built again.
  void Changed(Dialog* d, Control* c) override {
    DialogNative* dn = DN(d);
    if (!dn) return;
    if (!c || !HasWidgetFor(d, c)) {
      Build(d);
      return;
    }
    dn->updating = true;
    for (auto& e : dn->items) {
      DialogItem* it = d->Item(e.first);
      if (it && it->control == c) Sync(d, e.first, *it, e.second);
    }
    dn->updating = false;
  }
  void Shown(Dialog*, bool) override {}
  void Disposed(Dialog* d) override {
    DialogNative* dn = DN(d);
    if (!dn) return;
    if (dn->loop) g_main_loop_quit(dn->loop);
    if (Window* w = WindowOfDialog(d))
      if (Native* n = NativeOf(w)) n->dialog = false;
    delete dn;
    // With native null, DialogOfData turns away signals that still arrive for this dialog.
    d->native = nullptr;
  }
  // Shows the window if needed, makes it modal and runs a nested main loop until an item is hit.
  // Drawing, timers and other events go on meanwhile, because the nested loop serves the same
  // default context.
  int RunModal(Dialog* d) override {
    DialogNative* dn = DN(d);
    // With no widgets nobody could end the loop, so the default item is taken as the answer.
    if (!dn) return d->defaultItem;
    Window* w = WindowOfDialog(d);
    if (w && !w->Visible()) w->Show();
    if (Native* n = w ? NativeOf(w) : nullptr) {
      gtk_window_set_modal(GTK_WINDOW(n->top), TRUE);
      gtk_window_present(GTK_WINDOW(n->top));
      // The default item gets the focus only when the record names no focus of its own, so an
      // entry chosen by the program keeps it.
      if (d->defaultItem && dn->items.count(d->defaultItem) && !d->focus)
        gtk_widget_grab_focus(dn->items[d->defaultItem]);
    }
    // Cleared so that a hit from an earlier run cannot be returned by this one.
    dn->hit = 0;
    dn->loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(dn->loop);
    g_main_loop_unref(dn->loop);
    if (!DialogExists(d) || !DN(d)) return 0;
    dn->loop = nullptr;
    return dn->hit;
  }

 private:
  bool HasWidgetFor(Dialog* d, Control* c) {
    for (auto& e : DN(d)->items) {
      DialogItem* it = d->Item(e.first);
      if (it && it->control == c) return true;
    }
    return false;
  }
  // Throws away all widgets and makes them anew from the record, numbering items from 1. Hidden
  // items get no widget here, so bringing one back into view takes another Build.
  void Build(Dialog* d) {
    DialogNative* dn = DN(d);
    for (auto& e : dn->items) gtk_widget_destroy(e.second);
    dn->items.clear();
    dn->updating = true;
    for (int i = 1; i <= d->ItemCount(); ++i) {
      DialogItem& it = *d->Item(i);
      // A hidden static item's control stands in its place.
      if (it.rect.left > 8192) continue;
      if (GtkWidget* w = MakeWidget(d, i, it)) {
        dn->items[i] = w;
        Sync(d, i, it, w);
      }
    }
    // Static controls that replaced items.
    int extra = 10000;
    for (auto& c : d->controls)
      if (c->reference == 288) {
        // A temporary item that lends the control's bounds and text to MakeWidget. It may go out
        // of scope afterwards, as the widget copies the text and its signals carry only the
        // dialog.
        DialogItem stand;
        stand.kind = kItemStatic;
        stand.rect = c->bounds;
        stand.text = c->text;
        stand.control = c.get();
        if (GtkWidget* w = MakeWidget(d, extra, stand)) dn->items[extra++] = w;
      }
    dn->updating = false;
  }
};

GtkDialogs* g_dialogs = nullptr;

// A cursor of the system's theme by name.
GdkCursor* Named(const char* name) {
  GdkDisplay* display = gdk_display_get_default();
  GdkCursor* c = std::string(name) == "blank" ? gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR)
                                              : gdk_cursor_new_from_name(display, name);
  // The name travels with the cursor so that CursorNameOn can read it back from a window. It is a
  // copy, freed with the cursor.
  if (c) g_object_set_data_full(G_OBJECT(c), "tm-name", g_strdup(name), g_free);
  return c;
}

// The program's own cursor N: "cursors/crsr-N.png" of the resource folder
// with its hotspot from "cursors/hotspots.tsv" (clamped into the picture).
GdkCursor* Drawn(int shape) {
  std::string folder = ResourceFolder("cursors");
  if (folder.empty()) return nullptr;
  std::string png = folder + "/cursors/crsr-" + std::to_string(shape) + ".png";
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // cairo returns a surface object even when the picture cannot be read, so it is destroyed on
    // this path too.
    cairo_surface_destroy(s);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int hx = 0, hy = 0;
  std::ifstream table(folder + "/cursors/hotspots.tsv");
  std::string line;
  while (std::getline(table, line)) {
    int n = 0, x = 0, y = 0;
    // Blank lines, lines starting with # and lines without three numbers are skipped. A line of
    // 129, 8 and 8 sets the hotspot of cursor 129 to 8,8; if a number appears twice, the later
    // line counts.
    if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%d\t%d\t%d", &n, &x, &y) != 3) continue;
    if (n == shape) hx = x, hy = y;
  }
  // For a picture 16 pixels wide, a hotspot of 20 becomes 15 and one of -3 becomes 0. GDK refuses
  // a hotspot outside the picture.
  hx = std::max(0, std::min(hx, w - 1));
  hy = std::max(0, std::min(hy, h - 1));
  GdkCursor* c = gdk_cursor_new_from_surface(gdk_display_get_default(), s, hx, hy);
  cairo_surface_destroy(s);
  if (c) {
    std::string name = "crsr-" + std::to_string(shape);
    g_object_set_data_full(G_OBJECT(c), "tm-name", g_strdup(name.c_str()), g_free);
  }
  return c;
}

// The wait pointer goes before any shape, and -1 hides the pointer. From 128 up the program's own
// picture is tried first, then the table: 129 without a picture becomes "row-resize". The caller
// owns the cursor it gets; null stands for the default one.
GdkCursor* CursorOf(int shape, bool wait) {
  if (wait) return Named("wait");
  if (shape == -1) return Named("blank");
  if (GdkCursor* c = shape >= 128 ? Drawn(shape) : nullptr) return c;
  static const struct {
    int number;
    const char* name;
  } kNames[] = {{128, "col-resize"}, {129, "row-resize"}, {130, "crosshair"}, {131, "pointer"},
                {132, "all-scroll"}, {133, "move"},       {134, "ns-resize"}, {135, "ew-resize"},
                {136, "nwse-resize"}, {137, "nesw-resize"}, {138, "default"}, {139, "grabbing"},
                {140, "crosshair"},  {141, "cell"},       {142, "cell"},      {143, "cell"},
                {144, "cell"}};
  // Without its picture a cursor number takes the theme's nearest shape.
  for (const auto& k : kNames)
    if (k.number == shape) return Named(k.name);
  return nullptr;  // the arrow
}

// Reads the current pointer state afresh and gives the same cursor to each window that has a GDK
// window. The final flush sends it out at once, so a wait pointer appears even if the main loop is
// not reached for a while.
void ShowPointer() {
  GdkCursor* cursor = CursorOf(PointerShape(), WaitPointerShown());
  for (Window* w : WindowOrder())
    if (Native* n = NativeOf(w))
      if (GdkWindow* g = gtk_widget_get_window(n->top)) gdk_window_set_cursor(g, cursor);
  // The windows hold their own references, so only ours is dropped.
  if (cursor) g_object_unref(cursor);
  gdk_display_flush(gdk_display_get_default());
}

}  // namespace

// Called by the window's key handler before GTK sees the key. TRUE ends the key's handling; FALSE
// passes it on to the focused widget, which is how ordinary typing reaches an entry.
gboolean DialogKey(Window* w, GdkEventKey* ev) {
  Dialog* d = DialogOfWindow(w);
  if (!DialogExists(d) || !DN(d)) return FALSE;
  if (ev->type != GDK_KEY_PRESS) return FALSE;
  int code = 0;
  switch (ev->keyval) {
    case GDK_KEY_Return: code = 13; break;
    case GDK_KEY_KP_Enter: code = 3; break;
    case GDK_KEY_Escape: code = 27; break;
    // X reports Shift+Tab as a keyval of its own. Both give code 9, and the Shift modifier tells
    // the filter which one it was.
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: code = 9; break;
    case GDK_KEY_period: code = '.'; break;
    default: return FALSE;
  }
  uint32_t mods = 0;
  if (ev->state & GDK_CONTROL_MASK) mods |= kModCommand;
  if (ev->state & GDK_SHIFT_MASK) mods |= kModShift;
  int item = 0;
  if (FilterDialogKey(d, code, mods, &item)) {
    // The button is shown pressed a moment before the dialog ends.
    auto it = DN(d)->items.find(item);
    if (it != DN(d)->items.end()) {
      gtk_widget_set_state_flags(it->second, GTK_STATE_FLAG_ACTIVE, FALSE);
      while (gtk_events_pending()) gtk_main_iteration();
      // Holds the pressed look for 133 ms. The pending events were run just before so that it is
      // on the screen during the pause.
      g_usleep(133000);
      if (DialogExists(d) && DN(d)) gtk_widget_unset_state_flags(it->second, GTK_STATE_FLAG_ACTIVE);
    }
    // The dialog goes before the key's release arrives: the key is not
    // left recorded as held (the server's own key map still says so while
    // it is).
    SetKeyDown(VirtualKeyOfX(ev->hardware_keycode), false);
    // Events ran during the pressed display and may have disposed of the dialog, so it is checked
    // again before the hit.
    if (DialogExists(d) && DN(d)) Hit(d, item);
    return TRUE;
  }
  return code == 9 ? TRUE : FALSE;  // Tab moved the focus through the filter
}

// Gives the name that Named or Drawn attached to the window's cursor, or an empty string when
// there is no window, no cursor or no name.
std::string CursorNameOn(Window* w) {
  Native* n = NativeOf(w);
  GdkWindow* g = n ? gtk_widget_get_window(n->top) : nullptr;
  GdkCursor* c = g ? gdk_window_get_cursor(g) : nullptr;
  const char* name = c ? static_cast<const char*>(g_object_get_data(G_OBJECT(c), "tm-name")) : nullptr;
  return name ? name : "";
}

void StartDialogs() {
  if (g_dialogs) return;
  g_dialogs = new GtkDialogs;
  SetDialogBackend(g_dialogs);
  FeedbackBackend feedback;
  // The arguments are ignored because ShowPointer asks for both the wait state and the shape
  // itself, so either change leads to the right cursor.
  feedback.waitPointer = [](bool) { ShowPointer(); };
  feedback.beep = [] { gdk_display_beep(gdk_display_get_default()); };
  feedback.pointerShape = [](int) { ShowPointer(); };
  SetFeedbackBackend(feedback);
  StartTheme();
}

void StopDialogs() {
  StopTheme();
  SetFeedbackBackend(FeedbackBackend{});
  // The backend is unregistered before it is deleted, so no dialog call can reach a deleted
  // object.
  SetDialogBackend(nullptr);
  delete g_dialogs;
  g_dialogs = nullptr;
}

}  // namespace gtk
}  // namespace host
