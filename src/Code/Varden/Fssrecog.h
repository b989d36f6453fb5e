// fssrecog: the fixed-size symbol recogniser.
//
// The ink no finder has claimed, and the doubtful lines and noteheads that
// ambiguity resolution cut out (Fssatoms.h), is taken as atoms. Atoms lying
// close together are clustered (at most 8 a cluster); every way of cutting
// a cluster into connected groups (Fssdecom.h) is priced by classifying each
// group (Mclassif.h), and the cheapest cut wins. Its groups' readings enter
// the symbol store (Fxdszsym.h) and the candidate graph with overlap edges
// among themselves and to the lines and noteheads their ink covers; a line
// or notehead the winner took into a symbol is deleted from the graph.
//
// Sizes are percentages of the page's spacing: a symbol is at most
// min(499, 600 %) wide and min(499, 1000 %) high of the largest stave
// spacing; larger atoms are left out.
#ifndef TALLOWMERE_CODE_VARDEN_FSSRECOG_H
#define TALLOWMERE_CODE_VARDEN_FSSRECOG_H

#include "Code/Varden/Geometry.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Shape.h"

// 1 when the shape is tiny, all sizes percentages of the page's spacing in
// whole pixels: tiny when its height or width is below 8 %; not tiny when
// either exceeds 100 %; else tiny when its box or its ink covers fewer
// than d = c x c / 100 pixels, c = 173 %.
int shapeistoosmallforfss(const shaperecord* shape);

// The step of the reading run: the components of the page (found after
// the lines and noteheads were taken off) and the atoms handed over become
// symbols.
void fssrecog_find();
void fssrecog_tidyup();

// The closeness of two sets of atoms (Fssatoms.h) within a box, measured
// on a grid of a fifth of the page's spacing in each of the eight
// directions: about 150 for atoms touching in one direction, 102,400 for
// atoms with nothing of the other within 6 cells. Sets of more than 8
// atoms are a failed check.
int findeightwaydistance(const int* a, int nofa, const int* b, int nofb, geometry_box box);

// Whether a long rest (40-42) with this box fits the lines of the stave
// nearest its centre; any other code fits.
int longrestmatchesstaves(int code, int left, int top, int right, int bottom);
// Takes out of the list the readings the stave position rules out: long
// rests off the lines, repeat dots away from the middle line's two spaces,
// time-signature digits standing alone.
void staveposnweedingofclist(symbolclist* list, int left, int top, int right, int bottom);

// Atoms the last fssrecog_find clustered and groups it classified, for
// reports.
int fssrecog_nofclusters();
int fssrecog_nofgroups();

#endif
