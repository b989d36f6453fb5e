// tclassif: letter classification against the learned text references.
//
// A letter image (one byte a pixel, 0 or 1) is compared with the very-fast
// references, then the fast references under the very-fast survivors, then
// the main references under the fast survivors; each level keeps the
// references within its margin of the best and passes on a prefix shrunk by
// a rank penalty. Up to ten distinct characters come out, best first, each
// with the style bits of every reference of it that survived.
#ifndef TALLOWMERE_CODE_VARDEN_TCLASSIF_H
#define TALLOWMERE_CODE_VARDEN_TCLASSIF_H

#include <cstdint>

#include "Code/Varden/Candlist.h"

// Fills count, the candidates and the boldness; the box and key are left
// alone. A letter higher than 80 or wider than 100 pixels, or an empty one,
// gets no candidates.
void tclassif_shape(const unsigned char* image, int w, int h, candlistrec* list);

// One letter of a read word: its fragment pair and its character.
struct tclassifwordletter {
  int first, end;
  int character;
};
// Twelve style costs of a word, each at most 32,767.
void tclassif_wordstylecosts(const tclassifwordletter* letters, int n, int16_t costs[12]);

void tclassif_removecand(candlistrec* list, int j);

void tclassif_tidyup();

#endif
