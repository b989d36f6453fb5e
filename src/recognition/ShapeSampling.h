// Reducing an area of a 1-bit page image to a small grid whose size does
// not depend on the area's: packed density grids (two 4-bit cells a byte,
// the form of the symbol templates), grey shapes (one cell a byte) and the
// run-length shape codes of the notation network, plus the pixel probe and
// the visited-pixel rows of the slur tracer.
//
// Images: 1 bit a pixel, 1 = ink, bit 0 of a byte the leftmost pixel, rows
// of (cwidth + 1) 32-bit words. The samplers take the image's height too and
// refuse (answer false, write nothing) an area that does not lie inside the
// image or an extent outside 1..255 (the scale table has 256 rows), so no
// sample is ever read outside the image.
//
// Sampling is not reentrant: the fixed kernels read the sampling context
// that convertSymbol sets, and only the reading task samples.
#ifndef TALLOWMERE_RECOGNITION_SHAPESAMPLING_H
#define TALLOWMERE_RECOGNITION_SHAPESAMPLING_H

#include <cstddef>
#include <cstdint>

// Ink pixels (set bits) of an image byte.
extern uint8_t Darkness[256];
// The samplers' scale table: bytes 0..16383 are 256 rows of 64 entries,
// row s entry k = k*s/64 (table A); bytes 16384..24575 are 256 rows of 32
// entries, row s entry k = k*s/32 (table B). Null until built.
constexpr size_t kScaleTableSize = 24576;
extern uint8_t* scfactors;
// Builds Darkness and scfactors (once; later calls do nothing). False when
// the table cannot be had (message 455 shown).
bool BuildSamplingTables();
void FreeSamplingTables();

// Sampling context of the fixed kernels, set by convertSymbol.
extern int Cswidth, Csheight, Cwidth;
extern const uint8_t* Cscfactors;

// Samples the w x h area at (x, y) into the packed grid: the cells start at
// grid + 2 (the two bytes before are a template's header bytes 6 and 7 and
// are not written). Rows 8 and 16 run the fixed kernels whatever the other
// grid arguments are; other row counts the general sampler, whose sample
// indices (cellw*columns, cellh*rows) must stay within 64.
bool convertSymbol(const uint8_t* image, int x, int y, int w, int h, int cwidth, int imageHeight,
                   int columns, int rows, int cellw, int cellh, int xstep, int ystep, uint8_t* grid);
// The fixed kernels: 8 x 8 and 8 x 16 cells, 4 x 4 samples a cell, capped at
// 15; they write 32 and 64 bytes of cells.
void MCconvertSymbol8x8(const uint8_t* image, int x, int y, uint8_t* cells);
void MCconvertSymbol8x16(const uint8_t* image, int x, int y, uint8_t* cells);

// Grey shape: columns x rows bytes, each 0..15. Grids 16x32, 16x16, 8x32,
// 8x16 and 8x8 only. True when the total of the cells is above 7 * columns;
// false also when the area or grid is refused.
bool makeGreyShape(const uint8_t* image, int cwidth, int imageHeight, int x, int y, int w, int h,
                   int columns, int rows, uint8_t* out);
// Mean intensity of a grey shape in per cent.
int getIntensity(const uint8_t* grey, int w, int h);
// Shifts the middle values (1..14) of a grey shape towards a target mean
// intensity in per cent.
void normaliseIntensity(uint8_t* grey, int w, int h, int target);

// Shape code: int32 LE total length, width, height, intensity, a spare
// byte, then h row records and w column records; a record is its length
// byte (4 + 4 * runs), 3 spare bytes, then per run colour (1 dark), centre
// and length in eighths of a cell and the line's index in eighths.
constexpr int kMaxShapeCodeSide = 62;  // a record's length byte must fit
size_t ShapeCodeCapacity(int w, int h);
// Writes the shape code of a grey shape into `code` (ShapeCodeCapacity
// bytes); target -1 measures the intensity and does not normalise. The
// grey shape may be normalised in place. Answers 1 (0 for a refused size).
int makeNTuples(uint8_t* grey, int w, int h, int target, uint8_t* code);

// Samples a symbol image of w x h pixels into 8 template records (8 header
// bytes, copied from the first 8 bytes of `out`, then columns*rows/2 bytes
// of cells each), the variants shifted by a sixteenth or an eighth of the
// symbol; the last counts white pixels. False for a refused size.
bool convertSymbolMultiple(const uint8_t* image, int w, int h, int cwidth, int columns, int rows,
                           int cellw, int cellh, int xstep, int ystep, uint8_t* out);
size_t TemplateRecordSize(int columns, int rows);

// The pixel at (x, y) of an image of w x h pixels, or `outside` beyond it.
int pixat(const uint8_t* image, int rowbytes, int x, int y, int w, int h, int outside);

// Bit x of a visited-pixel row (the image-row bit layout); only
// 1 <= x <= width - 1 is acted on, other x are ignored or answer false.
void setDoneArea(int x, uint8_t* row, int width);
bool getDoneArea(int x, const uint8_t* row, int width);

#endif
