// findscal: the page's stave-spacing scale.
//
// Every length threshold of the recognisers is a percentage of a stave
// spacing. The page keeps two spacings (1/1024 pixel): the dominant one,
// which the percent forms use, and the largest. Both are set by the stave
// finder when it finishes a page and stay until the next page's finder
// overwrites them (there is no tidy-up).
//
// The whole-pixel forms round to nearest with halves away from zero, and
// give -p exactly minus the result of p. Percentages of magnitude above
// 20,479 are first rounded to whole hundreds, so that the product stays in
// range (25,000 % of 71,680 is 250 x 71,680 / 1,024 = 17,500).
#ifndef TALLOWMERE_CODE_VARDEN_FINDSCAL_H
#define TALLOWMERE_CODE_VARDEN_FINDSCAL_H

void findscal_setdominant(int spacing);
void findscal_setmaximum(int spacing);
int findscal_getspacing();
int findscal_getmaximum();

// p % of a spacing in whole pixels (the rule above).
int findscal_percentof(int p, int spacing);
int findscal_percent(int p);
// p % of stave s's own spacing (the stave index is the stave finder's check).
int findscal_forstavepercent(int s, int p);
// p % of the spacing of the stave nearest to (row, column).
int findscal_forposnpercent(int row, int column, int p);
int findscal_forbiggeststavepercent(int p);
// p % of the dominant spacing in 1/1024 pixel, rounding half up; p < 0 is
// a failed check.
int findscal_fxdpt_percent(int p);
double findscal_asdoublepercent(int p);

#endif
