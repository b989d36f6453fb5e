// The texts found on a page being read: short and long text records and the
// references that notes and symbols hold to them.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_TEXTRECORDS_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_TEXTRECORDS_H

#include <cstdint>

// Zero-terminated texts of at most 15 and 159 units; a text that fills its
// array without a terminator is read to the array's end only.
struct text16 {
  char16_t text[16];
  uint16_t type;  // 255 once used
  int16_t left, top, right, bottom;
  int16_t baseline;
  int16_t edgeDistance;  // page-number candidates: distance from the nearer side edge
  uint8_t flags;         // bit 1: from the engine
  int16_t extra;         // a repeat ending's bar count; 0 unless set
};

struct text256 {
  char16_t text[160];
  uint16_t type;
  int16_t left, top, right, bottom;
  int16_t baseline;
  int16_t edgeDistance;
  uint8_t flags;
  int16_t extra;
};

constexpr uint16_t kTextUsed = 255;
constexpr int32_t kLongTextBase = 4096;  // a reference at or above it names a long text

struct PageTexts {
  text16* shorts = nullptr;
  text256* longs = nullptr;
  int shortCount = 0, longCount = 0;
};

// The type, first unit and box of the text a reference names; false for a
// reference outside the arrays.
struct TextView {
  uint16_t type;
  char16_t first;
  int16_t left, top, right, bottom, baseline;
  const char16_t* text;
};
bool ResolveText(const PageTexts& texts, int32_t ref, TextView* out);

#endif
