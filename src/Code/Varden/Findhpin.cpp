// findhpin: see Findhpin.h.
#include "Code/Varden/Findhpin.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findhpin_find() { found = 0; }
int findhpin_count() { return found; }
void findhpin_tidyup() { found = 0; }
