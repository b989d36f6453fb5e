// Headless stand-in for the message alerts until the resource strings and
// the alert service exist: each alert is logged and answered with OK.
#include "app/Msgs.h"

#include <cstdio>
#include <string>

namespace {

std::string ToUtf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

void Msgs_Report(int, int16_t msgno, ...) { std::fprintf(stderr, "stop alert 132: message %d\n", msgno); }

int Msgs_ReportErrorR(int16_t msgno, ...) {
  std::fprintf(stderr, "caution alert 130: message %d\n", msgno);
  return 1;
}

int Wimp_ReportErrorR(const char16_t* text) {
  std::fprintf(stderr, "caution alert 130: %s\n", ToUtf8(text).c_str());
  return 1;
}

void Error_Report(int, const char16_t* text) {
  std::fprintf(stderr, "stop alert 129: %s\n", ToUtf8(text).c_str());
}

int Msgs_Lookup(int16_t, char16_t* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 1;
}
