// Comparing the shape code of a candidate notehead (the note reader's
// check of a head) with the notehead templates of the notation network: the
// runs of light and dark cells are matched line by line, rows first and
// then columns; shifted runs and length differences cost, a uniform slant
// of the shifts is taken out, and the total becomes a cost, a class and a
// score of 0 to 100.
#ifndef TALLOWMERE_RECOGNITION_LINETEMPLATES_H
#define TALLOWMERE_RECOGNITION_LINETEMPLATES_H

#include <cstdint>

// One line record of a shape code, expanded. Centres, positions and
// lengths are in eighths of a cell.
struct LINERUN {
  uint8_t colour;  // 1 dark, 0 light
  uint8_t spare[3];
  uint32_t centre;
  uint32_t position;
  uint32_t length;
};
constexpr int kMaxLineRuns = 512;
struct LINEDATA {
  uint32_t count;
  LINERUN runs[kMaxLineRuns];
};
static_assert(sizeof(LINEDATA) == 8196, "a line description is 8,196 bytes");

constexpr uint32_t kNoMatchCost = 65536;

void makeLINEDATA(const uint8_t* lineRecord, LINEDATA* ld);
// lines[0] = first; each further line starts at the previous plus its
// length byte.
void makeLineOffsets(const uint8_t* first, const uint8_t** lines, int n);
// Least-squares line through (x[i], y[i]) with the slope held within
// +-0.095; false (slope and intercept 0) when the points fix no line.
bool bestfitline(const int* x, const int* y, int n, double* slope, double* intercept);
// The signed shift of a template line against a sample line; the length
// cost and the template's run count are written out.
int compareLines2(const uint8_t* templateLine, const uint8_t* sampleLine, int* lengthCost, int* templateRuns,
                  LINEDATA* ld1, LINEDATA* ld2, LINEDATA* ld3);
// Cost of a sample code against one template code, with its class (2 below
// the block's lo limit, 1 below hi, else 0). `subRecords` is the block's
// sub-record list (block offset 4).
uint32_t compareShapes2(const uint8_t* templateCode, const uint8_t* sampleCode, const uint8_t* subRecords,
                        int* cls, LINEDATA* ld1, LINEDATA* ld2, LINEDATA* ld3);
// Score 0..100 of a sample code against the character block at
// `blockOffset` in charArea; class 0, 1 or 2 in *cls. 0 for an offset
// outside the area.
int compareChars(int blockOffset, const uint8_t* sampleCode, int* cls, LINEDATA* ld1, LINEDATA* ld2, LINEDATA* ld3);
// The payload of the block's head-placement record (tag 3); a block without
// one reports message 683 and answers null.
const uint8_t* GetMusicBlock(int blockOffset);

// The text-template network: same format as the notation network; never
// loaded, so its counts stay 0.
extern int ntextCharBlocks, ntextNodeBlocks, sizeoftextCharArea, sizeoftextNodeArea;
extern uint8_t* textcharArea;
extern uint8_t* textnodeArea;
int comparetextChars(int blockOffset, const uint8_t* sampleCode, int* cls);

// Finds in a block's sub-records the first movable-part record (tag 4)
// whose payload byte 0 is `code` and whose line range (payload bytes 3 and
// 4) holds x: the range in *first and *last, payload byte 5 in *extra, and
// the first and last row line (of rowLines[0..rows)) and, when a row was
// found, column line (of columnLines[0..columns)) within the range that
// hold a dark run of a length from payload byte 1 to byte 2; 65536 for
// none. 1, or 0 when there is no such record.
int InMovableBlock(int x, int code, const uint8_t* subRecords, const LINEDATA* rowLines, int rows,
                   const LINEDATA* columnLines, int columns, int* first, int* last, int* firstRow, int* lastRow,
                   int* firstColumn, int* lastColumn, int* extra);
// a / b rounded to the nearest whole number, halves away from zero.
int RoundedAverage(int a, int b);
// Copies `src` without its run k (from 1; 0 copies it all) into `dst` and
// answers the new run count; the removed run's half length in *halfLength.
int shortenLine(const LINEDATA* src, LINEDATA* dst, int k, int* halfLength);
// Maps line a of a frame spanning c..d onto one spanning 0..limit in three
// linear pieces (c..e onto 0..g, e..f onto g..h, f..d onto h..limit), kept
// below `limit`; a unchanged when e or g is 65536.
int getBlockLine(int a, int limit, int c, int d, int e, int f, int g, int h);

// How many of a template code's dark runs, projected onto the rectangle
// (x1, y1)-(x2, y2) of the image (one cell of the code covering the
// rectangle's size divided by the code's), hold ink: per cent, class 2.
int compareShapeBMP2(const uint8_t* image, int cwidth, int x1, int y1, int x2, int y2, const uint8_t* templateCode,
                     int* cls, int imageWidth, int imageHeight);
// The same for every node of a text-network block: (1000 - lowest) / 10.
int compareShapeBMP(const uint8_t* image, int cwidth, int x1, int y1, int x2, int y2, int blockOffset, int* cls,
                    int imageWidth, int imageHeight);
// Thins the strokes inside the rectangle (x1, y1)-(x2, y2), in passes that
// remove ink pixels with at least two ink neighbours, a white edge
// neighbour and one white-to-ink change round them, until a pass removes
// nothing; the thinned rectangle is written back. False for an empty or
// outside rectangle.
bool NormaliseStrokeWidth(uint8_t* image, int cwidth, int x1, int y1, int x2, int y2, int imageHeight);

// The slants along which the note value finder tests the ink leaving a
// stem (built once by createLineData at start-up, then only read). Point j
// of a slant is (x step, y step), each j cos/sin of the slant rounded to
// the nearest whole number, halves away from zero; the steps are scaled by
// the stave's SlightShift, x taken away from the stem, y applied as it is
// (y grows down, so a positive slant descends away from the stem).
// 29 beam slants: -30..-4, 0, 4..30 degrees in steps of 2 (14 is level);
// 8 flag slants: 38, 40, 43, 47, 50, 54, 58, 62 degrees.
extern double beamang[29];           // radians
extern int beamGradient[29];         // slope, 1/4096 px per px
extern int beamLinex[29][14];
extern int beamLiney[29][14];
extern int flagupLinex[8][7];        // flags hanging down from the top of an up stem
extern int flagupLiney[8][7];
extern int flagdownLinex[8][7];      // flags rising from the bottom of a down stem
extern int flagdownLiney[8][7];
// Fills every table above; a second call gives the same values.
void createLineData();

#endif
