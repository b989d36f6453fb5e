// The page's symbol list: storing template matches and barlines, deleting,
// and the stable sorts by position and by stave.
//
// Stores refuse to start a record at index 1,024 or above; the array has 16
// spare records for the few steps that append after one check.
#ifndef TALLOWMERE_RECOGNITION_SYMBOLLIST_H
#define TALLOWMERE_RECOGNITION_SYMBOLLIST_H

#include <cstdint>

#include "reading/PageRecords.h"

// Symbol codes the recognisers make or test.
enum : int16_t {
  kSymNone = 0,
  kSymKeyFlat = 16,
  kSymKeySharp = 17,
  kSymTimeDigit0 = 32,
  kSymCommonTime = 42,
  kSymAllaBreve = 43,
  kSymBarline = 48,
  kSymBarlineLast = 57,
  kSymFinalBarline = 55,
  kSymStaveStart = 57,
  kSymRest128 = 64,
  kSymRestWhole = 71,
  kSymBreveRest = 72,
  kSymMultiBarRest = 73,
  kSymSmallClefFirst = 80,
  kSymSmallClefLast = 87,
};

// Certainty pair of the big-symbol finder.
constexpr int kSureCertainty = 93;
constexpr int kDoubtfulCertainty = 91;

// Doubt of a stored match of certainty c: 0 at `sure`, 5 at `doubtful`,
// negative above sure (integer steps truncating toward zero).
int MatchDubiousness(int certainty, int sure, int doubtful);

// Stores a template match (8-byte header) at index *count; false, nothing
// stored, when *count is above 1,023.
bool storeSymbol(symbol* symbols, int* count, const uint8_t* header, int x, int width,
                 int band, int staveInGroup, int certainty, int sure, int doubtful,
                 float halfGap, int refY);
// Stores a barline of the barline finder (or the repair) on page stave
// `staveIndex`; the same capacity rule.
bool storeBarline(symbol* symbols, int* count, int code, int x1, int x2, int staveInGroup,
                  int certainty, int dubiousness, float halfGap, const stave* staves,
                  int staveIndex, bool shortFlag);
// Deletes record `index` (< *count) by moving the later ones down.
void removeSymbol(symbol* symbols, int* count, int index);
// Stable sort of records first..count-1 by x1.
void sortSymbols(symbol* symbols, int first, int count);
// Stable sort of the whole list by (stave, x1).
void sortSymbols2(symbol* symbols, int count);

#endif
