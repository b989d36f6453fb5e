// The layout of the characters of a page being read into text lines and
// words: the line geometry (base line, top lines, slope) from the
// character boxes, italic detection and word spaces, the dominant typeface
// and style of a line, dotted leader lines, lyric lines under a stave, and
// two small operations (a clustering mean and a box-overlap test).
//
// Two forms: over character rectangles (TRECT) and over recognised blocks
// (FULLTEXTBLOCK, the _DRS twins). A line's characters are the index range
// from the previous line's end (0 for the first) to its own `end`.
// Coordinates are pixels of the page being read, x to the right, y down;
// every size is a fraction of readScan's dpi (300 when unset). Images are
// 1 bit a pixel, 1 = ink, bit 0 of a byte the leftmost pixel, rows of
// 4 x (words + 1) bytes.
#ifndef TALLOWMERE_PAGETEXT_TEXTLINES_H
#define TALLOWMERE_PAGETEXT_TEXTLINES_H

#include <cstdint>

struct stave;

// One character rectangle.
struct TRECT {
  int32_t left, right;  // columns, right inclusive
  int16_t top, bottom;  // rows, bottom inclusive
  uint8_t weight;       // ink in percent of the box; dots are 30 or more
  uint8_t joins;        // bit 0 joined to the previous character, bit 1 to the next
};

// Flags byte A of a block.
enum : uint8_t {
  kBlockSlantMarked = 1 << 0,
  kBlockWordEnd = 1 << 3,
  kBlockWordStart = 1 << 4,
  kBlockWideSpace = 1 << 5,
  kBlockStyle3 = 1 << 7,
};
// Flags byte B of a block.
enum : uint8_t { kBlockStyle1 = 1 << 0, kBlockStyle2 = 1 << 1, kBlockTypefaceKnown = 1 << 2 };

constexpr int kTypefaces = 25;  // typeface ids 0 to 24

// One recognised block: a character or word of a line.
struct FULLTEXTBLOCK {
  int16_t left, right, top, bottom;  // right and bottom inclusive
  char16_t text[32];                 // what was read, zero-terminated
  int16_t baseline;
  int16_t weight;    // the style vote counts by it
  uint8_t typeface;  // 0 to 24
  uint8_t flagsA;
  uint8_t flagsB;
};

// Line flags.
enum : uint8_t { kLineItalic = 1 << 0, kLineUpright = 1 << 1, kLineLyric = 1 << 6 };
constexpr int16_t kNoWordSpaces = 4096;

// One text line; -1 marks a line that was not found.
struct TLINEDATA {
  int16_t base, descender, top, mean;
  int16_t scaledHeight;  // (base - top) x 46 / 34
  int16_t smallHeight;   // (base - top) x 10 / 34
  int16_t tolerance;
  int16_t fitX, fitBase, fitTop;
  int16_t end;     // one past the line's last character
  int16_t height;  // given by the caller
  int16_t spaceThreshold;  // kNoWordSpaces: the line has no word spaces
  uint8_t flags;
  double slant;  // an italic stroke moves one pixel across for this many up
  double slope;  // base-line dy / dx
};

// Fills the geometry of each line from its characters' boxes.
void GetLineData(const TRECT* rects, TLINEDATA* lines, int lineCount);
void GetLineData_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int lineCount);

// Italic detection (measureSlant) and word spaces (findSpaces) of each
// line; the blocks (parallel to the rectangles, may be null) get the word
// marks. `lastRow` is the image's height minus one.
void FindWordSpaces(const uint8_t* image, int words, int lastRow, const TRECT* rects, FULLTEXTBLOCK* blocks,
                    TLINEDATA* lines, int lineCount, bool measureSlant, bool findSpaces);

// The most frequent known typeface of blocks first .. first + count - 1
// (lowest id on ties); 0 for a negative first. Ids above 24 are skipped.
int GetFontNew(const FULLTEXTBLOCK* blocks, int first, int count);

// Per line: the styles held by more than half the line's weight go on its
// first block, cleared on every other.
void equaliseFontStyle(FULLTEXTBLOCK* blocks, const TLINEDATA* lines, int lineCount);

// Removes dotted leader lines: chains of more than four small equal dots.
void RemoveDottedLines(TRECT* rects, int* count);

// Marks lines that stand, three or more of like height side by side, within
// half an inch under a stave as lyric lines (when lyrics are read).
void SetLyricBlocks(const TRECT* rects, TLINEDATA* lines, int lineCount, const stave* staves, int staveCount);
void SetLyricBlocks_DRS(const FULLTEXTBLOCK* blocks, TLINEDATA* lines, int lineCount, const stave* staves,
                        int staveCount);

int getTypefaceId(bool first, bool second, bool third);

// Boxes (x1, y1, x2, y2) and (x3, y3, x4, y4) overlap both ways: in each
// direction one's centre lies strictly inside the other.
bool coordsOverlap(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

// Up to maxMeans means of clusters of values lying within the tolerance of
// one of them, each of at least minCount values, largest cluster first.
// Marks the values used with -1. Returns the number of means.
int CommonAveragePro(int* values, int n, int tolerance, int* means, int maxMeans, int minCount);

// Sorts the rectangles (and the blocks with them, when given) into lines:
// characters whose rows overlap by half the smaller height and that follow
// each other within one and a half line heights. `lines` holds room for
// *count lines; each gets its end and height.
void FindTextLines(TRECT* rects, int* count, FULLTEXTBLOCK* blocks, TLINEDATA* lines, int* lineCount,
                   const stave* staves, int staveCount);

// The ink of the rectangle in percent of its box (0 outside the rows).
int InkPercent(const uint8_t* image, int words, int lastRow, const TRECT& r);

// Drops the rectangles with no ink (or lying outside the image rows).
void RemoveEmptyBlocks(const uint8_t* image, int words, int lastRow, TRECT* rects, int* count);

#endif
