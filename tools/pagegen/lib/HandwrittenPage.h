// Handwriting-like pages of staves: a stave page (pagegen staves) with
// straight pen strokes crossing its lines at every angle but the nearly
// level, then degraded as a pen and a slanting hand would: every stroke
// and line thickened, the whole page sheared sideways, the lines
// optionally dotted. The lines and the strokes are kept as layers of their
// own, so that a stave-line remover can be measured on them.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_HANDWRITTENPAGE_H
#define TALLOWMERE_TOOLS_PAGEGEN_HANDWRITTENPAGE_H

#include <cstdint>
#include <string>

#include "pagegen/lib/StavePage.h"

namespace pagegen {

struct HandwrittenOptions {
  uint64_t seed = 1;
  int staves = 8;
  double spacing = 20;
  int thickness = 2;   // of the lines before thickening
  int pen = 3;         // stroke width before thickening
  int strokes = 24;    // per stave
  int thicken = 1;     // px added below every black pixel
  double shear = 0.1;  // columns moved per row from the page's middle row
  bool dotted = false;
  int dpi = 300;
};

// The ranges taken; empty when the options are inside them.
std::string CheckHandwrittenOptions(const HandwrittenOptions& o);

// `symbols` holds the strokes. Truth staves are those after the shear:
// each spans the columns where all its lines run.
StavePage MakeHandwrittenPage(const HandwrittenOptions& o);

// Thickens (downwards) and shears a layer as the page is degraded.
Bitmap DegradeLayer(const Bitmap& in, int thicken, double shear);

}  // namespace pagegen

#endif
