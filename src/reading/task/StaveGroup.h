// Finishing a stave group: the passes that settle a system's records after
// its staves' finders ran, then writing its items into the page's streams.
#ifndef TALLOWMERE_READING_TASK_STAVEGROUP_H
#define TALLOWMERE_READING_TASK_STAVEGROUP_H

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"
#include "reading/StaveGeometry.h"  // getStavefromGroup, numStavesinGroup

// False when a pass was cancelled or failed; the counts are then left.
bool FinishStaveGroup(char* image, char* lineFree, int words, int rows, stave* staves, int* n, note* notes,
                      int* noteCount, symbol* symbols, int* symbolCount, slurtie* slurs, int* slurCount,
                      hairpin* hairpins, int* hairpinCount, text16* shorts, int* shortCount, text256* longs,
                      int* longCount, guitarframe* frames, int* frameCount, int g);

// Staves of the group that are not tablature.
int numNormalStavesinGroup(const stave* staves, int count, int first);
void removeStave(stave* staves, int* count, int s);

// Ends every stave of the group at page stave g with a barline: a stave
// whose last live barline has a note or rest after it, or that has none,
// gets a single barline right of all its records (a score's system must
// close its bars). Clefs and signatures after a barline (courtesy ones)
// leave the stave closed. The symbol capacity rule holds.
void closeStaveEnds(const stave* staves, int n, int g, const note* notes, int noteCount, symbol* symbols,
                    int* symbolCount);

#endif
