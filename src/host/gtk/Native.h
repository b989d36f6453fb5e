// Inside the display layer only: a window's GTK widgets, which the dialog
// backend builds its items into.
#ifndef TALLOWMERE_HOST_GTK_NATIVE_H
#define TALLOWMERE_HOST_GTK_NATIVE_H

#include <gtk/gtk.h>

namespace host {
class Window;
namespace gtk {

struct Native {
  GtkWidget* top = nullptr;
  GtkWidget* overlay = nullptr;  // holds the port's area and, for dialogs, the items
  GtkWidget* area = nullptr;
  bool applying = false;  // our own move or resize: its configure is not the user's
  bool dialog = false;    // keys go to the dialog's items after the program's filter
};
Native* NativeOf(Window* w);

// A key in a dialog window: true when the program's filter took it.
gboolean DialogKey(Window* w, GdkEventKey* ev);

// Installs and removes the dialog and alert display.
void StartDialogs();
void StopDialogs();

// The program's menu bar: a strip this high along the top of the work area,
// which the other windows keep below.
constexpr int kMenuBarPixels = 22;

// Installs and removes the menu bar display (host/MenuBar.h); the bar's
// GTK widget (null before the first bar), for tests.
void StartMenuBar();
void StopMenuBar();
GtkWidget* MenuBarWidget();

// Installs and removes the theme drawer (host/Theme.h).
void StartTheme();
void StopTheme();

}  // namespace gtk
}  // namespace host

#endif
