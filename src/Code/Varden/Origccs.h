// origccs: the connected components of the unerased page, for the text
// finder. They are found on the page image and the image is put back, so
// the page is unchanged; they live until origccs_loseccs.
#ifndef TALLOWMERE_CODE_VARDEN_ORIGCCS_H
#define TALLOWMERE_CODE_VARDEN_ORIGCCS_H

#include "Code/Varden/Shape.h"

void origccs_findccs();
void origccs_loseccs();
// Tiny for text: its height or its width at most 10 % of the page's spacing.
int shapeisttoosmallfortextetc(const shaperecord* shape);

#endif
