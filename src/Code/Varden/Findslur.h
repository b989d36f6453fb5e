// findslur: the slur and tie finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDSLUR_H
#define TALLOWMERE_CODE_VARDEN_FINDSLUR_H

void findslur_find();
int findslur_count();  // objects found
int findslur_getcomparablecost(int i);
void findslur_tidyup();

#endif
