// The big-symbol finder: clefs, time signatures, rests and whatever else the
// 8 x 16 template section holds, read from one stave of the line-free page
// image. Candidate areas of ink are found band by band (a band is two
// spaces high, named by its top position, 4 the top line), a window slides
// over each area and is compared with the templates; the best match of each
// symbol part within a short distance becomes a symbol record. The stave's
// clean-up passes, the barline finder (off five-line staves), the engine's
// symbols and the key signatures follow.
//
// Images: rows of (rowWords + 1) 32-bit words, bit (x mod 8) of byte x / 8,
// 1 = ink; `rows` is the number of rows less one.
#ifndef TALLOWMERE_RECOGNITION_BIGSYMBOLS_H
#define TALLOWMERE_RECOGNITION_BIGSYMBOLS_H

#include <cstdint>

#include "reading/PageRecords.h"

constexpr int kSearchBands = 24;   // band indices the area finder keeps
constexpr int kAreasPerBand = 100;
constexpr int kBestCodes = 128;
constexpr int kBestParts = 4;

// The candidate areas of every band: [band][area], columns start..end, the
// ink's rows relative to the row of the band's top at the middle of the run.
struct SearchAreas {
  int starts[kSearchBands][kAreasPerBand];
  int ends[kSearchBands][kAreasPerBand];
  int tops[kSearchBands][kAreasPerBand];
  int bottoms[kSearchBands][kAreasPerBand];
  int counts[kSearchBands];
};

// The best accepted match of each symbol part within one band.
struct syminfo {
  int32_t x[kBestCodes][kBestParts];
  int16_t score[kBestCodes][kBestParts];
  int16_t index[kBestCodes][kBestParts];
};
void ResetSymInfo(syminfo* table);

// Reads stave n (of staveCount) into `symbols`, each record tagged with
// `staveNumber` (its place in the stave group). False when reading was
// stopped; true otherwise, also when the array became full.
bool FindBigSymbols(char* image, int rowWords, int rows, stave* staves, int staveCount, int n, symbol* symbols,
                    int* count, int staveNumber, note* notes, int* noteCount, int groupFirst);

// The candidate areas of stave n between columns xFrom and xTo (h: half the
// line spacing). Uses the tolerances of stave n.
void getSymbolSearchAreas(const char* image, int rowWords, int rows, int xFrom, int xTo, const stave* staves,
                          int staveCount, int n, float h, SearchAreas* areas);
// Shrinks rows top..bottom to those holding ink in columns xFirst..xEnd-1,
// passing over a dead band of 2 x SlightShift round the middle (the stave
// line that crossed it). `slightShift` is the stave's.
void setVerticalAreaSize(const char* image, int rowWords, int rows, int xFirst, int xEnd, int* top, int* bottom,
                         int slightShift);
// The tie-break of repeated matches of one symbol part within a band: true
// when the match at x with `score` is to be stored (an earlier, weaker one
// within 1.5 h is deleted first), false when an earlier one at least as good
// stands.
bool isBest(int x, int score, int* count, int code, int part, float h, syminfo* table, symbol* symbols);
// Whether the search may jump past a symbol matched confidently in all its
// parts near x: true with x moved right by `skip`.
bool newStx(int* x, int code, float h, int threshold, const syminfo* table, int16_t skip);

// Whole, half and breve rests (codes 70-72) are solid blocks: whether
// columns x0..x0+W-1, rows y0..y0+M-1 hold one, its columns side by side
// with their longest ink runs starting and ending together, as wide and as
// tall as the rest (`gap` the line spacing) and with white columns either
// side. Key-signature sharps, clumps of heads and the strokes of digits,
// which a rest's template also takes, hold none. True for other codes.
bool solidRestBlock(const char* image, int rowWords, int rows, int x0, int y0, int W, int M, double gap, int code);

#endif
