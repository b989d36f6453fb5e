// barcalcs: the bars of every system from the barlines found. So far the
// barline finder finds none, so every stave gets the one bar a system
// without barlines has: an invented Single barline at the staves' mean end.
#ifndef TALLOWMERE_CODE_VARDEN_BARCALCS_H
#define TALLOWMERE_CODE_VARDEN_BARCALCS_H

// Needs the score model's page (Mscript.h).
void barcalcs_interp();
void barcalcs_tidyup();

#endif
