/*
 * Keeps the window records in one front-to-back list and reports their changes to a replaceable
 * backend. Changes to a window's area collect in its invalid bounds until SendPendingUpdates takes
 * them, sends the update event and flushes the port to the display. The list also decides which
 * pointers count as existing windows, and functions here check it before acting on a window that
 * may have gone. This shared state has no lock of its own.
 */
#include "host/Window.h"

#include <algorithm>

#include "host/Events.h"
#include "host/Screen.h"

namespace host {
namespace {

// A backend that does nothing, so callers of Backend() need no null test.
WindowBackend g_headless;
WindowBackend* g_backend = nullptr;
std::vector<Window*> g_order;
Window* g_active = nullptr;
bool g_front = true;
PortPoint g_pointer;
int g_frameTop = 22;
int g_menuBar = 22;
bool g_areaSet = false;
PortRect g_area;
std::function<void()> g_lockTake, g_lockRelease;

// The enum's numeric values are the stacking order, so renumbering WindowClass would restack the
// windows.
int Layer(const Window* w) { return int(w->Class()); }

PortRect Unite(const PortRect& a, const PortRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return PortRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

// Keeps a port at least one pixel each way: left 10 with right 5 becomes 10 to 11.
PortRect Held(const PortRect& r) {
  PortRect h{Hold16(r.left), Hold16(r.top), Hold16(r.right), Hold16(r.bottom)};
  if (h.right <= h.left) h.right = h.left + 1;
  if (h.bottom <= h.top) h.bottom = h.top + 1;
  return h;
}

// Takes the window out first, so it serves new and listed windows alike. With layers 3, 2, 0, 0 in
// the list, a layer 0 window goes to index 2 for front and 4 for back.
void Insert(Window* w, bool front) {
  auto& o = g_order;
  o.erase(std::remove(o.begin(), o.end(), w), o.end());
  size_t i = 0;
  if (front) {
    while (i < o.size() && Layer(o[i]) > Layer(w)) ++i;
  } else {
    while (i < o.size() && Layer(o[i]) >= Layer(w)) ++i;
  }
  o.insert(o.begin() + long(i), w);
}

}  // namespace

void SetWindowBackend(WindowBackend* backend) { g_backend = backend; }
WindowBackend& Backend() { return g_backend ? *g_backend : g_headless; }

int FrameTop() { return g_frameTop; }
void SetFrameTop(int pixels) { g_frameTop = std::max(0, pixels); }

static int g_nextId = 16;

// The port's size is read from content_, which works because content_ is declared before port_ in
// the class.
Window::Window(WindowClass c, const PortRect& bounds)
    : id_(g_nextId++), content_(Held(bounds)), class_(c),
      port_(new Port(content_.right - content_.left, content_.bottom - content_.top)) {}

PortRect Window::Structure() const {
  PortRect s = content_;
  if (decorated_) s.top -= FrameTop();
  return s;
}

void Window::SetTitle(const std::string& title) {
  title_ = title;
  Backend().TitleSet(this);
}

void Window::SetToolTip(const std::string& tip) {
  if (tip == toolTip_) return;
  toolTip_ = tip;
  Backend().ToolTipSet(this);
}

void Window::Show() {
  if (visible_) return;
  visible_ = true;
  Backend().Shown(this);
}

void Window::Hide() {
  if (!visible_) return;
  visible_ = false;
  // A hidden window cannot stay active; no other window is chosen in its place.
  if (g_active == this) g_active = nullptr;
  Backend().Hidden(this);
}

void Window::SetContent(const PortRect& bounds) {
  PortRect b = Held(bounds);
  int w = b.right - b.left, h = b.bottom - b.top;
  // Only a change of size replaces the port, so references from ThePort() end here, while a plain
  // move keeps port and pixels.
  if (w != port_->Width() || h != port_->Height()) {
    std::unique_ptr<Port> grown(new Port(w, h));
    grown->CopyFrom(*port_, PortRect{0, 0, port_->Width(), port_->Height()}, 0, 0);
    // Compared before the old port is destroyed, so that current drawing can be pointed at the new
    // one.
    bool wasCurrent = GlobalDC == port_.get();
    port_ = std::move(grown);
    if (wasCurrent) GlobalDC = port_.get();
    content_ = b;
    // Comes after the swap because it reads the new port's size; the whole port is marked, not
    // just the added strip.
    InvalidateAll();
  }
  content_ = b;
  Backend().BoundsSet(this);
}

void Window::MoveTo(int left, int top) {
  SetContent(PortRect{left, top, left + (content_.right - content_.left),
                      top + (content_.bottom - content_.top)});
}

void Window::SetStructure(const PortRect& bounds) {
  PortRect c = bounds;
  // The inverse of Structure: with a 22-pixel frame, a structure top of 78 gives a content top of
  // 100.
  if (decorated_) c.top += FrameTop();
  SetContent(c);
}

void Window::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  fullScreen_ = on;
  if (on) {
    // Saved before SetContent overwrites it, for the way back.
    savedBounds_ = content_;
    ScreenInfo s = MainScreen();
    SetContent(PortRect{0, 0, s.width, s.height});
  } else {
    SetContent(savedBounds_);
  }
  Backend().FullScreen(this, on);
}

void Window::Invalidate(const PortRect& local) {
  PortRect r{std::max(0, local.left), std::max(0, local.top), std::min(port_->Width(), local.right),
             std::min(port_->Height(), local.bottom)};
  if (r.Empty()) return;
  bool was = !invalid_.Empty();
  invalid_ = Unite(invalid_, r);
  rects_.push_back(r);
  // The backend hears only of the change from nothing invalid to something, so a burst of calls
  // causes one notice until the area is taken.
  if (!was) Backend().Invalidated(this);
}

void Window::InvalidateAll() { Invalidate(PortRect{0, 0, port_->Width(), port_->Height()}); }

PortRect Window::TakeInvalid() {
  PortRect r = invalid_;
  Validate();
  return r;
}

void Window::Flush(const PortRect& local) { Backend().Flush(this, local); }

// Only the pointer is stored: replacing, removing or disposing never frees what it points to.
void Window::SetProperty(uint32_t creator, uint32_t tag, void* value) {
  properties_[{creator, tag}] = value;
}
void* Window::GetProperty(uint32_t creator, uint32_t tag) const {
  auto it = properties_.find({creator, tag});
  return it == properties_.end() ? nullptr : it->second;
}
void Window::RemoveProperty(uint32_t creator, uint32_t tag) { properties_.erase({creator, tag}); }

Window* NewWindow(WindowClass windowClass, const PortRect& contentBounds) {
  Window* w = new Window(windowClass, contentBounds);
  Insert(w, true);
  Backend().Created(w);
  return w;
}

void DisposeWindow(Window* window) {
  if (!WindowExists(window)) return;
  // The backend is told while the window is still whole and listed. The list, the active window
  // and GlobalDC are then cleared of it before the delete, so none is left dangling.
  Backend().Disposed(window);
  RemoveWindowHandlers(window);
  g_order.erase(std::remove(g_order.begin(), g_order.end(), window), g_order.end());
  if (g_active == window) g_active = nullptr;
  if (GlobalDC == &window->ThePort()) GlobalDC = nullptr;
  delete window;
}

bool WindowExists(const Window* window) {
  if (!window) return false;
  // Compares addresses only and does not look inside the window, so a pointer to a disposed one
  // may be asked about.
  return std::find(g_order.begin(), g_order.end(), window) != g_order.end();
}

Window* WindowById(int id) {
  for (Window* w : g_order)
    if (w->Id() == id) return w;
  return nullptr;
}

const std::vector<Window*>& WindowOrder() { return g_order; }

void BringToFront(Window* window) {
  if (!WindowExists(window)) return;
  Insert(window, true);
  Backend().Restacked();
}

void SendToBack(Window* window) {
  if (!WindowExists(window)) return;
  Insert(window, false);
  Backend().Restacked();
}

void PlaceBehind(Window* window, Window* other) {
  if (!WindowExists(window) || !WindowExists(other) || window == other) return;
  if (Layer(other) != Layer(window)) {
    // The class layers hold: as near to `other` as the window's own layer allows.
    Insert(window, Layer(other) > Layer(window));
  } else {
    auto& o = g_order;
    o.erase(std::remove(o.begin(), o.end(), window), o.end());
    // The position of other is looked up after the erase, which may have shifted it.
    o.insert(std::find(o.begin(), o.end(), other) + 1, window);
  }
  Backend().Restacked();
}

Window* FrontWindowOfClass(WindowClass windowClass) {
  for (Window* w : g_order)
    if (w->Visible() && w->Class() == windowClass) return w;
  return nullptr;
}

Window* ActiveWindow() { return g_active; }
void SetActiveWindow(Window* window) { g_active = WindowExists(window) ? window : nullptr; }
bool ProgramInFront() { return g_front; }
void SetProgramInFront(bool front) { g_front = front; }

Window* WindowAt(int x, int y, bool* inContent) {
  for (Window* w : g_order) {
    if (!w->Visible()) continue;
    PortRect s = w->Structure();
    if (x >= s.left && x < s.right && y >= s.top && y < s.bottom) {
      const PortRect& c = w->Content();
      // A point on the title bar finds the window but answers false here.
      if (inContent) *inContent = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
      return w;
    }
  }
  if (inContent) *inContent = false;
  return nullptr;
}

PortPoint PointerPosition() { return g_pointer; }
void SetPointerPosition(int x, int y) { g_pointer = PortPoint{x, y}; }

PortRect AvailableArea() {
  // Once an area has been set, later changes of screen or menu bar height no longer affect the
  // answer.
  if (g_areaSet) return g_area;
  ScreenInfo s = MainScreen();
  return PortRect{0, g_menuBar, s.width, s.height};
}
void SetAvailableArea(const PortRect& area) {
  g_area = area;
  g_areaSet = true;
}
int MenuBarHeight() { return g_menuBar; }
void SetMenuBarHeight(int pixels) { g_menuBar = pixels; }

int SendPendingUpdates() {
  int sent = 0;
  // The due windows are listed first because a handler may create, dispose or restack windows and
  // so change g_order during the walk.
  std::vector<Window*> due;
  for (Window* w : g_order)
    if (!w->InvalidBounds().Empty()) due.push_back(w);
  for (Window* w : due) {
    if (!WindowExists(w)) continue;  // disposed by an earlier update
    // Taken before the event goes out, so whatever the handler invalidates waits for the next
    // round instead of being lost.
    PortRect r = w->TakeInvalid();
    Event e(kWindowClass, kWindowUpdate);
    e.Set(kParamRegion, r);
    if (g_lockTake) g_lockTake();
    SendEvent(w, e);
    if (g_lockRelease) g_lockRelease();
    // The handler may have disposed its own window. The flush comes after the lock is released.
    if (WindowExists(w)) w->Flush(r);
    ++sent;
  }
  return sent;
}

void SetUpdateLock(std::function<void()> take, std::function<void()> release) {
  g_lockTake = std::move(take);
  g_lockRelease = std::move(release);
}

}  // namespace host
