// The handlers of the program's windows: pointer and key events become poll
// blocks for the window code, updates are drawn under the drawing lock and
// activation switches the menu bar.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/Keys.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Kbd.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/ScrollBars.h"
#include "platform/Time.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/StaffNames.h"
#include "ui/ClickKeys.h"
#include "ui/Dialogs.h"
#include "ui/DocumentWindows.h"
#include "ui/Scrolling.h"
#include "ui/KeypadPalette.h"
#include "ui/Toolbars.h"
#include "ui/WindowChoices.h"
#include "ui/WindowMenus.h"
#include "ui/WindowStandIns.h"

// True while the sender of an update already holds GlobalDCMutex. DrawLock reads it so that a
// redraw started by that sender doesn't wait for the same lock again.
bool g_UpdateLockHeld = false;
// Shared by the activation code of both document windows. While one is switching menus and bars, a
// further activation event returns early instead of starting a second switch inside the first.
bool activating = false;
// Set when a collapsed document window expands. The next event that reaches the window's
// dispatcher raises its bars and clears the flag.
bool outputToolbarsToFront = false, scannedToolbarsToFront = false;
// The last pointer position, local to the window held in GMouseWin. RecordPointer writes the three
// together, so read them as a set.
int16_t GMousePosX = 0, GMousePosY = 0;

namespace {

using host::Event;

// Menu commands that each document window's activation enables after it has installed its own menu
// bar.
constexpr uint32_t kPref = host::FourCC("pref"), kQuit = host::FourCC("quit");

// What the mouse handlers need from one event. The initial values stand for a parameter the event
// doesn't supply, so an event that names no button counts as button 1.
struct Pointer {
  host::PortPoint local{0, 0};
  int button = 1;
  uint32_t modifiers = 0;
  bool inContent = false;
};

Pointer ReadPointer(host::Window* w, Event& e) {
  Pointer p;
  e.Get(host::kParamLocal, &p.local);
  e.Get(host::kParamButton, &p.button);
  e.Get(host::kParamModifiers, &p.modifiers);
  // The right and bottom edges are outside: a port 800 wide and 600 high takes x from 0 to 799 and
  // y from 0 to 599. With no window the result is false.
  p.inContent = w && p.local.x >= 0 && p.local.y >= 0 && p.local.x < w->ThePort().Width() &&
                p.local.y < w->ThePort().Height();
  return p;
}

ClickModifiers Mods(uint32_t m) {
  ClickModifiers c;
  c.option = m & host::kModOption;
  c.control = m & host::kModControl;
  c.command = m & host::kModCommand;
  return c;
}

// Ids up to 9 count as no window. Closing leaves outputWin at 1, scannedWin at 2 and the bars at
// 0, and this test is what keeps those values from being used as windows.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

// The drawing lock around a handler's redraw, unless the update sender
// holds it already.
class DrawLock {
 public:
  // The decision is made once and kept in take_, so the destructor signals exactly when the
  // constructor waited, even if g_UpdateLockHeld changes in between. Without a mutex nothing is
  // locked.
  DrawLock() : take_(!g_UpdateLockHeld && GlobalDCMutex) {
    if (take_) GlobalDCMutex->Wait();
  }
  ~DrawLock() {
    if (take_) GlobalDCMutex->Signal();
  }

 private:
  bool take_;
};

void Redraw(RedrawWindow which, WindowRef window, int x0, int y0, const host::PortRect& area) {
  host::Window* w = HostWindow(window);
  if (!w) return;
  DrawLock lock;
  host::Port* saved = GlobalDC;
  // The drawing code works through the global port, so it is pointed at this window for the one
  // call and then put back. The lock above must already be held, since other drawing uses the same
  // global.
  GlobalDC = &w->ThePort();
  PageRect r;
  r.left = area.left, r.top = area.top, r.right = area.right, r.bottom = area.bottom;
  WindowRedrawRect(which, x0, y0, GlobalDC, &r);
  GlobalDC = saved;
}

host::PortRect UpdateArea(host::Window* w, Event& e) {
  host::PortRect r{0, 0, w->ThePort().Width(), w->ThePort().Height()};
  host::PortRect region;
  // An update that carries no region, or an empty one, redraws the whole port rather than nothing.
  if (e.Get(host::kParamRegion, &region) && !region.Empty()) r = region;
  return r;
}

host::PortRect WholeArea(host::Window* w) { return {0, 0, w->ThePort().Width(), w->ThePort().Height()}; }

// Callers run this before CheckEnterLeave and DragStarting, so that the shared pointer state
// already describes the present event when those run.
void RecordPointer(WindowRef window, const Pointer& p) {
  Point local;
  local.h = int16_t(p.local.x);
  local.v = int16_t(p.local.y);
  UpdateCursorPos(local);
  GMousePosX = int16_t(p.local.x);
  GMousePosY = int16_t(p.local.y);
  GMouseWin = window;
}

void OutputToolbarsFront() {
  // Without a score window there is nothing for the strip and the bar to stand in front of, so the
  // order is left alone.
  if (Exists(outputWin)) {
    SendInFront(outimageWin, outputWin);
    SendInFront(outputBar, outputWin);
  }
}
void ScannedToolbarFront() {
  if (Exists(scannedWin)) SendInFront(scannedBar, scannedWin);
}

// The bars sit in a layer above every document window, not just in front
// of their own: the other document window's bars go while they would
// cover the activated window, and the activated window's come back (unless
// it is collapsed).
void ShowOwnBars(WindowRef window, std::initializer_list<WindowRef> own,
                 std::initializer_list<WindowRef> others) {
  host::Window* w = HostWindow(window);
  if (!w) return;
  const host::PortRect c = w->Content();
  for (WindowRef bar : others) {
    host::Window* b = HostWindow(bar);
    // The pointer fetched above may be null; it is used only once Exists has passed. Bars already
    // hidden are skipped.
    if (!Exists(bar) || !b->Visible()) continue;
    const host::PortRect r = b->Content();
    // The comparisons are strict, so a bar that merely touches the window stays. For a window
    // spanning 0 to 800, a bar starting at 800 fails r.left < c.right and is not hidden.
    if (r.left < c.right && c.left < r.right && r.top < c.bottom && c.top < r.bottom) FW_HideWindow(bar);
  }
  if (!w->Collapsed())
    for (WindowRef bar : own)
      if (Exists(bar)) FW_ShowWindow(bar);
}

// The two bars of a document window in its client area.
void LayOutScrollBars(WindowRef window) {
  if (Exists(window)) DrawScrollBars(window);
}

// Places a bar along the top of its document window.
void PlaceBar(WindowRef bar, WindowRef window) {
  host::Window* w = HostWindow(window);
  if (!w || !Exists(bar)) return;
  const host::PortRect c = w->Content();
  // The bar is 26 high and stops 15 short of the window's right edge. A content width of 800 gives
  // a bar of 785, and a window of 16 or narrower still gives a width of 1.
  SetWindowPos(bar, 0, c.left, c.top, std::max(1, (c.right - c.left) - 15), 26, 4 | 8);
}

// The wheel: the scroll value less delta x step, by the thumb.
int Wheel(WindowRef window, Event& e, uint32_t mods) {
  int delta = 0;
  e.Get(host::kParamDelta, &delta);
  if (delta == 0) return host::kEventNotHandled;
  // With command held the wheel zooms instead of scrolling. The two factors are reciprocals, so
  // one step each way multiplies the zoom by 4/3 and then by 3/4, which is 1.
  if (mods & host::kModCommand) {
    ChangeZoomFactor(window, delta < 0 ? 4.0 / 3.0 : 0.75);
    return host::kEventNotHandled;
  }
  const bool horizontal = mods & host::kModShift;
  const int step = (mods & host::kModOption) ? 400 : 40;
  const bool score = window == outputWin;
  DocWinData& bars = score ? outputWinData : scannedWinData;
  ScrollBar& bar = horizontal ? bars.horizontal : bars.vertical;
  // A reference to the live scroll position, so that after HandleScroll it shows where the window
  // really ended up.
  int32_t& value = horizontal ? (score ? outputHScroll : scannedHScroll) : (score ? outputVScroll : scannedVScroll);
  const int32_t before = value;
  // The product is formed in 64 bits and then clamped, so a large delta can't overflow. From a
  // value of 100, a delta of 1 asks for 60, or for -300 with option held.
  bar.value = int32_t(std::clamp<int64_t>(int64_t{value} - int64_t{delta} * step, INT32_MIN, INT32_MAX));
  HandleScroll(window, horizontal ? kHorizontalBar : kVerticalBar, kBarThumb);
  // If the position didn't change, for instance at the end of the range, the event is reported as
  // not handled.
  return value != before ? host::kEventNoErr : host::kEventNotHandled;
}

// Both document windows send their keys through here. Whatever the editor does with the key, the
// event is reported as handled.
int Keys(WindowRef window, Event& e, bool keypad) {
  int virtualKey = 0;
  uint32_t character = 0;
  e.Get(host::kParamKeyCode, &virtualKey);
  e.Get(host::kParamChar, &character);
  uint32_t modifiers = 0;
  e.Get(host::kParamModifiers, &modifiers);
  // Only the score window passes keypad as true. Outside performance mode the keypad palette is
  // offered the key first, and a key it takes goes no further.
  if (keypad && !g_PerformanceMode && KeyCavPal(virtualKey, modifiers)) return host::kEventNoErr;
  // The low seven bits of the key code go in the high byte and the character in the low byte. Key
  // code 36 with character 13 gives 36 * 256 + 13 = 9229, which TranslateKeycode then converts.
  event_pollblock block =
      MakeKeyBlock(window, TranslateKeycode((virtualKey & 0x7F) * 256 + KeyCharacterByte(character)));
  if (g_EditorAnswers.KeyPressed) g_EditorAnswers.KeyPressed(&block);
  return host::kEventNoErr;
}

// Brings the ticks into line with the variables they show. It runs on activation, after the score
// menus have been installed, because newly installed menus don't reflect the present settings by
// themselves.
void TickScoreMenus() {
  const struct {
    int item;
    bool on;
  } ticks[] = {{1, ViewToolbar},       {2, ViewPalette},   {3, ViewFullDetail},
               {5, DrawBeatCount},     {6, ShowChannels},  {7, DrawAttachment},
               {8, ShadeUnhighlightedObjects}, {14, g_PerformanceMode}};
  for (const auto& t : ticks) CheckMenuItem(Menu_Find(208), t.item, t.on);
  CheckMenuItem(Menu_Find(249), 6, g_PrintGuitarTabRhythm);
}

// Lets the deactivation code tell a dialog coming to the front from a real change of window. Under
// a modal dialog the document's menus are left in place.
bool ModalInFront() {
  const WindowRef front = FW_findFrontNonFloatWindow();
  host::Window* w = HostWindow(front);
  return w && w->Class() == host::WindowClass::Modal;
}

// The start-up menus after a document window's deactivation.
void StartMenus() {
  InstallStartMenus();
  // Both flags go off together because the start-up bar now stands in place of either document's.
  // A second deactivation then finds its flag clear and doesn't take the menus down again.
  outputMenuOn = scannedMenuOn = false;
}

// Window events for the score. Returning kEventNotHandled doesn't mean that nothing was done:
// several cases do their work and still leave the event to whatever comes next.
int OutputWindowEvent(WindowRef window, host::Window* w, Event& e) {
  switch (e.Kind()) {
    case host::kWindowUpdate: {
      Redraw(RedrawWindow::Score, window, 1 - outputHScroll, outputVScroll, UpdateArea(w, e));
      DrawScrollBars(window);
      return host::kEventNoErr;
    }
    case host::kWindowActivated: {
      // Activation can be reported while another window is in front. Switching the menus then
      // would give the front window the wrong bar.
      if (FW_findFrontNonFloatWindow() != window) return host::kEventNotHandled;
      // The other document is deactivated before this one's bar is installed. Its handler may put
      // up the start-up menus and clear both menu flags, which would undo the work below if it
      // came later.
      if (Exists(scannedWin) && HostWindow(scannedWin)->Visible()) SendWindowEvent(scannedWin, host::kWindowDeactivated);
      if (activating) return host::kEventNotHandled;
      activating = true;
      Menu_InstallBar(kScoreBar);
      nOutputRecentItems = 0;
      EnableMenuCommand(kPref, true);
      EnableMenuCommand(kQuit, true);
      outputMenuOn = true;
      scannedMenuOn = false;
      GetSubMenus(kScoreBar);
      TickScoreMenus();
      updatePageIcons();
      // The other document's bar is hidden only where it overlaps this window, while this window's
      // own bar and strip are shown again unless the window is collapsed.
      ShowOwnBars(window, {outputBar, outimageWin}, {scannedBar});
      OutputToolbarsFront();
      Window_ForceWholeRedraw(outputBar);
      activating = false;
      return host::kEventNoErr;
    }
    case host::kWindowDeactivated: {
      // outputMenuOn makes sure the score menus are removed only if they are the ones installed,
      // and only once.
      if (!ModalInFront() && outputMenuOn) {
        DeleteSubMenus(kScoreBar);
        StartMenus();
      }
      // The palette and the detail window are hidden, but ViewPalette and ViewFullDetail keep
      // their values, so the user's choice outlives the deactivation.
      if (Exists(paletteWin)) FW_HideWindow(paletteWin);
      if (Exists(detailWin)) FW_HideWindow(detailWin);
      Window_ForceWholeRedraw(outputBar);
      return host::kEventNoErr;
    }
    case 24:  // shown
      w->InvalidateAll();
      return host::kEventNotHandled;
    case host::kWindowBoundsChanging:
    case host::kWindowBoundsChanged: {
      // In performance mode the window's size and position changes leave the bars, the scrolling
      // and the zoom untouched.
      if (g_PerformanceMode) return host::kEventNoErr;
      // Only the changing event is checked. Both kinds then lay out the bars, so these follow the
      // window during the movement as well as after it.
      if (e.Kind() == host::kWindowBoundsChanging) CheckWindowSizeAndPosition(e, window);
      PlaceBar(outputBar, window);
      if (Exists(outimageWin)) {
        const host::PortRect c = w->Content();
        // The strip goes directly under the 26-high bar, with the same width and its own present
        // height.
        SetWindowPos(outimageWin, 0, c.left, c.top + 26, std::max(1, (c.right - c.left) - 15),
                     HostWindow(outimageWin)->ThePort().Height(), 4 | 8);
      }
      OutputToolbarsFront();
      Window_ForceWholeRedraw(outputBar);
      // When the zoom is set to fit, it is worked out again for the new size and held between 0.1
      // and 8, so a tiny or huge window can't push it outside that range. Scrolling is set
      // afterwards, as it follows the zoom.
      if (outputZoomFit)
        CScoreRenderer::SetAbsoluteZoomFactor(std::clamp(CScoreRenderer::GetFitToWindowZoomFactor(), 0.1, 8.0), true);
      Wimp_SetScroll(window);
      return host::kEventNoErr;
    }
    case 28:
    case 30:
      OutputToolbarsFront();
      return host::kEventNoErr;
    case 29:
    case 31:
      return host::kEventNoErr;
    case host::kWindowCollapsed:
      if (Exists(outputBar)) FW_HideWindow(outputBar);
      if (Exists(outimageWin)) FW_HideWindow(outimageWin);
      return host::kEventNotHandled;
    case host::kWindowExpanded:
      if (Exists(outputBar)) FW_ShowWindow(outputBar);
      if (Exists(outimageWin)) FW_ShowWindow(outimageWin);
      outputToolbarsToFront = true;
      return host::kEventNoErr;
    case host::kWindowClose: {
      // Closing the score closes its window too: that close is this one.
      static bool closing = false;
      if (closing) return host::kEventNoErr;
      closing = true;
      const bool closed = DeleteScore(kCloseScoreQuestion);
      closing = false;
      // DeleteScore can come back without having closed the score. The window and its bars must
      // then stay as they are, so nothing is disposed of before this point.
      if (!closed) return host::kEventNoErr;
      // The object dialogs close without applying: their objects go.
      CloseObjectDialogs();
      if (g_EditorAnswers.StopMIDI) g_EditorAnswers.StopMIDI();
      // The windows that depend on the score go before it does.
      for (WindowRef* other : {&detailWin, &paletteWin, &outimageWin, &outputBar})
        if (Exists(*other)) FW_DisposeWindow(*other);
      // The id is copied because outputWin is overwritten below. The deactivation is sent while
      // outputWin still names this window, since the dispatcher ignores events for windows it
      // doesn't recognise.
      const WindowRef score = outputWin;
      if (outputWin == score) SendWindowEvent(score, host::kWindowDeactivated);
      if (Exists(performanceWin) && performanceWin != score) {
        FW_DisposeWindow(performanceWin);
        performanceWin = 0;
      }
      FW_DisposeWindow(score);
      detailWin = paletteWin = outimageWin = outputBar = 0;
      detailToolWin.window = paletteToolWin.window = 0;
      // From here Exists(outputWin) is false, so the shared code treats the score window as gone.
      outputWin = 1;
      // If a scanned window is open it takes over as the selected document, and its activation
      // installs its own menus.
      if (Exists(scannedWin)) SelectDocumentWindow(scannedWin);
      return host::kEventNoErr;
    }
    case kWindowInitialise: {
      const host::PortRect c = w->Content();
      const int width = std::max(1, (c.right - c.left) - 15);
      if (Exists(outimageWin)) {
        host::Window* s = HostWindow(outimageWin);
        const host::PortRect sc = s->Content();
        // The strip is made as wide as the bar, and 2 higher than the scan height the renderer
        // reports.
        s->SetContent({sc.left, sc.top, sc.left + width, sc.top + CScoreRenderer::GetScanWinHeight() + 2});
      }
      if (Exists(outputBar)) {
        host::Window* b = HostWindow(outputBar);
        const host::PortRect bc = b->Content();
        b->SetContent({bc.left, bc.top, bc.left + width, bc.top + 26});
      }
      LayOutScrollBars(window);
      Wimp_SetScroll(window);
      return host::kEventNoErr;
    }
  }
  return host::kEventNotHandled;
}

// The icon under a score window click: 4 + the instrument button there.
int32_t InstrumentIcon(const Pointer& p) {
  // Button rectangles are kept in scrolled coordinates, so the scroll offsets are added to the
  // window position. A click at x 30 with outputHScroll at 100 is tested as 130. A hit on the
  // button with index 2 returns 6, and no hit returns -1.
  const int x = p.local.x + outputHScroll, y = p.local.y + outputVScroll;
  for (int i = 0; i < oninstbutts && i < kInstButtonTable; ++i) {
    const InstButtonRect& r = instbuttrect[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return 4 + i;
  }
  return -1;
}

// Each window has its own double-click state, so a press in one and a press in another are not
// paired.
DoubleClickState g_outputPress, g_scannedPress, g_stripPress, g_detailPress;

int OutputMouse(WindowRef window, host::Window* w, Event& e) {
  Pointer p = ReadPointer(w, e);
  switch (e.Kind()) {
    case host::kMouseDown: {
      if (!p.inContent) return host::kEventNotHandled;
      int control = 0, part = 0;
      // A press on a scroll bar stops here and is not treated as a click on the music. In
      // performance mode the bars are not looked for.
      if (!g_PerformanceMode && FindScrollBarPart(window, p.local, &control, &part)) return host::kEventNoErr;
      int32_t code;
      if (p.button == 1) {
        // Press must run once for each button 1 press, since it compares this one with the last. A
        // drag is prepared only on a single press, and the other buttons take no part in double
        // clicks.
        const bool isDouble = g_outputPress.Press(Time_Monotonic(), p.local.x, p.local.y);
        if (!isDouble) SetupDrag(window, int16_t(p.local.x), int16_t(p.local.y), 104);
        code = ClickCodeFor(1, isDouble, Mods(p.modifiers), true);
      } else {
        code = ClickCodeFor(p.button, false, Mods(p.modifiers), true);
      }
      event_pollblock block = MakeClickBlock(window, p.local.x, p.local.y, code, InstrumentIcon(p));
      // A click made while the program is in the background only brings it forward. Returning here
      // keeps the click from also changing the score.
      if (!host::IsFrontProcess()) {
        host::SetFrontProcess(true);
        OutputToolbarsFront();
        return host::kEventNoErr;
      }
      // The window is selected before the click is carried out, so its menus and bars are in place
      // when WindowClicked runs.
      if (FW_findFrontNonFloatWindow() != window) SelectDocumentWindow(window);
      OutputToolbarsFront();
      if (WindowClicked(&block, nullptr)) DragTesting = false;
      return host::kEventNoErr;
    }
    case host::kMouseUp:
      if (!p.inContent) {
        // A drag taken out of the window ends where it is released.
        if (DragTakenFrom(window)) EndDrag();
        return host::kEventNotHandled;
      }
      // Releasing the button inside the score window is what ends performance mode.
      if (g_PerformanceMode && g_EditorAnswers.performanceModeOff) g_EditorAnswers.performanceModeOff();
      // With nothing selected and no drag under way, a release clears the selection state that is
      // left over. Dragging has to be read before EndDrag is called below.
      if (ShownPage().selrectn == -1 && !Dragging) {
        if (g_EditorAnswers.clearSelection) g_EditorAnswers.clearSelection();
        nedmults = 0;
        editrectn = -1;
      }
      EndDrag();
      return host::kEventNotHandled;
    case host::kMouseMoved:
      // The pointer is recorded first, so the score window follows this
      // movement and not the one before.
      RecordPointer(window, p);
      OutputHandler(nullptr, nullptr);
      if (g_EditorAnswers.makeBackup) g_EditorAnswers.makeBackup();
      // A collapsed window has no content for the pointer to be in, so the pointer is treated as
      // having left.
      if (w->Collapsed()) CheckLeave();
      else CheckEnterLeave(window);
      if (p.inContent) DragStarting(window, p.local.x, p.local.y);
      return host::kEventNoErr;
    case host::kMouseDragged:
      RecordPointer(window, p);
      if (w->Collapsed()) CheckLeave();
      else CheckEnterLeave(window);
      // Out of the window too: the drag holds the pointer at its edges.
      if (p.inContent || DragTakenFrom(window)) DragStarting(window, p.local.x, p.local.y);
      return host::kEventNoErr;
    case host::kMouseWheel: {
      if (g_PerformanceMode) {
        int delta = 0;
        e.Get(host::kParamDelta, &delta);
        const bool command = p.modifiers & host::kModCommand;
        // In performance mode the wheel sends key codes in place of scrolling. A negative delta
        // sends 414, or 395 with command, and a positive one 415, or 30 with command. A zero delta
        // sends nothing, yet the event still counts as handled.
        if (delta != 0 && g_EditorAnswers.outputKey)
          g_EditorAnswers.outputKey(delta < 0 ? (command ? 395 : 414) : (command ? 30 : 415));
        return host::kEventNoErr;
      }
      return Wheel(window, e, p.modifiers);
    }
  }
  return host::kEventNotHandled;
}

}  // namespace

int Event_Dispatcher_Output(host::Window* target, Event& e) {
  // The performance window shares this dispatcher. Its mouse and window events keep its own id,
  // while its keys are sent on as if typed in the score window.
  if (!target || (target->Id() != outputWin && target->Id() != performanceWin)) return host::kEventNotHandled;
  const WindowRef window = target->Id();
  // Bars left behind by an expansion are raised here, before the event itself is dealt with.
  if (outputToolbarsToFront) {
    OutputToolbarsFront();
    outputToolbarsToFront = false;
  }
  if (e.Class() == host::kMouseClass) return OutputMouse(window, target, e);
  if (e.Class() == host::kKeyboardClass) return Keys(outputWin, e, true);
  if (e.Class() == host::kWindowClass) return OutputWindowEvent(window, target, e);
  return host::kEventNotHandled;
}

// The scanned window's counterpart of Event_Dispatcher_Output. It follows the same order of steps
// for clicks, activation and closing, without the performance mode branches or the keypad.
int Event_Dispatcher_Scanned(host::Window* target, Event& e) {
  if (!target || target->Id() != scannedWin) return host::kEventNotHandled;
  const WindowRef window = scannedWin;
  if (scannedToolbarsToFront) {
    ScannedToolbarFront();
    scannedToolbarsToFront = false;
  }
  if (e.Class() == host::kKeyboardClass) return Keys(window, e, false);
  if (e.Class() == host::kMouseClass) {
    Pointer p = ReadPointer(target, e);
    switch (e.Kind()) {
      case host::kMouseDown: {
        if (!p.inContent) return host::kEventNotHandled;
        int control = 0, part = 0;
        if (FindScrollBarPart(window, p.local, &control, &part)) return host::kEventNoErr;
        // A control press is taken and dropped before a drag or a double click can be recorded.
        if (p.modifiers & host::kModControl) return host::kEventNoErr;
        int32_t code;
        if (p.button == 1) {
          const bool isDouble = g_scannedPress.Press(Time_Monotonic(), p.local.x, p.local.y);
          if (!isDouble) SetupDrag(window, int16_t(p.local.x), int16_t(p.local.y), 104);
          code = ClickCodeFor(1, isDouble, Mods(p.modifiers), false);
        } else {
          code = ClickCodeFor(p.button, false, Mods(p.modifiers), false);
        }
        event_pollblock block = MakeClickBlock(window, p.local.x, p.local.y, code, 0);
        // As with the score, the click that brings the program forward is not passed on to the
        // page.
        if (!host::IsFrontProcess()) {
          host::SetFrontProcess(true);
          ScannedToolbarFront();
          return host::kEventNoErr;
        }
        if (FW_findFrontNonFloatWindow() != window) SelectDocumentWindow(window);
        ScannedToolbarFront();
        WindowClicked(&block, nullptr);
        return host::kEventNoErr;
      }
      case host::kMouseUp:
        // A drag taken out of the window ends where it is released.
        if (p.inContent || DragTakenFrom(window)) EndDrag();
        return host::kEventNotHandled;
      case host::kMouseMoved:
      case host::kMouseDragged:
        RecordPointer(window, p);
        if (target->Collapsed()) CheckLeave();
        else CheckEnterLeave(window);
        // Out of the window too: the drag follows the pointer past its edges.
        if (p.inContent || DragTakenFrom(window)) DragStarting(window, p.local.x, p.local.y);
        return host::kEventNoErr;
      case host::kMouseWheel:
        return Wheel(window, e, p.modifiers);
    }
    return host::kEventNotHandled;
  }
  if (e.Class() != host::kWindowClass) return host::kEventNotHandled;
  switch (e.Kind()) {
    case host::kWindowUpdate:
      Redraw(RedrawWindow::Scanned, window, 1 - scannedHScroll, scannedVScroll, WholeArea(target));
      return host::kEventNoErr;
    case host::kWindowActivated: {
      // The score's handler may put up the start-up menus when told it is inactive, so this has to
      // happen before the scanned bar is installed.
      if (Exists(outputWin) && HostWindow(outputWin)->Visible()) SendWindowEvent(outputWin, host::kWindowDeactivated);
      if (activating) return host::kEventNotHandled;
      activating = true;
      Menu_InstallBar(kScannedBar);
      nScannedRecentItems = 0;
      EnableMenuCommand(kPref, true);
      EnableMenuCommand(kQuit, true);
      outputMenuOn = false;
      scannedMenuOn = true;
      GetSubMenus(kScannedBar);
      // These items depend on state that can change while the window is inactive, so they are set
      // again at each activation: two are off during a preview and three need a current page.
      EnableMenuItem(21511, !PreviewMode);
      EnableMenuItem(217, !PreviewMode);
      for (unsigned c : {21702u, 21703u, 21705u}) EnableMenuItem(c, CurrentPage != 0);
      for (unsigned c : {21504u, 21505u, 21506u, 21507u}) EnableMenuItem(c, false);
      CheckMenuItem(Menu_Find(216), 1, ViewToolbar);
      ShowOwnBars(window, {scannedBar}, {outputBar, outimageWin});
      ScannedToolbarFront();
      Window_ForceWholeRedraw(scannedBar);
      activating = false;
      return host::kEventNoErr;
    }
    case host::kWindowDeactivated:
      // The flag keeps the start-up menus from being installed again when they are already up, and
      // a modal dialog in front leaves the scanned menus as they are.
      if (!ModalInFront() && scannedMenuOn) StartMenus();
      Window_ForceWholeRedraw(scannedBar);
      return host::kEventNoErr;
    case 24:
      target->InvalidateAll();
      return host::kEventNotHandled;
    case host::kWindowBoundsChanging:
    case host::kWindowBoundsChanged:
      if (e.Kind() == host::kWindowBoundsChanging) CheckWindowSizeAndPosition(e, window);
      PlaceBar(scannedBar, window);
      LayOutScrollBars(window);
      // The fitted zoom depends on the window's size, so it is worked out and applied before the
      // scroll position is set.
      if (scannedZoomFit) {
        scannedZoom = scannedZoomToFit();
        ScaleScanned();
      }
      Wimp_SetScroll(window);
      return host::kEventNoErr;
    case 28:
    case 30:
      ScannedToolbarFront();
      return host::kEventNoErr;
    case 29:
    case 31:
      return host::kEventNoErr;
    case host::kWindowCollapsed:
      if (Exists(scannedBar)) FW_HideWindow(scannedBar);
      return host::kEventNotHandled;
    case host::kWindowExpanded:
      if (Exists(scannedBar)) FW_ShowWindow(scannedBar);
      scannedToolbarsToFront = true;
      return host::kEventNoErr;
    case host::kWindowClose: {
      // A preview is ended while its window still exists, and currScan is reset with it.
      if (PreviewMode) {
        if (g_EditorAnswers.PreviewOff) g_EditorAnswers.PreviewOff(false);
        currScan = -1;
      }
      if (Exists(scannedBar)) FW_DisposeWindow(scannedBar);
      const WindowRef closing = scannedWin;
      // Sent before the window is disposed of and before scannedWin changes, because the
      // dispatcher accepts only the window that scannedWin names.
      if (scannedWin == closing) SendWindowEvent(closing, host::kWindowDeactivated);
      FW_DisposeWindow(closing);
      scannedBar = 0;
      scannedWin = 2;
      if (Exists(outputWin)) SelectDocumentWindow(outputWin);
      return host::kEventNoErr;
    }
    case kWindowInitialise: {
      if (Exists(scannedBar)) {
        host::Window* b = HostWindow(scannedBar);
        const host::PortRect bc = b->Content(), c = target->Content();
        b->SetContent({bc.left, bc.top, bc.left + std::max(1, (c.right - c.left) - 15), bc.top + 26});
      }
      LayOutScrollBars(window);
      Wimp_SetScroll(window);
      return host::kEventNoErr;
    }
  }
  return host::kEventNotHandled;
}

int Event_Dispatcher_OutImage(host::Window* target, Event& e) {
  if (!target || target->Id() != outimageWin) return host::kEventNotHandled;
  const WindowRef window = outimageWin;
  if (e.Class() == host::kWindowClass) {
    if (e.Kind() == host::kWindowUpdate) {
      // The strip uses the score's horizontal scroll, so it moves sideways with the music, but its
      // vertical origin is fixed.
      Redraw(RedrawWindow::Strip, window, 1 - outputHScroll, 1, WholeArea(target));
      return host::kEventNoErr;
    }
    if (e.Kind() == 24) target->InvalidateAll();
    return host::kEventNotHandled;
  }
  if (e.Class() != host::kMouseClass) return host::kEventNotHandled;
  Pointer p = ReadPointer(target, e);
  switch (e.Kind()) {
    case host::kMouseDown: {
      if (!p.inContent) return host::kEventNotHandled;
      if (!host::IsFrontProcess()) {
        host::SetFrontProcess(true);
        // Drops any earlier press, so that the next one can't be joined with it into a double
        // click across the change of program.
        g_stripPress.Forget();
        return host::kEventNotHandled;
      }
      const bool isDouble = p.button == 1 && g_stripPress.Press(Time_Monotonic(), p.local.x, p.local.y);
      const bool option = p.modifiers & host::kModOption;
      // Four cases: a double press gives 4, or 1 with option, and a single press gives 1024, or
      // 256 with option.
      const int32_t code = isDouble ? (option ? 1 : 4) : (option ? 256 : 1024);
      event_pollblock block = MakeClickBlock(window, p.local.x, p.local.y, code, 0);
      // A click in the strip belongs to the score, so the score is selected first. That can leave
      // its bar and strip behind it, and both are selected again afterwards.
      if (Exists(outputWin) && FW_findFrontNonFloatWindow() != outputWin) {
        SelectDocumentWindow(outputWin);
        FW_SelectWindow(outputBar);
        FW_SelectWindow(outimageWin);
      }
      return WindowClicked(&block, nullptr) ? host::kEventNoErr : host::kEventNotHandled;
    }
    case host::kMouseUp:
      if (p.inContent) EndDrag();
      return host::kEventNotHandled;
    case host::kMouseMoved:
    case host::kMouseDragged:
      RecordPointer(window, p);
      CheckEnterLeave(window);
      return host::kEventNoErr;
  }
  return host::kEventNotHandled;
}

// Serves the main window, both document bars and the palette. The cases below test the window's id
// where their behaviour differs.
int Event_Dispatcher_Toolbar(host::Window* target, Event& e) {
  if (!target) return host::kEventNotHandled;
  const WindowRef window = target->Id();
  if (window != mainWin && window != outputBar && window != scannedBar && window != paletteWin)
    return host::kEventNotHandled;
  const bool bar = window == outputBar || window == scannedBar;
  if (e.Class() == host::kMouseClass) {
    Pointer p = ReadPointer(target, e);
    switch (e.Kind()) {
      case host::kMouseDown: {
        // Cleared before CheckButtons runs, so if that finds no button, ButtonDown is set to -1
        // below and not to the button of an earlier press.
        nextButtonDown = -1;
        if (host::IsFrontProcess()) {
          // A press on a document's bar selects that document before the button is looked up, so
          // the button acts on the window the bar belongs to.
          if (window == scannedBar && Exists(scannedWin) && FW_findFrontNonFloatWindow() != scannedWin) {
            SelectDocumentWindow(scannedWin);
            FW_SelectWindow(scannedBar);
          } else if (window == outputBar && Exists(outputWin) && FW_findFrontNonFloatWindow() != outputWin) {
            SelectDocumentWindow(outputWin);
            FW_SelectWindow(outputBar);
            FW_SelectWindow(outimageWin);
          }
          CheckButtons(window, p.local.x, p.local.y, 2);
          // For these two buttons on the score bar, holding the mouse down starts the wait before
          // auto-repeat. The time is noted so the length of the wait can be measured.
          if (window == outputBar && (TBover == 2 || TBover == 3)) {
            BeforeAutoRepeat = true;
            repeatStart = Time_Monotonic64();
          }
          AutoRepeat = 0;
          ButtonDown = nextButtonDown;
        } else {
          host::SetFrontProcess(true);
        }
        // The document bars claim the press, while the main window and the palette let it carry
        // on.
        return bar ? host::kEventNoErr : host::kEventNotHandled;
      }
      case host::kMouseUp:
        // If auto-repeat has already been working, the release only restores the button's look.
        // Pressing it here as well would act once more than the user held it for.
        if (window == outputBar && AutoRepeat != 0) {
          AutoRepeat = 0;
          BlankButton(window);
        } else {
          PressButton(window, p.local.x, p.local.y);
        }
        BeforeAutoRepeat = false;
        ButtonDown = -1;
        return host::kEventNotHandled;
      case host::kMouseMoved:
      case host::kMouseDragged:
        RecordPointer(window, p);
        CheckEnterLeave(window);
        CheckButtons(window, p.local.x, p.local.y, 1);
        return host::kEventNoErr;
    }
    return host::kEventNotHandled;
  }
  if (e.Class() != host::kWindowClass) return host::kEventNotHandled;
  switch (e.Kind()) {
    case host::kWindowUpdate: {
      DrawLock lock;
      host::Port& port = target->ThePort();
      host::Port* saved = GlobalDC;
      GlobalDC = &port;
      // WimpColour holds 16 bits to a channel and Rgb takes 8, so each channel loses its low byte:
      // 0xD9D9 becomes 0xD9. That colour is used only for the palette with UseQ4KeyPad on.
      port.SetForeColour(window == paletteWin && UseQ4KeyPad
                             ? host::Rgb((WimpColour[5].red >> 8) << 16 | (WimpColour[5].green >> 8) << 8 |
                                         (WimpColour[5].blue >> 8))
                             : host::Rgb(window == paletteWin ? 0xD9D9D9 : 0xE8E8E8));
      port.PaintRect(WholeArea(target));
      DrawToolBar(window);
      if (window == outputBar) {
        port.SetForeColour(host::Rgb(0x8C8C8C));
        port.FrameRect(FromRect(outputBarDentRect));
        port.SetForeColour(host::Rgb(0));
        // The page fields: the current page, "of", the page count.
        char16_t line[24] = {};
        int n = 0;
        // The three parts are joined into one line, such as "12", " of " and "340" into "12 of
        // 340". Copying stops at 23 characters, which leaves the last zero of the array as the
        // terminator.
        for (const char16_t* s : {static_cast<const char16_t*>(currpageText), u" of ", static_cast<const char16_t*>(numpagesText)})
          for (; *s && n < 23; ++s) line[n++] = *s;
        GFX_DrawHighlightedText(outputBarDentRect.left + 5, 17, line, RGB(0, 0, 0), RGB(232, 232, 232));
      }
      GlobalDC = saved;
      return host::kEventNoErr;
    }
    case 24:
      target->InvalidateAll();
      return host::kEventNotHandled;
    case host::kWindowBoundsChanging:
    case host::kWindowBoundsChanged:
      // Only the palette answers size and position changes here, because the document bars are
      // placed by their own window's handler.
      if (window != paletteWin) return host::kEventNotHandled;
      if (e.Kind() == host::kWindowBoundsChanging) CheckWindowSizeAndPosition(e, window);
      {
        bool origin = false;
        // The new position is recorded only when the event says that the origin moved, so a change
        // of size alone doesn't count as a drag.
        if (e.Get(host::kParamOrigin, &origin) && origin) DragPaletteUpdate(e);
      }
      return host::kEventNoErr;
    case host::kWindowClose:
      if (window != paletteWin) return host::kEventNotHandled;
      // Closing hides the palette and keeps the window. The variable and the menu tick are changed
      // together, so the menu goes on showing the true state.
      ViewPalette = false;
      CheckMenuItem(Menu_Find(208), 2, false);
      FW_HideWindow(window);
      return host::kEventNoErr;
  }
  return host::kEventNotHandled;
}

int Event_Dispatcher_Detail(host::Window* target, Event& e) {
  if (!target || target->Id() != detailWin) return host::kEventNotHandled;
  const WindowRef window = detailWin;
  if (e.Class() == host::kMouseClass) {
    Pointer p = ReadPointer(target, e);
    switch (e.Kind()) {
      case host::kMouseDown: {
        if (!p.inContent) return host::kEventNotHandled;
        // The second press of a double click is swallowed, so a quick pair acts only once.
        if (p.button == 1 && g_detailPress.Press(Time_Monotonic(), p.local.x, p.local.y)) return host::kEventNoErr;
        // Here command, not option, selects kClickOption. Movement with command held doesn't start
        // a drag either, as the pointer cases below show.
        const int32_t code = (p.modifiers & host::kModCommand) ? kClickOption : kClickSingle;
        event_pollblock block = MakeClickBlock(window, p.local.x, p.local.y, code, 0);
        WindowClicked(&block, nullptr);
        return host::kEventNotHandled;
      }
      case host::kMouseUp:
        if (p.inContent) EndDrag();
        return host::kEventNotHandled;
      case host::kMouseMoved:
      case host::kMouseDragged:
        RecordPointer(window, p);
        CheckEnterLeave(window);
        if (!(p.modifiers & host::kModCommand)) DragStarting(window, p.local.x, p.local.y);
        return host::kEventNoErr;
    }
    return host::kEventNotHandled;
  }
  if (e.Class() != host::kWindowClass) return host::kEventNotHandled;
  switch (e.Kind()) {
    case host::kWindowUpdate:
      Redraw(RedrawWindow::Detail, window, 0, 0, WholeArea(target));
      return host::kEventNoErr;
    case 24:
      target->InvalidateAll();
      return host::kEventNotHandled;
    case host::kWindowBoundsChanging:
    case host::kWindowBoundsChanged: {
      if (e.Kind() == host::kWindowBoundsChanging) CheckWindowSizeAndPosition(e, window);
      bool origin = false;
      if (e.Get(host::kParamOrigin, &origin) && origin) DragDetailUpdate(e);
      // These fields are the targets of the "Detail width" and "Detail height" choices, so a
      // resize by the user becomes the value read back for them.
      detailToolWin.width = uint32_t(target->ThePort().Width());
      detailToolWin.height = uint32_t(target->ThePort().Height());
      target->InvalidateAll();
      return host::kEventNoErr;
    }
    case host::kWindowClose:
      // Like the palette, the window is only hidden, with its choice and its tick turned off
      // together.
      ViewFullDetail = false;
      CheckMenuItem(Menu_Find(208), 3, false);
      FW_HideWindow(window);
      return host::kEventNoErr;
  }
  return host::kEventNotHandled;
}

int Event_Dispatcher_Loader(host::Window* target, Event& e) {
  if (!target || (target->Id() != loaderWin && target->Id() != loadingscreen)) return host::kEventNotHandled;
  if (e.Class() != host::kWindowClass || e.Kind() != host::kWindowUpdate) return host::kEventNotHandled;
  // The lock covers the change of GlobalDC below, and is released on return, after the old port is
  // back.
  DrawLock lock;
  host::Port& port = target->ThePort();
  // One element more than the length given to Msgs_Lookup, and filled with zeros, so a text of 256
  // characters still ends in a zero.
  char16_t a[257] = {}, b[257] = {};
  Msgs_Lookup(561, a, 256);
  Msgs_Lookup(552, b, 256);
  // "%s %s (%s)": message 561, the version, message 552.
  std::u16string line(a);
  line += u" ";
  for (const char* v = TM_VERSION; *v; ++v) line += char16_t(*v);
  line += u" (";
  line += b;
  line += u")";
  host::Port* saved = GlobalDC;
  GlobalDC = &port;
  // Along the picture's foot, whatever its height.
  GFX_DrawHighlightedText(20, port.Height() - 10, line.c_str(), RGB(0, 0, 0), RGB(255, 255, 255));
  GlobalDC = saved;
  return host::kEventNoErr;
}

namespace {

// Does nothing if the window doesn't exist, so the installers below can be called without a check.
void Install(WindowRef window, std::vector<host::EventSpec> kinds, host::EventHandler handler) {
  if (host::Window* w = HostWindow(window)) host::InstallEventHandler(w, std::move(kinds), std::move(handler));
}

// Event numbers are counted separately within each class, so 1 in the first list and 1 in the
// second are different events. The argument order is therefore what gives a number its meaning.
std::vector<host::EventSpec> Kinds(std::initializer_list<uint32_t> wind, std::initializer_list<uint32_t> mous,
                                   std::initializer_list<uint32_t> keyb) {
  std::vector<host::EventSpec> out;
  for (uint32_t k : wind) out.push_back({host::kWindowClass, k});
  for (uint32_t k : mous) out.push_back({host::kMouseClass, k});
  for (uint32_t k : keyb) out.push_back({host::kKeyboardClass, k});
  return out;
}

}  // namespace

// A dispatcher is registered only for the kinds listed, so a case added to its switch needs its
// number added here too.
void InstallOutputHandler(WindowRef window) {
  Install(window, Kinds({1004, 5, 6, 72, 1, 26, 27, 28, 29, 30, 67, 70, 31, 24}, {5, 6, 1, 2, 10}, {1, 2}),
          Event_Dispatcher_Output);
}
void InstallScannedHandler(WindowRef window) {
  Install(window, Kinds({1004, 5, 6, 72, 1, 26, 27, 28, 29, 30, 31, 67, 70, 24}, {5, 6, 1, 2, 10}, {1, 2}),
          Event_Dispatcher_Scanned);
}
void InstallOutImageHandler(WindowRef window) {
  Install(window, Kinds({1, 24}, {5, 6, 1, 2}, {}), Event_Dispatcher_OutImage);
}
void InstallToolbarHandler(WindowRef window, bool palette) {
  // The palette is registered for more window events than the bars, matching the cases in the
  // dispatcher that refuse any window but the palette.
  Install(window, palette ? Kinds({1, 72, 26, 27, 24}, {5, 6, 1, 2}, {}) : Kinds({1, 24}, {5, 6, 1, 2}, {}),
          Event_Dispatcher_Toolbar);
}
void InstallDetailHandler(WindowRef window) {
  Install(window, Kinds({6, 72, 1, 26, 27, 24}, {5, 6, 1, 2}, {}), Event_Dispatcher_Detail);
}
// The loader windows take window events only, with no mouse or keyboard kinds.
void InstallLoaderHandler(WindowRef window) { Install(window, Kinds({1}, {}, {}), Event_Dispatcher_Loader); }
