// Stave-line removal: erases the stave lines of one stave from a copy of
// the page image, keeping every column where something crosses or sits on
// a line, and the line-measuring helpers that go with it.
//
// The line rows come from readScan's line tables (built when missing), so
// the staves must be readScan's. The source is never written.
#ifndef TALLOWMERE_READING_STAVELINEREMOVAL_H
#define TALLOWMERE_READING_STAVELINEREMOVAL_H

#include <cstdint>

#include "document/PageRecord.h"
#include "platform/Sprite.h"
#include "reading/PageRecords.h"

// Answer of the band form when its buffer could not be had (message 446).
constexpr int kNoBand = 65536;

// `words` is the row length in 32-bit words less one. With `band` null the
// lines of stave s are erased from `dst`, a whole copy of `src`; *rows gets
// the image height and the answer is 0. Otherwise a band of rows round the
// stave is copied out of `src` into a new buffer (freed with std::free by the
// caller), *band and *rows receive it and its height, the lines are erased
// there, and the answer is the source row of the band's first row.
int RemoveStaveLines(const char* src, char* dst, unsigned words, char** band, const stave* staves,
                     int count, unsigned s, unsigned* rows);

// The set-up both removers share: with `band` null, *out = dst and *rows
// the image height, answer 0; otherwise the band of rows round stave `st`
// is copied out of `src` into a new buffer (*band and *out), *rows its
// height, and the answer its first source row (kNoBand, message 446, when
// the buffer cannot be had).
int PrepareLineBand(const char* src, char* dst, unsigned words, char** band, const stave& st, unsigned* rows,
                    char** out);
// The ink of line `line` of stave s at column x in the band of `rows` rows
// starting at source row `first`: the pixel at the line table's row, or one
// row above or below, and its vertical run (at most 3 * th rows each way)
// as band rows. False where the line is absent or outside the band.
bool FindLineRun(const char* src, long rowBytes, int first, int rows, const stave* staves, unsigned s, int line,
                 int x, int th, int* top, int* bottom);

// Length of the vertical ink run through (x, y), counted up (row 0 left
// out) then down, stopping at paper or at dpi / 10 pixels.
int linethickness(const char* bits, unsigned rowbytes, int x, int y, const readscanattr* page);
// Removes entry i of four parallel lists.
void DeleteStaveLine(int* a, int* b, int* c, int* d, int* count, int i);
// Per cent of sampled bytes (every eighth) of the page image holding ink;
// 100 for an image under 8 bytes.
int blackperc(sprite_areainfo** area, const readscanattr* page);
// Moves *y onto the stave line in the byte column beside x (to the right or
// left), looking `range` rows each way.
void FineTune(const char* bits, int rowbytes, short x, short* y, bool right, short range,
              const readscanattr* page);

// Line followers: trace a stave line from an ink point, X_INC columns a
// step, adding each visited column's line thickness to `thickness`. The
// first four follow one row; the others follow the line across rows,
// jumping one gap.
constexpr int X_INC = 4;
struct LineTrace {
  int minstavex = 0, minstavey = 0, maxstavex = 0, maxstavey = 0;
  int midminstavey = 0, midminstavestx = 0, midminstaveenx = 0;
  int midmaxstavey = 0, midmaxstavestx = 0, midmaxstaveenx = 0;
  int thickness = 0;
};
extern LineTrace g_lineTrace;
// Row followers from (x, y): answer the last ink column reached.
int SLsearchLeft2(int x, const char* bits, unsigned rowbytes, int y, const readscanattr* page);
int SLsearchLeft4(int x, const char* bits, unsigned rowbytes, int y, int limit, const readscanattr* page);
int SLsearchRight2(int x, const char* bits, unsigned rowbytes, int y, const readscanattr* page);
int SLsearchRight4(int x, const char* bits, unsigned rowbytes, int y, int limit, const readscanattr* page);
void SLsearchLeft(const char* bits, unsigned rowbytes, int x, int y, const readscanattr* page);
void SLsearchLeft3(const char* bits, unsigned rowbytes, int x, int y, int limit, const readscanattr* page);
void SLsearchRight(const char* bits, unsigned rowbytes, int x, int y, const readscanattr* page);
void SLsearchRight3(const char* bits, unsigned rowbytes, int x, int y, int limit, const readscanattr* page);

#endif
