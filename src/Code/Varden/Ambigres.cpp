// ambigres: see Ambigres.h.
#include "Code/Varden/Ambigres.h"

void ambigres_needsdeletion(int) {}
void ambigres_copyeraseoflnh() {}
void ambigres_overlapremoval(int) {}
void ambigres_rejectremoval() {}
void ambigres_fixtwovoiceclumps() {}
void ambigres_tidyup() {}
