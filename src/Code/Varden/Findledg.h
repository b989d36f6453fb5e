// findledg: the ledger-line finder. Not built yet: it finds nothing, so its list
// stays empty and every index given to it is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDLEDG_H
#define TALLOWMERE_CODE_VARDEN_FINDLEDG_H

void findledg_find();
int findledg_count();  // objects found
void findledg_tidyup();

#endif
