// findtupb: see Findtupb.h.
#include "Code/Varden/Findtupb.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findtupb_find() { found = 0; }
int findtupb_count() { return found; }
void findtupb_tidyup() { found = 0; }
