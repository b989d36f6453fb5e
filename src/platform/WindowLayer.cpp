/*
 * Implements the program's window calls on top of host windows. Callers of the Wimp_ functions use
 * work-area boxes whose y grows upward from negative values to 0, while host ports count y
 * downward from 0, so boxes are negated and scrolled on the way through. The scroll positions,
 * extents and window references are globals shared by nearly the whole layer, and Wimp_SetScroll
 * brings positions, bars and pixels into line after an extent changes. Redrawing goes from an
 * invalidated area through an update event to a flush. Floating tool windows are placed by a
 * corner and an offset kept in their record.
 */
#include "platform/WindowLayer.h"

#include <algorithm>

#include "host/Screen.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/ScrollBars.h"
#include "platform/WindowResources.h"

// The document windows start as 1 and 2, distinct numbers in the range that Placeholder accepts,
// so calls that test for it return early until a real reference is stored. The others start at 0.
WindowRef outputWin = 1, scannedWin = 2, mainWin = 0, outimageWin = 0, viewpagesPane = 0,
          outputBar = 0, scannedBar = 0, paletteWin = 0, detailWin = 0;
// Positions count pixels right and down from the document's top left; ScrollOffsets negates the
// vertical ones for callers.
int32_t outputHScroll = 0, outputVScroll = 0, scannedHScroll = 0, scannedVScroll = 0;
int32_t outputHMax = 0, outputVMax = 0, scannedHMax = 0, scannedVMax = 0;
Rect outputRect, scannedRect;
DocWinData outputWinData, scannedWinData;
// CurrCursorPos is fed by UpdateCursorPos, and CurrGCursorPos with CurrGCursorWin by
// UpdateGCursorPos. Wimp_GetPointerInfo combines the local point with the window, so both updates
// must describe the same mouse position for its answer to agree.
POINT CurrCursorPos{0, 0}, CurrGCursorPos{0, 0};
WindowRef CurrGCursorWin = 0;
bool ViewToolbar = true;
FloatingToolWindow paletteToolWin, detailToolWin;

namespace {

// 0 is left out because GetWindowRect, GetClientRect and GetInvalidatedRegion take it to mean the
// screen.
bool Placeholder(WindowRef w) { return w >= 1 && w <= 9; }

// The four windows whose visible area starts at x = 1.
bool Shifted(WindowRef w) {
  return w == outputWin || w == outimageWin || w == scannedWin || w == viewpagesPane;
}
bool DocumentWindow(WindowRef w) { return w == outputWin || w == scannedWin; }

// outimageWin follows outputWin sideways but has no vertical scroll.
void ScrollOffsets(WindowRef w, int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (w == outputWin) {
    *x = outputHScroll;
    *y = -outputVScroll;
  } else if (w == outimageWin) {
    *x = outputHScroll;
  } else if (w == scannedWin) {
    *x = scannedHScroll;
    *y = -scannedVScroll;
  }
}

// A template because the redraw, state and info blocks are separate types with the same member
// names. A 300 by 200 port of outputWin scrolled down by 40 gives minx 1, miny -200, maxx 301,
// maxy 0 and scrolly -40.
template <typename Block>
void FillArea(WindowRef ref, host::Window* w, Block* b) {
  int width = w->ThePort().Width(), height = w->ThePort().Height();
  int shift = Shifted(ref) ? 1 : 0;
  b->minx = shift;
  b->miny = -height;
  b->maxx = width + shift;
  b->maxy = 0;
  ScrollOffsets(ref, &b->scrollx, &b->scrolly);
}

// Reads up to the terminating zero; a null pointer gives an empty string. Looking at s[1] stays
// within the text because *s is not zero, so s[1] is at worst the terminator.
std::string Utf8(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) {
    uint32_t c = *s;
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 63));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 63));
      out += char(0x80 | ((c >> 6) & 63));
      out += char(0x80 | (c & 63));
    }
  }
  return out;
}

// The invalid area is taken first, since both the event and the flush need the same rectangle. The
// viewpages pane is drawn by its hook when one is set; otherwise the event goes through the host.
void SendUpdate(WindowRef ref, host::Window* w, bool pane) {
  host::PortRect r = w->TakeInvalid();
  host::Event e(host::kWindowClass, host::kWindowUpdate);
  e.Set(host::kParamRegion, r);
  if (pane && WindowLayerHooksInUse().paneHandler)
    WindowLayerHooksInUse().paneHandler(ref, e);
  else
    host::SendEvent(w, e);
  // The handler may have closed the window, so w must be checked before it is used again.
  if (host::WindowExists(w)) w->Flush(r);
}

// Scrolls the drawable part of a document window's port by (dx, dy) and
// invalidates what was uncovered.
void ScrollDrawable(host::Window* w, int dx, int dy) {
  host::Port& p = w->ThePort();
  // The strips along the right and bottom edges hold the scroll bars and must not be moved with
  // the content.
  int width = std::max(0, p.Width() - kScrollBarWidth), height = std::max(0, p.Height() - kScrollBarWidth);
  if (width == 0 || height == 0 || (dx == 0 && dy == 0)) return;
  host::PortRect all{0, 0, width, height};
  // After a move of a full view or more, none of the old pixels remain visible, so there is
  // nothing to copy.
  if (std::abs(dx) >= width || std::abs(dy) >= height) {
    w->Invalidate(all);
    return;
  }
  // Copy through a picture: the areas overlap.
  auto copy = host::NewPicture(width, height);
  copy->CopyFrom(p, all, 0, 0);
  // The clip keeps the shifted copy off the scroll bars, and the caller's clip is put back
  // afterwards.
  host::PortRect clip = p.Clip();
  p.SetClip(all);
  p.CopyFrom(*copy, all, dx, dy);
  p.SetClip(clip);
  // The uncovered strip lies on the side the content moved away from: with height 400 and dy -30,
  // rows 370 to 400 are invalidated.
  if (dy > 0) w->Invalidate({0, 0, width, dy});
  if (dy < 0) w->Invalidate({0, height + dy, width, height});
  if (dx > 0) w->Invalidate({0, 0, dx, height});
  if (dx < 0) w->Invalidate({width + dx, 0, width, height});
}

// The part of the screen left for documents: the host's available area less the toolbar's full
// frame height, when it is shown, and the pane's width. The pane counts one pixel less, so the
// area overlaps its last column.
host::PortRect ClientAreaOfScreen() {
  host::PortRect a = host::AvailableArea();
  if (ViewToolbar) {
    if (host::Window* t = HostWindow(mainWin)) a.top += t->Structure().bottom - t->Structure().top;
  }
  if (host::Window* pane = HostWindow(viewpagesPane)) a.left += pane->ThePort().Width() - 1;
  return a;
}

}  // namespace

// One shared set, built on the first call, so it can be filled in before other globals are ready.
// Hooks may stay empty: the callers here test them before use.
WindowLayerHooks& WindowLayerHooksInUse() {
  static WindowLayerHooks hooks;
  return hooks;
}

int Wimp_OpenWindow(window_openblock* block) {
  if (!block || block->window == 0) return 0;
  WindowLayerHooks& h = WindowLayerHooksInUse();
  if (block->window == scannedWin) {
    if (h.openScannedWin) h.openScannedWin(block);
    // The hook may have stored a new reference in scannedWin, so the block is given the current
    // one before Wimp_SetScroll uses it. The outputWin branch does the same.
    block->window = scannedWin;
  } else if (block->window == outputWin) {
    if (h.openOutputWin) h.openOutputWin(block);
    block->window = outputWin;
  } else {
    ShowWindow2(block->window);
    FW_SelectWindow(block->window);
  }
  Wimp_SetScroll(block->window);
  return 0;
}

// A document window is sent a close event, which leaves the closing to its handler; other windows
// are just hidden.
int Wimp_CloseWindow(WindowRef window) {
  if (Placeholder(window)) return 0;
  host::Window* w = HostWindow(window);
  if (!w) return 0;
  if (window == outputWin || window == scannedWin) {
    host::Event e(host::kWindowClass, host::kWindowClose);
    host::SendEvent(w, e);
  } else {
    FW_HideWindow(window);
  }
  return 0;
}

// Starts a redraw: sets paint_rect and makes the window's port the GlobalDC that later drawing
// uses. *more is true once and Wimp_GetRectangle then answers false, so a caller's redraw loop
// makes one pass over the whole window.
int Wimp_UpdateWindow(window_redrawblock* block, bool* more) {
  host::Window* w = block ? HostWindow(block->window) : nullptr;
  if (!w) {
    if (more) *more = false;
    return 0;
  }
  host::Port& p = w->ThePort();
  paint_rect = host::PortRect{0, 0, p.Width(), p.Height()};
  FillArea(block->window, w, block);
  GlobalDC = &p;
  if (DocumentWindow(block->window))
    p.SetClip({0, 0, p.Width() - kScrollBarWidth, p.Height() - kScrollBarWidth});
  else
    p.ClearClip();
  if (more) *more = true;
  return 0;
}

int Wimp_GetRectangle(window_redrawblock*, bool* more) {
  if (more) *more = false;
  return 0;
}

// For a placeholder only the open flag is cleared, and for an unknown window nothing is written,
// so callers should initialise the block.
int Wimp_GetWindowState(WindowRef window, window_state* state) {
  if (!state) return 0;
  if (Placeholder(window)) {
    state->flags &= ~kWindowOpenFlag;
    return 0;
  }
  host::Window* w = HostWindow(window);
  if (!w) return 0;
  state->window = window;
  FillArea(window, w, state);
  if (w->Visible())
    state->flags |= kWindowOpenFlag;
  else
    state->flags &= ~kWindowOpenFlag;
  return 0;
}

int Wimp_GetWindowInfoNoIcons(window_info* info) {
  if (!info) return 0;
  if (Placeholder(info->window)) {
    info->flags &= ~kWindowOpenFlag;
    return 0;
  }
  host::Window* w = HostWindow(info->window);
  if (!w) return 0;
  FillArea(info->window, w, info);
  if (w->Visible())
    info->flags |= kWindowOpenFlag;
  else
    info->flags &= ~kWindowOpenFlag;
  info->exminx = info->exminy = info->exmaxx = info->exmaxy = 0;
  // Document windows alone report an extent, with its bottom negated: a scannedRect 600 wide and
  // 900 high gives exmaxx 600 and exminy -900.
  if (info->window == outputWin || info->window == scannedWin) {
    const Rect& r = info->window == outputWin ? outputRect : scannedRect;
    info->exminy = -r.bottom;
    info->exmaxx = r.right;
  }
  return 0;
}

// Turns a work-area box into port coordinates and invalidates it. With scannedVScroll at 40, a box
// from miny -120 to maxy -100 first becomes rows 100 to 120, then 60 to 80. scoreScrolls tells
// whether a box for outputWin is in document coordinates and so needs the scroll taken off; for
// the other windows it makes no difference.
static void ForceRedrawBox(WindowRef window, int minx, int miny, int maxx, int maxy,
                           bool scoreScrolls) {
  if (window <= 10) return;
  host::Window* w = HostWindow(window);
  if (!w || !w->Visible()) return;
  host::PortRect r{minx, -maxy, maxx, -miny};
  if ((window == outputWin && scoreScrolls) || window == outimageWin || window == scannedWin) {
    int h = window == scannedWin ? scannedHScroll : outputHScroll;
    r.left -= h;
    r.right -= h;
  }
  if ((window == outputWin && scoreScrolls) || window == scannedWin) {
    int v = window == scannedWin ? scannedVScroll : outputVScroll;
    r.top -= v;
    r.bottom -= v;
  }
  // These windows' work areas start at x = 1 in FillArea, and the box gets the same one-pixel
  // shift.
  if (Shifted(window)) {
    r.left += 1;
    r.right += 1;
  }
  w->Invalidate(r);
}

int Wimp_ForceRedraw(window_redrawblock* block) {
  if (!block) return 0;
  ForceRedrawBox(block->window, block->minx, block->miny, block->maxx, block->maxy, true);
  return 0;
}

int Wimp_GetPointerInfo(mouse_block* block) {
  if (!block) return 0;
  block->x = CurrCursorPos.x;
  block->y = -CurrCursorPos.y;
  block->window = CurrGCursorWin;
  return 0;
}

int Wimp_SetCaretPosition(caret_block* block) {
  // The caret goes into a dialog item: its whole text is selected.
  if (block) SelectEditText(block->window, block->icon, 0, 32767);
  return 0;
}

// Reports that no window holds the caret: window 0 and icon -1.
int Wimp_GetCaretPosition(caret_block* block) {
  if (!block) return 0;
  block->window = 0;
  block->icon = -1;
  block->offx = block->offy = block->height = block->index = 0;
  return 0;
}

// Recomputes the limits of a document window, lowers positions that now lie past them, and redraws
// the bars. Call it after the extent, the window size or a position changes. The references below
// choose one window's set of globals, so assigning to them changes the shared state.
int Wimp_SetScroll(WindowRef window) {
  if (window != outputWin && window != scannedWin) return 0;
  host::Window* w = HostWindow(window);
  if (!w) return 0;
  bool score = window == outputWin;
  const Rect& extent = score ? outputRect : scannedRect;
  int32_t& hPos = score ? outputHScroll : scannedHScroll;
  int32_t& vPos = score ? outputVScroll : scannedVScroll;
  int32_t& hMax = score ? outputHMax : scannedHMax;
  int32_t& vMax = score ? outputVMax : scannedVMax;
  DocWinData& bars = score ? outputWinData : scannedWinData;
  int viewW = w->ThePort().Width() - kScrollBarWidth;
  int viewH = w->ThePort().Height() - kScrollBarWidth;
  // Extra room below the document: 26 pixels for scannedWin, and 27 plus the hook's height, if
  // set, for outputWin.
  int extra = score ? WindowLayerHooksInUse().scanWinHeight
                          ? WindowLayerHooksInUse().scanWinHeight() + 27
                          : 27
                    : 26;
  int docH = extent.bottom + extra;
  // vMax leaves the extra room out, while the position and the bar include it. For scannedWin with
  // an extent bottom of 900 and a view of 600, vMax is 300, but vPos and the bar may reach 326.
  vMax = std::max(0, extent.bottom - viewH);
  int32_t oldV = vPos, oldH = hPos;
  vPos = std::min(vPos, vMax + extra);
  bars.vertical = ScrollBar{0, docH - viewH, vPos, docH - viewH > 0};
  hMax = std::max(0, extent.right - viewW);
  hPos = std::min(hPos, hMax);
  bars.horizontal = ScrollBar{0, extent.right - viewW, hPos, extent.right - viewW > 0};
  // A lowered position moves the content down or right, hence old minus new: going from 400 to 326
  // shifts the pixels down by 74 and invalidates the top 74 rows.
  if (oldV != vPos || oldH != hPos) ScrollDrawable(w, oldH - hPos, oldV - vPos);
  TrackScrollBars(window);
  DrawScrollBars(window);
  return 0;
}

int Wimp_SlotSize(int* current, int* next, int* free) {
  if (current) *current = 0x40000000;
  if (next) *next = 0x40000000;
  if (free) *free = 0x40000000;
  return 0;
}

// Fields other than the window are zero in the block, and that is what the open hooks receive.
int Window_Show(WindowRef window) {
  window_openblock b{};
  b.window = window;
  return Wimp_OpenWindow(&b);
}

int Window_GetInfo(WindowRef window, window_info* info) {
  if (!info) return 0;
  info->window = window;
  Wimp_GetWindowInfoNoIcons(info);
  return 0;
}

int Window_GetInfo3(WindowRef window, window_info* info) { return Window_GetInfo(window, info); }

int Window_SetTitle(WindowRef window, const char16_t* title) {
  if (host::Window* w = HostWindow(window)) w->SetTitle(Utf8(title));
  return 0;
}

// The lower edge comes in as a negative y, so miny -900 with maxy 0 stores a rectangle from 0 to
// 900. Wimp_SetScroll must follow, because a smaller extent can leave the old position out of
// range.
int Window_SetExtent(WindowRef window, int minx, int miny, int maxx, int maxy) {
  if (window == outputWin || window == scannedWin) {
    Rect& r = window == outputWin ? outputRect : scannedRect;
    r = ToRect({minx, maxy, maxx, -miny});
  }
  return Wimp_SetScroll(window);
}

// Passes false, so a box for outputWin is measured from the top of the visible area instead of
// from the top of the document, unlike in Wimp_ForceRedraw.
int Window_ForceRedraw(WindowRef window, int minx, int miny, int maxx, int maxy) {
  ForceRedrawBox(window, minx, miny, maxx, maxy, false);
  return 0;
}

int Window_ForceWholeRedraw(WindowRef window) {
  if (window <= 9) return 0;
  host::Window* w = HostWindow(window);
  if (w && w->Visible()) w->InvalidateAll();
  return 0;
}

// The windows listed below are sent their update before this returns; any other visible window is
// just invalidated.
int Window_ForceWholeImmediateRedraw(WindowRef window) {
  if (window <= 9) return 0;
  host::Window* w = HostWindow(window);
  if (!w || !w->Visible()) return 0;
  w->InvalidateAll();
  if (window == mainWin || window == outputBar || window == scannedBar || window == outputWin ||
      window == scannedWin || window == viewpagesPane)
    SendUpdate(window, w, window == viewpagesPane);
  return 0;
}

void immediatelyRedrawScannedAndMainWin() {
  Window_ForceWholeImmediateRedraw(mainWin);
  Window_ForceWholeImmediateRedraw(scannedWin);
  Window_ForceWholeImmediateRedraw(scannedBar);
  Window_ForceWholeRedraw(viewpagesPane);
}

void ShowStatusBarMessage(int16_t) {}

void GetWindowRect(WindowRef window, Rect* out) {
  if (!out || Placeholder(window)) return;
  if (window == 0) {
    *out = ToRect(host::AvailableArea());
    return;
  }
  if (host::Window* w = HostWindow(window)) *out = ToRect(w->Content());
}

void GetClientRect(WindowRef window, Rect* out) {
  if (!out || Placeholder(window)) return;
  if (window == 0) {
    *out = ToRect(ClientAreaOfScreen());
    return;
  }
  if (host::Window* w = HostWindow(window))
    *out = ToRect({0, 0, w->ThePort().Width(), w->ThePort().Height()});
}

// Gives the invalid rows across the full port width, since left and right are replaced. For window
// 0 it is the screen below the menu bar and, when the toolbar is shown, 27 pixels more.
void GetInvalidatedRegion(WindowRef window, Rect* out) {
  if (!out || Placeholder(window)) return;
  if (window == 0) {
    host::ScreenInfo s = host::MainScreen();
    int top = host::MenuBarHeight() + (ViewToolbar && HostWindow(mainWin) ? 27 : 0);
    *out = ToRect({0, top, s.width, s.height});
    return;
  }
  host::Window* w = HostWindow(window);
  if (!w) return;
  host::PortRect r = w->InvalidBounds();
  r.left = 0;
  r.right = w->ThePort().Width();
  *out = ToRect(r);
}

// Flag bits switch steps off: 1 keeps the position, 2 the size, 4 the stacking order, and 8 skips
// the selection. Flags of 13 (1 + 4 + 8) therefore only resize.
void SetWindowPos(WindowRef window, int order, int x, int y, int width, int height, int flags) {
  host::Window* w = HostWindow(window);
  if (!w) return;
  host::PortRect c = w->Content();
  if (!(flags & 1)) c = {x, y, x + (c.right - c.left), y + (c.bottom - c.top)};
  if (!(flags & 2)) c = {c.left, c.top, c.left + width, c.top + height};
  w->SetContent(c);
  if (!(flags & 4)) {
    if (order >= 1 && order <= 3) host::BringToFront(w);
    else if (order >= 4 && order <= 6) host::SendToBack(w);
  }
  if (!(flags & 8)) FW_SelectWindow(window);
}

// Also makes the port current in GlobalDC, which LocalToGlobal2 relies on. An unknown window gives
// null and leaves GlobalDC as it was.
host::Port* GetDC(WindowRef window) {
  host::Window* w = HostWindow(window);
  if (!w) return nullptr;
  GlobalDC = &w->ThePort();
  return GlobalDC;
}

// The result points to one static Point that the next call overwrites, so copy it before
// converting another.
Point* POINTtoPoint(const POINT& p) {
  static Point point;
  point.v = int16_t(host::Hold16(p.y));
  point.h = int16_t(host::Hold16(p.x));
  return &point;
}

// Finds the window by comparing its port with GlobalDC; when none matches, the point is left
// unconverted.
void LocalToGlobal2(POINT* p) {
  if (!p || !GlobalDC) return;
  for (host::Window* w : host::WindowOrder())
    if (&w->ThePort() == GlobalDC) {
      p->x += w->Content().left;
      p->y += w->Content().top;
      return;
    }
}

void GetCursorPos(POINT* out) {
  if (out) *out = CurrCursorPos;
}

WindowRef GetGCursorPos(POINT* out) {
  if (out) *out = CurrGCursorPos;
  return CurrGCursorWin;
}

void UpdateCursorPos(Point local) { CurrCursorPos = POINT{local.h, local.v}; }

// Stores and returns 0 when no window lies under the point.
WindowRef UpdateGCursorPos(Point global) {
  CurrGCursorPos = POINT{global.h, global.v};
  host::Window* w = host::WindowAt(global.h, global.v, nullptr);
  CurrGCursorWin = w ? w->Id() : 0;
  return CurrGCursorWin;
}

// Flushes what has already been drawn and sends no update event; Window_UpdateNow is the call that
// does.
void UpdateWindow(WindowRef window) {
  if (window < 10) return;
  if (host::Window* w = HostWindow(window))
    w->Flush({0, 0, w->ThePort().Width(), w->ThePort().Height()});
}

void ShowWindow2(WindowRef window) {
  FW_ShowWindow(window);
  if (host::Window* w = HostWindow(window)) w->InvalidateAll();
}

// Places the window directly in front of the other by putting it behind the last window that
// precedes the other. In the order A, B, O, W, moving W in front of O puts it behind B. The window
// itself is skipped so that it is not placed behind itself, and if nothing else precedes the other
// it goes to the front.
void SendInFront(WindowRef window, WindowRef other) {
  host::Window* w = HostWindow(window);
  host::Window* o = HostWindow(other);
  if (!w || !o) return;
  host::Window* last = nullptr;
  for (host::Window* x : host::WindowOrder()) {
    if (x == o) break;
    if (x != w) last = x;
  }
  if (last)
    host::PlaceBehind(w, last);
  else
    host::BringToFront(w);
}

// When set, this replaces the creation from window resources in MakeFloating.
std::function<WindowRef(const std::u16string& kind)> g_MakeFloatingKind;

static WindowRef MakeFloating(const std::u16string& kind) {
  if (g_MakeFloatingKind) return g_MakeFloatingKind(kind);
  WindowRef w = 0;
  if (kind == u"CavKeypad") {
    if (FW_GetNewCWindow(&paletteWin, 132, nullptr, nullptr, true, 0) == noErr) w = paletteWin;
  } else if (kind == u"Detail") {
    if (FW_GetNewCWindow(&detailWin, 130, nullptr, nullptr, true, 0) == noErr) w = detailWin;
  }
  return w;
}

WindowRef CreateFloatingToolWindow(FloatingToolWindow* record, const char16_t* kind,
                                   const char16_t* title) {
  if (!record || !kind) return 0;
  std::u16string k(kind);
  if (k != u"CavKeypad" && k != u"Detail") return 0;
  WindowRef w = MakeFloating(k);
  host::Window* hw = HostWindow(w);
  if (!hw) return 0;
  // The record must hold the window before SetFloatingToolWindowPos, which looks it up there, and
  // the size must be set first because the placing reads the port's width and height.
  record->window = w;
  hw->SetTitle(Utf8(title));
  host::PortRect c = hw->Content();
  hw->SetContent({c.left, c.top, c.left + int(record->width), c.top + int(record->height)});
  SetFloatingToolWindowPos(record);
  return w;
}

WindowRef CreateFloatingToolWindow(FloatingToolWindow* record, const char16_t* kind,
                                   int16_t titleString) {
  // The buffer has one unit more than the limit passed on, and starts zeroed.
  char16_t title[257] = {};
  Msgs_Lookup(titleString, title, 256);
  return CreateFloatingToolWindow(record, kind, title);
}

// Corners are 0 top left, 1 top right, 2 bottom left and 3 bottom right, and the offsets are
// measured from that corner of the client area. xo and yo are references, so offsets corrected to
// fit the screen are stored in the record.
void SetFloatingToolWindowPos(FloatingToolWindow* r) {
  host::Window* w = r ? HostWindow(r->window) : nullptr;
  if (!w || r->corner > 3) return;
  host::PortRect a = ClientAreaOfScreen();
  if (r->window != detailWin) a.top += 25;
  host::ScreenInfo s = host::MainScreen();
  int SW = s.width, SH = s.height, W = w->ThePort().Width(), H = w->ThePort().Height();
  int x, y;
  int& xo = r->xoffset;
  int& yo = r->yoffset;
  if (r->corner == 0 || r->corner == 2) {
    xo = std::max(xo, -a.left);
    // With a.left 100, W 300, SW 1000 and an offset of 700, the window would end at 1100. The
    // offset becomes 599 and x 699, so it ends at 999.
    if (a.left + xo + W >= SW) xo = SW - W - a.left - 1;
    x = a.left + xo;
  } else {
    if (a.right + xo - W - 6 < 0) xo = W + 6 - a.right;
    if (a.right + xo >= SW) xo = SW - a.right - 1;
    x = a.right + xo - W - 6;
  }
  if (r->corner == 0 || r->corner == 1) {
    if (a.top + yo + H >= SH) yo = SH - H - a.top - 1;
    yo = std::max(yo, -a.top);
    y = a.top + yo;
  } else {
    if (a.bottom + yo >= SH) yo = SH - a.bottom - 1;
    if (a.bottom + yo - H - 6 < 0) yo = H + 6 - a.bottom;
    y = a.bottom + yo - H - 6;
  }
  w->MoveTo(x, y);
  host::BringToFront(w);
}

// Stores the new size and, for a valid corner, works out the position again from the same corner,
// so a window held at the right or bottom grows to the left or upward. It is flushed at once.
void ResizeFloatingToolWindow(FloatingToolWindow* r, int width, int height) {
  host::Window* w = r ? HostWindow(r->window) : nullptr;
  if (!w) return;
  r->width = uint32_t(width);
  r->height = uint32_t(height);
  if (r->corner <= 3) {
    host::PortRect a = ClientAreaOfScreen();
    a.top += 26;
    int x = (r->corner == 0 || r->corner == 2) ? a.left + r->xoffset : a.right + r->xoffset - width;
    int y = (r->corner == 0 || r->corner == 1) ? a.top + r->yoffset : a.bottom + r->yoffset - height;
    w->SetContent({x, y, x + width, y + height});
  }
  w->InvalidateAll();
  w->Flush({0, 0, w->ThePort().Width(), w->ThePort().Height()});
}

void DragFloatingToolWindowUpdate(FloatingToolWindow* r, int, int, int, int) {
  host::Window* w = r ? HostWindow(r->window) : nullptr;
  if (!w) return;
  host::PortRect a = ClientAreaOfScreen();
  a.top += 19;
  host::PortRect c = w->Content();
  // The window's centre is compared with the area's centre to choose the nearest corner, so a
  // later change of the area moves the window along with that corner.
  bool right = (c.left + c.right) / 2 >= (a.left + a.right) / 2;
  bool bottom = (c.top + c.bottom) / 2 >= (a.top + a.bottom) / 2;
  r->corner = uint8_t((right ? 1 : 0) + (bottom ? 2 : 0));
  // The 6 cancels the margin that SetFloatingToolWindowPos takes off at the right and bottom. At
  // the top, 19 + 6 matches the 25 it adds for windows other than detailWin: with an area top of
  // 50 and a window top of 125, yoffset is 50, and placing gives 50 + 25 + 50 = 125 again.
  r->xoffset = right ? c.right - a.right + 6 : c.left - a.left;
  r->yoffset = bottom ? c.bottom - a.bottom + 6 : c.top - a.top - 6;
}

// Adjusts the bounds proposed in a move or resize event, in place, so that the frame clears the
// toolbar and the pane. Limits apply to the frame but the event carries content bounds, so they
// are converted there and back.
void CheckWindowSizeAndPosition(host::Event& event, WindowRef window) {
  host::Window* w = HostWindow(window);
  host::PortRect proposed;
  if (!w || !event.Get(host::kParamBounds, &proposed)) return;
  host::PortRect now = w->Content(), st = w->Structure();
  // The frame around the content stays as it is.
  host::PortRect s{proposed.left - (now.left - st.left), proposed.top - (now.top - st.top),
                   proposed.right + (st.right - now.right), proposed.bottom + (st.bottom - now.bottom)};
  bool moved = proposed.left != now.left || proposed.top != now.top;
  bool sized = (proposed.right - proposed.left) != (now.right - now.left) ||
               (proposed.bottom - proposed.top) != (now.bottom - now.top);
  int dTop = 0, dLeft = 0, dBottom = 0, dRight = 0;
  if (moved) {
    if (ViewToolbar && HostWindow(mainWin) && CarbonWindow::s_ToolBar) {
      StRegion area;
      CarbonWindow::GetMaximumDragArea(area);
      int highest = static_cast<Region*>(area)->Bounds().top;
      if (s.top < highest) {
        dTop = highest - s.top;
        // A plain move shifts the bottom by the same amount to keep the height; in a resize only
        // the top edge gives way. With a frame 22 above the content, a proposed top of 60 and a
        // limit of 50, the frame's 38 is moved by 12 and the content top becomes 72.
        if (!sized) dBottom = dTop;
      }
    }
    if (host::Window* pane = HostWindow(viewpagesPane)) {
      int leftmost = pane->Structure().right;
      if (s.left < leftmost) {
        dLeft = leftmost - s.left;
        if (!sized) dRight = dLeft;
      }
    }
  }
  s.top += dTop;
  s.bottom += dBottom;
  s.left += dLeft;
  s.right += dRight;
  if (sized) {
    int limit = host::AvailableArea().bottom;
    if (s.bottom > limit) s.bottom = limit;
  }
  host::PortRect corrected{s.left + (now.left - st.left), s.top + (now.top - st.top),
                           s.right - (st.right - now.right), s.bottom - (st.bottom - now.bottom)};
  event.Set(host::kParamBounds, corrected);
}

// Moves pixels and invalidates the gap, but leaves the scroll positions and bars alone; the caller
// keeps those in step.
void Window_ScrollContent(WindowRef window, int dx, int dy) {
  if (host::Window* w = HostWindow(window)) ScrollDrawable(w, dx, dy);
}

// Returns without sending an event when nothing is invalid, so repeated calls cost little.
void Window_UpdateNow(WindowRef window) {
  host::Window* w = HostWindow(window);
  if (!w || w->InvalidBounds().Empty()) return;
  SendUpdate(window, w, window == viewpagesPane);
}
