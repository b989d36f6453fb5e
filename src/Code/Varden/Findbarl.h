// findbarl: the barline finder.
//
// A barline is a vertical bar crossing a stave from its top line to its
// bottom line. Each stave's columns are projected onto its spaces (the
// black count of each space's middle part per column); columns whose
// spaces are mostly black start candidates, whose edges come from the
// changes of the projection and whose cost from the edges' strength and
// the white gaps along the bar. Barlines of neighbouring staves of one
// system that continue through the gap are joined; an unjoined one that
// looks like a stem or other line running on beyond a lower stave of a
// system, or one too costly to stand alone, is dropped, until no more
// drop. Joined barlines end with half their cost.
//
// The list is ordered by (stave, left, right); its indices are the ones
// the point index (types 8 top and 9 bottom) holds. The store is kept
// from page to page. An index out of [0, count) is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDBARL_H
#define TALLOWMERE_CODE_VARDEN_FINDBARL_H

#include "Code/Varden/Pixerase.h"

void findbarl_find();
int findbarl_count();  // barlines found
int findbarl_getstave(int i);
int findbarl_getleftposn(int i);
int findbarl_getrightposn(int i);  // one past the last column
int findbarl_isjoinedabove(int i);
int findbarl_isjoinedbelow(int i);
// The ends: the rows of the stave's top and bottom lines at the middle
// column (left + right) / 2.
void findbarl_gettop(int i, int* row, int* column);
void findbarl_getbottom(int i, int* row, int* column);
int findbarl_getwidth(int i);  // 1/1024 pixel
int findbarl_getcouldbethinbar(int i);  // narrower than 33 % of the spacing
int findbarl_ismultistave(int i);
int findbarl_getcomparablecost(int i);  // lower is better
// The shape covering the bar and, when it joins the stave below, the gap.
void findbarl_makeerasureshape(int i, erasureshape* out);
void findbarl_remove(int i);  // its two points out of the point index
void findbarl_tidyup();

#endif
