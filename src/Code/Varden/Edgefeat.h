// edgefeat: edge-direction features of a small black-and-white image.
//
// Every shape classifier of the engine describes an image by how much edge
// of each direction lies in each region: the image is scaled to a 32 x 32
// grid (each cell the sum of 3 x 3 samples, 0 to 9), smoothed 5 x 5
// (1-4-5-4-1), and the gradient at every grid pixel of rows and columns
// 1-30 is split into an axis share and a diagonal share, summed over 8 x 8
// blocks in four direction planes:
//
//   plane  axis share (low half)            diagonal share (high half)
//   0      vertical-dominant, ink above     ink above and to the right
//   1      vertical-dominant, ink below     ink below and to the left
//   2      horizontal-dominant, ink left    ink above and to the left
//   3      horizontal-dominant, ink right   ink below and to the right
//
// (gx = left minus right, gy = top minus bottom; X = |gx| >> 4, Y = |gy| >> 4;
// X = Y counts as vertical-dominant). Features are sums of blocks:
//   main (90): planes 0, 1 axis over 5 x 3 regions; planes 2, 3 axis over
//     3 x 4; diagonals of planes 2, 3, 0, 1 over 3 x 3; each raw sum through
//     mainfmapping (0.5 x v^0.75, 255 from 4,096 up);
//   fast (40): the same planes over 3 x 2, 2 x 3 and 2 x 2 regions,
//     min(255, sum / 32);
//   very fast (12): the two vertical planes merged, then the two horizontal.
//
// Positions are 32-bit fixed point with 22 fraction bits, so an image must
// be below 500 pixels each way (a failed check otherwise). All per-image
// work is integer: the trigonometry, roots and logarithms are in the tables
// built by edgefeat_init (which the feature functions call when nobody has).
//
// A learned reference keeps one 32-bit word per pair of features; from the
// least significant byte: mean of feature 2k, spread class of 2k, mean of
// 2k + 1, spread class of 2k + 1. The distance of a feature from it is
// vardiststab[spread][|feature - mean|], 0 to 255 a feature.
#ifndef TALLOWMERE_CODE_VARDEN_EDGEFEAT_H
#define TALLOWMERE_CODE_VARDEN_EDGEFEAT_H

#include <cstdint>

enum {
  EDGEFEAT_NMAIN = 90,
  EDGEFEAT_NFAST = 40,
  EDGEFEAT_NVFAST = 12,
  EDGEFEAT_MAXSIZE = 499,  // largest width or height
};

const char* edgefeat_init();  // null (no error)
void edgefeat_tidyup();

// Border of 3 cells. fast and veryfast may be null; veryfast is filled only
// when fast is given.
void edgefeat_features(unsigned char* main, unsigned char* fast, unsigned char* veryfast,
                       const unsigned char* image, int w, int h);
// No border, main features only (noteheads).
void edgefeat_borderlessfeatures(unsigned char* main, const unsigned char* image, int w, int h);

// Distance of n features (n even, else a failed check) from n / 2 words.
int edgefeat_refdist(const unsigned char* features, const uint32_t* words, int n);
// start + the distance, but may stop once that passes limit (every term is
// at least 0): exact when the answer is at most limit. With floors (from
// edgefeat_refdistfloors) it stops as soon as the least the remaining words
// can add would pass limit.
int edgefeat_refdistupto(const unsigned char* features, const uint32_t* words, int n, int start, int limit,
                         const int32_t* floors = nullptr);
// floors[j] = the least distance words [4j, nwords) can give, for every j
// with 4j <= nwords (nwords / 4 + 1 entries).
void edgefeat_refdistfloors(const uint32_t* words, int nwords, int32_t* floors);
// The least distance any vector can have from a reference of nwords words.
int edgefeat_minrefdist(const uint32_t* words, int nwords);

// A raw region sum as a main feature and as a fast feature.
unsigned char edgefeat_mapmain(uint32_t raw);
unsigned char edgefeat_mapfast(uint32_t raw);

// A reference word of two (mean, spread class) pairs.
inline uint32_t edgefeat_refword(int mean0, int spread0, int mean1, int spread1) {
  return uint32_t(mean0 & 255) | uint32_t(spread0 & 255) << 8 | uint32_t(mean1 & 255) << 16 |
         uint32_t(spread1 & 255) << 24;
}

// The tables (filled by edgefeat_init), for tests.
extern unsigned char magangstable[256][256][2];  // [X][Y]: axis share, diagonal share
extern unsigned char vardiststab[256][256];      // [spread class][difference]
extern unsigned char mainfmapping[4096];

#endif
