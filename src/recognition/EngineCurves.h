// The engine's slurs and hairpins taken into the page's curve and hairpin
// records, stave group by stave group, before the application's own search.
#ifndef TALLOWMERE_RECOGNITION_ENGINECURVES_H
#define TALLOWMERE_RECOGNITION_ENGINECURVES_H

#include <cstdint>
#include <utility>

#include "Code/Varden/Mscript.h"
#include "reading/PageRecords.h"

// Whether the engine's curves and hairpins are taken; fixed for a run.
extern bool g_UseVardenSlursTies;  // on
extern bool g_UseVardenHairpins;   // on

// The recognisers hold at most this many curves and hairpin records (the
// arrays keep 16 more).
constexpr int kSlurLimit = 512;
constexpr int kHairpinLimit = 768;

// The centre (row, column) of the circle an engine slur lies on; a negative
// radius puts it below the chord, so the slur bows upwards.
std::pair<int32_t, int32_t> slurarccentre(const MScriptSlurEtc& slur);

// Appends the engine's slurs of `system` of the page being read to `slurs`
// from *count on, while fewer than 512 are held. Returns 1.
int Varden_FindSlursTies(int system, slurtie* slurs, int* count);
// Appends two lines per engine hairpin of stave `staveInSystem` of `system`
// from *count on, while the count is at most 766; other dynamics are
// passed over. The last argument is not used. Returns 1.
int Varden_FindHairpins(int system, int staveInSystem, hairpin* hairpins, int* count, int);

#endif
