// findbarl: see Findbarl.h.
#include "Code/Varden/Findbarl.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findbarl_find() { found = 0; }
int findbarl_count() { return found; }
void findbarl_tidyup() { found = 0; }
