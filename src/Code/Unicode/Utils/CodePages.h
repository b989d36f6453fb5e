// Text encodings at the borders of the program's UTF-16 text.
//
// Two kinds of 8-bit text cross those borders:
//   - the system code page: UTF-8. File names, paths, the file system and the
//     application's own 8-bit encoding all use it, so every name round-trips.
//   - the legacy single-byte code pages, as fixed tables of our own:
//     Windows-1252 where the program names the Windows code page (instrument
//     name files, the Windows flag of AnsiToUnicode, code-page index 0) and
//     Mac Roman where it names the Mac one (8-bit texts of old score
//     documents, four-character codes, code-page index 1).
// The Japanese code pages (932, Mac Japanese) go through ICU converters.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_CODEPAGES_H
#define TALLOWMERE_CODE_UNICODE_UTILS_CODEPAGES_H

#include <cstddef>
#include <cstdint>
#include <string>

// Text-encoding numbers, as the program stores and compares them.
constexpr uint32_t kTextEncodingMacRoman = 0;
constexpr uint32_t kTextEncodingMacJapanese = 1;
constexpr uint32_t kTextEncodingWindowsLatin1 = 0x0500;
constexpr uint32_t kTextEncodingShiftJIS_X0213 = 0x0628;  // Windows code page 932
constexpr uint32_t kTextEncodingUTF8 = 0x08000100;

// A platform string object: an immutable run of UTF-16 units. Made by
// TCHAR2CFnew and the encoders; whoever makes one releases it with CFRelease.
class CFString {
 public:
  explicit CFString(std::u16string units) : m_Units(std::move(units)) {}
  const std::u16string& Units() const { return m_Units; }
  long Length() const { return static_cast<long>(m_Units.size()); }

 private:
  std::u16string m_Units;
};
typedef const CFString* CFStringRef;
void CFRelease(CFStringRef object);  // null is allowed

namespace codepage {

// Decodes `count` bytes of `encoding` (one of the numbers above) into UTF-16.
// Undecodable bytes (invalid UTF-8, unassigned bytes) become U+FFFD and are
// counted in *bad when it is given. Never reads beyond `count` bytes.
std::u16string Decode(const char* bytes, size_t count, uint32_t encoding,
                      size_t* bad = nullptr);

// Encodes `count` units into `encoding`. Characters the encoding cannot hold
// (lone surrogates included) become `fallback` (UTF-8: U+FFFD when fallback
// is 0) and are counted in *bad when it is given.
std::string Encode(const char16_t* units, size_t count, uint32_t encoding,
                   char fallback = '?', size_t* bad = nullptr);

// One character of a single-byte legacy table, and back (0 when unmappable;
// byte 0 and U+0000 map to each other).
char16_t Windows1252ToUnicode(unsigned char byte);
char16_t MacRomanToUnicode(unsigned char byte);
unsigned char UnicodeToWindows1252(char16_t unit, bool* ok);
unsigned char UnicodeToMacRoman(char16_t unit, bool* ok);

}  // namespace codepage

#endif
