// Numbered messages and error reports shown to the user.
//
// Every message is a numbered string resource; callers refer to messages by
// number only. Headless, an alert is logged to standard error and answered
// from the scripted answers or the default button (host/Alert.h).
//
// A message's further arguments must be the ones its number is listed with
// in Code/Unicode/Utils/MessageArgs.cpp (most messages take none); the text
// is formatted with exactly those, so a text can never read an argument
// that was not passed.
//
// Any thread may call these: an alert raised on a worker is shown by the
// main thread and the worker waits for the answer. The window layer hooks
// the steps every alert takes first and last (ending a drag, deactivating
// and reactivating the front window, the arrow pointer) through
// host::SetAlertHooks.
#ifndef TALLOWMERE_PLATFORM_MSGS_H
#define TALLOWMERE_PLATFORM_MSGS_H

#include <cstdint>

// Stop alert 132 with message `msgno`, formatted with the further arguments.
// (The number is an int: the argument list starts after it, and a narrower
// last parameter would be promoted.)
void Msgs_Report(int unused, int msgno, ...);
// Caution alert 130 with message `msgno`: 1 for OK, 2 for Cancel.
int Msgs_ReportErrorR(int msgno, ...);
// Caution alert 130 with a ready text: 1 for OK, 2 for Cancel.
int Wimp_ReportErrorR(const char16_t* text);
// Stop alert 129 with a ready text.
void Error_Report(int unused, const char16_t* text);
// Loads message `msgno` into `buffer` (`size` units, terminated). Always 1.
int Msgs_Lookup(int16_t msgno, char16_t* buffer, int size);
// Alert `alertId` with a ready text as its first parameter; answers the item
// chosen. 131 asks Save (1), Cancel (2) or Don't Save (3).
int Alert_Show(int16_t alertId, const char16_t* text);
// Does nothing; kept for the callers that name it.
void reportLastError(int16_t code);

#endif
