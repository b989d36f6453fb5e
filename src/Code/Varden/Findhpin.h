// findhpin: the hairpin finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDHPIN_H
#define TALLOWMERE_CODE_VARDEN_FINDHPIN_H

void findhpin_find();
int findhpin_count();  // objects found
void findhpin_tidyup();

#endif
