// findbeam: see Findbeam.h.
#include "Code/Varden/Findbeam.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findbeam_find() { found = 0; }
int findbeam_count() { return found; }
int findbeam_getcomparablecost(int i) {
  tm_insist(i >= 0 && i < found);
  return 0;
}
void findbeam_tidyup() { found = 0; }
