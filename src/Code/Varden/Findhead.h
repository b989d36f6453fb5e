// findhead: the notehead finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDHEAD_H
#define TALLOWMERE_CODE_VARDEN_FINDHEAD_H

void findhead_find();
int findhead_count();  // objects found
int findhead_getcomparablecost(int i);
// The stave and pitch position of head i and its left and right column.
void findhead_getheadposition(int i, int* stave, int* pitchposn, int* left, int* right);
void findhead_tidyup();

#endif
