// findbeam: the beam finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDBEAM_H
#define TALLOWMERE_CODE_VARDEN_FINDBEAM_H

void findbeam_find();
int findbeam_count();  // objects found
int findbeam_getcomparablecost(int i);
void findbeam_tidyup();

#endif
