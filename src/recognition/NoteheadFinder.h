// The notehead finder: the heads of one stave of the page being read,
// appended to the page's note list. Candidate windows are proposed at every
// position of the stave and on up to five ledger lines above and below a
// five-line stave, the note reader classifies each, the survivors are
// tidied and their stems measured, and the engine's heads of the stave are
// added last. Tablature staves are left to the tablature reader.
#ifndef TALLOWMERE_RECOGNITION_NOTEHEADFINDER_H
#define TALLOWMERE_RECOGNITION_NOTEHEADFINDER_H

#include "reading/PageRecords.h"

// Reads stave s of the page image (rows of lastWord + 1 words, lastRow the
// last row); new heads carry `noteStave`, `groupFirst` is the group's first
// stave. True when the stave was read to its end (also when the note list
// filled up); false when the read was stopped or the reader's buffers could
// not be had (message 458).
bool FindNoteheads(char* image, int lastWord, int lastRow, stave* staves, int* staveCount, int s, note* notes,
                   int* noteCount, int noteStave, int groupFirst);

// Tests: the reader's buffers cannot be had.
extern bool g_FailNoteBuffers;

#endif
