// Pages of noteheads, ledger lines, stems and barlines whose every object
// is known exactly.
//
// A stave page (StavePage.h) of five-line staves, grouped into braced
// systems of two, carries notes drawn from Emmentaler: solid, open,
// semibreve and grace heads on lines and spaces up to the space beyond the
// fourth ledger line on either side, stems on the right going up or on the
// left going down, seconds (a head a step away on the other side of the
// stem), dots and accidentals near the heads, and barlines at the same
// columns through every stave of a system, joined through the gaps of a
// braced system. The truth lists each kind in the objects' shared format
// (page pixels, right and bottom excluded; pitch positions in half spacings
// from the middle line downward).
#ifndef TALLOWMERE_TOOLS_PAGEGEN_NOTESPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_NOTESPAGE_H

#include <string>
#include <vector>

#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct NotesPageOptions {
  uint64_t seed = 1;
  int dpi = 300;
  double spacing = 0;  // px; 0: 20 px at 300 dpi, in proportion
  int staves = 4;      // a multiple of the system size is not needed
  int thickness = 0;   // px; 0: about 8 % of the spacing, at least 1
  int width = 0;       // px; 0: 48 spacings
  int opticalSize = 20;
};

std::string CheckNotesOptions(const NotesPageOptions& o);

struct TruthHead {
  int stave = 0, p = 0, left = 0, right = 0, top = 0, bottom = 0, row = 0, type = 0;
};
struct TruthLedger {
  int stave = 0, p = 0, left = 0, right = 0, row = 0;
};
struct TruthBarline {
  int stave = 0, left = 0, right = 0, top = 0, bottom = 0;
  bool below = false;  // joined to the next stave
};
struct TruthBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct NotesPage {
  StavePage page;
  std::vector<int> braceToNext;  // per stave: 1 braced to the next
  std::vector<TruthHead> heads;
  std::vector<TruthLedger> ledger;
  std::vector<TruthBarline> barlines;
  std::vector<TruthBox> stems;
};

bool MakeNotesPage(GlyphSource& glyphs, const NotesPageOptions& o, NotesPage* out, std::string* error);
std::string NotesTruthJson(const NotesPage& p);

}  // namespace pagegen

#endif
