// sort: record sorting. Most callers use qksort (the standard qsort); three
// record kinds of the text reader and the letter classifier have their own.
#ifndef TALLOWMERE_CODE_VARDEN_SORT_H
#define TALLOWMERE_CODE_VARDEN_SORT_H

#include <cstdint>

using sort_compare = int (*)(const void*, const void*);

void qksort(void* records, int n, int size, sort_compare compare);
// Sorts, then keeps the first of each run of equal records; the number kept.
int makedistinct(void* records, int n, int size, sort_compare compare);

// A reference-pattern match: signed 16-bit distance in the low half, the
// pattern's index in the high half. Sorted by rising distance.
void sortrefpattsbestfirst(int32_t* entries, int n);

// A possible text shape: four int16 (top, left, a third field, width), then
// an int32. Sorted by left + width / 2, ties by top.
struct posstextshape {
  int16_t top;
  int16_t left;
  int16_t field3;
  int16_t width;
  int32_t value;
};
void sortposstextshapesleftright(posstextshape* records, int n);

// A text line's vertical run: four int32 and a byte. Stable insertion sort
// by the first field, ties by the second.
struct textvseg {
  int32_t column;
  int32_t top;
  int32_t end;
  int32_t value;
  unsigned char flag;
};
void insertionsortforvsegs(textvseg* records, int n);

#endif
