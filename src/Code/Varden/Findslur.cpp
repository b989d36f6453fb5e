// findslur: see Findslur.h.
#include "Code/Varden/Findslur.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findslur_find() { found = 0; }
int findslur_count() { return found; }
int findslur_getcomparablecost(int i) {
  tm_insist(i >= 0 && i < found);
  return 0;
}
void findslur_tidyup() { found = 0; }
