#include "pagetext/FontInfo.h"

#include <cstring>

namespace {

bool LeadingCode(char16_t u) { return u < 32 || (u >= 127 && u <= 159); }

}  // namespace

bool GetFontInfo(const char16_t* text, OCRFONTINFO* info) {
  std::memset(info, 0, sizeof *info);
  if (text == nullptr) return true;
  // The terminating zero is itself below 32: stop there, not at the first
  // printing unit only.
  for (const char16_t* p = text; *p != 0 && LeadingCode(*p); ++p) {
    if (*p == 15) info->style[0] = 1;
    if (*p == 13) info->style[2] = 1;
  }
  return true;
}
