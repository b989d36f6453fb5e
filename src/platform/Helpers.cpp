/*
 * Reports failed allocations to the user, writes numbers as UTF-16 digits and trims page numbers
 * from the ends of names. The two name functions first copy their argument into the shared
 * tempstr, then shorten it there by moving the end back, so the caller's text is left alone and
 * the answer lasts until the next call of either.
 */
#include "platform/Helpers.h"

#include <cwctype>
#include <string>

#include "platform/Msgs.h"
#include "platform/Mem.h"

char16_t tempstr[256];

int Mem_Alloc2(void** anchor, int size, int16_t msgno, int advice) {
  if (Mem_Alloc(anchor, size)) return 1;
  if (msgno == 0) return 0;
  char16_t text[256];
  Msgs_Lookup(msgno, text, 256);
  if (advice == 1) {
    // The advice is joined in a growing string, then cut to 255 units so that the terminator still
    // fits in text; copy writes no terminator itself.
    std::u16string all = text;
    char16_t part[256];
    Msgs_Lookup(614, part, 16);
    all += part;
    Msgs_Lookup(493, part, 256);
    all += part;
    if (all.size() > 255) all.resize(255);
    all.copy(text, all.size());
    text[all.size()] = 0;
  }
  Error_Report(0, text);
  return 0;
}

void IntToString(char16_t* buffer, int value) {
  if (!buffer) return;
  // Negative values are written as "0".
  unsigned v = value < 0 ? 0u : unsigned(value);
  char16_t digits[12];
  int n = 0;
  // Digits come out lowest first (305 gives 5, 0, 3) and are reversed below; testing at the end
  // lets 0 yield one digit.
  do {
    digits[n++] = char16_t(u'0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = 0;
}

void HexIntToString(char16_t* buffer, int value) {
  if (!buffer) return;
  unsigned v = unsigned(value);
  if (v >= 0x10000u) v = 0xFFFFu;
  static const char16_t kHex[] = u"0123456789abcdef";
  // Shifts of 12, 8, 4 and 0 take the highest digit first and keep leading zeros: 0x1A2 gives
  // "01a2".
  for (int i = 0; i < 4; ++i) buffer[i] = kHex[(v >> (12 - 4 * i)) & 0xF];
  buffer[4] = 0;
}

namespace {

bool IsSpace(char16_t c) { return std::iswspace(wint_t(c)) != 0; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A null name gives an empty text and length 0.
size_t CopyToTemp(const char16_t* name) {
  size_t n = 0;
  if (name)
    while (name[n] && n < 255) {
      tempstr[n] = name[n];
      ++n;
    }
  tempstr[n] = 0;
  return n;
}

bool EndsWithNoCase(const char16_t* text, size_t n, const char16_t* end, size_t m) {
  if (m > n) return false;
  for (size_t i = 0; i < m; ++i)
    if (std::towlower(wint_t(text[n - m + i])) != std::towlower(wint_t(end[i]))) return false;
  return true;
}

}  // namespace

char16_t* LoseEndNumbers(const char16_t* name) {
  size_t n = CopyToTemp(name);
  while (n > 0 && (IsSpace(tempstr[n - 1]) || IsDigit(tempstr[n - 1]))) --n;
  tempstr[n] = 0;
  return tempstr;
}

char16_t* LoseEndPageAndNumbers(const char16_t* name) {
  size_t n = CopyToTemp(name);
  // Cuts at the first full stop, but starts at 1 so that a leading one does not empty the name.
  for (size_t i = 1; i < n; ++i)
    if (tempstr[i] == u'.') {
      n = i;
      break;
    }
  tempstr[n] = 0;
  while (n > 1 && (IsSpace(tempstr[n - 1]) || IsDigit(tempstr[n - 1]) || tempstr[n - 1] == u'_'))
    --n;
  char16_t a[64], b[32];
  Msgs_Lookup(1200, a, 64);
  Msgs_Lookup(1201, b, 32);
  size_t la = std::char_traits<char16_t>::length(a), lb = std::char_traits<char16_t>::length(b);
  // The ending is dropped when at least two units stay before it; n is the length here, as tempstr
  // is not yet terminated at n.
  if (la > 0 && n > la + 1 && EndsWithNoCase(tempstr, n, a, la))
    n -= la;
  else if (lb > 0 && n > lb + 1 && EndsWithNoCase(tempstr, n, b, lb))
    n -= lb;
  while (n > 1 && (IsSpace(tempstr[n - 1]) || tempstr[n - 1] == u'_')) --n;
  tempstr[n] = 0;
  return tempstr;
}
