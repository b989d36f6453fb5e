// findtupb: the tuplet bracket finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDTUPB_H
#define TALLOWMERE_CODE_VARDEN_FINDTUPB_H

void findtupb_find();
int findtupb_count();  // objects found
void findtupb_tidyup();

#endif
