// fssatoms: the atoms of the fixed-size symbol recogniser.
//
// An atom is a small piece of ink with a box and a bit-stream image
// (Bitstrea.h): most are the page's connected components; the others are
// the ink of doubtful stems, noteheads, slurs and barlines that ambiguity
// resolution cut out of the page (line-or-notehead atoms), so that the
// recogniser may still read them as parts of a symbol. Two line-or-notehead
// atoms that are one object (a head and its stem, the halves of a split
// head) are registered as a pair with the object's cost.
//
// Atoms are kept in creation order in a tracked store grown by 1,000; the
// store owns their images. The pair table is sorted lazily (first atom,
// then second) before a lookup. Indices out of range and the cost of a pair
// never registered are failed checks.
#ifndef TALLOWMERE_CODE_VARDEN_FSSATOMS_H
#define TALLOWMERE_CODE_VARDEN_FSSATOMS_H

#include <cstdint>

#include "Code/Varden/Geometry.h"
#include "Code/Varden/Shape.h"

enum {
  FSSATOMS_COMPONENT = 0,   // a connected component
  FSSATOMS_SINGLELNH = 1,   // the whole ink of one line or notehead
  FSSATOMS_HALFOFPAIR = 2,  // one of two atoms registered as a pair
  FSSATOMS_HALFCOST = 50000,
  FSSATOMS_GROWTH = 1000,
};

struct fssatom {
  int32_t top, left, height, width;
  uint32_t* image;  // owned by the store
  int32_t tag1;     // component: its state; line or notehead: its type code
  int32_t tag2;     // component: its creation index; else the object's index
  int32_t cost;     // single line or notehead: its comparable cost; half: 50,000; component: -1
  int32_t kind;
  int32_t index;
};

// One atom per shape of the component array, in its order (the images are
// taken over), then the array is freed leaving the images.
void fssatoms_addconncmpts();
// Appends an atom (the store takes the image over); its index.
int fssatoms_makefromlnhbss(int top, int left, int height, int width, uint32_t* image, int tag1, int tag2,
                            int cost, int kind);
void fssatoms_addlnhpair(int first, int second, int cost);
// Whether (a, b) is registered, in that order.
int fssatoms_islnhpair(int a, int b);
int fssatoms_getlnhpaircost(int a, int b);
int fssatoms_noflnhpairs();

int fssatoms_nofatoms();
fssatom fssatoms_getatom(int i);
// The atom as a shape record sharing its image (state = tag1, index = tag2).
shaperecord fssatoms_getshape(int i);
// (left, top, left + width, top + height).
geometry_box fssatoms_getbbox(int i);
int fssatoms_issinglelnh(int i);
void fssatoms_tidyup();

#endif
