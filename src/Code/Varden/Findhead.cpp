// findhead: see Findhead.h.
#include "Code/Varden/Findhead.h"

#include "Code/Varden/Environ.h"

namespace {
int found = 0;
}

void findhead_find() { found = 0; }
int findhead_count() { return found; }
int findhead_getcomparablecost(int i) {
  tm_insist(i >= 0 && i < found);
  return 0;
}
void findhead_getheadposition(int i, int* stave, int* pitchposn, int* left, int* right) {
  tm_insist(i >= 0 && i < found);
  *stave = *pitchposn = *left = *right = 0;
}
void findhead_tidyup() { found = 0; }
