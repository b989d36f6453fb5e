// barcalcs, inside: the bar builder's two halves. Barcalcs.cpp finds the
// bars of every stave from the barlines; Barchord.cpp fills one bar with its
// chords, rests, tuplets, key and time signatures and clefs, after the
// page-wide attachment of accidentals, expression marks and rhythm dots.
#ifndef TALLOWMERE_CODE_VARDEN_BARCALCSI_H
#define TALLOWMERE_CODE_VARDEN_BARCALCSI_H

// Once a page, before the first bar: every accidental, expression mark and
// rhythm dot joined to its owner.
void addaccidentalstonheads();
void addexpressions();
void addrhythmdots();

// Builds and appends the contents of one bar of stave k of system y, the
// columns [leftx, rightx]; called after mscript_addemptybar.
void lookinbar(int y, int k, int leftx, int rightx);

// Clears the bar stores (the page's tidy-up).
void barcalcs_clearbarstores();

#endif
