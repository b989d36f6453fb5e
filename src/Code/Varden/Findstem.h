// findstem: the stem finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDSTEM_H
#define TALLOWMERE_CODE_VARDEN_FINDSTEM_H

void findstem_find();
int findstem_count();  // objects found
int findstem_getcomparablecost(int i);
void findstem_tidyup();

#endif
