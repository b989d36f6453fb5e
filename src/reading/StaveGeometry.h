// Stave geometry: the per-stave line tables that follow each stave line
// across the page, and the queries every recogniser measures the page by
// (line rows, line spacing, the rows of symbol and notehead positions, the
// search tolerances of a stave).
//
// Line table s of a page holds, for each line, 1,024 samples of the line's
// row minus the stave's `y1`; sample k covers the columns from
// xst + k * (xen - xst) / 1024 on. A table is built from the page image on
// first use, or filled by the stave finder from the engine's line models.
#ifndef TALLOWMERE_READING_STAVEGEOMETRY_H
#define TALLOWMERE_READING_STAVEGEOMETRY_H

#include <cstdint>

#include "document/PageRecord.h"
#include "reading/PageRecords.h"

// 1-bit pixels of a page: bit (x mod 8) of byte x / 8, 1 = ink.
struct PageBits {
  const uint8_t* bits = nullptr;
  int rowBytes = 0;
  int width = 0;
  int height = 0;
  bool ink(int x, int y) const { return (bits[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1; }
};
// The image of a page record: the one set by SetPageBits, else the record's
// own page image; empty (bits null) when it has none.
PageBits PageBitsOf(const readscanattr* page);
// Lends `bits` as the image of `page` until cleared with a null view (for
// callers that hold the page image elsewhere: the tool, the tests).
void SetPageBits(const readscanattr* page, const PageBits& bits);

// The search tolerances of the stave a recogniser works on.
struct StaveContext {
  int SlightShift = 1;
  float flSlightShift = 1.0f;
  int smSlightShift = 1;
};
// The user's choice of how finely the recognisers search (1 coarsest to 4,
// 4 at start-up): their window steps and the stave bands they search.
extern int Accuracy;
// Sets the tolerances for stave s; `dpi` serves staves of fewer than four
// lines. Other kinds leave `ctx` unchanged.
void setSlightShift(const stave* staves, int s, int dpi, StaveContext* ctx);

// Small-stave thresholds of a page, from its own staves (dpi for the margin).
void SetSmallStaveThresholds(const stave* staves, int count, int dpi, readscanattr* page);

void CreateStaveYData(const stave* st, int s, readscanattr* page);
int GetStaveYL(const stave* staves, int s, int line, int x, readscanattr* page);
int GetStaveY(const stave* staves, int s, int x, readscanattr* page);
int GetStaveYL2(const stave* st, int s, int line, int x, readscanattr* page);
double calcStaveGapDbl(const stave* staves, int count, unsigned s, const readscanattr* page);
double calcStaveGapDbl(const StaveData* staves, int count, unsigned s);  // readScan's dpi
int calcStaveGapInt(const stave* staves, int count, unsigned s, const readscanattr* page);
int GetBSStaveYL(const stave* staves, int count, int s, int x, int pos, readscanattr* page);
int GetNHStaveYL(const stave* staves, int count, int s, int x, int pos, readscanattr* page);
int getStaveInSystemFromAbsoluteStave(const stave* staves, int count, unsigned n);
// Scanning on from stave s, the first stave whose `ingroup` is k + 1; -1
// when another system or the end comes first.
int getStavefromGroup(const stave* staves, int count, int s, int k);
// Staves from `first` on that belong to its system.
int numStavesinGroup(const stave* staves, int count, int first);
inline double Max(double a, double b) { return a >= b ? a : b; }

#endif
