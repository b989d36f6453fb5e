// Reads one glyph, a box of a one-bit image, against the character
// templates of TextTemplates.h.
//
// The image has one bit a pixel: a row is 4 × (rowWordsLess1 + 1) bytes, and
// pixel (x, y) is bit x mod 8 (least significant first) of byte
// y × rowbytes + x / 8; a set bit is ink. The box is left ≤ x < right,
// top ≤ y < bottom; the part of it outside the image is never read.
//
// Each template stroke is sought near its seed place, traced row by row and
// column by column (steps of W / 32 and H / 32, so no list exceeds 64
// points), measured (extent, centre, direction and closed share of each
// side) and compared with the template's tolerances; faults and graded
// penalties take the score down from 100.
//
// One caller at a time: the stroke cache is static.
#ifndef TALLOWMERE_TEXT_TEMPLATEREADER_H
#define TALLOWMERE_TEXT_TEMPLATEREADER_H

#include <cstdint>

struct NTLinePoint {
  int32_t x = -1, y = -1;
  uint8_t open = 1;  // a point not found: x = y = -1 and open
};

constexpr int kMaxLinePoints = 64;
constexpr int kStrokeCacheEntries = 128;

// Reads the glyph in the box against the loaded templates. With
// priorityFirst the priority templates are compared first and a score above
// 99 ends the reading; with onlyX only templates of "x" are compared. Writes
// the best character and a 0 into `out` (empty when none won) and answers
// its score, at most 100 (above 99 counts as read).
int ocrBlockNew(const uint8_t* image, int rowWordsLess1, int rows, int left, int top, int right,
                int bottom, char* out, bool priorityFirst, bool onlyX);

// The score of template `index` against the glyph: at most 100, negative
// when the penalties pass 100; 0 for an aspect out of bounds, a missing
// required stroke, or a template with no strokes or more than ten. The
// comparison gives up once it can no longer reach `floor`; `firstOfGlyph`
// empties the stroke cache.
int comparetextNew(const uint8_t* image, int rowWordsLess1, int rows, int left, int top, int right,
                   int bottom, int index, unsigned floor, bool firstOfGlyph, bool spare);

// The mean direction of the list in degrees (x right, y down): 1, or 0 (and
// 0 stored) for fewer than two points.
int BestAngle(const NTLinePoint* points, int count, double* angle);

// What one stroke of a comparison measured, for the tools that fit the
// templates' tolerances: extent in pixels from the box's corner, the side
// measures (top, bottom, left, right), and which tests failed.
struct StrokeMeasure {
  int stroke = 0;
  bool found = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  int rows = 0, columns = 0;
  double angle[4] = {};
  int closed[4] = {};
  int openAt[4] = {};  // pixels from the box's left (top, bottom) or top (left, right)
  int faults = 0;
  // kFail* bits, and per side s bits 3 + 3s (angle), 4 + 3s (closed share),
  // 5 + 3s (open position).
  uint32_t failed = 0;
  unsigned cost = 0;  // what the stroke added to the penalty
};
enum : uint32_t { kFailWidth = 1, kFailHeight = 2, kFailCentre = 4, kFailShared = 1u << 15 };
using StrokeObserver = void (*)(const StrokeMeasure& m, void* context);
// Called for every stroke compared from now on (null: none).
void TemplateReader_SetObserver(StrokeObserver observer, void* context);

// How many stroke descriptions the cache holds (for tests).
int TemplateReader_CacheEntries();

#endif
