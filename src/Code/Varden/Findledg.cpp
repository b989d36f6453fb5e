// findledg: see Findledg.h.
#include "Code/Varden/Findledg.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findledg_find() { found = 0; }
int findledg_count() { return found; }
void findledg_tidyup() { found = 0; }
