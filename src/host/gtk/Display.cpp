/*
 * Runs the program's windows on GTK over X11, turning toolkit signals into the program's events
 * and the program's window calls into toolkit calls. Each window owns a toplevel with an overlay
 * and a drawing area, and the area shows the window's port. Signal handlers find their window by
 * widget, build an event and send it; in the other direction the window backend moves, shows,
 * stacks and repaints. StartDisplay must succeed before the rest is used: it registers the
 * backend, loop driver, key source and timers, and StopDisplay takes them away again. Geometry
 * passes both ways, so an applying flag keeps the program's own moves apart from the user's.
 */
#include "host/gtk/Display.h"
#include "host/gtk/FileChoosers.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/DisplayLayer.h"
#include "host/EventQueue.h"
#include "host/Events.h"
#include "host/Keys.h"
#include "host/MenuBar.h"
#include "host/Screen.h"
#include "host/Window.h"
#include "host/gtk/Native.h"

namespace host {
namespace gtk {
namespace {

// X keycodes (the evdev numbering X servers use) to virtual keys.
struct KeyPair {
  unsigned x;
  int key;
};
// Read in both directions: VirtualKeyOfX looks up one key of an event, and ReadKeys walks all
// pairs to translate the server's key state. Key 0 is a real key, so a failed lookup has to give
// -1.
const KeyPair kKeys[] = {
    {38, 0},   {39, 1},   {40, 2},   {41, 3},   {43, 4},   {42, 5},   {52, 6},   {53, 7},
    {54, 8},   {55, 9},   {56, 11},  {24, 12},  {25, 13},  {26, 14},  {27, 15},  {29, 16},
    {28, 17},  {10, 18},  {11, 19},  {12, 20},  {13, 21},  {15, 22},  {14, 23},  {21, 24},
    {18, 25},  {16, 26},  {20, 27},  {17, 28},  {19, 29},  {35, 30},  {32, 31},  {30, 32},
    {34, 33},  {31, 34},  {33, 35},  {36, 36},  {46, 37},  {44, 38},  {48, 39},  {45, 40},
    {47, 41},  {51, 42},  {59, 43},  {61, 44},  {57, 45},  {58, 46},  {60, 47},  {23, 48},
    {65, 49},  {49, 50},  {22, 51},  {9, 53},   {37, 55},  {105, 54}, {50, 56},  {66, 57},
    {64, 58},  {133, 59}, {62, 60},  {108, 61}, {134, 62}, {104, 76}, {119, 117}, {110, 115},
    {115, 119}, {112, 116}, {117, 121}, {113, 123}, {114, 124}, {116, 125}, {111, 126},
    {67, 122}, {68, 120}, {69, 99},  {70, 118}, {71, 96},  {72, 97},  {73, 98},  {74, 100},
    {75, 101}, {76, 109}, {95, 103}, {96, 111},
};

bool g_started = false;
GMainLoop* g_loop = nullptr;
Display* g_keyDisplay = nullptr;  // our own connection, for reading keys during long work
// Guards g_keyDisplay, so that StopDisplay cannot close the connection while ReadKeys is querying
// it.
std::mutex g_keyLock;
guint g_timerSource = 0;
// True while an idle call to drain the main queue is pending. Atomic, so wake-ups from several
// threads still add only one.
std::atomic<bool> g_drainQueued{false};
// Gathers any number of invalidations into one update pass.
bool g_updatesQueued = false;

// Reads the pointer without a check. Use NativeOf where the window may already be gone.
Native* N(Window* w) { return static_cast<Native*>(w->native); }

// Handlers are connected without a window pointer and look it up here among the existing windows.
// A late signal for a disposed window thus finds null and not a stale pointer.
Window* WindowOfWidget(GtkWidget* widget) {
  for (Window* w : WindowOrder())
    if (N(w) && (N(w)->top == widget || N(w)->area == widget)) return w;
  return nullptr;
}

// Ctrl acts as the command key, Alt as option, and Super as control. DialogKey translates Ctrl and
// Shift the same way.
uint32_t Modifiers(guint state) {
  uint32_t m = 0;
  if (state & GDK_CONTROL_MASK) m |= kModCommand;
  if (state & GDK_SHIFT_MASK) m |= kModShift;
  if (state & GDK_LOCK_MASK) m |= kModCapsLock;
  if (state & GDK_MOD1_MASK) m |= kModOption;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) m |= kModControl;
  return m;
}

// X numbers the middle button 2 and the right one 3; the program's events have them the other way
// round. Any other button counts as the first.
int Button(guint b) { return b == 3 ? 2 : b == 2 ? 3 : 1; }

// A handler may dispose of the window during the event, so callers that go on using it afterwards
// must check it again.
void Send(Window* w, Event& e) {
  if (WindowExists(w)) SendEvent(w, e);
}

// A mouse event of `kind` at the pointer, which also becomes the pointer's
// known position.
Event PointerEvent(int kind, double x, double y, double xRoot, double yRoot, guint state) {
  // Set before the event is sent, so a handler that asks for the pointer's position gets the one
  // of this event.
  SetPointerPosition(int(xRoot), int(yRoot));
  Event e(kMouseClass, kind);
  e.Set(kParamLocal, PortPoint{int(x), int(y)});
  e.Set(kParamGlobal, PortPoint{int(xRoot), int(yRoot)});
  e.Set(kParamModifiers, Modifiers(state));
  return e;
}

// Shows a rectangle of the port on the screen at once, without the main
// loop: long work on the main thread (progress) flushes its drawing so.
// GTK's own drawing later paints the same pixels.
void PaintNow(Window* w, const PortRect& r) {
  GtkWidget* area = N(w)->area;
  GtkWidget* top = N(w)->top;
  GdkWindow* g = gtk_widget_get_window(top);
  // Nothing is painted before the window is mapped and viewable; GTK's own drawing shows the port
  // later.
  if (!g || !gtk_widget_get_mapped(area) || !gdk_window_is_viewable(g) || !GDK_IS_X11_WINDOW(g)) return;
  int ox = 0, oy = 0;
  // The X surface covers the whole toplevel while the port belongs to the area inside it, so
  // positions are shifted by the area's offset. With an offset of 0,20 a rectangle at 10,10 is
  // painted at 10,30.
  if (!gtk_widget_translate_coordinates(area, top, 0, 0, &ox, &oy)) return;
  ::Display* x = GDK_WINDOW_XDISPLAY(g);
  cairo_surface_t* screen =
      cairo_xlib_surface_create(x, GDK_WINDOW_XID(g), GDK_VISUAL_XVISUAL(gdk_window_get_visual(g)),
                                gdk_window_get_width(g), gdk_window_get_height(g));
  cairo_t* cr = cairo_create(screen);
  // Finishes pending drawing in the port before its pixels are used as a source.
  cairo_surface_flush(w->ThePort().Surface());
  cairo_set_source_surface(cr, w->ThePort().Surface(), ox, oy);
  cairo_rectangle(cr, r.left + ox, r.top + oy, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(screen);
  cairo_surface_destroy(screen);
  // Sends the buffered requests without waiting for a reply. During long work no main loop would
  // do it.
  XFlush(x);
}

// The port already holds the finished picture, so drawing is just a copy of it. GTK has clipped
// the context to the part that needs painting.
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  Window* w = WindowOfWidget(widget);
  if (!w) return FALSE;
  cairo_surface_flush(w->ThePort().Surface());
  cairo_set_source_surface(cr, w->ThePort().Surface(), 0, 0);
  cairo_paint(cr);
  return TRUE;
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  // GTK sends extra events for double and triple clicks on top of the ordinary presses. They are
  // dropped here, or one click would arrive as two presses.
  if (!w || (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)) return TRUE;
  Event e = PointerEvent(ev->type == GDK_BUTTON_PRESS ? kMouseDown : kMouseUp, ev->x, ev->y, ev->x_root,
                         ev->y_root, ev->state);
  e.Set(kParamButton, Button(ev->button));
  Send(w, e);
  return TRUE;
}

// The same motion becomes a drag or a plain move, depending on whether one of the first three
// buttons is held.
gboolean OnMotion(GtkWidget* widget, GdkEventMotion* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  if (!w) return TRUE;
  bool held = ev->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
  Event e = PointerEvent(held ? kMouseDragged : kMouseMoved, ev->x, ev->y, ev->x_root, ev->y_root, ev->state);
  Send(w, e);
  return TRUE;
}

gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  if (!w) return TRUE;
  Event e = PointerEvent(ev->type == GDK_ENTER_NOTIFY ? kMouseEntered : kMouseExited, ev->x, ev->y, ev->x_root,
                         ev->y_root, ev->state);
  Send(w, e);
  return TRUE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  if (!w) return TRUE;
  // Each wheel step counts 1 up or -1 down. Other directions give 0 and send no event.
  int delta = ev->direction == GDK_SCROLL_UP ? 1 : ev->direction == GDK_SCROLL_DOWN ? -1 : 0;
  if (delta == 0) return TRUE;
  Event e(kMouseClass, kMouseWheel);
  e.Set(kParamLocal, PortPoint{int(ev->x), int(ev->y)});
  e.Set(kParamDelta, delta);
  e.Set(kParamModifiers, Modifiers(ev->state));
  Send(w, e);
  return TRUE;
}

// Records the key in the key map first, then offers it to the dialog, to the menu shortcuts and
// last to the window. Dialog windows stop at DialogKey, whose answer decides whether GTK handles
// the key too.
gboolean OnKey(GtkWidget* widget, GdkEventKey* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  int key = VirtualKeyOfX(ev->hardware_keycode);
  // The keyval goes before the keycode where the keypad table knows it, so a keypad key gets the
  // same number with Num Lock on or off.
  if (const int pad = VirtualKeyOfKeyval(ev->keyval); pad >= 0) key = pad;
  bool down = ev->type == GDK_KEY_PRESS;
  // Must be read before SetKeyDown changes the map. X repeats a held key as further presses, and a
  // press of a key already down is sent as kKeyRepeat. Key 36 is bit 4 of byte 4.
  bool wasDown = key >= 0 && ((CurrentKeyMap()[size_t(key / 8)] >> (key % 8)) & 1);
  if (key >= 0) SetKeyDown(key, down);
  if (w && N(w)->dialog) return DialogKey(w, ev);
  // The file-level commands' Ctrl shortcuts; every other key goes to the window.
  if (down && (ev->state & GDK_CONTROL_MASK)) {
    // Ctrl+S and Ctrl+Shift+S have different keyvals, so the letter is brought to upper case and
    // Shift is passed separately.
    const guint upper = gdk_keyval_to_upper(ev->keyval);
    if (upper >= 'A' && upper <= 'Z' &&
        TakeMenuShortcut(char(upper), (ev->state & GDK_SHIFT_MASK) != 0))
      return TRUE;
  }
  if (!w) return TRUE;
  Event e(kKeyboardClass, ev->is_modifier ? kKeyModifiers
                          : down          ? (wasDown ? kKeyRepeat : kKeyDown)
                                          : kKeyUp);
  // This is -1 for a key in neither table; the character below may still be usable. That character
  // is 0 for keys that have none.
  e.Set(kParamKeyCode, key);
  e.Set(kParamChar, uint32_t(gdk_keyval_to_unicode(ev->keyval)));
  e.Set(kParamModifiers, Modifiers(ev->state));
  Send(w, e);
  return TRUE;
}

// Handles moves and sizes that come from the screen: it proposes the new bounds to the window,
// takes back what the handlers made of them, stores the result and announces it.
gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  if (!w || N(w)->applying) return FALSE;
  PortRect now = w->Content();
  PortRect proposed{ev->x, ev->y, ev->x + ev->width, ev->y + ev->height};
  // Reports that match the record are ignored, which also ends the echo of the program's own
  // moves.
  if (proposed.left == now.left && proposed.top == now.top && proposed.right == now.right &&
      proposed.bottom == now.bottom)
    return FALSE;
  Event changing(kWindowClass, kWindowBoundsChanging);
  changing.Set(kParamBounds, proposed);
  changing.Set(kParamOrigin, proposed.left != now.left || proposed.top != now.top);
  Send(w, changing);
  // The handlers of the changing event may have closed the window.
  if (!WindowExists(w)) return FALSE;
  PortRect corrected = proposed;
  // Handlers can replace the bounds in the event. If none does, the proposed bounds come back
  // unchanged.
  changing.Get(kParamBounds, &corrected);
  bool moved = corrected.left != proposed.left || corrected.top != proposed.top ||
               corrected.right != proposed.right || corrected.bottom != proposed.bottom;
  // The record takes the corrected bounds; the correction reaches the
  // screen as a move (and size) of our own.
  if (!moved) N(w)->applying = true;
  // With unchanged bounds the applying flag keeps BoundsSet from sending the screen a size it
  // already has. If a handler limited a width of 500 to 460, the flag stays off and BoundsSet
  // applies the 460.
  w->SetContent(corrected);
  if (!moved) N(w)->applying = false;
  Event changed(kWindowClass, kWindowBoundsChanged);
  changed.Set(kParamBounds, corrected);
  Send(w, changed);
  return FALSE;
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  if (Window* w = WindowOfWidget(widget)) {
    Event e(kWindowClass, kWindowClose);
    Send(w, e);
  }
  return TRUE;  // the handlers decide; the toplevel stays
}

gboolean OnState(GtkWidget* widget, GdkEventWindowState* ev, gpointer) {
  Window* w = WindowOfWidget(widget);
  // Other state changes, such as gaining focus or being maximized, come through the same signal
  // and are passed over.
  if (!w || !(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
  bool iconified = ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  w->SetCollapsed(iconified);
  Event e(kWindowClass, iconified ? kWindowCollapsed : kWindowExpanded);
  Send(w, e);
  return FALSE;
}

// A drop of files: the window hears their URIs.
void OnDragData(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                guint time) {
  Window* w = WindowOfWidget(widget);
  gchar** uris = gtk_selection_data_get_uris(data);
  // Data that holds no URIs gives a null list, and no event is sent for it. The strings are copied
  // into the event's list before the array is freed.
  const bool any = uris && uris[0];
  if (w && any) {
    std::vector<std::string> list;
    for (gchar** u = uris; *u; ++u) list.push_back(*u);
    Event e(kDragClass, kDragReceived);
    e.Set(kParamUris, list);
    Send(w, e);
  }
  g_strfreev(uris);
  gtk_drag_finish(context, any, FALSE, time);
}

// The handler runs before the toolkit's own, which is what records the
// window's new focus: the receiving window's is the event's, the others'
// what the toolkit holds.
gboolean OnFocus(GtkWidget* widget, GdkEventFocus* ev, gpointer) {
  bool any = ev->in != 0;
  // A window gaining the focus puts the program in front at once. When one loses it, the program
  // stays in front only if another of its toplevels already holds the focus.
  for (Window* w : WindowOrder())
    if (N(w) && N(w)->top != widget && gtk_window_has_toplevel_focus(GTK_WINDOW(N(w)->top))) any = true;
  SetProgramInFront(any);
  SetFrontProcess(any);
  return FALSE;
}

// Carries out the program's window calls on GTK widgets. The Native record is made in Created,
// freed in Disposed, and reached through the window's native pointer in between.
class GtkBackend : public WindowBackend {
 public:
  void Created(Window* w) override {
    Native* n = new Native;
    w->native = n;
    n->top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(n->top), TRUE);
    // A move places the content where the program says, under a window
    // manager's frame as without one.
    gtk_window_set_gravity(GTK_WINDOW(n->top), GDK_GRAVITY_STATIC);
    if (w->Class() == WindowClass::Toolbar) {
      gtk_window_set_decorated(GTK_WINDOW(n->top), FALSE);
      gtk_window_set_type_hint(GTK_WINDOW(n->top), GDK_WINDOW_TYPE_HINT_TOOLBAR);
    } else if (w->Class() == WindowClass::Modal) {
      // Under a window manager a dialog or alert stays above the windows it
      // holds up.
      gtk_window_set_type_hint(GTK_WINDOW(n->top), GDK_WINDOW_TYPE_HINT_DIALOG);
      gtk_window_set_keep_above(GTK_WINDOW(n->top), TRUE);
    } else if (w->Class() == WindowClass::Floating) {
      gtk_window_set_type_hint(GTK_WINDOW(n->top), GDK_WINDOW_TYPE_HINT_UTILITY);
      // Clicks in a floating window then leave the keyboard focus with the window the user is
      // working in.
      gtk_window_set_accept_focus(GTK_WINDOW(n->top), FALSE);
      gtk_window_set_focus_on_map(GTK_WINDOW(n->top), FALSE);
      gtk_window_set_keep_above(GTK_WINDOW(n->top), TRUE);
    }
    n->area = gtk_drawing_area_new();
    // A drawing area does not ask for pointer events by itself; without this mask the handlers
    // connected below would stay silent.
    gtk_widget_add_events(n->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
    gtk_widget_add_events(n->top, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                      GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    // The overlay lets a dialog lay its widgets over the drawing area without disturbing the area
    // itself.
    n->overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(n->overlay), n->area);
    gtk_container_add(GTK_CONTAINER(n->top), n->overlay);
    gtk_widget_show(n->overlay);
    g_signal_connect(n->area, "draw", G_CALLBACK(OnDraw), nullptr);
    g_signal_connect(n->area, "button-press-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(n->area, "button-release-event", G_CALLBACK(OnButton), nullptr);
    g_signal_connect(n->area, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
    g_signal_connect(n->area, "enter-notify-event", G_CALLBACK(OnCrossing), nullptr);
    g_signal_connect(n->area, "leave-notify-event", G_CALLBACK(OnCrossing), nullptr);
    g_signal_connect(n->area, "scroll-event", G_CALLBACK(OnScroll), nullptr);
    g_signal_connect(n->top, "key-press-event", G_CALLBACK(OnKey), nullptr);
    g_signal_connect(n->top, "key-release-event", G_CALLBACK(OnKey), nullptr);
    g_signal_connect(n->top, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    g_signal_connect(n->top, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(n->top, "window-state-event", G_CALLBACK(OnState), nullptr);
    g_signal_connect(n->top, "focus-in-event", G_CALLBACK(OnFocus), nullptr);
    g_signal_connect(n->top, "focus-out-event", G_CALLBACK(OnFocus), nullptr);
    // Every window takes files dropped from a file manager.
    static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(n->area, GTK_DEST_DEFAULT_ALL, kUriList, 1, GDK_ACTION_COPY);
    g_signal_connect(n->area, "drag-data-received", G_CALLBACK(OnDragData), nullptr);
    // Size and place are set before the window is first shown. The toplevel itself stays hidden
    // until Shown.
    Apply(w);
    gtk_widget_show(n->area);
  }
  void Disposed(Window* w) override {
    if (Native* n = N(w)) {
      // Destroying the toplevel takes the overlay and area with it. The record is freed
      // afterwards, since signals raised during the destruction still look it up.
      gtk_widget_destroy(n->top);
      delete n;
      w->native = nullptr;
    }
  }
  // The geometry is applied again after showing, because a window manager may choose its own place
  // for a new window.
  void Shown(Window* w) override {
    Apply(w);
    gtk_widget_show(N(w)->top);
    Apply(w);
    Restacked();
  }
  void Hidden(Window* w) override { gtk_widget_hide(N(w)->top); }
  void BoundsSet(Window* w) override {
    if (!N(w)->applying) Apply(w);
  }
  // Raises the windows from the back of the order to the front, so the first ends on top: for A,
  // B, C the raises go C, B, A. Hidden windows and those without a GDK window yet are left out.
  void Restacked() override {
    const std::vector<Window*>& order = WindowOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      Native* n = N(*it);
      if (n && (*it)->Visible() && gtk_widget_get_window(n->top))
        gdk_window_raise(gtk_widget_get_window(n->top));
    }
  }
  void TitleSet(Window* w) override {
    gtk_window_set_title(GTK_WINDOW(N(w)->top), w->Title().c_str());
  }
  void Invalidated(Window*) override {
    if (g_updatesQueued) return;
    g_updatesQueued = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean {
      // Cleared before the updates run, so an invalidation made while drawing queues another pass
      // and is not lost.
      g_updatesQueued = false;
      SendPendingUpdates();
      return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
  }
  // Queues the area for GTK's normal drawing and also paints it at once, so progress shows while
  // the main loop is held up.
  void Flush(Window* w, const PortRect& r) override {
    if (!N(w) || r.Empty()) return;
    gtk_widget_queue_draw_area(N(w)->area, r.left, r.top, r.right - r.left, r.bottom - r.top);
    PaintNow(w, r);
  }
  void ToolTipSet(Window* w) override {
    if (!N(w) || !N(w)->area) return;
    // A null text removes the tooltip, where an empty string could not be told from a real one.
    gtk_widget_set_tooltip_text(N(w)->area, w->ToolTip().empty() ? nullptr : w->ToolTip().c_str());
  }
  void FullScreen(Window* w, bool on) override {
    if (on)
      gtk_window_fullscreen(GTK_WINDOW(N(w)->top));
    else
      gtk_window_unfullscreen(GTK_WINDOW(N(w)->top));
  }

 private:
  void Apply(Window* w) {
    Native* n = N(w);
    const PortRect& c = w->Content();
    // Tells OnConfigure that the change is our own. A configure event that arrives later from the
    // main loop finds the bounds equal to the record and is ignored as well.
    n->applying = true;
    gtk_widget_set_size_request(n->area, c.right - c.left, c.bottom - c.top);
    gtk_window_move(GTK_WINDOW(n->top), c.left, c.top);
    gtk_window_resize(GTK_WINDOW(n->top), c.right - c.left, c.bottom - c.top);
    n->applying = false;
  }
};

GtkBackend* g_backend = nullptr;

// Lets the program's event loop run and stop the GLib main loop without knowing GTK.
class GlibLoop : public LoopDriver {
 public:
  void Run() override { g_main_loop_run(g_loop); }
  void Quit() override { g_main_loop_quit(g_loop); }
};
GlibLoop g_glib;

// Asks the server for the keys held right now, over a connection apart from GTK's, so it works
// while no events are being handled. With no connection it returns an empty map.
KeyMap ReadKeys() {
  KeyMap map{};
  std::lock_guard<std::mutex> guard(g_keyLock);
  if (!g_keyDisplay) return map;
  char keys[32];
  XQueryKeymap(g_keyDisplay, keys);
  // The server sends one bit for each of 256 keycodes. Keycode 38 is bit 6 of byte 4 there and
  // sets bit 0 of byte 0 in the map, for key 0.
  for (const KeyPair& k : kKeys)
    if ((keys[k.x / 8] >> (k.x % 8)) & 1) map[size_t(k.key / 8)] |= uint8_t(1u << (k.key % 8));
  return map;
}

void ReadScreen() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  // Not every setup names a primary monitor; the first one serves then.
  if (!m) m = gdk_display_get_monitor(d, 0);
  if (!m) return;
  GdkRectangle g, a;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &a);
  SetMainScreen(ScreenInfo{g.width, g.height, 32});
  // The program's own menu bar takes the top of the work area.
  SetAvailableArea(PortRect{a.x, a.y + kMenuBarPixels, a.x + a.width, a.y + a.height});
  // Adds what a desktop panel takes at the top: with the work area starting 27 pixels below the
  // monitor's edge, the height is 27 plus kMenuBarPixels.
  SetMenuBarHeight(a.y - g.y + kMenuBarPixels);
}

}  // namespace

int VirtualKeyOfX(unsigned keycode) {
  for (const KeyPair& k : kKeys)
    if (k.x == keycode) return k.key;
  return -1;
}

// Each keypad key is listed with both of its keyvals, such as KP_1 and KP_End for 83. Returns -1
// for other keys, and the caller falls back to the keycode.
int VirtualKeyOfKeyval(unsigned keyval) {
  struct Pair {
    unsigned keyval;
    int key;
  };
  static const Pair kPad[] = {
      {GDK_KEY_Clear, 71},       {GDK_KEY_KP_Divide, 75},
      {GDK_KEY_KP_Enter, 76},    {GDK_KEY_KP_Equal, 81},   {GDK_KEY_KP_Decimal, 65},
      {GDK_KEY_KP_Delete, 65},   {GDK_KEY_KP_Separator, 65}, {GDK_KEY_KP_Multiply, 67},
      {GDK_KEY_KP_Add, 69},      {GDK_KEY_KP_Subtract, 78}, {GDK_KEY_KP_0, 82},
      {GDK_KEY_KP_Insert, 82},   {GDK_KEY_KP_1, 83},       {GDK_KEY_KP_End, 83},
      {GDK_KEY_KP_2, 84},        {GDK_KEY_KP_Down, 84},    {GDK_KEY_KP_3, 85},
      {GDK_KEY_KP_Page_Down, 85}, {GDK_KEY_KP_4, 86},      {GDK_KEY_KP_Left, 86},
      {GDK_KEY_KP_5, 87},        {GDK_KEY_KP_Begin, 87},   {GDK_KEY_KP_6, 88},
      {GDK_KEY_KP_Right, 88},    {GDK_KEY_KP_7, 89},       {GDK_KEY_KP_Home, 89},
      {GDK_KEY_KP_8, 91},        {GDK_KEY_KP_Up, 91},      {GDK_KEY_KP_9, 92},
      {GDK_KEY_KP_Page_Up, 92},  {GDK_KEY_F8, 100},        {GDK_KEY_F9, 101},
      {GDK_KEY_F10, 109},        {GDK_KEY_F11, 103},       {GDK_KEY_F12, 111},
  };
  for (const Pair& p : kPad)
    if (p.keyval == keyval) return p.key;
  return -1;
}

// Opens the display and registers everything the program needs from it. A second call does nothing
// and succeeds. Failures are reported before any registration, so the program is left without a
// half-started display.
bool StartDisplay(std::string* error) {
  if (g_started) return true;
  // PaintNow and XWindowOf need X11 windows, so this backend is forced even if the environment
  // asks for another.
  setenv("GDK_BACKEND", "x11", 1);
  const char* name = getenv("DISPLAY");
  if (!name || !*name) {
    if (error) *error = "no display: DISPLAY is not set";
    return false;
  }
  // Must come before the first other Xlib call, which gtk_init_check makes.
  XInitThreads();
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = std::string("cannot open the display \"") + name + "\"";
    return false;
  }
  // Windows appear and move at once: no animations.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  g_keyDisplay = XOpenDisplay(nullptr);
  g_loop = g_main_loop_new(nullptr, FALSE);
  g_backend = new GtkBackend;
  SetWindowBackend(g_backend);
  SetLoopDriver(&g_glib);
  SetFrameTop(0);
  ReadScreen();
  SetKeyMapSource(ReadKeys);
  SetMainWakeHook([] {
    if (g_drainQueued.exchange(true)) return;
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer) -> gboolean {
      // Reset before draining, so work posted during the drain wakes the loop again.
      g_drainQueued = false;
      DrainMainQueue();
      return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
  });
  // The loop timers run on a 10 ms source: the program's timers tick at 50.
  g_timerSource = g_timeout_add(10, [](gpointer) -> gboolean {
    FireDueTimers();
    return G_SOURCE_CONTINUE;
  }, nullptr);
  g_started = true;
  // These build on the window backend and the loop, so they start after both are in place;
  // StopDisplay stops them in the reverse order.
  StartDialogs();
  StartFileChoosers();
  StartMenuBar();
  return true;
}

void StopDisplay() {
  if (!g_started) return;
  StopMenuBar();
  StopFileChoosers();
  StopDialogs();
  while (!WindowOrder().empty()) DisposeWindow(WindowOrder().front());
  // The windows are disposed of while the backend is still registered, so that Disposed can
  // destroy their widgets. Only then are the hooks, the timer and the backend taken away.
  SetMainWakeHook(nullptr);
  SetKeyMapSource(nullptr);
  g_source_remove(g_timerSource);
  SetLoopDriver(nullptr);
  SetWindowBackend(nullptr);
  delete g_backend;
  g_backend = nullptr;
  g_main_loop_unref(g_loop);
  g_loop = nullptr;
  {
    // Waits for a ReadKeys in progress; later calls find the null pointer and return an empty map.
    std::lock_guard<std::mutex> guard(g_keyLock);
    if (g_keyDisplay) XCloseDisplay(g_keyDisplay);
    g_keyDisplay = nullptr;
  }
  SetFrameTop(22);
  g_started = false;
}

bool DisplayStarted() { return g_started; }

namespace {
// The program links this library whole, so this registers it.
struct Registrar {
  // Runs during static initialisation and only hands over the two functions. No display is opened
  // until StartDisplay is called.
  Registrar() { RegisterDisplayLayer(DisplayLayer{StartDisplay, StopDisplay}); }
} g_registrar;
}  // namespace

// The checked way to the native record: null for a window that no longer exists, so other code can
// pass a pointer it has kept.
Native* NativeOf(Window* w) { return WindowExists(w) ? N(w) : nullptr; }

// Gives 0 when the window is gone or has not been realized, as it has no X window then.
unsigned long XWindowOf(Window* window) {
  if (!WindowExists(window) || !N(window)) return 0;
  GdkWindow* g = gtk_widget_get_window(N(window)->top);
  return g ? gdk_x11_window_get_xid(g) : 0;
}

// Brings the screen and the program to rest: each round waits for the server, handles all that is
// ready and pauses 20 ms for replies from elsewhere, such as the window manager. Three rounds take
// at least 60 ms, since what one round handles may cause events for the next.
void Settle() {
  for (int round = 0; round < 3; ++round) {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gdk_display_flush(gdk_display_get_default());
    g_usleep(20000);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_display_sync(gdk_display_get_default());
}

}  // namespace gtk
}  // namespace host
