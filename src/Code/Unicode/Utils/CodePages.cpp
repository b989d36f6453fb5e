// Code-page tables and the encoders and decoders behind every 8-bit border.
//
// UTF-8 (the system code page) and the two single-byte legacy tables are our
// own code; only the Japanese code pages use ICU converters.
#include "Code/Unicode/Utils/CodePages.h"

#include <unicode/ucnv.h>

#include <memory>

void CFRelease(CFStringRef object) { delete object; }

namespace codepage {

namespace {

// Windows-1252 serves the instrument-name files, AnsiToUnicode's Windows
// flag and code-page index 0; Mac Roman the 8-bit texts of old score
// documents, four-character codes, the western character classes and index 1.
//
// Windows-1252, bytes 0x80-0x9F; the rest of the code page is Latin-1. The
// five bytes Windows leaves unassigned decode to the C1 control of the same
// value, as Windows itself does, so every byte round-trips.
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Mac Roman, bytes 0x80-0xFF (0xDB is the euro sign of later systems, 0xF0
// the Apple logo in the private-use area).
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Strict UTF-8: overlong forms, encoded surrogates and values above U+10FFFF
// are invalid; each invalid byte becomes one U+FFFD.
std::u16string DecodeUtf8(const unsigned char* s, size_t n, size_t* bad) {
  std::u16string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { extra = 2; c = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; min = 0x10000; }
    bool ok = extra > 0;
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80) { ok = false; break; }
        c = (c << 6) | (s[i + k] & 0x3F);
      }
    }
    if (ok && (c < min || c > 0x10FFFF || IsSurrogate(c))) ok = false;
    if (!ok) {
      out += u'\uFFFD';
      if (bad) ++*bad;
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(const char16_t* u, size_t n, char fallback, size_t* bad) {
  std::string out;
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      // A lone surrogate has no UTF-8 form.
      if (bad) ++*bad;
      if (fallback) out += fallback;
      else AppendUtf8(out, 0xFFFD);
      continue;
    }
    AppendUtf8(out, c);
  }
  return out;
}

const char* IcuName(uint32_t encoding) {
  switch (encoding) {
    case kTextEncodingShiftJIS_X0213: return "windows-31j";
    case kTextEncodingMacJapanese: return "Shift_JIS";  // close enough for the names we see
    default: return nullptr;
  }
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

std::u16string DecodeIcu(const char* bytes, size_t n, const char* name, size_t* bad) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name, &status));
  if (U_FAILURE(status) || n > 0x3FFFFFFF) {
    if (bad) *bad += n;
    return std::u16string(n, u'\uFFFD');
  }
  std::u16string out(n * 2 + 2, u'\0');
  status = U_ZERO_ERROR;
  int32_t len = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), bytes,
                              static_cast<int32_t>(n), &status);
  if (U_FAILURE(status)) len = 0;
  out.resize(len);
  if (bad)
    for (char16_t c : out) if (c == 0xFFFD) ++*bad;
  return out;
}

std::string EncodeIcu(const char16_t* u, size_t n, const char* name, char fallback, size_t* bad) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name, &status));
  std::string out;
  if (U_FAILURE(status)) {
    if (bad) *bad += n;
    return std::string(n, fallback ? fallback : '?');
  }
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  // One character at a time, so unmappable ones are counted and replaced.
  char buf[16];
  for (size_t i = 0; i < n; ++i) {
    size_t len = 1;
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)
      len = 2;
    status = U_ZERO_ERROR;
    ucnv_reset(conv.get());
    int32_t got = ucnv_fromUChars(conv.get(), buf, sizeof buf, reinterpret_cast<const UChar*>(u + i),
                                  static_cast<int32_t>(len), &status);
    if (U_FAILURE(status) || got <= 0) {
      if (bad) ++*bad;
      out += fallback ? fallback : '?';
    } else {
      out.append(buf, got);
    }
    i += len - 1;
  }
  return out;
}

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80];
  return byte;
}

char16_t MacRomanToUnicode(unsigned char byte) {
  return byte < 0x80 ? byte : kMacRomanHigh[byte - 0x80];
}

unsigned char UnicodeToWindows1252(char16_t unit, bool* ok) {
  *ok = true;
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
  for (int i = 0; i < 32; ++i)
    if (kWindows1252High[i] == unit) return static_cast<unsigned char>(0x80 + i);
  *ok = false;
  return 0;
}

unsigned char UnicodeToMacRoman(char16_t unit, bool* ok) {
  *ok = true;
  if (unit < 0x80) return static_cast<unsigned char>(unit);
  for (int i = 0; i < 128; ++i)
    if (kMacRomanHigh[i] == unit) return static_cast<unsigned char>(0x80 + i);
  *ok = false;
  return 0;
}

std::u16string Decode(const char* bytes, size_t count, uint32_t encoding, size_t* bad) {
  if (!bytes || count == 0) return std::u16string();
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  if (encoding == kTextEncodingWindowsLatin1 || encoding == kTextEncodingMacRoman) {
    std::u16string out(count, u'\0');
    for (size_t i = 0; i < count; ++i)
      out[i] = encoding == kTextEncodingMacRoman ? MacRomanToUnicode(s[i])
                                                  : Windows1252ToUnicode(s[i]);
    return out;
  }
  if (const char* name = IcuName(encoding)) return DecodeIcu(bytes, count, name, bad);
  return DecodeUtf8(s, count, bad);
}

std::string Encode(const char16_t* units, size_t count, uint32_t encoding, char fallback,
                   size_t* bad) {
  if (!units || count == 0) return std::string();
  if (encoding == kTextEncodingWindowsLatin1 || encoding == kTextEncodingMacRoman) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      bool ok = false;
      unsigned char b = encoding == kTextEncodingMacRoman ? UnicodeToMacRoman(units[i], &ok)
                                                          : UnicodeToWindows1252(units[i], &ok);
      if (!ok) {
        if (bad) ++*bad;
        b = static_cast<unsigned char>(fallback ? fallback : '?');
        // A pair stands for one character: one fallback for both units.
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
          ++i;
      }
      out += static_cast<char>(b);
    }
    return out;
  }
  if (const char* name = IcuName(encoding)) return EncodeIcu(units, count, name, fallback, bad);
  return EncodeUtf8(units, count, fallback, bad);
}

}  // namespace codepage
