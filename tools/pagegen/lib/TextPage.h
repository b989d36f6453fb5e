// Pages of music with the texts a score carries, where a reader looks for
// them: a title and subtitle, the composer and lyricist above the first
// stave, the instrument names left of each system, lyrics and expression
// words between the staves, a page number and a notice below the last
// stave. The music (noteheads, stems, barlines) is kept inside the staves.
//
// The texts are drawn with FreeType in fonts of the URW base 35 and TeX
// Gyre families, thresholded to 1 bit, on a layer of their own: its
// 8-connected ink components are the exact truth of the shapes a text
// finder should box. The same options give the same page.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_TEXTPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_TEXTPAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct TextPageOptions {
  uint64_t seed = 1;
  int dpi = 300;
  int staves = 0;   // 0: chosen by the seed (2 to 8)
  int systems = 0;  // 0: chosen by the seed
};

// A box: right and bottom excluded.
struct InkBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct PlacedText {
  std::string kind;  // "title", "subtitle", "composer", "lyricist", "instrument", "lyric", "words", "page", "notice"
  std::string text;
  std::string font;
  InkBox box;
};

struct TextPage {
  StavePage staves;  // page, lines and music layers, stave truth
  Bitmap text;       // the texts alone
  std::vector<PlacedText> texts;
  std::vector<InkBox> components;  // of `text`, top to bottom, left to right
};

// False with a message when a font cannot be opened.
bool MakeTextPage(const TextPageOptions& o, TextPage* out, std::string* error);
// {"width","height","dpi","staves":[...],"texts":[{"kind","text","font","box"}],
//  "components":[[l,t,r,b],...]}
std::string TextPageTruthJson(const TextPage& p);
// The 8-connected components of a layer, as boxes.
std::vector<InkBox> ComponentBoxes(const Bitmap& b);

}  // namespace pagegen

#endif
