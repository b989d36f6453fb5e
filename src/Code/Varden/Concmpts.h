// concmpts: the 8-connected black shapes of the page image.
//
// concmpts_findall cuts every shape out of the page image (the page is left
// without them; callers keep a copy, Onebpp.h) and keeps those within the
// search's limits in one array of shape records (Shape.h), sorted by top,
// then left. Shapes over the size or run limits are erased but not kept.
//
// The scan seeds from rows 1 to height - 2, so ink lying wholly in the first
// or last row stays on the page; a shape that reaches those rows from
// inside is traced whole (rows outside the image read white).
//
// Clean-ups, each of which re-sorts the array and drops deleted shapes:
//   concmpts_mergetinyinside   folds tiny shapes into a shape around them
//   concmpts_separatesharpksigs splits touching key-signature sharps and flats
//   concmpts_weedshapes        drops the shapes a caller's test rejects
//
// In the array a live shape has state -1, a deleted one -2; the index field
// is the shape's position when it was made.
#ifndef TALLOWMERE_CODE_VARDEN_CONCMPTS_H
#define TALLOWMERE_CODE_VARDEN_CONCMPTS_H

#include "Code/Varden/Geometry.h"
#include "Code/Varden/Shape.h"

// Starts an empty array; a failed check when one exists. 1.
int concmpts_init();
// Finds and erases every shape of the page image; keeps those at most
// maxwidth wide and maxheight high with fewer than maxruns row runs
// (maxruns at most 2,000; a failed check above).
void concmpts_findall(int maxwidth, int maxheight, int maxruns);
int concmpts_nofshapes();
// A copy of record i; the image is shared, not copied. A failed check for
// an index out of range.
shaperecord concmpts_getshape(int i);
// (left, top, left + width, top + height) of shape i.
geometry_box concmpts_getbbox(int i);
// Smallest top and left, largest bottom and right of all shapes kept.
geometry_box concmpts_getextent();
// Shapes the last concmpts_findall erased without keeping them.
int concmpts_noftoobig();

// Folds every shape `tiny` calls tiny into the first shape found that
// starts up to 5 spacings to the left and 9 above it and whose box holds
// its box; the tiny shape is deleted either way. The number folded in.
int concmpts_mergetinyinside(int (*tiny)(const shaperecord* shape));
// Splits shapes that are 2 to 4 touching key-signature sharps on a stave
// into one shape per sharp, and shapes near a line's start that are 2 or 3
// touching key-signature flats into one shape per flat. Nothing on a page
// without staves. The number of shapes split.
int concmpts_separatesharpksigs();
// Deletes the shapes for which keep answers 0.
void concmpts_weedshapes(int (*keep)(const shaperecord* shape));

// Frees the array but not the images, which the caller has taken over.
void concmpts_killarrayleavingimages();
// Frees all images, the array and every work area.
void concmpts_tidyup();

#endif
