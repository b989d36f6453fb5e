// vardread: the reading run after the staves.
//
// With the page image in the engine and its staves final (found by the
// engine or handed over by the application), VardenReadAfterStaves runs
// every finder in a fixed order, prunes the candidates and builds the
// score model (Mscript.h). Lines that cross the stave lines (ledgers,
// barlines, heads, beams, stems, slurs) are found on the full image; the
// stave lines and those objects are then erased so that the fixed-size
// symbols stand apart as components; the unerased image comes back before
// the tuplet brackets are looked for.
//
// Progress values are trunc(scale x v) for v = 30, 34, 37, 44, 58, 74, 84,
// 90, 97, 100. After every step carry-on(1) is asked; a 0 ends the run at
// once. Results: 0 every step ran, 1 stopped, 2 a failed check or lack of
// memory inside a step, or a caller without the engine lock (the engine
// is tidied).
#ifndef TALLOWMERE_CODE_VARDEN_VARDREAD_H
#define TALLOWMERE_CODE_VARDEN_VARDREAD_H

#include "Code/Varden/Varden.h"

enum { VARDREAD_NOFSTEPS = 38 };

int VardenReadAfterStaves(float scale, varden_progress progress, varden_carryon carryon);

// The name of step k (1 to 38), or null; the step whose name is `name`, or 0.
const char* vardread_stepname(int k);
int vardread_stepnumber(const char* name);

#endif
