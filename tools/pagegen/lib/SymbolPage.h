// Pages of music symbols whose classes and boxes are known exactly.
//
// The classes come from tools/learned/music-classes.tsv: each names its
// glyphs (or a recipe), the anchor and the stave places it is drawn at.
// A page is a stave page (StavePage.h) with symbols walked along every
// stave at their places, each next to others: drawn grey from the font,
// scaled by up to 7 %, turned by up to 2 degrees, sometimes blurred,
// thresholded at 0.35-0.65 and grown or thinned by a pixel. Noteheads come
// with stems on either side, ledger lines, seconds, dots and accidentals
// near; negatives (letters, stems, beam and slur pieces, heads with stems)
// may be mixed in. With braces, groups of 2-4 staves are joined by a
// barline and braced (or bracketed) left of it.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_SYMBOLPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_SYMBOLPAGE_H

#include <string>
#include <vector>

#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct SymbolClass {
  int code = 0;       // type code; 800 the brace
  int headtype = -1;  // >= 0: a notehead type (the line's code is "nh:N")
  std::string name;
  bool oldOnly = false;
  std::string font;    // "emmentaler", "emmentaler-brace" or a file name
  std::string kind;    // glyph, seq, set, text, ending
  std::vector<std::string> parts;
  bool centre = false;
  std::vector<int> places;
  double scale = 1;
};

// Reads the class table; false with a message naming the bad line.
bool ReadSymbolClasses(const std::string& path, std::vector<SymbolClass>* out, std::string* error);
std::string DefaultClassTable();  // the table of the source tree

// Draws one symbol of a class at a stave spacing (grey, origin set). The
// optical size picks the Emmentaler file ("emmentaler-<size>.otf").
bool DrawSymbol(GlyphSource& glyphs, const SymbolClass& c, double spacing, int opticalSize, double degrees,
                GreyImage* out, std::string* error);

struct SymbolPageOptions {
  StaveOptions staves;               // spacing, thickness, seed, size ...
  std::vector<const SymbolClass*> classes;
  std::vector<int> opticalSizes = {20};
  double thresholdLow = 0.35, thresholdHigh = 0.65;
  bool degrade = true;               // scale, turn, blur, grow or thin
  double negatives = 0;              // share of places given to a negative
  bool braces = false;
  // A time-signature digit comes with the other half of its signature,
  // and the accidental and dot drawn with a head are symbols of the
  // truth. Pages to
  // measure the engine on want both; the learned references are trained
  // without (their pages stay as they were made).
  bool companions = false;
  // Semibreves now and then stacked in chords of thirds (the learned
  // references' head pages).
  bool semibreveChords = false;
  // Clefs as scores set them: the full-size clef only as a stave's first
  // symbol, the small change clef only from twelve spaces on (a clef
  // picked in between is picked again). Off, any clef glyph goes
  // anywhere (the learned references' pages stay as they were made).
  bool scoreClefs = false;
};

struct TruthSymbol {
  int code = 0;       // 0 for a negative
  int headtype = -1;  // notehead type, or -1
  std::string what;   // the class name, or the kind of negative
  int left = 0, top = 0, right = 0, bottom = 0;  // right, bottom excluded
  int stave = 0;
  int place = 0;      // half spaces from the middle line
  int centreRow = 0;  // the middle of the head (noteheads)
};

struct SymbolPage {
  StavePage page;
  std::vector<TruthSymbol> symbols;
  std::vector<int> braceToNext;  // per stave: 1 braced to the next, 2 bracketed
};

bool MakeSymbolPage(GlyphSource& glyphs, const SymbolPageOptions& o, SymbolPage* out, std::string* error);
std::string SymbolTruthJson(const SymbolPage& p);

// A look at every class: three sizes a class, each with its box.
bool MakeSymbolSheet(GlyphSource& glyphs, const std::vector<SymbolClass>& classes, GreyImage* out,
                     std::string* error);
// An 8-bit grey PNG (0 black as drawn ink: the image is inverted).
bool WriteGreyPng(const GreyImage& image, const std::string& path, std::string* error);

}  // namespace pagegen

#endif
