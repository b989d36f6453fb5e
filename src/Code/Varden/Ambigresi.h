// ambigres: what its source files share beyond the module's interface.
#ifndef TALLOWMERE_CODE_VARDEN_AMBIGRESI_H
#define TALLOWMERE_CODE_VARDEN_AMBIGRESI_H

enum { AMBIGRES_HEADSOFSTEM = 30 };

// A notehead joined to a stem: its index and vertex, the direction code on
// the stem (9 top end, 10 bottom end, 11 along) and on the head (4 or 6),
// the joint's weight and the head's centre row.
struct ambigres_stemhead {
  int index, vertex, onstem, onhead, weight, row;
};

// The noteheads joined to a stem, at most 30, top first; their count.
int ambigres_headsofstem(int stem, ambigres_stemhead out[AMBIGRES_HEADSOFSTEM]);
// No head at an end, and heads on both sides at one pitch position or
// one apart.
int ambigres_couldbetwovoicestem(int stem);

// The two halves of the two-voice pass, for its tests: cutting the stems
// that carry two voices, and sharing the heads between an up-stem and a
// down-stem.
void ambigres_dotwovoicestems();
void ambigres_splittwostemheads();
// Breve and semibreve symbols standing alone become noteheads.
void ambigres_stemlessheadsfromsymbols();

#endif
