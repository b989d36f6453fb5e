// findstem: the stem finder.
//
// Narrow horizontal black runs with the same ends in consecutive rows stack
// into sections; sections that continue one another with a steady centre
// and width form line segments; segments of one line across small white
// gaps join into stem clusters at a statistical cost. Each cluster is then
// judged row by row against four profiles of a stem (free, hidden by
// something black on its left, on its right, on both), extended while it
// stays black, its free end moved to the beam it meets when a notehead sits
// at its other end, charged for shortness and stored when cheap enough.
// Ends go into the point index (types 6 top, 7 bottom). Columns of a stem
// at a row follow its (deskewed, smoothed) centre. An index out of
// [0, count) is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDSTEM_H
#define TALLOWMERE_CODE_VARDEN_FINDSTEM_H

#include "Code/Varden/Pixerase.h"

void findstem_find();
int findstem_count();  // stems found
int findstem_getnofstems();
void findstem_gettop(int i, int* row, int* column);
void findstem_getbottom(int i, int* row, int* column);  // its last row
int findstem_getwidth(int i);                           // 1/1024 pixel
int findstem_getcomparablecost(int i);
// 1 when its longest white gap is below 16 % of the spacing.
int findstem_getsureextent(int i);
// Appends the part from the top to row y and the part from y + 1 to the
// bottom, both entered in the point index; stem i stays as it was.
void findstem_splitstem(int i, int y, int* upper, int* lower);
// The end moves to row y when y lies strictly between the two ends.
void findstem_movebottomup(int i, int y);
void findstem_movetopdown(int i, int y);
void findstem_remove(int i);  // its two points out of the point index
void findstem_makeerasureshape(int i, erasureshape* out);
void findstem_tidyup();

// For tests of the stages after the finder: stores one stem from its two
// ends as the finder would and enters its points; answers its index.
int findstem_storestem(int toprow, int topcol, int botrow, int botcol, int width);

// The rules the finder applies, for its tests.
// The fit (0 to 1) of row y to a stem whose centre is at page column
// centre / 1024 (1/1024 px) with mean width w (1/1024 px); *model gets the
// best profile: 0 free, 1 hidden left, 2 hidden right, 3 hidden both.
double findstem_rowfit(int y, int centre, int w, int* model);

#endif
