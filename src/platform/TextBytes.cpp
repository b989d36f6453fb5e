/*
 * Converts between UTF-16 and UTF-8 in both directions and trims UTF-8 to a byte limit. Bytes that
 * fail to decode travel through UTF-16 as units U+DC80 to U+DCFF, which BytesToUtf16 writes and
 * Utf16ToBytes turns back into single bytes, so the two must keep the same escape range. The
 * functions share no state.
 */
#include "platform/TextBytes.h"

namespace platform {

size_t Utf16Length(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

bool Utf16ToBytes(const char16_t* text, size_t length, std::string* out) {
  out->clear();
  bool exact = true;
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    // Pairs are tested before escaped bytes because the low half of a real pair may also lie in
    // DC80 to DCFF. For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out->push_back(char(c - 0xDC00));  // an escaped raw byte
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      exact = false;
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out->push_back(char(c));
    } else if (c < 0x800) {
      out->push_back(char(0xC0 | (c >> 6)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(char(0xE0 | (c >> 12)));
      out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else {
      out->push_back(char(0xF0 | (c >> 18)));
      out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return exact;
}

std::u16string BytesToUtf16(const std::string& bytes) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0, min = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      extra = -1;
    }
    bool ok = extra > 0;
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (p[i + k] & 0x3F);
      }
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are not
    // valid UTF-8: each of their bytes is kept as an escaped byte instead.
    if (ok && (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    // Just the first byte is escaped, and decoding resumes at the next one, so valid text after a
    // broken sequence is kept: E2 82 41 becomes DCE2, DC82, 'A'.
    if (!ok) {
      out.push_back(char16_t(0xDC00 + b));
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += size_t(extra) + 1;
  }
  return out;
}

// The size check guarantees that (*text)[cut] exists. With the bytes 61 E2 82 AC and a limit of 3,
// cut steps from AC over 82 to E2, leaving the single byte 61.
void CutUtf8(std::string* text, size_t maxBytes) {
  if (text->size() <= maxBytes) return;
  size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0) == 0x80) --cut;
  text->resize(cut);
}

}  // namespace platform
