// fssrecog: the fixed-size symbol recogniser.
//
// So far its test of the shapes too small to be a symbol of their own,
// which folds them into the shape around them before the symbols are cut
// into atoms (Concmpts.h, concmpts_mergetinyinside), and an entry of the
// reading run that recognises no symbol yet.
#ifndef TALLOWMERE_CODE_VARDEN_FSSRECOG_H
#define TALLOWMERE_CODE_VARDEN_FSSRECOG_H

#include "Code/Varden/Shape.h"

// 1 when the shape is tiny, all sizes percentages of the page's spacing in
// whole pixels: tiny when its height or width is below 8 %; not tiny when
// either exceeds 100 %; else tiny when its box or its ink covers fewer
// than d = c x c / 100 pixels, c = 173 %.
int shapeistoosmallforfss(const shaperecord* shape);

// The fixed-size symbols among the page's components (none yet).
void fssrecog_find();
void fssrecog_tidyup();

#endif
