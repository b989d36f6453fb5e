// Free functions on UTF-16 text: conversions, comparisons, searches.
//
// Result buffers are thread-local: each thread's result stays valid until
// that thread's next call of the same function, however many threads there
// are, and no thread can take over another's buffer.
#include "Code/Unicode/Utils/UniString.h"

#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "Code/Unicode/Utils/UniCollate.h"
#include "Code/Unicode/Utils/WideAdapters.h"

// Counts UTF-16 units, so a character outside the basic plane counts as two. Null counts as empty,
// which the comparisons below rely on.
size_t Uni_strlen(const TCHAR* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The caller owns the copy and frees it with delete[]. Null gives null, not an empty copy.
TCHAR* Uni_strdupNew(const TCHAR* text) {
  if (!text) return nullptr;
  size_t n = Uni_strlen(text);
  TCHAR* copy = new TCHAR[n + 1];
  std::memcpy(copy, text, (n + 1) * sizeof(TCHAR));
  return copy;
}

// capacity includes the terminator: with 4, "hello" becomes "hel". A null src gives an empty text,
// and a zero capacity writes nothing.
void Uni_strlcpy(TCHAR* dest, const TCHAR* src, size_t capacity) {
  if (!dest || capacity == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < capacity && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
}

uint32_t CurrentCodePage() { return kTextEncodingUTF8; }

// --- Conversions -----------------------------------------------------------

namespace {

// text must not be null, because strlen reads it; the public conversions test for that first.
std::u16string Decode(const char* text, uint32_t encoding) {
  return codepage::Decode(text, std::strlen(text), encoding);
}

std::string Encode(const TCHAR* text) {
  return codepage::Encode(text, Uni_strlen(text), CurrentCodePage(), 0);
}

}  // namespace

// A nonzero windowsLatin1 selects that encoding instead of the current code page. Null gives a
// writable buffer of eight zero units, so the result is never null, unlike that of
// AnsiToUnicodeAlways.
TCHAR* AnsiToUnicode(const char* text, unsigned int windowsLatin1) {
  thread_local std::u16string result;
  if (!text) {
    result.assign(8, u'\0');
    return &result[0];
  }
  result = Decode(text, windowsLatin1 ? kTextEncodingWindowsLatin1 : CurrentCodePage());
  return &result[0];
}

// Null yields zero bytes rather than a null pointer; c2pstrnew depends on this when it runs strlen
// on the result.
char* UnicodeToAnsi(const TCHAR* text) {
  thread_local std::string result;
  if (!text) {
    result.assign(8, '\0');
    return &result[0];
  }
  result = Encode(text);
  return &result[0];
}

// Has its own buffer, so a result from here survives calls to UnicodeToAnsi and UnicodeToLocale.
// Null is passed through as null.
char* UnicodeToAnsiAlways(const TCHAR* text) {
  thread_local std::string result;
  if (!text) return nullptr;
  result = Encode(text);
  return &result[0];
}

char* UnicodeToLocale(const TCHAR* text) {
  thread_local std::string result;
  if (!text) return nullptr;
  result = Encode(text);
  return &result[0];
}

TCHAR* AnsiToUnicodeAlways(const char* text) {
  thread_local std::u16string result;
  if (!text) return nullptr;
  result = Decode(text, CurrentCodePage());
  return &result[0];
}

// pstr[0] is the length, at most 255. Valid UTF-8 never decodes to more units than it has bytes,
// so 256 units hold the text and its terminator.
TCHAR* p2cstrnew(const unsigned char* pstr) {
  thread_local TCHAR tstr[256];
  tstr[0] = 0;
  if (!pstr) return tstr;
  std::u16string text = codepage::Decode(reinterpret_cast<const char*>(pstr + 1), pstr[0],
                                         CurrentCodePage());
  // A zero byte ends the text, as it would in the zero-terminated copy.
  Uni_strlcpy(tstr, text.c_str(), 256);
  return tstr;
}

unsigned char* c2pstrnew(const TCHAR* text) {
  thread_local unsigned char pstr[256];
  // This overwrites the calling thread's UnicodeToAnsi buffer, so a pointer obtained from that
  // function earlier now shows this text.
  const char* bytes = UnicodeToAnsi(text);
  size_t n = std::strlen(bytes);
  // The length must fit in one byte. With 254 ASCII letters and a two-byte character, n starts at
  // 255, finds that character's second byte there, and falls to 254, dropping the character whole.
  if (n > 255) {
    n = 255;
    // Never end inside a multi-byte character.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  }
  pstr[0] = static_cast<unsigned char>(n);
  std::memcpy(pstr + 1, bytes, n);
  return pstr;
}

// Makes a new object on each call and keeps no reference to it. Null gives an empty string object,
// not null.
CFStringRef TCHAR2CFnew(const TCHAR* text) {
  return new CFString(text ? std::u16string(text) : std::u16string());
}

TCHAR* CF2TCHARnew(CFStringRef object) {
  thread_local TCHAR str[512];
  str[0] = 0;
  if (!object) return str;
  size_t n = object->Units().size();
  // Leaves the last of the 512 units for the terminator; longer strings are cut.
  if (n > 511) n = 511;
  std::memcpy(str, object->Units().data(), n * sizeof(TCHAR));
  str[n] = 0;
  return str;
}

// Repairs UTF-8 text whose bytes were each widened to a unit: U+00C3 U+00A9 becomes bytes C3 A9
// and then U+00E9. Returns 0 on success, -50 for bad arguments and -1 when the text is not of this
// kind, both leaving it unchanged. A positive ICU error means the decoded text was stored without
// composition.
int ConvertUTFUnicodeToStandardUnicode(TCHAR* text, int capacity) {
  if (!text || capacity <= 0) return -50;
  // Each unit stands for one byte of the UTF-8 text.
  std::string bytes;
  for (size_t i = 0; text[i] && bytes.size() < static_cast<size_t>(capacity); ++i) {
    char16_t u = text[i];
    unsigned char b = static_cast<unsigned char>(u);
    bool ok = true;
    // Bytes 0x80 to 0x9F may have been widened through Windows-1252 to units above 0xFF. The units
    // U+00E2 U+201A U+00AC thus go back to E2 82 AC, the UTF-8 form of the euro sign.
    if (u > 0xFF) b = codepage::UnicodeToWindows1252(u, &ok);
    if (!ok) return -1;  // a unit that stands for no byte: not such a text
    bytes += static_cast<char>(b);
  }
  size_t bad = 0;
  std::u16string decoded = codepage::Decode(bytes.data(), bytes.size(), kTextEncodingUTF8, &bad);
  // This is what protects text that was already right: a lone U+00E9 gives the byte E9, which is
  // not valid UTF-8. Pure ASCII passes and comes out the same.
  if (bad) return -1;  // not UTF-8 after all: leave the text as it was
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it is not closed here.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) {
    Uni_strlcpy(text, decoded.c_str(), capacity);
    return status;
  }
  // Composition seldom lengthens text. If the result does not fit, ICU reports an overflow and the
  // branch below stores the decoded text instead.
  std::u16string composed(decoded.size() + 1, u'\0');
  int32_t len = unorm2_normalize(nfc, decoded.data(), static_cast<int32_t>(decoded.size()),
                                 &composed[0], static_cast<int32_t>(composed.size()), &status);
  if (U_FAILURE(status)) {
    Uni_strlcpy(text, decoded.c_str(), capacity);
    return status;
  }
  composed.resize(len);
  Uni_strlcpy(text, composed.c_str(), capacity);
  return 0;
}

// Works in place, one byte for one, so the length stays the same and bytes below 0xC0 are not
// touched. 0xE9, for example, takes entry 0x29 of the table.
void ConvertPCCharsToMac(unsigned char* bytes, long count) {
  // Windows-1252 0xC0-0xFF to Mac Roman; the few letters Mac Roman lacks
  // become ASCII look-alikes.
  static const unsigned char macchars[64] = {
      0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,
      0x44, 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 0x78, 0xAF, 0xF4, 0xF2, 0xF3, 0x86, 0x59, 0x50, 0xA7,
      0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
      0x38, 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, 0x2F, 0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 0x79, 0x70, 0xD8};
  if (!bytes) return;
  for (long i = 0; i < count; ++i)
    if (bytes[i] >= 0xC0) bytes[i] = macchars[bytes[i] - 0xC0];
}

// --- Comparisons -------------------------------------------------------------

namespace unicollate {

namespace {

// Lets unique_ptr close the collator on every return path of Compare.
struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

}  // namespace

// Opens a collator for each call, so threads share no collator state. A null text compares as an
// empty one whatever its length says.
int Compare(Mode mode, const char16_t* a, size_t la, const char16_t* b, size_t lb) {
  static const char16_t kNone[1] = {0};
  if (!a) { a = kNone; la = 0; }
  if (!b) { b = kNone; lb = 0; }
  // ICU takes 32-bit signed lengths; a longer text is compared by its leading part.
  if (la > INT32_MAX) la = INT32_MAX;
  if (lb > INT32_MAX) lb = INT32_MAX;
  // The root collation, so the order does not change with the user's locale.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> coll(ucol_open("", &status));
  // Success is tested first because a failed open leaves no collator to configure.
  if (U_SUCCESS(status) && mode != kPlain) {
    // Width differences are tertiary, so secondary strength ignores case and
    // width but keeps diacritics; the case level puts case back in.
    ucol_setStrength(coll.get(), UCOL_SECONDARY);
    // Makes a precomposed letter equal to its base letter plus combining mark, such as U+00E9 and
    // e with U+0301.
    ucol_setAttribute(coll.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(coll.get(), UCOL_CASE_LEVEL, mode == kCaseCounts ? UCOL_ON : UCOL_OFF,
                      &status);
  }
  // Reached when opening the collator failed and also when setting an attribute did.
  if (U_FAILURE(status)) {
    // No collator: fall back on code-unit order, case-folded where asked.
    UErrorCode s2 = U_ZERO_ERROR;
    if (mode == kIgnoreCase)
      return u_strCaseCompare(a, static_cast<int32_t>(la), b, static_cast<int32_t>(lb),
                              U_FOLD_CASE_DEFAULT, &s2);
    // The last argument asks for code-unit rather than code-point order, which differ for
    // surrogate pairs.
    return u_strCompare(a, static_cast<int32_t>(la), b, static_cast<int32_t>(lb), false);
  }
  return ucol_strcoll(coll.get(), a, static_cast<int32_t>(la), b, static_cast<int32_t>(lb));
}

}  // namespace unicollate

int _Uni_stricmp(const TCHAR* a, const TCHAR* b) {
  return unicollate::Compare(unicollate::kIgnoreCase, a, Uni_strlen(a), b, Uni_strlen(b));
}

int _Uni_stricoll(const TCHAR* a, const TCHAR* b) { return _Uni_stricmp(a, b); }

int _Uni_strcoll(const TCHAR* a, const TCHAR* b) {
  return unicollate::Compare(unicollate::kCaseCounts, a, Uni_strlen(a), b, Uni_strlen(b));
}

// n counts UTF-16 units, and clipping it to each length keeps Compare inside both texts. With n of
// 0 any two texts are equal.
int _Uni_strnicmp(const TCHAR* a, const TCHAR* b, size_t n) {
  size_t la = Uni_strlen(a), lb = Uni_strlen(b);
  return unicollate::Compare(unicollate::kIgnoreCase, a, la < n ? la : n, b, lb < n ? lb : n);
}

int _stricmp(const char* a, const char* b) {
  std::u16string ua = AnsiToUnicode(a);  // own copy: the next call reuses the buffer
  return _Uni_stricmp(ua.c_str(), AnsiToUnicode(b));
}

// The limit applies to decoded units, not bytes: with n of 1, a two-byte letter is one unit and is
// compared whole. Null acts as an empty text.
int _strnicmp(const char* a, const char* b, size_t n) {
  size_t na = a ? std::strlen(a) : 0, nb = b ? std::strlen(b) : 0;
  std::u16string ua = AnsiToUnicode(a);
  std::u16string ub = AnsiToUnicode(b);
  return unicollate::Compare(unicollate::kIgnoreCase, ua.c_str(),
                             std::min({n, na, ua.size()}), ub.c_str(),
                             std::min({n, nb, ub.size()}));
}

// --- Tests and searches ------------------------------------------------------

int Uni_isCJKalpha(TCHAR c) {
  // Both ends of a range are included. The block 0x3000 to 0x303F is absent, so its punctuation
  // answers 0. One unit is tested at a time, so surrogates answer 0 too.
  static const char16_t kRanges[][2] = {
      {0x1100, 0x11FF}, {0x2E80, 0x2FD5}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3100, 0x312F},
      {0x3130, 0x318F}, {0x31A0, 0x31B7}, {0x3200, 0x32FF}, {0x3400, 0x9FFF}, {0xA000, 0xA4CF},
      {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF}};
  for (const auto& r : kRanges)
    if (c >= r[0] && c <= r[1]) return 1;
  return 0;
}

// Adds the Hangzhou numerals, which lie in the block that Uni_isCJKalpha leaves out.
int Uni_isCJKalnum(TCHAR c) {
  return Uni_isCJKalpha(c) || (c >= 0x3021 && c <= 0x3029) || (c >= 0x3038 && c <= 0x303A);
}

int Uni_containsCJKalnum(const TCHAR* text) {
  if (!text) return 0;
  for (; *text; ++text)
    if (Uni_isCJKalnum(*text)) return 1;
  return 0;
}

int Uni_isvowel(TCHAR c) {
  // strchr also finds the terminator when c is 0, hence the second test.
  if (c < 0x80) return std::strchr("AEIOUaeiou", static_cast<char>(c)) && c != 0;
  // Upper and lower case are both covered, and the gaps matter: 0x00C7, 0x00D1 and the
  // multiplication sign 0x00D7 are not vowels.
  static const char16_t kRanges[][2] = {
      {0x00C0, 0x00C6}, {0x00C8, 0x00CF}, {0x00D2, 0x00D6}, {0x00D8, 0x00DC}, {0x00E0, 0x00E6},
      {0x00E8, 0x00EF}, {0x00F2, 0x00F6}, {0x00F8, 0x00FC}, {0x0100, 0x0105}, {0x0112, 0x011B},
      {0x0128, 0x0130}, {0x014C, 0x0153}, {0x0168, 0x0173}, {0x01A0, 0x01FF}};
  for (const auto& r : kRanges)
    if (c >= r[0] && c <= r[1]) return 1;
  return 0;
}

// Slides a window of exactly lp units over the text and compares it with case and width ignored.
// An empty or null part is found in any text, even an empty one.
int stringContains(const TCHAR* text, const TCHAR* part) {
  size_t lt = Uni_strlen(text), lp = Uni_strlen(part);
  if (lp > lt) return 0;
  if (lp == 0) return 1;
  for (size_t i = 0; i + lp <= lt; ++i)
    if (unicollate::Compare(unicollate::kIgnoreCase, text + i, lp, part, lp) == 0) return 1;
  return 0;
}

// Collects runs of ASCII digits and returns how many values were stored. Signs are skipped like
// other characters: "a12b-7" gives 12 and 7.
int integersInString(const TCHAR* text, int* values, int maxCount) {
  if (!text || !values || maxCount < 1) return 0;
  int count = 0;
  size_t i = 0;
  while (text[i] && count < maxCount) {
    if (text[i] < u'0' || text[i] > u'9') {
      ++i;
      continue;
    }
    // Sixteen digits and a terminator. Longer runs are still read to their end, so their tail does
    // not start another number.
    TCHAR digits[17];
    int kept = 0;
    for (; text[i] >= u'0' && text[i] <= u'9'; ++i)
      if (kept < 16) digits[kept++] = text[i];
    digits[kept] = 0;
    FourByteWcharInput wide(digits);
    long v = wide ? std::wcstol(wide, nullptr, 10) : 0;
    // Clamps instead of letting the cast wrap: 9999999999 is stored as INT_MAX.
    values[count++] = v > INT_MAX ? INT_MAX : static_cast<int>(v);
  }
  return count;
}

// Returns a pointer into path, valid as long as path is. "Disk:Folder:File" gives "File", a text
// without a colon comes back whole, and one ending in a colon gives the empty text.
const TCHAR* Str_LeafName(const TCHAR* path) {
  if (!path) return path;
  const TCHAR* leaf = path;
  for (const TCHAR* p = path; *p; ++p)
    if (*p == u':') leaf = p + 1;
  return leaf;
}

TCHAR* Str_LeafName(TCHAR* path) {
  // The cast to const selects the other overload; without it this function would call itself
  // forever.
  return const_cast<TCHAR*>(Str_LeafName(static_cast<const TCHAR*>(path)));
}

// Rewrites "%s" and "%c" as "%ls" and "%lc" in place. capacity counts the terminator: "%s=%d"
// grows from 5 to 6 units and needs a capacity of 7.
void ConvertToLongStringArgument(TCHAR* format, int capacity) {
  if (!format || capacity <= 0) return;
  size_t limit = static_cast<size_t>(capacity) - 1;
  size_t len = Uni_strlen(format);
  if (len >= limit) return;
  // len is tested again after every insertion, so once the buffer is full the remaining
  // conversions stay as they were.
  for (size_t i = 0; format[i] && len < limit; ++i) {
    if (format[i] != u'%' || (format[i + 1] != u's' && format[i + 1] != u'c')) continue;
    // Shift the rest, terminator included, one unit right and insert 'l'.
    std::memmove(format + i + 2, format + i + 1, (len - i) * sizeof(TCHAR));
    format[i + 1] = u'l';
    ++len;
    // Now on the 's' or 'c'; the loop's own step moves past it.
    i += 2;
  }
}

void correctUnicodeByteOrder(TCHAR*, long) {}
