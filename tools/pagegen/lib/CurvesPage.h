// Pages of slurs, ties, hairpins and tuplet brackets whose ends are known
// exactly.
//
// A stave page (StavePage.h, staves in systems of two) gets, along every
// stave, groups of notes (filled heads with stems) carrying: slurs above or
// below them within the stave and over its lines, ties between heads of one
// pitch, slurs from the upper stave of a system to the lower, ties running
// from a system's last note to the page's edge, hairpins of either
// direction and several sizes under the stave, and tuplet brackets over or
// under notes with their hooks towards the notes, whole with the number
// above or below them or broken around it. Slurs are drawn thin at the
// ends and thicker in the middle; everything comes from the page's seed.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_CURVESPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_CURVESPAGE_H

#include <string>
#include <vector>

#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct TruthSlur {
  int leftRow = 0, leftCol = 0, rightRow = 0, rightCol = 0;  // the ends' middles, last column included
  bool above = false;  // bulges upward
  bool tie = false;
};

struct TruthHairpin {
  int left = 0, top = 0, right = 0, bottom = 0;  // right, bottom excluded
  bool cres = false;  // opens to the right
};

struct TruthTuplet {
  int leftRow = 0, leftCol = 0, rightRow = 0, rightCol = 0;  // the line's rows; rightCol excluded
  bool up = false;  // hooks rise from the line
  bool leftHook = false, rightHook = false;
};

struct CurvesPage {
  StavePage page;
  std::vector<TruthSlur> slurs;
  std::vector<TruthHairpin> hairpins;
  std::vector<TruthTuplet> tuplets;
};

// o.systems is set to pairs of staves; o.symbols is not used.
CurvesPage MakeCurvesPage(StaveOptions o);
std::string CurvesTruthJson(const CurvesPage& p, const StaveOptions& o);

}  // namespace pagegen

#endif
