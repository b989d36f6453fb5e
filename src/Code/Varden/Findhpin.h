// findhpin: the hairpin finder.
//
// A hairpin (crescendo or diminuendo wedge) is two straight lines meeting
// at a point and opening to one side. Each connected component of the
// unerased page (Concmpts.h, while origccs holds them) is tested whole: its
// size against the spacing, its column runs (text and note clusters have
// many), the side it opens to (the extent-weighted mean column), then the
// apex and open-end rows of the two lines and how many column runs lie on
// the two model lines through them. A hairpin keeps the component's box.
//
// The list is kept from page to page until the tidy-up; an index out of
// [0, count) is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDHPIN_H
#define TALLOWMERE_CODE_VARDEN_FINDHPIN_H

#include "Code/Varden/Shape.h"

void findhpin_find();
int findhpin_count();  // hairpins found
int findhpin_nofhpins();
int findhpin_gettop(int i);
int findhpin_getbottom(int i);  // one past the last row
int findhpin_getleft(int i);
int findhpin_getright(int i);  // one past the last column
int findhpin_getiscres(int i);  // 1 crescendo (opens to the right), 0 diminuendo
// The test of one component: +1 crescendo, -1 diminuendo, 0 no hairpin.
int findhpin_testshape(const shaperecord* shape);
void findhpin_tidyup();

#endif
