// The program's alerts, shown with UTF-16 text.
//
// Every alert shows at most 255 bytes of its text (the alerts take a
// length-prefixed string); the text is cut there at a character boundary.
// The message layer (platform/Msgs.h) and the few places of this layer that
// report to the user themselves (a failed open with its report flag, the
// folder service) go through here to the host's alert service, which also
// hands an alert raised on a worker to the main thread.
#ifndef TALLOWMERE_PLATFORM_ALERTTEXT_H
#define TALLOWMERE_PLATFORM_ALERTTEXT_H

#include <string>

namespace platform {

// The UTF-8 text an alert shows: at most 255 bytes.
std::string AlertText(const char16_t* text);

// Runs alert `id` with `text` as its first text parameter and answers the
// item chosen: stop alerts 129 and 132 (OK), caution alert 130 (1 OK,
// 2 Cancel), alert 131 (1 Save, 2 Cancel, 3 Don't Save).
int RunAlert(int id, const char16_t* text);
inline void ShowStopAlert(int id, const char16_t* text) { RunAlert(id, text); }

}  // namespace platform

#endif
