// Small signs to the user: the wait pointer, the pointer's shape and the
// system beep.
//
// The display layer installs a backend that changes the pointer and sounds
// the alert sound; headless, the state is only recorded, so tests can see it.
#ifndef TALLOWMERE_HOST_FEEDBACK_H
#define TALLOWMERE_HOST_FEEDBACK_H

#include <functional>

namespace host {

void ShowWaitPointer(bool on);
bool WaitPointerShown();

void SystemBeep();
// Beeps since the program started (headless and display alike).
unsigned BeepsSoFar();

// The pointer over the program's windows: 0 the arrow, -1 hidden, or one
// of the program's cursor numbers (128 up).
void SetPointerShape(int shape);
int PointerShape();

struct FeedbackBackend {
  std::function<void(bool)> waitPointer;
  std::function<void()> beep;
  std::function<void(int)> pointerShape;
};
void SetFeedbackBackend(FeedbackBackend backend);

}  // namespace host

#endif
