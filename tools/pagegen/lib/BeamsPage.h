// Pages of beamed note groups whose beams, stems and heads are known exactly.
//
// Staves as StavePage draws them, then on each stave groups of 2 to 8 notes
// joined by 1 to 4 beams at slopes up to 0.5, stems up or down, some notes
// chords of two heads, some with a hook (a short beam on one stem), heads
// beyond the stave with their ledger lines, so that stems run through them.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_BEAMSPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_BEAMSPAGE_H

#include <string>
#include <vector>

#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct BeamsOptions {
  uint64_t seed = 1;
  int dpi = 300;
  int staves = 6;
  double noise = 0;
  double skewDegrees = 0;
  int width = 0, height = 0;  // 0: A4 at the resolution
};

struct TruthBeam {
  double leftRow, leftCol, rightRow, rightCol, thickness;
  bool half;
};
struct TruthStem {
  int left, right, top, bottom;  // right and bottom excluded
  bool up;
};
struct TruthHead {
  int stave, p, left, right, top, bottom, row, stem;
};

struct BeamsPage {
  StavePage staves;
  StaveOptions staveOptions;
  std::vector<TruthBeam> beams;
  std::vector<TruthStem> stems;
  std::vector<TruthHead> heads;
  std::vector<std::vector<int>> beamStems;  // the stems each beam joins
};

std::string CheckBeamsOptions(const BeamsOptions& o);
BeamsPage MakeBeamsPage(const BeamsOptions& o);
std::string BeamsTruthJson(const BeamsPage& p);

}  // namespace pagegen

#endif
