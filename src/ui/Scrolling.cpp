/*
 * Moves the offsets of three scrollable windows from presses on their bars and redraws what moved.
 * HandleScroll gets the offset, bar and range behind a control from FindTarget, clamps the step
 * and writes the offset through the pointer it was given. An arrow or track press also claims null
 * events for ScrollingHandler, which calls HandleScroll again until the hold ends. A track press
 * in the score window that can scroll no further turns the page instead.
 */
#include "ui/Scrolling.h"

#include <algorithm>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/ScoreRenderer.h"
#include "ui/WindowStandIns.h"

int32_t viewpages1VScroll = 0, viewpages1VMax = 0, viewpages2VScroll = 0, viewpages2VMax = 0;
ScrollBar viewpages1WinData, viewpages2WinData;
// ScrollButton marks a running repeat and prevents a second claim; FirstScroll selects the longer
// wait before the first repeat.
bool ScrollButton = false, FirstScroll = false;
WindowRef ScrollWin = 0;
int ScrollControl = -1;
int16_t ScrollPart = 0;
uint32_t ScrollTime = 0;

ScrollingHooks& ScrollingHooksInUse() {
  static ScrollingHooks hooks;
  return hooks;
}

namespace {

struct Target {
  int32_t maximum = 0;
  int32_t* value = nullptr;
  ScrollBar* bar = nullptr;
  bool horizontal = false;
  int margin = 0;
};

// Leaves *t untouched when it answers false. In the score window the strip height plus 27 counts
// in both range and margin: a strip of 100 and an outputVMax of 600 give a maximum of 727 and a
// margin of 127.
bool FindTarget(WindowRef window, int control, Target* t) {
  const bool vertical = control == kVerticalBar, horizontal = control == kHorizontalBar;
  if (window == outputWin && window > 9) {
    if (horizontal) *t = {outputHMax, &outputHScroll, &outputWinData.horizontal, true, 0};
    if (vertical) {
      const int strip = CScoreRenderer::GetScanWinHeight();
      *t = {strip + outputVMax + 27, &outputVScroll, &outputWinData.vertical, false, strip + 27};
    }
    return horizontal || vertical;
  }
  if (window == scannedWin && window > 9) {
    if (horizontal) *t = {scannedHMax, &scannedHScroll, &scannedWinData.horizontal, true, 0};
    if (vertical) *t = {scannedVMax + 26, &scannedVScroll, &scannedWinData.vertical, false, 26};
    return horizontal || vertical;
  }
  if (window == viewpagesPane && window > 9) {
    // The pane's bars hold their range (the content less the visible height).
    if (control == kPaneFirstList) *t = {viewpages1WinData.maximum, &viewpages1VScroll, &viewpages1WinData, false, 0};
    if (control == kPaneSecondList) *t = {viewpages2WinData.maximum, &viewpages2VScroll, &viewpages2WinData, false, 0};
    return control == kPaneFirstList || control == kPaneSecondList;
  }
  return false;
}

bool ButtonDown() {
  const auto& hook = ScrollingHooksInUse().buttonDown;
  return hook ? hook() : ScrollBarPartHeld() != kBarNoPart;
}

void UpdatePane() {
  const auto& hook = ScrollingHooksInUse().updatePane;
  if (hook) hook();
  else Window_UpdateNow(viewpagesPane);
}

}  // namespace

// Makes no range check of its own: HandleScroll compares CurrentPage with 1 or NumPages before it
// calls.
void TurnScorePage(int page) {
  CurrentPage = page;
  redobarlinex = true;
  Wimp_CloseWindow(scannedWin);
  fillPageNum();
  CScoreRenderer::ReCalculateOutimageHeight(true);
  ShownPage().dispWinSizeY = -1;
  currStave = -1;
  if (ScrollingHooksInUse().pageTurned) ScrollingHooksInUse().pageTurned();
}

bool HandleScroll(WindowRef window, int control, int part) {
  if (window == 0 || control < 0 || part == 0) return false;
  Target t;
  if (!FindTarget(window, control, &t)) return false;
  Rect client;
  GetClientRect(window, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  int32_t step = 0;
  switch (part) {
    case kBarUpArrow: step = -16; break;
    case kBarDownArrow: step = 16; break;
    // A track step is the visible extent less 16 across, or less the margin down: a height of 426
    // with a margin of 26 moves 400. The bounds -1 and 1 keep the direction right in a very small
    // window.
    case kBarPageUp: step = t.horizontal ? std::min(-1, 16 - width) : std::min(-1, t.margin - height); break;
    case kBarPageDown: step = t.horizontal ? std::max(1, width - 16) : std::max(1, height - t.margin); break;
    case kBarThumb: step = t.bar->value - *t.value; break;
    default: return true;
  }
  // Calls from ScrollingHandler find ScrollButton set and skip this; otherwise FirstScroll would
  // be set again and each repeat would take the long wait.
  if (part >= kBarUpArrow && part <= kBarPageDown && !ScrollButton) {
    ScrollWin = window;
    ScrollControl = control;
    ScrollPart = int16_t(part);
    ScrollTime = Time_Monotonic();
    FirstScroll = true;
    ScrollButton = true;
    Event_Claim(0, event_ANY, event_ANYI, ScrollingHandler);
  }
  // The sum is made in 64 bits so that it cannot overflow before the clamp. At offset 700 of 727 a
  // step of 400 becomes 27; the next becomes 0 and reaches the page turn below.
  step = std::clamp<int64_t>(int64_t{*t.value} + step, 0, std::max(0, t.maximum)) - *t.value;
  if (step != 0) {
    *t.value += step;
    if (part != kBarThumb) t.bar->value = *t.value;
    const int dx = t.horizontal ? -step : 0, dy = t.horizontal ? 0 : -step;
    if (window == outputWin) {
      if (host::Window* w = HostWindow(window))
        w->Invalidate({0, 0, std::max(0, width - kScrollBarWidth), std::max(0, height - kScrollBarWidth)});
      Window_UpdateNow(window);
      DrawScrollBars(window);
      if (t.horizontal) Window_ForceWholeRedraw(outimageWin);
    } else if (window == scannedWin) {
      Window_ScrollContent(window, dx, dy);
      Window_UpdateNow(window);
      DrawScrollBars(window);
    } else {
      if (ScrollingHooksInUse().drawPaneBars) ScrollingHooksInUse().drawPaneBars();
      Window_ForceWholeRedraw(window);
    }
    return true;
  }
  if (window == outputWin && (part == kBarPageUp || part == kBarPageDown)) {
    if (part == kBarPageUp && CurrentPage > 1) {
      // Taken before the turn, which works the heights out again; the thumb call then clamps it to
      // the range in force. A thumb part neither claims a repeat nor turns a page, so the nested
      // call goes no deeper.
      const int32_t bottom = CScoreRenderer::GetScanWinHeight() + outputVMax + 27;
      TurnScorePage(CurrentPage - 1);
      outputWinData.vertical.value = bottom;
      HandleScroll(outputWin, kVerticalBar, kBarThumb);
    } else if (part == kBarPageDown && CurrentPage < NumPages) {
      TurnScorePage(CurrentPage + 1);
      outputWinData.vertical.value = 0;
      HandleScroll(outputWin, kVerticalBar, kBarThumb);
    }
  }
  return true;
}

void ScrollUPP(WindowRef window, int control, int part) {
  if (window != outputWin && window != scannedWin && window != viewpagesPane) return;
  HandleScroll(window, control, part);
  if (window == viewpagesPane) UpdatePane();
  else Window_UpdateNow(window);
}

bool ScrollingHandler(event_pollblock* block, void*) {
  const bool down = ButtonDown();
  if (!down) ScrollButton = false;
  // Without a block this is 0, which ends the repeat, as does the pointer leaving ScrollWin.
  const WindowRef over = block ? block->data[0] : 0;
  // A window closed during its own repeat ends it.
  if (!HostWindow(ScrollWin)) ScrollButton = false;
  if (over == ScrollWin && ScrollButton && ScrollWin != 0 && ScrollControl >= 0 && ScrollPart != 0) {
    const int32_t waited = Time_Elapsed(ScrollTime, Time_Monotonic());
    // A press at time 1000 repeats at 1032 at the earliest, and later repeats come at least 4
    // centiseconds apart.
    if (waited <= (FirstScroll ? 31 : 3)) return true;
    FirstScroll = false;
    ScrollTime = Time_Monotonic();
    HandleScroll(ScrollWin, ScrollControl, ScrollPart);
    return true;
  }
  Event_Release(0, event_ANY, event_ANYI, ScrollingHandler);
  if (HostWindow(ScrollWin) && ScrollWin != viewpagesPane) DrawScrollBars(ScrollWin);
  ScrollButton = false;
  return false;
}
