// Stave-line removal for handwritten music: pen strokes cross the lines at
// every angle, and paper for handwriting often has dotted lines. The
// remover erases line columns as RemoveStaveLines does, but keeps a column
// where a straight stroke leaves the line at an angle, then erases short
// line remnants and trims what the line leaves beside stroke ends. The
// reading sequence does not call it; the tool's remove-stave-lines
// --handwritten does.
//
// Interface, band and whole-page forms and answers are RemoveStaveLines'
// (reading/StaveLineRemoval.h); the line rows come from readScan's tables.
#ifndef TALLOWMERE_READING_HANDWRITTENLINES_H
#define TALLOWMERE_READING_HANDWRITTENLINES_H

#include "reading/PageRecords.h"

// Hands the call to HNP_RemoveDottedStaveLines when the stave lines are
// printed dotted (g_ReadingDottedStavelinePaper).
int HNP_RemoveStaveLines(const char* src, char* dst, unsigned words, char** band, const stave* staves, int count,
                         unsigned s, unsigned* rows);
// Dotted lines: short thin pieces between gaps go; what a stroke crosses
// stays; stroke ends are trimmed.
int HNP_RemoveDottedStaveLines(const char* src, char* dst, unsigned words, char** band, const stave* staves,
                               int count, unsigned s, unsigned* rows);

// How well a straight stroke runs from near (x, y) in a direction between
// `from` and `to` degrees (counter-clockwise from rightwards, 90 up the
// page): the best fraction of ink samples over the rays tried; `at` gets
// the start column of the best ray. Start columns step by `smShift` (the
// stave's smSlightShift) from x towards x + reach. Samples within the line
// band (`band` rows round y) and `margin` rows beyond it must be ink, else
// the ray scores 0; `skipBand` starts the ray outside the band; `pair`
// asks for ink also `pair` rows above or below. A ray reaching `accept`
// ends the probe. The image's size is readScan's.
double AngledLinePresentAt(const char* bits, int rowbytes, int x, int y, int reach, int band, double from, double to,
                           unsigned length, int margin, int pair, bool skipBand, double accept, int& at,
                           int smShift = 1);

#endif
