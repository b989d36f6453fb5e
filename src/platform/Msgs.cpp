/*
 * Turns message numbers into formatted text and shows it as alerts of fixed kinds. The variadic
 * calls hand their arguments to FormatMessage, which loads the text and reads the arguments by the
 * kinds listed for that number, and the result goes to platform::RunAlert. Complaints from the
 * formatter come back through Error_Report.
 */
#include "platform/Msgs.h"

#include <cstdarg>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "platform/AlertText.h"

namespace {

// Formats message `msgno` with the arguments its callers pass (and only
// those): `units` for the loaded text and for the result.
void FormatMessage(int16_t msgno, va_list args, char16_t* out, int units) {
  // Filled with zeros, so a negative number, which loads nothing and reads no arguments, gives an
  // empty text.
  std::vector<char16_t> format(size_t(units), 0);
  if (msgno >= 0) UniLoadString(nullptr, unsigned(msgno), format.data(), units);
  std::vector<UniFormatArg> list;
  // The kinds string alone decides what is taken from `args`. Its order and types must match what
  // callers pass, or va_arg reads the wrong values.
  for (const char* k = msgno >= 0 ? ResArgKinds(unsigned(msgno)) : ""; *k; ++k) {
    switch (*k) {
      case 'i': list.push_back(UniFormatArg::Int(va_arg(args, int))); break;
      case 'f': list.push_back(UniFormatArg::Double(va_arg(args, double))); break;
      case 's': {
        const char16_t* s = va_arg(args, const char16_t*);
        list.push_back(UniFormatArg::Str(s ? s : u""));
        break;
      }
      case 'p': list.push_back(UniFormatArg::Pointer(va_arg(args, const void*))); break;
    }
  }
  _Uni_sprintfArgs(out, (unsigned long)units, format.data(), list.data(), list.size());
}

void ReportUnsupportedFormat(const char16_t* text) { Error_Report(0, text); }

// The formatter's own complaint is an alert like any other.
struct InstallReporter {
  // Runs as a static constructor, so the reporter is set without any call from start-up code.
  InstallReporter() { fb_SetUnsupportedFormatReporter(ReportUnsupportedFormat); }
} g_installReporter;

}  // namespace

void Msgs_Report(int, int msgno, ...) {
  char16_t text[512];
  va_list args;
  va_start(args, msgno);
  FormatMessage(msgno, args, text, 512);
  va_end(args);
  platform::RunAlert(132, text);
}

int Msgs_ReportErrorR(int msgno, ...) {
  char16_t text[256];
  va_list args;
  va_start(args, msgno);
  FormatMessage(msgno, args, text, 256);
  va_end(args);
  return Wimp_ReportErrorR(text);
}

int Wimp_ReportErrorR(const char16_t* text) {
  // Any answer other than 2 counts as OK.
  return platform::RunAlert(130, text) == 2 ? 2 : 1;
}

void Error_Report(int, const char16_t* text) { platform::RunAlert(129, text); }

int Msgs_Lookup(int16_t msgno, char16_t* buffer, int size) {
  if (buffer && size > 0) {
    buffer[0] = 0;
    if (msgno >= 0) UniLoadString(nullptr, unsigned(msgno), buffer, size);
  }
  return 1;
}

int Alert_Show(int16_t alertId, const char16_t* text) { return platform::RunAlert(alertId, text); }

void reportLastError(int16_t) {}
