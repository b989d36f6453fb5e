// findbarl: the barline finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDBARL_H
#define TALLOWMERE_CODE_VARDEN_FINDBARL_H

void findbarl_find();
int findbarl_count();  // objects found
void findbarl_tidyup();

#endif
