// findtext: see Findtext.h.
#include "Code/Varden/Findtext.h"

namespace {
int noflyriclines = 0;
int nofstavetexts = 0;
}

void findtext_find(int, int) { noflyriclines = nofstavetexts = 0; }
int findtext_noflyriclines() { return noflyriclines; }
int findtext_nofstavetexts() { return nofstavetexts; }
void findtext_tidyup() { noflyriclines = nofstavetexts = 0; }
