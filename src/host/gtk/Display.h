// The display: the program's windows as GTK 3 toplevels on X11.
//
// Each window's content is its port, a persistent RGB24 cairo surface: the
// draw handler only paints it, so drawing may happen at any time (under the
// drawing lock) and the screen shows it at the next flush. Invalidation
// collects an area and an idle source sends one update event per window.
// GTK input becomes host events: pointer (secondary button 2 = menu, middle
// 3), keys (X keycodes to virtual keys by a table; Ctrl is Command, Alt is
// Option, Super is Control), bounds changing and changed (a correction the
// handlers make is applied by a move), close, collapse. The loop is GLib's.
//
// X11 is forced: the program places and stacks its windows itself.
#ifndef TALLOWMERE_HOST_GTK_DISPLAY_H
#define TALLOWMERE_HOST_GTK_DISPLAY_H

#include <string>

namespace host {
class Window;
namespace gtk {

// Opens the display and takes over the windows, the loop, the keyboard
// state and the screen figures. False, with the reason, when no display
// can be reached; the program then runs headless.
bool StartDisplay(std::string* error);
// Gives the windows, loop and keyboard back to the headless layer.
void StopDisplay();
bool DisplayStarted();

// The virtual key of an X keycode, -1 for none.
int VirtualKeyOfX(unsigned keycode);
// The virtual key of a GDK key value of the numeric keypad (either Num
// Lock state) or of F8-F12, -1 for any other: these keys are known by
// their value, whatever keyboard the server maps them to.
int VirtualKeyOfKeyval(unsigned keyval);

// The X window of a window's toplevel (0 when it has none yet).
unsigned long XWindowOf(Window* window);

// The name of the cursor shown over a window ("" for the arrow).
std::string CursorNameOn(Window* window);

// Where the menu bar shows menu `menu` (global pixels): item 0 its title in
// the bar, else item `item` of the menu while it is open. False when it is
// not shown.
bool MenuBarItemBounds(int menu, int item, int* left, int* top, int* right, int* bottom);

// Runs GLib until nothing is pending and the X server has seen every
// request (for tests and screenshots).
void Settle();

}  // namespace gtk
}  // namespace host

#endif
