// The barline finder of a stave that is not a five-line stave (four- and
// six-line tablature, staves of fewer than four lines): a column scan of the
// line-free image that classes each column by the share of ink between the
// stave's outer lines and recognises one, two or three vertical bars.
//
// Widths are measured against fl = flSlightShift (about 4 % of the stave's
// height): a single bar is thin up to 4 fl and too wide from 10 fl; of a pair
// the first bar is thin up to 3 fl, the second up to 4 fl and too wide from
// 8 fl. Columns are sampled from SlightShift below the top line to
// SlightShift above the bottom line in steps of smSlightShift.
#ifndef TALLOWMERE_RECOGNITION_BARLINEFINDER_H
#define TALLOWMERE_RECOGNITION_BARLINEFINDER_H

#include "reading/PageRecords.h"

// Scans page stave n of the 1-bit image (rows of (rowWords + 1) * 4 bytes,
// the size of the page being read) and stores its barlines, tagged
// `staveNumber`, with certainty 100. Columns under an object of the
// engine's reading of the stave are not classed. False when the read was
// stopped; true otherwise, also when the symbol array is full.
bool FindBarlines(const char* image, int rowWords, const stave* staves, int staveCount, int n,
                  symbol* symbols, int* count, int staveNumber);

// The code of a two-bar barline at x from the widths of its bars: 51 (55 at
// the right end of the page's last stave) when the right bar is the thick
// one, 50 when the left is, else 54.
int barlineType(int x, float fl, int leftWidth, int rightWidth, const stave* staves, int staveCount,
                int n);

#endif
