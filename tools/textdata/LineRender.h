// Lines of text with their truth, for measuring the line reader: lyric
// syllables with hyphens, expressions and tempo marks, chord names and
// titles, rendered with FreeType in the fonts the letter trainer learns
// from and in the two families it never sees (Liberation Serif, DejaVu
// Sans), then thresholded to 1 bit. Every word's true text and ink box
// (right and bottom excluded) come with the image. The same arguments give
// the same line.
#ifndef TALLOWMERE_TOOLS_TEXTDATA_LINERENDER_H
#define TALLOWMERE_TOOLS_TEXTDATA_LINERENDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"

namespace linerender {

enum Kind { kLyrics = 0, kExpressions = 1, kChords = 2, kTitles = 3 };
const int kNKinds = 4;
const char* KindName(int kind);
// The reading mode each kind is read in (lyrics 0, expressions 1, chords 2,
// titles 1).
int KindMode(int kind);

struct Word {
  std::string text;  // the engine's 8-bit codes
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Line {
  pagegen::Bitmap image;
  std::string font;
  int heldout = 0;
  int capheight = 0;
  int baseline = 0;
  int kind = 0;
  std::vector<Word> words;
};

// A line of kind `kind`: its words drawn by `seed` from the kind's list,
// set in a training font (heldout 0) or a held-out family (1) at a cap
// height of 15..40 pixels. False when FreeType or the font is missing.
bool MakeLine(int kind, int heldout, uint64_t seed, Line* out, std::string* error);
// The same with the words, font (index in the family list of its group)
// and cap height given.
bool RenderWords(const std::vector<std::string>& words, int heldout, int font, int capheight, uint64_t seed,
                 Line* out, std::string* error);
int NFonts(int heldout);
// Long lines: `words` words of lyrics.
bool MakeLongLine(int words, int heldout, uint64_t seed, Line* out, std::string* error);

// Truth as one JSON line: {"font","heldout","capheight","kind","words":[{"text","box"}]}.
std::string TruthJson(const Line& line);
// UTF-8 of the engine's codes (the sharp and flat signs as such).
std::string Utf8(const std::string& codes);

}  // namespace linerender

#endif
