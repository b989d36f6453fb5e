/*
 * Drives idle-time work from a timer: EventLoopTimer finds the window under the pointer, then
 * moves a drag on, calls the claimed null handlers and repeats a held button, depending on which
 * window it is. Handlers sit in EventList, a packed table of nEvents claims kept in order of
 * claiming. A drag goes from SetupDrag, which only arms it, through DragStarting, which begins it
 * after enough movement or time, to EndDrag or CancelDrag. The state is in plain globals shared by
 * all these steps, and hooks left unset are skipped.
 */
#include "platform/NullEvents.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "platform/ScrollBars.h"
#include "platform/Time.h"

event_claim EventList[kMaxClaims];
int32_t nEvents = 0;
int32_t timerref = 1;
WindowRef event_ANY = 99;
int32_t event_ANYI = 99;
WindowRef GMouseWin = 0;

WindowRef DraggedWindow = 0;
bool DragTesting = false, Dragging = false;
int32_t DragStartX = 0, DragStartY = 0, DragStartTime = 0;
uint32_t DragButton = 0;
void (*DragUpdateFunc)() = nullptr;
void (*DragEndFunc)() = nullptr;
bool draggingpreview = false, DraggingPage = false, DragSel = false, draggingObject = false;
int32_t draggingstave = -1;
bool draggingdetail = false, draggingpalette = false;
int32_t Dragmx = 0, Dragmy = 0, origLeft = 0, origTop = 0;
WindowRef CurrentWin = 0;
bool CurrentInContent = false;
bool BeforeAutoRepeat = false;
int32_t AutoRepeat = 0;
uint64_t repeatStart = 0;
int32_t TBover = -1;
WindowRef TBwin = 0;

NullEventHooks& NullEventHooksInUse() {
  static NullEventHooks hooks;
  return hooks;
}

void Event_Initialise() {
  nEvents = 0;
  event_ANY = 99;
  event_ANYI = 99;
}

bool Event_Release(event_type type, WindowRef window, int32_t value, event_handler handler) {
  for (int32_t i = 0; i < nEvents; ++i) {
    const event_claim& c = EventList[i];
    if (c.type == type && c.window == window && c.value == value && c.handler == handler) {
      // Closes the gap so that the claims stay packed and in order, as the walks up to nEvents
      // need.
      for (int32_t j = i + 1; j < nEvents; ++j) EventList[j - 1] = EventList[j];
      --nEvents;
      return true;
    }
  }
  return false;
}

bool Event_Claim(event_type type, WindowRef window, int32_t value, event_handler handler) {
  // Tested before the release below, so a full table refuses even a claim it already holds.
  if (nEvents >= kMaxClaims) {
    Msgs_Report(0, 640);
    return false;
  }
  // Claiming again does not add a duplicate; the claim moves to the end and gets a new sequence
  // number.
  Event_Release(type, window, value, handler);
  EventList[nEvents] = event_claim{type, window, value, handler, timerref};
  // Runs from 1 to 65536 and then starts again at 1, so 0 is never given out.
  timerref = timerref >= 65536 ? 1 : timerref + 1;
  ++nEvents;
  return true;
}

bool Dispatch_Null(WindowRef window, int32_t value) {
  bool called = false;
  // The count is read again at every step: a claim added by a handler is
  // visited in this walk, and one released cannot be reached.
  for (int32_t i = 0; i < nEvents; ++i) {
    const event_claim c = EventList[i];  // a copy: the handler may change the table
    if (c.type != 0) continue;
    if (c.window != window && c.window != event_ANY) continue;
    if (c.value != value && c.value != event_ANYI) continue;
    event_pollblock block;
    block.type = 0;
    block.data[0] = GMouseWin;
    // The second argument is the claim's sequence number carried in a pointer, not an address to
    // read.
    if (c.handler) c.handler(&block, reinterpret_cast<void*>(intptr_t(c.sequence)));
    called = true;
  }
  return called;
}

void Event_Poll() {}

namespace {

void MakeCurrent(WindowRef window) {
  if (host::Window* w = HostWindow(window)) GlobalDC = &w->ThePort();
}

bool Collapsed(WindowRef window) {
  host::Window* w = HostWindow(window);
  return !w || w->Collapsed();
}

// Callbacks run with the drawing mutex held, if there is one, and with the dragged window's DC
// selected. The mutex is released even when no callback is set.
void RunLocked(void (*callback)()) {
  if (GlobalDCMutex) GlobalDCMutex->Wait();
  GetDC(DraggedWindow);
  if (callback) callback();
  if (GlobalDCMutex) GlobalDCMutex->Signal();
}

void ClearEditorDragFlags() {
  draggingpreview = DraggingPage = DragSel = draggingObject = false;
  draggingstave = -1;
}

}  // namespace

void EventLoopTimer(void*, void*) {
  NullEventHooks& h = NullEventHooksInUse();
  host::PortPoint p = host::PointerPosition();
  Point global;
  global.h = int16_t(host::Hold16(p.x));
  global.v = int16_t(host::Hold16(p.y));
  WindowRef w = UpdateGCursorPos(global);
  // Tells the toolbar it was left before the early return below, so this also happens when the
  // pointer is over no window.
  if (TBover != -1 && TBwin != 0 && w != TBwin && h.leaveToolbars) h.leaveToolbars(TBwin);
  if (w == 0) return;
  if (w == outputWin) {
    if (h.ptrOverInst && h.ptrOverInst()) return;
    TryDragging(w);
    // Sets GlobalDC first, so the null handlers find this window's port there.
    MakeCurrent(w);
    if (!Collapsed(w)) Dispatch_Null(w, -1);
  } else if (w == outimageWin) {
    Dispatch_Null(w, -1);
  } else if (w == mainWin || w == outputBar || w == scannedBar || w == paletteWin ||
             w == viewpagesPane) {
    Dispatch_Null(w, -1);
    // Called for the whole group so that the starting delay runs out over any of these windows,
    // but presses are sent only over outputBar.
    AutoRepeatTick(Time_Monotonic64(), w == outputBar);
    MakeCurrent(w);
  } else if (w == scannedWin) {
    TryDragging(w);
    if (!Collapsed(w)) Dispatch_Null(w, -1);
  } else if (w == detailWin) {
    Dispatch_Null(w, -1);
  }
}

bool AutoRepeatTick(uint64_t now, bool overScoreBar) {
  // Differences of the 64-bit clock: a reading never wraps.
  const int64_t since = now >= repeatStart ? int64_t(now - repeatStart) : 0;
  // The first delay must exceed 20. That also exceeds the first interval of 10, so over the bar
  // the first press comes in the same call.
  if (BeforeAutoRepeat && since > 20) {
    BeforeAutoRepeat = false;
    AutoRepeat = 1;
  }
  if (AutoRepeat == 0 || !overScoreBar) return false;
  // Presses speed up as they add up: the interval is 10 at count 1, 9 at count 4 and 1 from count
  // 36 on.
  const int64_t interval = std::max<int64_t>(1, 10 - AutoRepeat / 4);
  if (since <= interval) return false;
  repeatStart = now;
  NullEventHooks& h = NullEventHooksInUse();
  if (h.pressButton) h.pressButton(outputBar, -1, -1);
  ++AutoRepeat;
  return true;
}

void Drag_SetHandlers(void (*update)(), void (*end)()) {
  DragUpdateFunc = update;
  DragEndFunc = end;
}

void SetupDrag(WindowRef window, int16_t x, int16_t y, uint32_t button) {
  // Arms the drag only; Dragging stays false until DragStarting passes its threshold. The handlers
  // are set separately by Drag_SetHandlers.
  DraggedWindow = window;
  DragTesting = true;
  Dragging = false;
  DragStartX = x;
  DragStartY = y;
  DragButton = button;
  DragStartTime = int32_t(Time_Monotonic());
}

bool DragStarting(WindowRef window, int x, int y) {
  // Meeting another window drops the drag without calling its end handler.
  if (window != DraggedWindow) {
    DragTesting = Dragging = false;
    return false;
  }
  if (Dragging) RunLocked(DragUpdateFunc);
  if (!DragTesting) return false;
  int32_t held = Time_Elapsed(uint32_t(DragStartTime), Time_Monotonic());
  // From (100, 50), a move to (103, 47) in under 20 is still a click, while x = 104 starts a drag.
  // Holding for 20 starts one without movement.
  if (std::abs(x - DragStartX) <= 3 && std::abs(y - DragStartY) <= 3 && held < 20) return false;
  Dragging = true;
  event_pollblock click;
  click.type = 6;
  // The click reports where the button went down, not where the pointer is now, with y negated.
  click.data[0] = DragStartX;
  click.data[1] = -DragStartY;
  // 58 is KEY_OPTION, read now and not at the time of the press.
  click.data[2] = Kbd_KeyDown(58) ? 16 : 64;
  click.data[3] = DraggedWindow;
  click.data[4] = 0;
  if (NullEventHooksInUse().windowClicked) NullEventHooksInUse().windowClicked(&click);
  return true;
}

void TryDragging(WindowRef window) {
  if (Dragging && window == DraggedWindow) RunLocked(DragUpdateFunc);
}

void EndDrag() {
  DragTesting = false;
  if (Dragging) {
    // The end handler runs while Dragging is still true and the editor flags are still set, so it
    // can tell what was dragged. Both handlers are then dropped and must be set again for the next
    // drag.
    RunLocked(DragEndFunc);
    Dragging = false;
    DragEndFunc = nullptr;
    DragUpdateFunc = nullptr;
    ClearEditorDragFlags();
  } else {
    ClearEditorDragFlags();
    if (NullEventHooksInUse().objectDragEnd) NullEventHooksInUse().objectDragEnd();
  }
}

bool DragTakenFrom(WindowRef window) { return window == DraggedWindow && (Dragging || DragTesting); }

// Calls no handler and leaves the handlers and editor flags as they are, unlike EndDrag.
void CancelDrag() { Dragging = DragTesting = false; }

static bool OverScrollBar(WindowRef window, int x, int y) {
  NullEventHooks& h = NullEventHooksInUse();
  if (h.overScrollBar) return h.overScrollBar(window, x, y);
  host::Window* w = HostWindow(window);
  if (!w) return false;
  // Scroll bar parts are looked up relative to the window's content, so the global position is
  // shifted first. For viewpagesPane the strip along the left edge is the bar.
  int lx = x - w->Content().left, ly = y - w->Content().top;
  if (window == viewpagesPane) return lx < kScrollBarWidth;
  int control = 0, part = 0;
  return FindScrollBarPart(window, {lx, ly}, &control, &part);
}

static void LeaveCurrent() {
  NullEventHooks& h = NullEventHooksInUse();
  if (h.leaveToolbars) h.leaveToolbars(CurrentWin);
  event_pollblock block;
  block.data[0] = CurrentWin;
  if (h.ptrLeave) h.ptrLeave(&block);
}

void CheckEnterLeave(WindowRef) {
  host::PortPoint p = host::PointerPosition();
  bool inside = false;
  host::Window* hw = host::WindowAt(p.x, p.y, &inside);
  WindowRef w = hw ? hw->Id() : 0;
  // A scroll bar counts as outside the content, so moving onto it from the page sends a leave, and
  // moving back an enter.
  if (inside && (w == outputWin || w == scannedWin || w == viewpagesPane) &&
      OverScrollBar(w, p.x, p.y))
    inside = false;
  if (w == CurrentWin && inside == CurrentInContent) return;
  // The old window is left before the new one is entered, and CurrentWin changes last because
  // LeaveCurrent reads it. Windows numbered 10 or less get no leave call.
  if (CurrentWin > 10) LeaveCurrent();
  if (w != 0 && inside && NullEventHooksInUse().ptrEnter) NullEventHooksInUse().ptrEnter(w);
  CurrentInContent = inside;
  CurrentWin = w;
}

void CheckLeave() {
  if (CurrentWin > 10) LeaveCurrent();
  // With no current window, the next CheckEnterLeave over any window sees a change and can send
  // the enter again.
  CurrentWin = 0;
}

void DragDetailUpdate(host::Event&) {
  DragFloatingToolWindowUpdate(&detailToolWin, Dragmx, Dragmy, origLeft, origTop);
}
void DragPaletteUpdate(host::Event&) {
  DragFloatingToolWindowUpdate(&paletteToolWin, Dragmx, Dragmy, origLeft, origTop);
}
void DragDetailEnd() { draggingdetail = false; }
void DragPaletteEnd() { draggingpalette = false; }
