// Null events, the event-loop timer, the drag protocol and pointer enter
// and leave.
//
// The platform sends no idle events, so a timer on the main loop (every
// 0.05 s) finds the window under the pointer and hands a null event to the
// handlers that claimed one for that window. Drags: a press may become a
// drag when the pointer moves or the button is held; the drag's update
// callback runs on every move and tick, its end callback at the release,
// both holding the drawing lock.
#ifndef TALLOWMERE_PLATFORM_NULLEVENTS_H
#define TALLOWMERE_PLATFORM_NULLEVENTS_H

#include <cstdint>
#include <functional>

#include "platform/WindowLayer.h"

typedef uint8_t event_type;

// A poll block: the type and its data words; a click's words are x, y
// (0 at the top, negative downwards), buttons, window, icon.
struct event_pollblock {
  int32_t type = 0;
  int32_t data[64] = {};
};

using event_handler = bool (*)(event_pollblock* block, void* reference);

constexpr int kMaxClaims = 128;
struct event_claim {
  event_type type;
  WindowRef window;
  int32_t value;
  event_handler handler;
  int32_t sequence;
};
extern event_claim EventList[kMaxClaims];
extern int32_t nEvents;
extern int32_t timerref;
// The "any window" and "any value" markers (99 after Event_Initialise).
extern WindowRef event_ANY;
extern int32_t event_ANYI;

void Event_Initialise();
bool Event_Claim(event_type type, WindowRef window, int32_t value, event_handler handler);
bool Event_Release(event_type type, WindowRef window, int32_t value, event_handler handler);
bool Dispatch_Null(WindowRef window, int32_t value);
void Event_Poll();

// The window of the last pointer event.
extern WindowRef GMouseWin;

// Drag state.
extern WindowRef DraggedWindow;
extern bool DragTesting, Dragging;
extern int32_t DragStartX, DragStartY, DragStartTime;
extern uint32_t DragButton;
extern void (*DragUpdateFunc)();
extern void (*DragEndFunc)();
// The editor's drag flags that the end of every drag clears.
extern bool draggingpreview, DraggingPage, DragSel, draggingObject;
extern int32_t draggingstave;
// The floating windows' moves.
extern bool draggingdetail, draggingpalette;
extern int32_t Dragmx, Dragmy, origLeft, origTop;

// Pointer tracking.
extern WindowRef CurrentWin;
extern bool CurrentInContent;

// Auto-repeat of a held toolbar button: the press marks BeforeAutoRepeat
// and repeatStart (Time_Monotonic64, centiseconds); AutoRepeat is 0 or the
// number of the next repeat.
extern bool BeforeAutoRepeat;
extern int32_t AutoRepeat;
extern uint64_t repeatStart;
// One timer tick of the auto-repeat at centisecond `now` while the pointer
// is over a bar window: more than 20 cs after the press the repeat starts;
// then, only over the score window's bar, repeat n comes more than
// max(1, 10 - n / 4) cs after the one before. True when the held button
// acted again (through the pressButton hook).
bool AutoRepeatTick(uint64_t now, bool overScoreBar);
// The toolbar button under the pointer (-1 none) and its toolbar.
extern int32_t TBover;
extern WindowRef TBwin;

// What the windows not built here answer; the wiring installs them (the
// defaults do nothing and answer false).
struct NullEventHooks {
  std::function<void(WindowRef)> leaveToolbars;
  std::function<void(WindowRef, int, int)> pressButton;
  std::function<bool()> ptrOverInst;
  std::function<void()> objectDragEnd;
  std::function<void(WindowRef)> ptrEnter;
  std::function<void(event_pollblock*)> ptrLeave;
  std::function<void(event_pollblock*)> windowClicked;
  // The scroll bars of a window under a global point: true when the point
  // is over one (the display layer answers; headless, the 15-pixel bands of
  // the document windows and the pane's first list column).
  std::function<bool(WindowRef, int x, int y)> overScrollBar;
};
NullEventHooks& NullEventHooksInUse();

void EventLoopTimer(void* timer, void* userData);

void Drag_SetHandlers(void (*update)(), void (*end)());
void SetupDrag(WindowRef window, int16_t x, int16_t y, uint32_t button);
bool DragStarting(WindowRef window, int x, int y);
void TryDragging(WindowRef window);
void EndDrag();
// True while a drag set up in `window` is being tested or under way: taken
// out of the window, the pointer's moves are still followed past its edges
// and its release there ends the drag.
bool DragTakenFrom(WindowRef window);
void CancelDrag();

void CheckEnterLeave(WindowRef window);
void CheckLeave();
void DragDetailUpdate(host::Event& event);
void DragPaletteUpdate(host::Event& event);
void DragDetailEnd();
void DragPaletteEnd();

#endif
