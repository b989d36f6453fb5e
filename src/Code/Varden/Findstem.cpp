// findstem: see Findstem.h.
#include "Code/Varden/Findstem.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findstem_find() { found = 0; }
int findstem_count() { return found; }
int findstem_getcomparablecost(int i) {
  tm_insist(i >= 0 && i < found);
  return 0;
}
void findstem_tidyup() { found = 0; }
