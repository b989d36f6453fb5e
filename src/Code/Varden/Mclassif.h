// mclassif: what fixed-size music symbol an image may be.
//
// The image (one or more components painted into bytes, 0 background, 1
// ink) is described by its 94 music features (Musfeat.h) and compared with
// every learned symbol reference (Muslref.h) whose size bounds admit it at
// the stave's spacing. Up to five type codes come back with their costs,
// best first. The tails of a flag are re-counted from the image: a flag
// reference with the number seen is preferred, all are pushed back when
// none is seen, and each keeps its own code. A box spanning a five-line
// stave is first read as a time signature of two stacked digits;
// accidentals get a vertical hot spot.
//
// Thresholds are feature distances (the sum of Edgefeat.h's table terms):
//   half-probability distance: 3200 for 101, 140, 150; 3700 otherwise
//   reject distance: that plus 250 for 40-42; 500 for flags, clefs and 140;
//     1000 for 90, 91 and the time digits; 300 for 92-96, 150 and the
//     expressions; 0 otherwise. A distance equal to it is rejected.
//   cost: 1024 x max(0, distance - 1500) / (half-probability - 1500),
//     rounded, so that the half-probability distance costs 1024.
// The stave brace (800) is only ever the answer of mclassif_isstavebrace.
#ifndef TALLOWMERE_CODE_VARDEN_MCLASSIF_H
#define TALLOWMERE_CODE_VARDEN_MCLASSIF_H

#include <cstdint>

enum {
  MCLASSIF_MAXCANDIDATES = 5,
  MCLASSIF_MATCHTABLE = 800,
  MCLASSIF_FLAGBINS = 632,
  MCLASSIF_FLAGSLOPES = 10,
};

struct symbolcandidate {
  int32_t code;
  int32_t cost;
};
struct symbolclist {
  int32_t count;  // 0 to 5
  symbolcandidate c[MCLASSIF_MAXCANDIDATES];  // best (lowest cost) first
};

// image: (right - left) bytes a row, (bottom - top) rows; the box in page
// pixels, right and bottom excluded. The stave is the one nearest the box
// centre (the page must have staves). *hotspot gets the page row of an
// accidental's focus, or the middle row of the box.
symbolclist mclassif_image(const unsigned char* image, int left, int top, int right, int bottom, int* hotspot);
// The plain classification of a w x h image against stave s.
symbolclist mclassif_classifyobject(const unsigned char* image, int w, int h, int s);
// Whether a w x h image is a stave brace (references of code 800).
int mclassif_isstavebrace(const unsigned char* image, int w, int h);
void mclassif_tidyup();

int mclassif_point5thresh(int code);
int mclassif_absoluterejectthresh(int code);
int mclassif_compcostfromclassifierdist(int distance, int code);
// Tails of a flag image against stave s; down for a flag hanging from a
// stem's top end. 0 to 4.
int mclassif_countflagtails(const unsigned char* image, int w, int h, int s, int down);

// The matches of the last classification that took part in the choice of
// candidates (after the flag step, in file order), for tests and the
// benchmark: their number and entry i.
int mclassif_nofmatches();
void mclassif_match(int i, int* distance, int* reference, int* code);

#endif
