// Numbered messages and error reports shown to the user.
//
// Every message is a numbered string resource; callers refer to messages by
// number only. Headless, an alert is logged to standard error and answered
// from the scripted answers or the default button.
#ifndef TALLOWMERE_APP_MSGS_H
#define TALLOWMERE_APP_MSGS_H

#include <cstdint>

// Stop alert 132 with message `msgno`, formatted with the further arguments.
void Msgs_Report(int unused, int16_t msgno, ...);
// Caution alert 130 with message `msgno`: 1 for OK, 2 for Cancel.
int Msgs_ReportErrorR(int16_t msgno, ...);
// Caution alert 130 with a ready text: 1 for OK, 2 for Cancel.
int Wimp_ReportErrorR(const char16_t* text);
// Stop alert 129 with a ready text.
void Error_Report(int unused, const char16_t* text);
// Loads message `msgno` into `buffer` (`size` units, terminated). Always 1.
int Msgs_Lookup(int16_t msgno, char16_t* buffer, int size);

#endif
