// ambigres: what the files of the module share among themselves.
#ifndef TALLOWMERE_CODE_VARDEN_AMBIGRESI_H
#define TALLOWMERE_CODE_VARDEN_AMBIGRESI_H

// A notehead joined to a stem.
struct ambigres_stemhead {
  int index;
  int vertex;
  int onstem;  // 9 top end, 10 bottom end, 11 along
  int onhead;  // 4 or 6
  int weight;
  int row;
};
enum { AMBIGRES_HEADSOFSTEM = 30 };

// The noteheads joined to a stem, at most 30, by centre row, top first.
int ambigres_headsofstem(int stem, ambigres_stemhead out[AMBIGRES_HEADSOFSTEM]);
// Whether the stem could carry two voices: no head at an end, heads on
// both sides at the same or neighbouring positions.
int ambigres_couldbetwovoicestem(int stem);
// The row to cut such a stem at, between the voices (1), or 0 when there is
// no row inside the stem to cut at.
int ambigres_twovoicecutrow(int stem, int* row);
// How near the cut row a head may lie and still go with the stem at its
// right to the upper part (a quarter of the spacing there).
int ambigres_twovoicetolerance(int row, int column);
// Whether a head of centre row `row` with code `onhead` goes to the upper
// part of a stem cut at `cutrow`.
int ambigres_goestoupperpart(int cutrow, int tolerance, int row, int onhead);
// Overlap removal on a graph that is to be restored: objects stay in their
// owners' lists and the page's report counts are left as they were.
void ambigres_privateoverlapremoval();

// The two halves of the two-voice pass, for its tests: cutting the stems
// that carry two voices, and sharing the heads between an up-stem and a
// down-stem.
void ambigres_dotwovoicestems();
void ambigres_splittwostemheads();
// Breve and semibreve symbols standing alone become noteheads.
void ambigres_stemlessheadsfromsymbols();

#endif
