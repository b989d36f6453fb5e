// barcalcs: the contents of one bar. Not filled yet: every bar stays empty.
#include "Code/Varden/Barcalcsi.h"

void addaccidentalstonheads() {}
void addexpressions() {}
void addrhythmdots() {}
void lookinbar(int, int, int, int) {}
void barcalcs_clearbarstores() {}
