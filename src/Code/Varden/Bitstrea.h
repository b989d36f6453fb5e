// bitstrea: bit streams and the bit-stream images of shape records.
//
// Bit i of a stream is bit (i mod 32) of word i / 32, least significant bit
// first; a set bit is black. The rows of the 1-bit page image use the same
// order, so the counting and clearing functions serve them too.
//
//   getupto32bits              n <= 32 bits from any bit, in the low bits
//   bitstrea_orr               ORs n bits from one stream into another
//   bitstrea_set/clear/count   on a range of bits; count is over [from, to)
//   bitstrea_reverse           reverses the first n bits in place (the rest
//                              of the last word is cleared)
//   bitstrea_readpixel         0 outside the shape's box
//   bitstrea_trimimage         cuts white rows and columns at all sides;
//                              an all-white image empties the shape
//   bitstrea_verticalsplit     splits at a white column near the middle
//   bitstrea_joinimages        a new shape covering both (empty shapes add
//                              nothing to the box)
//   bitstrea_makebytearray / bitstrea_fillfrombytearray
//
// Ranges of n = 0 and null streams are failed checks where the operation
// says so; nothing here reads a word past the bits asked for.
#ifndef TALLOWMERE_CODE_VARDEN_BITSTREA_H
#define TALLOWMERE_CODE_VARDEN_BITSTREA_H

#include <cstdint>

#include "Code/Varden/Shape.h"

uint32_t getupto32bits(const uint32_t* stream, int64_t first, int n);
void bitstrea_orr(const uint32_t* src, int64_t srcfirst, uint32_t* dst, int64_t dstfirst, int64_t n);
void bitstrea_set(uint32_t* stream, int64_t first, int64_t n);
void bitstrea_clear(uint32_t* stream, int64_t first, int64_t n);
int64_t bitstrea_count(const uint32_t* stream, int64_t from, int64_t to);
void bitstrea_reverse(uint32_t* stream, int64_t n);
int bitstrea_readpixel(const shaperecord* shape, int row, int column);
void bitstrea_trimimage(shaperecord* shape);
int bitstrea_verticalsplit(const shaperecord* shape, shaperecord* left, shaperecord* right);
shaperecord bitstrea_joinimages(const shaperecord* a, const shaperecord* b);
void bitstrea_makebytearray(unsigned char* buffer, const shaperecord* shape);
void bitstrea_fillfrombytearray(const unsigned char* bytes, uint32_t* stream, int64_t n);

// Allocates the shape's stream for its height and width, zero-filled; the
// image must be empty.
void getmemforimage(shaperecord* shape);
// Frees the shape's stream (when it has one).
void bitstrea_freeimage(shaperecord* shape);
// Words of a stream of height x width bits.
int64_t bitstrea_wordsforimage(int height, int width);

#endif
