// barcalcs: the bars of every system from the barlines found.
//
// Barlines crossing a stave are grouped into sets of up to four lines; the
// sets that more than half of a system's staves share become the system's
// bars, their types (single, double, repeats, thin-thick) voted over the
// staves. Each bar of each stave is filled with its contents (Barcalcsi.h)
// and closed by its barline; a system that ends without a barline gets an
// invented one at its staves' mean end.
#ifndef TALLOWMERE_CODE_VARDEN_BARCALCS_H
#define TALLOWMERE_CODE_VARDEN_BARCALCS_H

// Needs the score model's page (Mscript.h), the barline finder's results,
// the point index and the fixed-size symbol store.
void barcalcs_interp();
// Frees the working arrays and the bar stores.
void barcalcs_tidyup();

#endif
