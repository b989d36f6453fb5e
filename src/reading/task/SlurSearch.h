// The slurs, ties and hairpins of a stave group: the engine's curves of the
// group's system and the hairpins of each of its staves, then the lines the
// tracer follows in a band round each stave, assembled into curves and
// hairpin lines, with their ends attached to notes and the hairpin lines
// paired.
#ifndef TALLOWMERE_READING_TASK_SLURSEARCH_H
#define TALLOWMERE_READING_TASK_SLURSEARCH_H

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// Sets *curveCount to 0 and fills the curves and hairpin records of the
// group from page stave g; nothing when slurs are not read or the page is
// handwritten. False only when the read was stopped.
bool FindSlursTies(const char* image, int lastWord, int lastRow, const stave* staves, int staveCount, note* notes,
                   int* noteCount, symbol* symbols, int* symbolCount, slurtie* curves, int* curveCount,
                   hairpin* hairpins, int* hairpinCount, int g, const text16* shorts, int shortCount,
                   const text256* longs, int longCount);

// Tests: the two trace buffers cannot be had (message 458).
extern bool g_FailSlurBuffers;

#endif
