// Scrolling the score window, the scanned-image window and the two lists
// of the view-pages pane by the parts of their scroll bars, with the
// auto-repeat of a held arrow or track and the page turning at the ends of
// the score. Main thread only.
#ifndef TALLOWMERE_UI_SCROLLING_H
#define TALLOWMERE_UI_SCROLLING_H

#include <cstdint>
#include <functional>

#include "platform/NullEvents.h"
#include "platform/ScrollBars.h"

// The view-pages pane's two lists (their bars are the pane's first and
// second control).
extern int32_t viewpages1VScroll, viewpages1VMax, viewpages2VScroll, viewpages2VMax;
extern ScrollBar viewpages1WinData, viewpages2WinData;
enum { kPaneFirstList = 0, kPaneSecondList = 1 };

// Auto-repeat of a held arrow or track.
extern bool ScrollButton, FirstScroll;
extern WindowRef ScrollWin;
extern int ScrollControl;
extern int16_t ScrollPart;
extern uint32_t ScrollTime;  // centiseconds

// What scrolling asks of the parts around it; each may be null.
struct ScrollingHooks {
  // The rest of a page turn (the undo buffer, the time signature in force,
  // the pane's messages for the new page), after CurrentPage changed.
  std::function<void()> pageTurned;
  // Whether the primary button is still down (default: a scroll bar part
  // is held).
  std::function<bool()> buttonDown;
  // Draws the pane's two bars.
  std::function<void()> drawPaneBars;
  // The pane's update at once (default: its pending update is sent).
  std::function<void()> updatePane;
};
ScrollingHooks& ScrollingHooksInUse();

// Scrolls `window` for `part` of its bar `control` (kVerticalBar or
// kHorizontalBar of a document window; kPaneFirstList or kPaneSecondList
// of the pane). False when the window, the control or the part is not one
// it knows; true otherwise, also for a part that does nothing.
bool HandleScroll(WindowRef window, int control, int part);
// The action while the user holds a part of a bar: the scroll and the
// window's update at once.
void ScrollUPP(WindowRef window, int control, int part);
// Shows page `page` of the score in the score window (the scanned-image
// window closes; the page's furniture is worked out again).
void TurnScorePage(int page);
// The null-event handler of the auto-repeat.
bool ScrollingHandler(event_pollblock* block, void* reference);

#endif
