// How well a sampled window (a packed density grid) matches the template
// records of a section, and a few measures on grids and on the page image
// used by the same finders.
//
// Every score takes two pointers that each point 2 bytes before the first
// cell: the grid buffer itself, and a template record's byte 6, whose one
// byte is the control byte (bit 3 left margin, bits 0-2 right margin R,
// bits 4-7 penalty p). Scores are whole numbers, higher better: at most 100
// for 8 x 16 grids and 104 for 8 x 8; 0 is no match or an early rejection.
#ifndef TALLOWMERE_RECOGNITION_SHAPESIMILARITY_H
#define TALLOWMERE_RECOGNITION_SHAPESIMILARITY_H

#include <cstdint>

// Best score of the grid against the group of records starting at the
// record `templ` (its byte 0): 72 bytes a record for 8 x 16, 40 for 8 x 8.
// Stops when record 0 scores below `reject`, at a score of `accept` or
// more, and after record 0 when that record has no variations (byte 3 bit
// 3). The group's first NumVariations records must exist.
int ShapeSimilarityMultipleBS(const uint8_t* grid, const uint8_t* templ, int accept, int reject);
int ShapeSimilarityMultipleFS(const uint8_t* grid, const uint8_t* templ, int accept, int reject);
// The fixed kernels: rows 1-6 and 9-14 of an 8 x 16 grid; all of an 8 x 8.
int MCShapeSimilarityBS(const uint8_t* grid, const uint8_t* templAt6);
int MCShapeSimilarityFS(const uint8_t* grid, const uint8_t* templAt6);
// The same tables over every cell of a grid of any size, no early rejection.
int ShapeSimilarityBS(const uint8_t* grid, const uint8_t* templAt6, int columns, int rows);
int ShapeSimilarityFS(const uint8_t* grid, const uint8_t* templAt6, int columns, int rows);
// Blackness and whiteness of a grid in per cent (the low cell of each byte
// stands for the byte).
int ShapeSimilarityBlack(const uint8_t* grid, int columns, int rows);
int ShapeSimilarityWhite(const uint8_t* grid, int columns, int rows);
int ShapeSimilarityBlack2(const uint8_t* grid, int columns, int rows, int tolerance);
int ShapeSimilarityWhite2(const uint8_t* grid, int columns, int rows, int tolerance);
// The template record `templ` (byte 0) raised to the grid's cells where the
// mask's cells are not 0, written as a grid (2 leading bytes, from the
// template's bytes 0 and 1) into `out`.
void SuperimposeShapes(const uint8_t* grid, const uint8_t* templ, const uint8_t* mask, uint8_t* out, int columns,
                       int rows);
// Ink of the grid outside the mask: the sum of the cells under the mask,
// with how white the rest is (per cent) over the first half and the whole.
int lineValue(const uint8_t* grid, const uint8_t* mask, int columns, int rows, int* firstHalf, int* whole);

// The column of the w x h area at (x, y) with most ink (verticalLines) or
// most white (verticalLinesW), as a per cent of h; its offset from x in
// bestOffset. The area is clipped to the image of width x height pixels.
int verticalLines(const uint8_t* image, int cwidth, int x, int y, int w, int h, int* bestOffset, int width,
                  int height);
int verticalLinesW(const uint8_t* image, int cwidth, int x, int y, int w, int h, int* bestOffset, int width,
                   int height);
// Tightens the inclusive box (x1, y1)-(x2, y2), clamped to the image, to
// the ink inside it; an empty box ends as one point.
void getSearchBoundary(const uint8_t* image, int cwidth, int* x1, int* y1, int* x2, int* y2, int width, int height);

#endif
