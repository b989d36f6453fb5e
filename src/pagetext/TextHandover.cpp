/*
 * Retypes text records that collide with a given box, and supplies the character tests and
 * word-list index used on text. Overlapping records are only marked as discarded in place, so
 * indexes into either array stay valid. The character tests judge one 16-bit unit at a time
 * through ICU, while the word-list functions work on bytes. MakeDictTables compares first bytes
 * exactly, so capitals and small letters share an entry only if MakeDictLower ran first.
 */
#include "pagetext/TextHandover.h"

#include <unicode/uchar.h>

#include "pagetext/TextTypes.h"

// The hand-over's operations are in TextReading.cpp.

namespace {

size_t Length(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

bool IsContinuationMark(char16_t c) { return c == u'_' || c == u'-'; }

template <typename T>
void DiscardOverlapping(T* texts, int count, int units, int x1, int y1, int x2, int y2, char16_t* dest,
                        int destCapacity, bool copyMarks) {
  if (texts == nullptr) return;
  for (int i = 0; i < count; ++i) {
    T& t = texts[i];
    if (IsEngineText(t.flags)) continue;
    // A text from 100 to 140 has q = 10 and is tested as 110 to 130, so a box ending at 110 misses
    // it.
    const int q = (t.bottom - t.top) / 4;
    if (!(x1 < t.right && t.left < x2 && y1 < t.bottom - q && t.top + q < y2)) continue;
    if (copyMarks && dest != nullptr && destCapacity > 0) {
      // The length is taken afresh for each text: once a mark is appended, dest ends in one and
      // later texts add no second.
      const size_t L = Length(dest, size_t(destCapacity));
      const size_t n = Length(t.text, size_t(units));
      if (L > 0 && L + 1 < size_t(destCapacity) && n > 0 && IsContinuationMark(t.text[n - 1]) &&
          !IsContinuationMark(dest[L - 1])) {
        dest[L] = t.text[n - 1];
        dest[L + 1] = 0;
      }
    }
    t.type = kTextDiscarded;
  }
}

}  // namespace

int getNonVardenTextOverlap(text16* shorts, int shortCount, text256* longs, int longCount, int x1, int y1, int x2,
                            int y2, char16_t* dest, int destCapacity, bool copyMarks) {
  DiscardOverlapping(shorts, shortCount, kShortTextUnits, x1, y1, x2, y2, dest, destCapacity, copyMarks);
  DiscardOverlapping(longs, longCount, kLongTextUnits, x1, y1, x2, y2, dest, destCapacity, copyMarks);
  return 0;
}

void BigToSmall(char16_t* text, size_t capacity) {
  for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
    if (!IsUpperCase(text[i])) continue;
    const UChar32 lower = u_tolower(text[i]);
    // A lower-case form beyond 16 bits would not fit the unit, so that letter stays as it is.
    if (lower <= 0xFFFF) text[i] = char16_t(lower);
  }
}

// Unicode's own properties, so that a text reads the same in every locale.
bool IsLowerCase(char16_t unit) { return u_isULowercase(unit) != 0; }
bool IsUpperCase(char16_t unit) { return u_isUUppercase(unit) != 0; }
bool IsAlphabetic(char16_t unit) { return u_isUAlphabetic(unit) != 0; }
bool IsAlphanumeric(char16_t unit) { return u_isUAlphabetic(unit) != 0 || u_isdigit(unit) != 0; }

bool inArea(unsigned value, const unsigned* lows, const unsigned* highs, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (lows[i] <= value && value <= highs[i]) return true;
  return false;
}

char* MakeDictLower(char* text, long length) {
  for (long i = 0; i < length; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] + 32);
  return text;
}

namespace {

bool EndsLine(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }

}  // namespace

int MakeDictTables(DictIndexEntry index[256], const char* text, long length) {
  for (int c = 0; c < 256; ++c) index[c] = {-1, -1};
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int result = 0, current = -1;
  int32_t count = 1;
  for (long at = 0; at < length;) {
    const unsigned char c = bytes[at];
    if (EndsLine(c)) {
      ++count;
      ++at;
      continue;
    }
    if (c == current) {
      ++count;
    } else {
      // A letter that comes back after another one takes the offset and count of its latest run.
      if (index[c].offset != -1) result = 1;
      index[c].offset = int32_t(at);
      if (current >= 0) index[current].count = count;
      count = 1;
      current = c;
    }
    while (at < length && !EndsLine(bytes[at])) ++at;
    ++at;
  }
  // A count is stored only when the next letter starts, so the last run is closed here.
  if (current >= 0) index[current].count = count;
  return result;
}
