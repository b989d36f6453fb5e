// ambigres: resolving the ambiguities between candidates. Not built yet:
// with an empty candidate graph there is nothing to delete or erase.
#ifndef TALLOWMERE_CODE_VARDEN_AMBIGRES_H
#define TALLOWMERE_CODE_VARDEN_AMBIGRES_H

void ambigres_needsdeletion(int pass);
// Erases the accepted lines and noteheads from the page image.
void ambigres_copyeraseoflnh();
void ambigres_overlapremoval(int pass);
void ambigres_rejectremoval();
void ambigres_fixtwovoiceclumps();
void ambigres_tidyup();

#endif
