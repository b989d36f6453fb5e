// The theme drawer: each part is rendered with gtk_render_* from a style
// context of the CSS nodes GTK's own widgets use for it, into the port's
// cairo context, so the program's frames match the theme's widgets.
#include <gtk/gtk.h>

#include <initializer_list>
#include <utility>

#include "host/Theme.h"
#include "host/gtk/Native.h"

namespace host {
namespace gtk {
namespace {

// One step of a CSS node path, outermost first; a null cssClass adds no class to that node.
struct Node {
  const char* name;
  const char* cssClass;
};

// A style context for the node path; unref'd by the caller.
GtkStyleContext* ContextOf(std::initializer_list<Node> nodes, bool active) {
  GtkWidgetPath* path = gtk_widget_path_new();
  for (const Node& n : nodes) {
    // Each append makes a new last element, which index -1 then addresses, so the name and class
    // must be set before the next append. The type is G_TYPE_NONE, so the object name identifies
    // the node.
    gtk_widget_path_append_type(path, G_TYPE_NONE);
    gtk_widget_path_iter_set_object_name(path, -1, n.name);
    if (n.cssClass) gtk_widget_path_iter_add_class(path, -1, n.cssClass);
  }
  GtkStyleContext* c = gtk_style_context_new();
  gtk_style_context_set_path(c, path);
  // The context keeps its own hold on the path, so the local reference ends here.
  gtk_widget_path_unref(path);
  gtk_style_context_set_state(c, active ? GTK_STATE_FLAG_NORMAL : GTK_STATE_FLAG_INSENSITIVE);
  return c;
}

bool Draw(Port& port, ThemePart part, const PortRect& r, bool active) {
  cairo_t* cr = port.Context();
  // Leaves before cairo_save, so there is no state to restore or context to release.
  if (!cr) return false;
  const double x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  GtkStyleContext* c = nullptr;
  cairo_save(cr);
  switch (part) {
    case ThemePart::PrimaryGroup:
    case ThemePart::SecondaryGroup:
    case ThemePart::DialogFrame: {
      const bool inner = part == ThemePart::SecondaryGroup;
      // A secondary group is drawn flat and insensitive even when active is true; the other two
      // parts share one look and follow active.
      c = ContextOf({{"window", "background"}, {"frame", inner ? "flat" : nullptr}, {"border", nullptr}},
                    active && !inner);
      gtk_render_frame(c, cr, x, y, w, h);
      break;
    }
    case ThemePart::Separator:
      c = ContextOf({{"window", "background"}, {"separator", "horizontal"}}, active);
      // Only the top pixel row of r is used: a rectangle from 10 to 30 draws at y = 10, height 1.
      gtk_render_background(c, cr, x, y, w, 1);
      gtk_render_frame(c, cr, x, y, w, 1);
      break;
    case ThemePart::EditTextFrame:
      c = ContextOf({{"window", "background"}, {"entry", nullptr}}, active);
      // Frame only, with no background, so text already drawn inside stays visible.
      gtk_render_frame(c, cr, x, y, w, h);
      break;
    case ThemePart::FocusRing:
      c = ContextOf({{"window", "background"}, {"button", nullptr}}, active);
      gtk_render_focus(c, cr, x, y, w, h);
      break;
    case ThemePart::ListBoxFrame:
      c = ContextOf({{"window", "background"}, {"scrolledwindow", "frame"}}, active);
      gtk_render_frame(c, cr, x, y, w, h);
      break;
    case ThemePart::ListHeader:
      c = ContextOf(
          {{"window", "background"}, {"treeview", "view"}, {"header", nullptr}, {"button", nullptr}}, active);
      gtk_render_background(c, cr, x, y, w, h);
      gtk_render_frame(c, cr, x, y, w, h);
      break;
  }
  cairo_restore(cr);
  // c is still null if part matched no case.
  if (c) g_object_unref(c);
  // Reports the whole rectangle, even for a separator.
  port.Changed(r);
  return true;
}

}  // namespace

void StartTheme() { SetThemeDrawer(Draw); }

// A null drawer takes Draw out of use.
void StopTheme() { SetThemeDrawer(nullptr); }

}  // namespace gtk
}  // namespace host
