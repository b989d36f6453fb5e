/*
 * Draws the two scroll bars of a document window, finds their parts under the pointer and follows
 * a held button. Nothing about the geometry is stored: drawing, hit testing and thumb dragging
 * each derive it afresh from the port's size and the bar's record through ScrollBarBounds and
 * LayOutScrollBar, so they agree on where a part lies. A press fills g_track, which the drag and
 * the release then read and which DrawBar consults for the highlight. TrackScrollBars connects
 * this sequence to the window's mouse events, and results leave through the scrollBarPart hook.
 */
#include "platform/ScrollBars.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/Events.h"
#include "host/Window.h"

namespace {

constexpr int kArrow = 16;     // an arrow box's length along the bar
constexpr int kMinThumb = 16;  // the thumb is never shorter
constexpr uint32_t kCreator = host::FourCC("TlMr");
constexpr uint32_t kTracked = host::FourCC("sbar");

constexpr host::Rgb kTrack = 0xE6E6E6, kEdge = 0xB4B4B4, kBox = 0xD6D6D6, kPressed = 0x9C9C9C,
                    kInk = 0x505050, kInkOff = 0xB0B0B0, kThumb = 0xBEBEBE, kThumbEdge = 0x8C8C8C;

struct Tracking {
  WindowRef window = 0;
  int control = 0, part = kBarNoPart;
  int grab = 0;  // pointer's distance from the thumb's start
  bool active = false;
};
// One record serves both windows, so only one part can be held at a time. The other fields count
// only while active is true.
Tracking g_track;

// Callers dereference HostWindow(window) straight after this test, so it must check for a live
// host window as well as a matching handle.
bool IsDocument(WindowRef window) {
  return window != 0 && (window == outputWin || window == scannedWin) && HostWindow(window);
}

// The visible size along a bar: the port less the other bar's band.
int ViewAlong(const host::Port& p, int control) {
  return std::max(0, (control == kVerticalBar ? p.Height() : p.Width()) - kScrollBarWidth);
}

int AlongOf(const host::PortRect& b, int control, host::PortPoint local) {
  return control == kVerticalBar ? local.y - b.top : local.x - b.left;
}

// A rectangle across the bar from `from` to `to` along it, `inset` pixels
// in from its sides.
host::PortRect Span(const host::PortRect& b, int control, int from, int to, int inset) {
  if (control == kVerticalBar) return {b.left + inset, b.top + from, b.right - inset, b.top + to};
  return {b.left + from, b.top + inset, b.left + to, b.bottom - inset};
}

void Arrow(host::Port& p, const host::PortRect& box, int control, bool first, bool pressed,
           bool enabled) {
  p.SetForeColour(pressed ? kPressed : kBox);
  p.PaintRect(box);
  p.SetForeColour(kEdge);
  p.FrameRect(box);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  std::vector<host::PortPoint> tri;
  if (control == kVerticalBar) {
    if (first) tri = {{cx - 4, cy + 3}, {cx + 5, cy + 3}, {cx, cy - 2}};
    else tri = {{cx - 4, cy - 2}, {cx + 5, cy - 2}, {cx, cy + 3}};
  } else {
    if (first) tri = {{cx + 3, cy - 4}, {cx + 3, cy + 5}, {cx - 2, cy}};
    else tri = {{cx - 2, cy - 4}, {cx - 2, cy + 5}, {cx + 3, cy}};
  }
  p.SetForeColour(enabled ? kInk : kInkOff);
  p.PaintPolygon(tri);
}

void DrawBar(host::Port& p, WindowRef window, int control) {
  const ScrollBar* bar = ScrollBarOf(window, control);
  if (!bar) return;
  const host::PortRect b = ScrollBarBounds(p.Width(), p.Height(), control);
  const int length = control == kVerticalBar ? b.bottom - b.top : b.right - b.left;
  const ScrollBarLayout l = LayOutScrollBar(*bar, length, ViewAlong(p, control));
  p.SetForeColour(kTrack);
  p.PaintRect(b);
  p.SetForeColour(kEdge);
  p.FrameRect(b);
  // Only the bar being tracked shows a pressed part; its neighbour and the other window's bars are
  // drawn at rest.
  const bool held = g_track.active && g_track.window == window && g_track.control == control;
  const int part = held ? g_track.part : kBarNoPart;
  Arrow(p, Span(b, control, 0, l.arrow, 0), control, true, part == kBarUpArrow, bar->enabled);
  Arrow(p, Span(b, control, length - l.arrow, length, 0), control, false, part == kBarDownArrow,
        bar->enabled);
  // The held stretch of track runs from the arrow box to the near edge of the thumb, inset by 2 so
  // that the bar's frame stays visible.
  if (part == kBarPageUp || part == kBarPageDown) {
    p.SetForeColour(kPressed);
    p.PaintRect(part == kBarPageUp ? Span(b, control, l.arrow, l.thumbStart, 2)
                                   : Span(b, control, l.thumbEnd, length - l.arrow, 2));
  }
  if (l.thumb) {
    const host::PortRect t = Span(b, control, l.thumbStart, l.thumbEnd, 2);
    p.SetForeColour(part == kBarThumb ? kPressed : kThumb);
    p.PaintRect(t);
    p.SetForeColour(kThumbEdge);
    p.FrameRect(t);
  }
}

void Act(WindowRef window, int control, int part) {
  // Copied: the hook may replace itself.
  const auto act = WindowLayerHooksInUse().scrollBarPart;
  if (act) act(window, control, part);
}

// Moves the thumb so that its start follows the pointer; hands on a
// changed value.
void FollowThumb(host::PortPoint local) {
  host::Window* w = HostWindow(g_track.window);
  ScrollBar* bar = ScrollBarOf(g_track.window, g_track.control);
  if (!w || !bar) return;
  const host::Port& p = w->ThePort();
  const host::PortRect b = ScrollBarBounds(p.Width(), p.Height(), g_track.control);
  const int length = g_track.control == kVerticalBar ? b.bottom - b.top : b.right - b.left;
  const ScrollBarLayout l = LayOutScrollBar(*bar, length, ViewAlong(p, g_track.control));
  // Taking off the grab distance keeps the same spot of the thumb under the pointer: grabbed 5
  // pixels in, with the pointer at 60, the thumb should start at 55.
  const int value = ScrollBarValueAt(*bar, l, AlongOf(b, g_track.control, local) - g_track.grab);
  // Pointer moves too small to change the value cause neither a redraw nor a call of the hook.
  if (value == bar->value) return;
  // The value is stored first, so that both the redraw and the hook find the new one in the
  // record.
  bar->value = value;
  DrawScrollBars(g_track.window);
  Act(g_track.window, g_track.control, kBarThumb);
}

}  // namespace

// The bars overhang the port by one pixel, which puts their outer frame lines out of sight. In a
// 400 x 300 port the vertical bar is {385, -1, 401, 287}, 288 long, and the horizontal one {-1,
// 285, 386, 301}, 387 long. max keeps the lengths from going negative in a tiny window.
host::PortRect ScrollBarBounds(int width, int height, int control) {
  if (control == kVerticalBar) return {width - 15, -1, width + 1, -1 + std::max(0, height - 12)};
  return {-1, height - 15, -1 + std::max(0, width - 13), height + 1};
}

// Works in 64 bits because maximum - minimum, and the products with it, can exceed an int.
// Example: length 232, view 200, range 0 to 600, value 300. The arrows take 16 each and leave a
// track of 200; the thumb is 200 * 200 / 800 = 50 long and starts at 16 + 150 * 300 / 600 = 91, so
// it ends at 141.
ScrollBarLayout LayOutScrollBar(const ScrollBar& bar, int length, int view) {
  ScrollBarLayout l;
  l.length = std::max(0, length);
  // A bar shorter than 32 pixels splits its length between the arrows, so they never overlap.
  l.arrow = std::min(kArrow, l.length / 2);
  const int track = l.length - 2 * l.arrow;
  const int64_t range = int64_t{bar.maximum} - bar.minimum;
  // Without a thumb the arrows are still laid out for drawing. Rejecting a short track also keeps
  // the clamp of the thumb valid, since its lower bound must not exceed its upper one, and a
  // positive range rules out division by zero below.
  if (!bar.enabled || range <= 0 || track < kMinThumb) return l;
  const int64_t shown = std::max(0, view);
  int thumb = int(int64_t{track} * shown / (shown + range));
  thumb = std::clamp(thumb, kMinThumb, track);
  const int64_t value = std::clamp<int64_t>(bar.value, bar.minimum, bar.maximum) - bar.minimum;
  l.thumb = true;
  l.thumbStart = l.arrow + int((track - thumb) * value / range);
  l.thumbEnd = l.thumbStart + thumb;
  return l;
}

int ScrollBarPartAt(const ScrollBarLayout& l, int along) {
  // A bar without a thumb has no live parts at all, so even its arrow boxes answer kBarNoPart.
  if (along < 0 || along >= l.length || !l.thumb) return kBarNoPart;
  if (along < l.arrow) return kBarUpArrow;
  if (along >= l.length - l.arrow) return kBarDownArrow;
  if (along < l.thumbStart) return kBarPageUp;
  if (along >= l.thumbEnd) return kBarPageDown;
  return kBarThumb;
}

// The inverse of the thumb placement in LayOutScrollBar. With that function's example, 150 pixels
// are free, and a start of 91 gives at = 75 and (75 * 600 + 75) / 150 = 300. Adding half of free
// rounds to the nearest value, and the far end gives exactly the maximum. A thumb that fills the
// track cannot move and gives the minimum.
int ScrollBarValueAt(const ScrollBar& bar, const ScrollBarLayout& l, int thumbStart) {
  const int free = l.length - 2 * l.arrow - (l.thumbEnd - l.thumbStart);
  if (!l.thumb || free <= 0) return bar.minimum;
  const int64_t range = int64_t{bar.maximum} - bar.minimum;
  const int64_t at = std::clamp(thumbStart - l.arrow, 0, free);
  return int(bar.minimum + (at * range + free / 2) / free);
}

ScrollBar* ScrollBarOf(WindowRef window, int control) {
  // Zero is refused before the comparison, so it cannot match a handle that is itself 0.
  if (window == 0 || (window != outputWin && window != scannedWin)) return nullptr;
  DocWinData& bars = window == outputWin ? outputWinData : scannedWinData;
  if (control == kVerticalBar) return &bars.vertical;
  if (control == kHorizontalBar) return &bars.horizontal;
  return nullptr;
}

bool FindScrollBarPart(WindowRef window, host::PortPoint local, int* control, int* part) {
  if (!IsDocument(window)) return false;
  const host::Port& p = HostWindow(window)->ThePort();
  // The bars' rectangles reach one pixel beyond the port, so points outside the port are turned
  // away first.
  if (local.x < 0 || local.y < 0 || local.x >= p.Width() || local.y >= p.Height()) return false;
  // The two rectangles share a few pixels where they meet at the corner; the vertical bar is tried
  // first and wins there. The rest of the corner belongs to neither.
  for (int c : {kVerticalBar, kHorizontalBar}) {
    const host::PortRect b = ScrollBarBounds(p.Width(), p.Height(), c);
    if (local.x < b.left || local.x >= b.right || local.y < b.top || local.y >= b.bottom) continue;
    const int length = c == kVerticalBar ? b.bottom - b.top : b.right - b.left;
    const ScrollBarLayout l = LayOutScrollBar(*ScrollBarOf(window, c), length, ViewAlong(p, c));
    *control = c;
    *part = ScrollBarPartAt(l, AlongOf(b, c, local));
    return true;
  }
  return false;
}

void DrawScrollBars(WindowRef window) {
  if (!IsDocument(window)) return;
  host::Window* w = HostWindow(window);
  host::Port& p = w->ThePort();
  // The port is shared with the content's drawing, so its clip, pen and colour are saved here and
  // put back before the flush. The clip has to be lifted meanwhile, or it could cut off the bands.
  const host::PortRect clip = p.Clip();
  const host::PenState pen = p.Pen();
  const host::Rgb fore = p.ForeColour();
  p.ClearClip();
  p.SetPen(host::PenState{});
  DrawBar(p, window, kVerticalBar);
  DrawBar(p, window, kHorizontalBar);
  // The corner between the bars.
  p.SetForeColour(kTrack);
  // Painted after both bars, because it covers the ends where they overlap.
  p.PaintRect({p.Width() - 15, p.Height() - 15, p.Width(), p.Height()});
  p.SetForeColour(fore);
  p.SetPen(pen);
  p.SetClip(clip);
  w->Flush({p.Width() - kScrollBarWidth, 0, p.Width(), p.Height()});
  w->Flush({0, p.Height() - kScrollBarWidth, p.Width(), p.Height()});
}

// On the thumb it only notes the grab distance and redraws; the hook is first called when the
// value changes or at the release. On an arrow or the track it calls the hook at once.
bool ScrollBarPress(WindowRef window, host::PortPoint local) {
  int control = 0, part = kBarNoPart;
  if (!FindScrollBarPart(window, local, &control, &part)) return false;
  // Set before the redraw and the hook, since DrawBar and ScrollBarPartHeld read it. A press on a
  // bar with no live part leaves it inactive, yet the press still counts as taken.
  g_track = Tracking{window, control, part, 0, part != kBarNoPart};
  if (part == kBarNoPart) return true;
  if (part == kBarThumb) {
    const host::Port& p = HostWindow(window)->ThePort();
    const host::PortRect b = ScrollBarBounds(p.Width(), p.Height(), control);
    const int length = control == kVerticalBar ? b.bottom - b.top : b.right - b.left;
    const ScrollBarLayout l = LayOutScrollBar(*ScrollBarOf(window, control), length, ViewAlong(p, control));
    g_track.grab = AlongOf(b, control, local) - l.thumbStart;
    DrawScrollBars(window);
    return true;
  }
  DrawScrollBars(window);
  Act(window, control, part);
  return true;
}

void ScrollBarDrag(host::PortPoint local) {
  // If the window has gone since the press, tracking is dropped here instead of using a dead
  // window.
  if (!g_track.active || !IsDocument(g_track.window)) {
    g_track.active = false;
    return;
  }
  if (g_track.part == kBarThumb) FollowThumb(local);
}

void ScrollBarRelease(host::PortPoint local) {
  if (!g_track.active) return;
  const Tracking was = g_track;
  if (!IsDocument(was.window)) {
    g_track = Tracking{};
    return;
  }
  // The last move needs g_track still filled in; only then is it cleared, so that the redraw shows
  // no part pressed. The copy in `was` serves the steps after that.
  if (was.part == kBarThumb) FollowThumb(local);
  g_track = Tracking{};
  DrawScrollBars(was.window);
  // Sent even when the value did not change during the drag, so the hook can count on a closing
  // call for the thumb.
  if (was.part == kBarThumb) Act(was.window, was.control, kBarThumb);
}

int ScrollBarPartHeld() { return g_track.active ? g_track.part : kBarNoPart; }

void TrackScrollBars(WindowRef window) {
  host::Window* w = HostWindow(window);
  if (!w || w->GetProperty(kCreator, kTracked)) return;
  // The property marks the window as served; a second call finds it and installs no second
  // handler.
  w->SetProperty(kCreator, kTracked, w);
  host::InstallEventHandler(
      w,
      {{host::kMouseClass, host::kMouseDown},
       {host::kMouseClass, host::kMouseDragged},
       {host::kMouseClass, host::kMouseUp}},
      [window](host::Window*, host::Event& e) {
        host::PortPoint local;
        if (!e.Get(host::kParamLocal, &local)) return host::kEventNotHandled;
        if (e.Kind() == host::kMouseDown) {
          int button = 1;
          e.Get(host::kParamButton, &button);
          if (button != 1) return host::kEventNotHandled;
          return ScrollBarPress(window, local) ? host::kEventNoErr : host::kEventNotHandled;
        }
        const bool mine = g_track.window == window && (g_track.active || e.Kind() == host::kMouseUp);
        // Drags and releases are passed on to other handlers unless a part of this very window's
        // bars is held.
        if (!g_track.active || !mine) return host::kEventNotHandled;
        if (e.Kind() == host::kMouseDragged) ScrollBarDrag(local);
        else ScrollBarRelease(local);
        return host::kEventNoErr;
      });
}
