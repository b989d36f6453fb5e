// posnscal: the typographic measures of the line being read and the
// weeding of the letters' candidates by them.
//
// From the candidates of every letter (each voting with its probability
// for where its class puts the measure) come the capital height, the en
// width and, per 256-column cell, the baseline, x-height line and capital
// line, each with a reliability 0..1000. Candidates whose size or position
// does not fit are removed, then those far behind the best.
#ifndef TALLOWMERE_CODE_VARDEN_POSNSCAL_H
#define TALLOWMERE_CODE_VARDEN_POSNSCAL_H

#include <cstdint>

#include "Code/Varden/Candlist.h"

// Sets the measures of the line from the letters of `path` (text scale T).
void posnscal_weedout(const segpath* path, int textscale);
int posnscal_setupforline();
int posnscal_getaBht();
int posnscal_aBhtreliability();
int posnscal_enwidth();
int posnscal_enwidthreliability();
// Baseline row of the first letter whose centre is not left of `column`,
// else of the last letter.
int posnscal_getabot(int column);
// Position distances and weeding for a letter classified after the line's.
void posnscal_addpdists(candlistrec* list);
// Removes the candidates far behind the best (sorting them first).
void posnscal_weedoutclist(candlistrec* list);
// The smoothing of per-cell log sums across neighbouring cells (an end
// cell: twice its own plus its neighbour's, over 3).
void posnscal_smoothcells(int64_t* sums, int ncells, int nbins);
void posnscal_linedone();
void posnscal_tidyup();

#endif
