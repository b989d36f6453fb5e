// Pages of barlines on staves that are not five-line staves (four- and
// six-line tablature, one-line percussion), every barline known exactly.
//
// A stave page (StavePage.h) without skew carries, in each system, barlines
// at shared columns: single thin bars, double thin bars, thick-thin and
// thin-thick pairs, and a thin-thick final barline at the end of the last
// system. Bars run from a stave's top line to its bottom line; on a
// one-line stave two spaces either side of the line, joined to a one-line
// stave next to it in the system. Between the bars stand what such staves
// carry: fret digits on the tablature lines, noteheads with stems on the
// percussion line. The truth lists each barline with the code a reader of
// the stave should give it (48 single, 54 two thin, 50 thick-thin, 51
// thin-thick, 55 the final barline of the page).
#ifndef TALLOWMERE_TOOLS_PAGEGEN_BARLINEPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_BARLINEPAGE_H

#include <string>
#include <vector>

#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct BarlinePageOptions {
  uint64_t seed = 1;
  int dpi = 300;
  double spacing = 0;        // px; 0: 20 px at 300 dpi, in proportion
  int staves = 8;
  int systems = 4;
  std::string lines = "mixed";  // "1", "4", "6", or "mixed" (each system a
                                // five-line stave first, then others)
  double noise = 0;
};

std::string CheckBarlineOptions(const BarlinePageOptions& o);

struct TruthBar {
  int stave = 0, left = 0, right = 0, top = 0, bottom = 0, code = 48;
};

struct TruthNote {
  int stave = 0, left = 0, top = 0, right = 0, bottom = 0;  // head and stem
};

struct BarlinePage {
  StavePage page;
  std::vector<TruthBar> bars;    // on staves other than five-line staves
  std::vector<TruthNote> notes;  // the percussion notes of one-line staves
};

bool MakeBarlinePage(GlyphSource& glyphs, const BarlinePageOptions& o, BarlinePage* out, std::string* error);
std::string BarlineTruthJson(const BarlinePage& p);

}  // namespace pagegen

#endif
