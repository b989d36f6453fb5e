// The style marks a recognised text carries in its leading control codes.
//
// A text may begin with a run of control codes (units below 32 or from 127
// to 159) that carry its style. Two are read: code 15 and code 13. Merging
// neighbouring texts and lyric alignment compare them; the line reader
// writes them.
#ifndef TALLOWMERE_PAGETEXT_FONTINFO_H
#define TALLOWMERE_PAGETEXT_FONTINFO_H

#include <cstdint>

// Five style bytes: [0] set by a leading code 15, [2] by a leading code 13;
// the others stay 0.
struct OCRFONTINFO {
  uint8_t style[5];
};

// Clears `info` and reads the run of control codes at the start of `text`
// (zero-terminated UTF-16) into it; only that leading run counts. A null
// text reads as empty. Always true.
bool GetFontInfo(const char16_t* text, OCRFONTINFO* info);

#endif
