// Small signs to the user: the wait pointer and the system beep.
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

struct FeedbackBackend {
  std::function<void(bool)> waitPointer;
  std::function<void()> beep;
};
void SetFeedbackBackend(FeedbackBackend backend);

}  // namespace host

#endif
