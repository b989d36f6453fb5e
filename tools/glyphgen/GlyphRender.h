// Single glyphs with exact truth, for measuring the template character
// reader: the digits, "I" and "x" and look-alikes that are not characters
// (letters, noteheads, stem and barline pieces), rendered with FreeType in
// sans faces, thresholded to 1 bit, optionally with edge noise and with a
// stave line drawn through and erased as the line remover does. The box is
// the glyph's ink box (right and bottom excluded), as the tablature-number
// reader cuts it. The same arguments give the same glyph.
#ifndef TALLOWMERE_TOOLS_GLYPHGEN_GLYPHRENDER_H
#define TALLOWMERE_TOOLS_GLYPHGEN_GLYPHRENDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"

namespace glyphrender {

// The faces: tuning faces (the templates are measured on them), the
// held-out ones, then more tuning faces (added last, so the held-out glyphs
// stay the same). A face with `only` is sampled for those characters alone.
struct Face {
  const char* name;
  const char* path;
  bool heldout;
  const char* only = nullptr;
};
const std::vector<Face>& Faces();

// What is drawn: a character of a face, or one of the drawn confusers.
enum Shape { kChar = 0, kHead = 1, kHollowHead = 2, kStem = 3, kBarPiece = 4 };

struct Spec {
  int shape = kChar;
  char character = '0';  // for kChar
  int face = 0;
  int capheight = 20;  // pixels
  bool noise = false;  // ±1 px edge noise
  bool line = false;   // a stave line drawn through and erased
  int width = 100;     // a character drawn this many percent of its face's width
  uint64_t seed = 0;
};

struct Glyph {
  pagegen::Bitmap image;
  int left = 0, top = 0, right = 0, bottom = 0;  // the ink box
  std::string truth;  // the character, "" for a confuser
};

// False with a message when FreeType or the face is missing or the glyph
// came out empty.
bool Render(const Spec& spec, Glyph* out, std::string* error);

// The characters the templates read, and the letters that look like them.
extern const char kCharacters[];
extern const char kConfuserLetters[];

// A sample: every character and confuser of the faces with heldout == `heldout`
// at cap heights from `minCap` to `maxCap` in `capStep`, clean, with noise
// and with an erased line, seeded from `seed`; the characters once at each of
// `widths` (percent of the face's own width).
std::vector<Spec> Sample(bool heldout, int minCap, int maxCap, int capStep, uint64_t seed,
                         const std::vector<int>& widths = {100});

}  // namespace glyphrender

#endif
