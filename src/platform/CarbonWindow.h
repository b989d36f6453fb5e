// The window wrapper and the small shim every window is made through.
//
// A window is named by its number (host::Window::Id, from 16 up); 0 is no
// window and 1-9 are placeholders for windows not created yet. The wrapper
// remembers a window's kind and visibility, keeps it in the window layer of
// its class, keeps document windows clear of the toolbar window and on the
// screen, and is found again from the bare window number.
#ifndef TALLOWMERE_PLATFORM_CARBONWINDOW_H
#define TALLOWMERE_PLATFORM_CARBONWINDOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/Port.h"
#include "host/Window.h"

typedef int WindowRef;
typedef int DialogRef;  // dialogs are windows too; 0 is none
typedef int OSStatus;

// QuickDraw rectangle and point: 16-bit each.
struct Rect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};
struct Point {
  int16_t v = 0, h = 0;
};

constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;

// Window attributes of a wrapper.
enum : uint16_t {
  kCWFloating = 1,
  kCWModal = 2,
  kCWShown = 4,
  kCWToolbar = 8,
  kCWAlert = 16,  // made from the alert of its number
};

// The host record of a window number (null for 0, placeholders and gone windows).
host::Window* HostWindow(WindowRef window);
Rect ToRect(const host::PortRect& r);
host::PortRect FromRect(const Rect& r);

// A region: a set of rectangles (global pixels).
struct Region {
  std::vector<host::PortRect> rects;
  void Subtract(const host::PortRect& r);
  host::PortRect Bounds() const;
};

class StRegion {
 public:
  StRegion() : region_(new Region) {}
  ~StRegion() { delete region_; }
  StRegion(const StRegion&) = delete;
  StRegion& operator=(const StRegion&) = delete;
  operator Region*() const { return region_; }

 private:
  Region* region_;
};

class CarbonSurface {
 public:
  CarbonSurface() = default;
  explicit CarbonSurface(WindowRef window);
  static CarbonSurface FromDialog(DialogRef dialog);
  CarbonSurface& operator=(WindowRef window);
  CarbonSurface& operator=(std::nullptr_t);
  WindowRef Window() const { return window_; }
  DialogRef Dialog() const { return dialog_; }
  host::Port* ThePort() const { return port_; }
  bool IsWindow() const { return window_ != 0; }
  bool IsDialog() const { return dialog_ != 0; }

 private:
  host::Port* port_ = nullptr;
  WindowRef window_ = 0;
  DialogRef dialog_ = 0;
  uint32_t reserved_ = 0;
};

class CarbonWindow {
 public:
  CarbonWindow(const CarbonSurface& surface, const std::string* title, uint16_t attributes);
  ~CarbonWindow();
  CarbonWindow(const CarbonWindow&) = delete;
  CarbonWindow& operator=(const CarbonWindow&) = delete;

  void Dispose();
  CarbonWindow* GetWindow() { return this; }
  uint16_t GetAttributes() const { return attributes_; }
  const CarbonSurface& Surface() const { return surface_; }
  void SetTitle(const std::string& title);
  void Show();
  void Hide();
  void Select();
  void SetToolBar();
  void ClearToolBar();
  void EnsureWindowVisibility();
  // Works out the drag area and reads the modifiers; the moving itself is
  // the platform's.
  void Drag(Point point, const Rect& limit);
  void RepositionWindow(const StRegion& dragArea);

  static void GetMaximumDragArea(StRegion& out);
  static void RepositionWindows();
  static CarbonWindow* GetCarbonWindow(const CarbonSurface& surface);
  static CarbonWindow* GetFrontWindow(uint16_t attributes);
  static CarbonWindow* CreateDialog(int16_t resourceId, uint16_t attributes);
  static CarbonWindow* CreateWindow(int16_t definitionId, const Rect& bounds,
                                    const std::string* title, bool closeBox, uint16_t attributes,
                                    WindowRef behind);
  static CarbonWindow* CreateWindow(int16_t resourceId, uint16_t attributes, WindowRef behind);
  static void HandleSuspendEvent();
  static void HandleResumeEvent();

  static CarbonWindow* s_ToolBar;

 private:
  host::WindowClass GroupClass() const;
  CarbonSurface surface_;
  uint16_t attributes_;
};

// The shim: 0 for success, -50 for a bad argument or a failed creation.
OSStatus FW_GetNewDialog(DialogRef* out, int16_t resourceId, void* storage, void* filter, bool modal);
// An alert of the dialog table (modal), where a dialog may carry its number.
OSStatus FW_GetNewAlert(DialogRef* out, int16_t resourceId);
OSStatus FW_GetNewCWindow(WindowRef* out, int16_t resourceId, void* storage, void* filter,
                          bool floating, WindowRef behind);
OSStatus FW_NewCWindow(WindowRef* out, const Rect* bounds, const char* title, bool visible,
                       int16_t definitionId, int unused1, bool closeBox, int unused2, int unused3,
                       bool floating, WindowRef behind);
void FW_DisposeDialog(DialogRef dialog);
void FW_DisposeWindow(WindowRef window);
void FW_SelectWindow(WindowRef window);
void FW_ShowWindow(WindowRef window);
void FW_HideWindow(WindowRef window);
WindowRef FW_findFrontNonFloatWindow();
void FW_doSuspendEvent();
void FW_doResumeEvent();
void FW_DragWindow(WindowRef window, Point point, const Rect* limit);
WindowRef FW_PaneOwner(WindowRef window);
void FW_validateWindowList();
void FW_deactivateFloatsAndFirstDocWin();
void FW_activateFloatsAndFirstDocWin();

#endif
