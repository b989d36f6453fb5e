// The program's windows as the host keeps them.
//
// A window is a record with global content bounds, a class, visibility, a
// title and a persistent port (host/Port.h) the size of its content: all
// drawing goes into the port at any time, and the display shows it. The
// host keeps the window order (front first; toolbar class above floating
// above modal above document), the invalid area waiting for an update and a
// property store. Headless the record is all there is; a display layer
// (host/gtk) installs a WindowBackend that mirrors every change onto a real
// window and reports the user's changes back.
//
// Main thread only, except that a port may be drawn from another thread by
// whoever holds the drawing lock.
#ifndef TALLOWMERE_HOST_WINDOW_H
#define TALLOWMERE_HOST_WINDOW_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/Port.h"

namespace host {

enum class WindowClass { Document = 0, Modal = 1, Floating = 2, Toolbar = 3 };

// Window events (class 'wind') the host sends.
constexpr uint32_t kWindowClass = 0x77696E64;  // 'wind'
enum WindowEventKind : uint32_t {
  kWindowUpdate = 1,
  kWindowActivated = 5,
  kWindowDeactivated = 6,
  kWindowBoundsChanging = 26,
  kWindowBoundsChanged = 27,
  kWindowClose = 72,
  kWindowCollapsed = 67,
  kWindowExpanded = 70,
};
// Parameters ('wind' events): the update region's bounds (PortRect, local),
// the bounds proposed or reached (PortRect, global content).
constexpr uint32_t kParamRegion = 0x72676E20;   // 'rgn '
constexpr uint32_t kParamBounds = 0x626F756E;   // 'boun'
constexpr uint32_t kParamOrigin = 0x6F726967;   // 'orig': bool, the origin changed

// Pointer events (class 'mous'), kinds as the program's handlers list them.
constexpr uint32_t kMouseClass = 0x6D6F7573;  // 'mous'
enum MouseEventKind : uint32_t {
  kMouseDown = 1,
  kMouseUp = 2,
  kMouseMoved = 5,
  kMouseDragged = 6,
  kMouseEntered = 8,
  kMouseExited = 9,
  kMouseWheel = 10,
};
// Keyboard events (class 'keyb').
constexpr uint32_t kKeyboardClass = 0x6B657962;  // 'keyb'
enum KeyEventKind : uint32_t { kKeyDown = 1, kKeyRepeat = 2, kKeyUp = 3, kKeyModifiers = 4 };
constexpr uint32_t kParamLocal = 0x6C6F636C;      // 'locl': PortPoint in the content
constexpr uint32_t kParamGlobal = 0x676C6F62;     // 'glob': PortPoint on the screen
constexpr uint32_t kParamButton = 0x6274746E;     // 'bttn': int, 1 primary, 2 secondary, 3 third
constexpr uint32_t kParamModifiers = 0x6B6D6F64;  // 'kmod': uint32_t, the bits below
constexpr uint32_t kParamKeyCode = 0x6B636F64;    // 'kcod': int, virtual key 0-127
constexpr uint32_t kParamChar = 0x63686172;       // 'char': uint32_t, the character (0 none)
constexpr uint32_t kParamDelta = 0x6D77646C;      // 'mwdl': int, wheel steps (up positive)
// Modifier bits: Command (the Ctrl key), Shift, Caps Lock, Option (Alt),
// Control (Super).
enum : uint32_t {
  kModCommand = 1u << 8,
  kModShift = 1u << 9,
  kModCapsLock = 1u << 10,
  kModOption = 1u << 11,
  kModControl = 1u << 12,
};

// Files dropped on a window (class 'drag' kind 1), sent to the window:
// kParamUris holds the dropped items as URIs (std::vector<std::string>).
constexpr uint32_t kDragClass = 0x64726167;  // 'drag'
constexpr uint32_t kDragReceived = 1;
constexpr uint32_t kParamUris = 0x75726973;  // 'uris'

class Window;

// What a display does for the records; every call is after the record
// changed. The default does nothing (headless).
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void Created(Window*) {}
  virtual void Disposed(Window*) {}
  virtual void Shown(Window*) {}
  virtual void Hidden(Window*) {}
  virtual void BoundsSet(Window*) {}
  virtual void Restacked() {}
  virtual void TitleSet(Window*) {}
  virtual void Invalidated(Window*) {}
  virtual void Flush(Window*, const PortRect&) {}
  virtual void FullScreen(Window*, bool) {}
  virtual void ToolTipSet(Window*) {}
};
void SetWindowBackend(WindowBackend* backend);  // null: headless
WindowBackend& Backend();

class Window {
 public:
  // A number that names the window while it exists (from 16 up, never
  // reused), so that small numbers stay free for placeholders.
  int Id() const { return id_; }
  const PortRect& Content() const { return content_; }
  // The content plus the frame (title bar above decorated windows).
  PortRect Structure() const;
  WindowClass Class() const { return class_; }
  bool Visible() const { return visible_; }
  bool Collapsed() const { return collapsed_; }
  bool Decorated() const { return decorated_; }
  const std::string& Title() const { return title_; }
  // The tool tip the display shows over the window (UTF-8; empty: none).
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(const std::string& tip);
  Port& ThePort() { return *port_; }
  // Bounds of the area waiting for an update (local); empty when none.
  PortRect InvalidBounds() const { return invalid_; }
  bool FullScreened() const { return fullScreen_; }

  void SetTitle(const std::string& title);
  void Show();
  void Hide();
  // Moves and sizes the content (global); the port follows the size, keeping
  // its pixels at the top-left, and a new area is invalidated.
  void SetContent(const PortRect& bounds);
  void MoveTo(int left, int top);
  void SetStructure(const PortRect& bounds);
  void SetCollapsed(bool collapsed) { collapsed_ = collapsed; }
  void SetDecorated(bool decorated) { decorated_ = decorated; }
  void SetFullScreen(bool on);

  // Adds a local rectangle (cut to the port) to the invalid area.
  void Invalidate(const PortRect& local);
  void InvalidateAll();
  void Validate() { invalid_ = PortRect{}; rects_.clear(); }
  // Takes the invalid area (bounds) and clears it.
  PortRect TakeInvalid();
  // Shows the port's pixels now (a rectangle of them).
  void Flush(const PortRect& local);

  // Properties by (creator, tag): any pointer-sized value.
  void SetProperty(uint32_t creator, uint32_t tag, void* value);
  void* GetProperty(uint32_t creator, uint32_t tag) const;
  void RemoveProperty(uint32_t creator, uint32_t tag);

  // For the display layer: what the backend keeps with the window.
  void* native = nullptr;

 private:
  friend Window* NewWindow(WindowClass, const PortRect&);
  friend void DisposeWindow(Window*);
  Window(WindowClass c, const PortRect& bounds);

  int id_;
  PortRect content_;
  WindowClass class_;
  bool visible_ = false;
  bool collapsed_ = false;
  bool decorated_ = true;
  bool fullScreen_ = false;
  std::string toolTip_;
  PortRect savedBounds_;
  std::string title_;
  std::unique_ptr<Port> port_;
  PortRect invalid_;
  std::vector<PortRect> rects_;
  std::map<std::pair<uint32_t, uint32_t>, void*> properties_;
};

// The frame's height above a decorated window (headless 22; a display
// layer sets what its window manager draws, 0 without one).
int FrameTop();
void SetFrameTop(int pixels);

// A hidden window in front of its class. Bounds wider or taller than the
// int16 range are cut; an empty size becomes 1 x 1.
Window* NewWindow(WindowClass windowClass, const PortRect& contentBounds);
// Removes the window, its handlers, and any event still posted to it.
void DisposeWindow(Window* window);
// Whether the pointer names a window that exists now.
bool WindowExists(const Window* window);
// The window of a number, or null.
Window* WindowById(int id);

// The window order, front first (hidden windows included).
const std::vector<Window*>& WindowOrder();
void BringToFront(Window* window);  // front of its class
void SendToBack(Window* window);    // back of its class
// Places `window` directly behind `other` (same class or not: the class
// layers still hold).
void PlaceBehind(Window* window, Window* other);
// The front visible window of a class, or null.
Window* FrontWindowOfClass(WindowClass windowClass);
// The window that has the focus (the program's own activation), or null.
Window* ActiveWindow();
void SetActiveWindow(Window* window);
// Whether one of the program's windows has the focus (display layer) or,
// headless, always.
bool ProgramInFront();
void SetProgramInFront(bool front);

// The front visible window whose structure holds a global point, and
// whether the point lies in its content.
Window* WindowAt(int x, int y, bool* inContent);

// The pointer (global) and the window it was last reported in; the display
// layer keeps it, headless tests set it.
PortPoint PointerPosition();
void SetPointerPosition(int x, int y);

// The screen area windows may use (menu bar and docks excluded): headless
// the whole main screen less a 22-pixel menu bar; the display layer reports
// the monitor's work area.
PortRect AvailableArea();
void SetAvailableArea(const PortRect& area);
int MenuBarHeight();
void SetMenuBarHeight(int pixels);

// Sends the pending update of every window (one 'wind' 1 event each, with
// the invalid bounds), clearing its invalid area, with the update lock held.
// Answers how many were sent.
int SendPendingUpdates();
// The lock held around each update (the drawing layer installs its own).
void SetUpdateLock(std::function<void()> take, std::function<void()> release);

}  // namespace host

#endif
