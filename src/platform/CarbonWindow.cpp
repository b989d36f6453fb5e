/*
 * Wraps the host's windows in CarbonWindow objects and offers them to the rest of the program
 * through the FW_ functions, which deal in window numbers. A map from number to wrapper joins the
 * two sides: the constructor enters a window, Dispose removes it, and the FW_ functions look it up
 * for each call. One window at a time can be the current toolbar, and when that changes the other
 * windows are moved to fit the area it leaves. The kCWShown bit records whether a window is meant
 * to be visible, separately from what the host shows at the moment.
 */
#include "platform/CarbonWindow.h"

#include "platform/Gfx.h"

#include <algorithm>
#include <map>

#include "platform/DialogKit.h"
#include "platform/Kbd.h"
#include "platform/WindowResources.h"

namespace {

// The wrapper of each window number. (A property of the window's own size
// could not hold a pointer, so the wrappers are kept here.)
std::map<WindowRef, CarbonWindow*>& Wrappers() {
  static std::map<WindowRef, CarbonWindow*> m;
  return m;
}

host::PortRect Moved(const host::PortRect& r, int dx, int dy) {
  return host::PortRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

CarbonWindow* CarbonWindow::s_ToolBar = nullptr;

host::Window* HostWindow(WindowRef window) {
  // Numbers up to 10 are never looked up as windows, so callers get null for them just as for 0.
  if (window <= 10) return nullptr;
  return host::WindowById(window);
}

Rect ToRect(const host::PortRect& r) {
  Rect q;
  q.top = int16_t(host::Hold16(r.top));
  q.left = int16_t(host::Hold16(r.left));
  q.bottom = int16_t(host::Hold16(r.bottom));
  q.right = int16_t(host::Hold16(r.right));
  return q;
}

host::PortRect FromRect(const Rect& r) { return host::PortRect{r.left, r.top, r.right, r.bottom}; }

// Each rectangle that meets the cut is replaced by up to four pieces. Cutting 40..60 both ways out
// of a 0..100 square leaves full-width strips above 40 and below 60, then 0..40 and 60..100 beside
// the cut. The side pieces span only the rows between the strips, so the pieces never overlap. A
// rectangle that merely touches the cut is kept whole.
void Region::Subtract(const host::PortRect& cut) {
  std::vector<host::PortRect> out;
  for (const host::PortRect& r : rects) {
    if (cut.right <= r.left || cut.left >= r.right || cut.bottom <= r.top || cut.top >= r.bottom) {
      out.push_back(r);
      continue;
    }
    int midTop = std::max(r.top, cut.top), midBottom = std::min(r.bottom, cut.bottom);
    if (cut.top > r.top) out.push_back({r.left, r.top, r.right, cut.top});
    if (cut.bottom < r.bottom) out.push_back({r.left, cut.bottom, r.right, r.bottom});
    if (cut.left > r.left) out.push_back({r.left, midTop, cut.left, midBottom});
    if (cut.right < r.right) out.push_back({cut.right, midTop, r.right, midBottom});
  }
  rects = std::move(out);
}

host::PortRect Region::Bounds() const {
  host::PortRect b;
  bool any = false;
  for (const host::PortRect& r : rects) {
    // An empty rectangle would still stretch the box towards its position, so it is left out.
    if (r.Empty()) continue;
    if (!any) {
      b = r;
      any = true;
    } else {
      b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
           std::max(b.bottom, r.bottom)};
    }
  }
  return b;
}

CarbonSurface::CarbonSurface(WindowRef window) { *this = window; }

CarbonSurface CarbonSurface::FromDialog(DialogRef dialog) {
  CarbonSurface s(dialog);
  // The assignment in the constructor zeroes dialog_, so the dialog number has to be set after it.
  // Dialog and window share one number.
  s.dialog_ = dialog;
  return s;
}

CarbonSurface& CarbonSurface::operator=(WindowRef window) {
  host::Window* w = HostWindow(window);
  window_ = window;
  dialog_ = 0;
  // The number is kept even when no host window answers to it; only the port is null then.
  port_ = w ? &w->ThePort() : nullptr;
  reserved_ = 0;
  return *this;
}

CarbonSurface& CarbonSurface::operator=(std::nullptr_t) {
  port_ = nullptr;
  window_ = dialog_ = 0;
  reserved_ = 0;
  return *this;
}

host::WindowClass CarbonWindow::GroupClass() const {
  // Floating wins when both bits are set. The toolbar bit is not looked at here.
  if (attributes_ & kCWFloating) return host::WindowClass::Floating;
  if (attributes_ & kCWModal) return host::WindowClass::Modal;
  return host::WindowClass::Document;
}

CarbonWindow::CarbonWindow(const CarbonSurface& surface, const std::string* title,
                           uint16_t attributes)
    : surface_(surface), attributes_(attributes) {
  // The entry is made before Select and Show can run, because for a toolbar these lead to
  // RepositionWindows, which finds windows through this map.
  Wrappers()[surface_.Window()] = this;
  host::Window* w = HostWindow(surface_.Window());
  if (title) SetTitle(*title);
  if (w) {
    // Toolbar windows have no frame; the others keep their class's layer.
    if (w->Class() == host::WindowClass::Toolbar) w->SetDecorated(false);
    if (attributes_ & kCWToolbar) w->SetDecorated(false);
  }
  EnsureWindowVisibility();
  if (attributes_ & kCWShown) {
    // The bit must be cleared first: Show returns at once when it is already set, and the window
    // would never appear.
    attributes_ = uint16_t(attributes_ & ~kCWShown);
    Select();
    Show();
  }
}

CarbonWindow::~CarbonWindow() { Dispose(); }

void CarbonWindow::Dispose() {
  WindowRef ref = surface_.Window();
  // This makes a second call harmless. The destructor calls Dispose as well, and by then the
  // emptied surface answers 0.
  if (ref == 0) return;
  Wrappers().erase(ref);
  host::DisposeWindow(HostWindow(ref));
  surface_ = nullptr;
  // Comes after the host window is gone and the entry erased, so the repositioning it can start no
  // longer meets this window.
  ClearToolBar();
}

void CarbonWindow::SetTitle(const std::string& title) {
  if (host::Window* w = HostWindow(surface_.Window())) w->SetTitle(title);
}

void CarbonWindow::Show() {
  if (attributes_ & kCWShown) return;
  attributes_ |= kCWShown;
  if (host::Window* w = HostWindow(surface_.Window())) w->Show();
  SetToolBar();
}

void CarbonWindow::Hide() {
  if (!(attributes_ & kCWShown)) return;
  attributes_ = uint16_t(attributes_ & ~kCWShown);
  if (host::Window* w = HostWindow(surface_.Window())) w->Hide();
  ClearToolBar();
}

void CarbonWindow::Select() {
  host::Window* w = HostWindow(surface_.Window());
  if (!w) return;
  host::BringToFront(w);
  // Floating windows never take the focus from the document window.
  if (!(attributes_ & kCWFloating) && w->Class() != host::WindowClass::Floating &&
      w->Class() != host::WindowClass::Toolbar)
    host::SetActiveWindow(w);
  SetToolBar();
}

void CarbonWindow::SetToolBar() {
  if (!(attributes_ & kCWToolbar)) return;
  s_ToolBar = this;
  RepositionWindows();
}

void CarbonWindow::ClearToolBar() {
  // Hiding or disposing of a toolbar that is not the current one leaves the current one in place
  // and moves nothing.
  if (!(attributes_ & kCWToolbar) || s_ToolBar != this) return;
  s_ToolBar = nullptr;
  RepositionWindows();
}

void CarbonWindow::EnsureWindowVisibility() {
  host::Window* w = HostWindow(surface_.Window());
  if (!w || (attributes_ & kCWToolbar) || w->Class() == host::WindowClass::Toolbar) return;
  host::PortRect a = host::AvailableArea();
  host::PortRect s = w->Structure();
  int width = s.right - s.left, height = s.bottom - s.top;
  if (attributes_ & (kCWFloating | kCWModal)) {
    // May stay partly off the screen: only bring back a window with no
    // part on it (its title bar kept reachable).
    int dx = 0, dy = 0;
    // With an area of 0..1000, a window at -300..10 shows no more than 20 pixels and moves right
    // by 300, to start at 0. One at -300..100 stays where it is. The top is stricter: it may not
    // lie above the area at all.
    if (s.right <= a.left + 20) dx = a.left - s.left;
    if (s.left >= a.right - 20) dx = a.right - s.right;
    if (s.top < a.top) dy = a.top - s.top;
    if (s.top >= a.bottom - 20) dy = a.bottom - s.bottom;
    if (dx || dy) w->SetStructure(Moved(s, dx, dy));
    return;
  }
  // The size is limited before the position, since std::clamp needs its upper bound to be no less
  // than its lower one. In an area of 0..800, a 300-wide window at 700 moves to 500.
  width = std::min(width, a.right - a.left);
  height = std::min(height, a.bottom - a.top);
  int left = std::clamp(s.left, a.left, a.right - width);
  int top = std::clamp(s.top, a.top, a.bottom - height);
  host::PortRect b{left, top, left + width, top + height};
  if (b.left != s.left || b.top != s.top || b.right != s.right || b.bottom != s.bottom)
    w->SetStructure(b);
}

void CarbonWindow::Drag(Point, const Rect&) {
  StRegion area;
  GetMaximumDragArea(area);
  (void)Kbd_KeyDown(55);  // the modifiers the platform's move reads itself
}

void CarbonWindow::RepositionWindow(const StRegion& dragArea) {
  host::Window* w = HostWindow(surface_.Window());
  if (!w || (attributes_ & kCWToolbar)) return;
  bool document = (attributes_ & (kCWFloating | kCWModal | kCWToolbar)) == 0;
  // This is the bounding box of the area, so a toolbar reduces it only where it covers a whole
  // edge. One that leaves part of the top free changes nothing here.
  host::PortRect d = static_cast<Region*>(dragArea)->Bounds();
  host::PortRect b = w->Structure();
  bool changed = false;
  // One correction can upset another, so the checks repeat until a round changes nothing, 16 times
  // at most. Take a document window at 100..700 in an area of 50..550. The first round moves it up
  // by 150 to -50..550. The second moves it down to 50..650 and, having just moved it, trims the
  // bottom to 550. The third finds nothing to do.
  for (int round = 0; round < 16; ++round) {
    host::PortRect before = b;
    bool movedV = false, movedH = false;
    if (b.top < d.top) {
      b = Moved(b, 0, d.top - b.top);
      movedV = true;
    } else if (b.top > d.bottom) {
      b = Moved(b, 0, d.bottom - b.bottom);
      movedV = true;
    }
    if (b.right < d.left) {
      b = Moved(b, d.left - b.left, 0);
      movedH = true;
    } else if (b.left > d.right) {
      b = Moved(b, d.right - b.right, 0);
      movedH = true;
    }
    // Floating and modal windows may hang over an edge, and sideways they are moved only when
    // wholly outside. Document windows must also end within the bottom and right edges.
    if (document) {
      if (b.bottom > d.bottom) {
        if (movedV) b.bottom = d.bottom;
        else b = Moved(b, 0, d.bottom - b.bottom);
      }
      if (b.right > d.right) {
        if (movedH) b.right = d.right;
        else b = Moved(b, d.right - b.right, 0);
      }
    }
    if (b.left == before.left && b.top == before.top && b.right == before.right &&
        b.bottom == before.bottom)
      break;
    changed = true;
  }
  if (changed) w->SetStructure(b);
}

void CarbonWindow::GetMaximumDragArea(StRegion& out) {
  Region* r = out;
  r->rects = {host::AvailableArea()};
  if (s_ToolBar)
    if (host::Window* t = HostWindow(s_ToolBar->surface_.Window())) r->Subtract(t->Structure());
}

void CarbonWindow::RepositionWindows() {
  StRegion area;
  GetMaximumDragArea(area);
  for (host::WindowClass c :
       {host::WindowClass::Floating, host::WindowClass::Modal, host::WindowClass::Document}) {
    // The group is collected first, so the walk through the host's window order is over before any
    // window is moved. Host windows without a wrapper are passed over.
    std::vector<CarbonWindow*> group;
    for (host::Window* w : host::WindowOrder()) {
      if (w->Class() != c) continue;
      auto it = Wrappers().find(w->Id());
      if (it != Wrappers().end()) group.push_back(it->second);
    }
    for (CarbonWindow* cw : group) cw->RepositionWindow(area);
  }
}

CarbonWindow* CarbonWindow::GetCarbonWindow(const CarbonSurface& surface) {
  if (surface.Window() == 0) return nullptr;
  auto it = Wrappers().find(surface.Window());
  return it == Wrappers().end() ? nullptr : it->second;
}

CarbonWindow* CarbonWindow::GetFrontWindow(uint16_t attributes) {
  host::Window* w = nullptr;
  // With no attributes the answer is the active window, or null when that is a floating one.
  // Otherwise it is the front window of the class the attributes ask for, active or not.
  if (attributes != 0) {
    host::WindowClass c = (attributes & kCWFloating) ? host::WindowClass::Floating
                          : (attributes & kCWModal)  ? host::WindowClass::Modal
                                                     : host::WindowClass::Document;
    w = host::FrontWindowOfClass(c);
  } else {
    w = host::ActiveWindow();
    if (w && w->Class() == host::WindowClass::Floating) w = nullptr;
  }
  return w ? GetCarbonWindow(CarbonSurface(w->Id())) : nullptr;
}

CarbonWindow* CarbonWindow::CreateDialog(int16_t resourceId, uint16_t attributes) {
  // A dialog is a window made from its description (dialogs.tsv) with its
  // items, or, for the older window-only numbers, from its window resource.
  const bool alert = attributes & kCWAlert;
  const DialogResource* d = alert ? FindAlertResource(resourceId) : FindDialogResource(resourceId);
  int width = 0, height = 0;
  if (d && d->form != DialogForm::Items) {
    width = d->width;
    height = d->height;
  } else if (const WindowResource* r = FindWindowResource(resourceId)) {
    width = r->width;
    height = r->height;
    // Clearing d keeps BuildDialogRecord from running for a window that came from a window
    // resource.
    d = nullptr;
  } else {
    return nullptr;
  }
  host::PortRect a = host::AvailableArea();
  // Centred across the area: 400 wide in 0..1000 starts at 300.
  int left = a.left + (a.right - a.left - width) / 2, top = a.top + 40 + host::FrameTop();
  host::Window* w = host::NewWindow(host::WindowClass::Modal, {left, top, left + width, top + height});
  // FromDialog is needed here because FW_GetNewDialog and FW_GetNewAlert hand out the surface's
  // dialog number, which a plain surface leaves at 0.
  CarbonWindow* cw = new CarbonWindow(CarbonSurface::FromDialog(w->Id()), nullptr, attributes);
  if (d) BuildDialogRecord(w->Id(), resourceId, alert);
  return cw;
}

CarbonWindow* CarbonWindow::CreateWindow(int16_t, const Rect& bounds, const std::string* title,
                                         bool, uint16_t attributes, WindowRef) {
  host::PortRect b = FromRect(bounds);
  // Empty bounds become a single pixel at their top left corner.
  if (b.Empty()) b = {b.left, b.top, b.left + 1, b.top + 1};
  // A window placed directly under the menu bar is taken as a toolbar. Its host class still
  // follows the other attributes, and the constructor removes its frame because of this bit.
  if (bounds.top == host::MenuBarHeight()) attributes |= kCWToolbar;
  host::WindowClass c = (attributes & kCWFloating) ? host::WindowClass::Floating
                        : (attributes & kCWModal)  ? host::WindowClass::Modal
                                                   : host::WindowClass::Document;
  host::Window* w = host::NewWindow(c, b);
  return new CarbonWindow(CarbonSurface(w->Id()), title, attributes);
}

CarbonWindow* CarbonWindow::CreateWindow(int16_t resourceId, uint16_t attributes, WindowRef) {
  host::Window* w = nullptr;
  // These two need no window resource. They start at 100 by 100 in the corner, and
  // EnsureWindowVisibility leaves them there because of their class.
  if (resourceId == 131 || resourceId == 134) {
    w = host::NewWindow(host::WindowClass::Toolbar, {0, 0, 100, 100});
    w->SetDecorated(false);
  } else {
    const WindowResource* r = FindWindowResource(resourceId);
    if (!r) return nullptr;
    host::WindowClass c = r->windowClass;
    // Only the floating bit overrides the class given by the resource.
    if (attributes & kCWFloating) c = host::WindowClass::Floating;
    int left = 40, top = host::AvailableArea().top + host::FrameTop() + 20;
    w = host::NewWindow(c, {left, top, left + r->width, top + r->height});
    w->SetTitle(r->title);
  }
  return new CarbonWindow(CarbonSurface(w->Id()), nullptr, attributes);
}

// Hides the host windows directly instead of through Hide, so kCWShown stays set.
// HandleResumeEvent relies on that to bring back just the floating windows that were meant to be
// visible.
void CarbonWindow::HandleSuspendEvent() {
  for (host::Window* w : host::WindowOrder())
    if (w->Class() == host::WindowClass::Floating) w->Hide();
}

void CarbonWindow::HandleResumeEvent() {
  for (auto& [ref, cw] : Wrappers()) {
    host::Window* w = HostWindow(ref);
    if (w && w->Class() == host::WindowClass::Floating && (cw->attributes_ & kCWShown)) w->Show();
  }
}

static CarbonWindow* WrapperOf(WindowRef window) {
  return CarbonWindow::GetCarbonWindow(CarbonSurface(window));
}

OSStatus FW_GetNewDialog(DialogRef* out, int16_t resourceId, void*, void*, bool modal) {
  if (!out) return paramErr;
  // Only the modal bit is passed on, without kCWShown, so the constructor neither selects nor
  // shows the dialog. When no description is found, *out is set to 0 and the answer is paramErr.
  CarbonWindow* cw = CarbonWindow::CreateDialog(resourceId, modal ? kCWModal : 0);
  *out = cw ? cw->Surface().Dialog() : 0;
  return cw ? noErr : paramErr;
}

OSStatus FW_GetNewAlert(DialogRef* out, int16_t resourceId) {
  if (!out) return paramErr;
  CarbonWindow* cw = CarbonWindow::CreateDialog(resourceId, kCWModal | kCWAlert);
  *out = cw ? cw->Surface().Dialog() : 0;
  return cw ? noErr : paramErr;
}

OSStatus FW_GetNewCWindow(WindowRef* out, int16_t resourceId, void*, void*, bool floating,
                          WindowRef behind) {
  if (!out) return paramErr;
  // No kCWShown here either: the caller shows the window with FW_ShowWindow, while FW_NewCWindow
  // can ask for it at once through `visible`.
  CarbonWindow* cw = CarbonWindow::CreateWindow(resourceId, floating ? kCWFloating : 0, behind);
  *out = cw ? cw->Surface().Window() : 0;
  // The windows that show page images (the scanned page, the detail and
  // the out-image strip) take the buffer palette, the others the plain one.
  if (cw) {
    const bool pageImages = resourceId == 129 || resourceId == 130 || resourceId == 131;
    SetPalette(*out, pageImages ? buffPalHandle : tlmrPalHandle, false);
  }
  return cw ? noErr : paramErr;
}

OSStatus FW_NewCWindow(WindowRef* out, const Rect* bounds, const char* title, bool visible,
                       int16_t definitionId, int, bool closeBox, int, int, bool floating,
                       WindowRef behind) {
  if (!out || !bounds) return paramErr;
  std::string t = title ? title : "";
  uint16_t attributes = uint16_t((visible ? kCWShown : 0) | (floating ? kCWFloating : 0));
  // A null title is passed on as null, so the constructor sets no title at all, whereas an empty
  // string would set an empty one.
  CarbonWindow* cw = CarbonWindow::CreateWindow(definitionId, *bounds, title ? &t : nullptr,
                                                closeBox, attributes, behind);
  *out = cw ? cw->Surface().Window() : 0;
  return cw ? noErr : paramErr;
}

void FW_DisposeDialog(DialogRef dialog) {
  // The dialog's record goes first, while its window still exists; deleting the wrapper then
  // disposes of the host window.
  DisposeDialogRecordOf(dialog);
  delete WrapperOf(dialog);
}
// The wrapper is found by number and its destructor takes it out of the map, so a repeated call
// finds null, and deleting null does nothing.
void FW_DisposeWindow(WindowRef window) { delete WrapperOf(window); }

void FW_SelectWindow(WindowRef window) {
  if (CarbonWindow* cw = WrapperOf(window)) cw->Select();
}
void FW_ShowWindow(WindowRef window) {
  if (CarbonWindow* cw = WrapperOf(window)) cw->Show();
}
void FW_HideWindow(WindowRef window) {
  if (CarbonWindow* cw = WrapperOf(window)) cw->Hide();
}

WindowRef FW_findFrontNonFloatWindow() {
  CarbonWindow* cw = CarbonWindow::GetFrontWindow(0);
  return cw ? cw->Surface().Window() : 0;
}

void FW_doSuspendEvent() { CarbonWindow::HandleSuspendEvent(); }
void FW_doResumeEvent() { CarbonWindow::HandleResumeEvent(); }

void FW_DragWindow(WindowRef window, Point point, const Rect* limit) {
  if (CarbonWindow* cw = WrapperOf(window)) cw->Drag(point, limit ? *limit : Rect{});
}

WindowRef FW_PaneOwner(WindowRef window) { return window; }
void FW_validateWindowList() {}
void FW_deactivateFloatsAndFirstDocWin() {}
void FW_activateFloatsAndFirstDocWin() {}
