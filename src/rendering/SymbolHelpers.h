// Small helpers of the page drawing pass that turn item fields into music
// symbols and their geometry: the clef symbol and its octave-mark positions,
// the width an accidental takes, time-signature digits and the articulation
// marks of a note. Positions are document units; symbols are drawn through
// DrawSprite at the automatic size.
#ifndef TALLOWMERE_RENDERING_SYMBOLHELPERS_H
#define TALLOWMERE_RENDERING_SYMBOLHELPERS_H

// The symbol, octave-mark positions, reference line (counted from the top
// line as 1) and line offset of clef type `type` (bits 3-6 of the clef item).
// y is the stave top, y2 the caller's lower reference, gap the line gap;
// small asks for the two-thirds geometry of a clef change. Types 8 and above
// get the treble-clef geometry (the pass draws its own sign for them).
void GetClefDefinition(const char** symbol, double* lowerX, double* lowerY, double* upperX,
                       double* upperY, int* referenceLine, int* lineOffset, int type, double x,
                       double y, double y2, double gap, bool small);

// Draws the octave mark of `code` (1 "8" above, 2 "8" below, 3 "15" above,
// 4 "15" below; others none) and reports the room it takes below and above
// (both 0 first).
void drawClefShift(int code, double lowerX, double lowerY, double upperX, double upperY,
                   int* roomBelow, int* roomAbove, const char* map, bool small);

// The width of accidental code 0..7 (none, natural, sharp, flat, double
// sharp, double flat, natural-sharp, natural-flat); 0 outside.
int accwidth(int code);

// Draws the decimal digits of number from x, ScaleToStaff(10) apart.
void printTimeSig(double x, double y, int number, const char* map);

// Draws the marks of an articulation value: a code in bits 8 and up (1
// fermata, 5 staccato dot, 6 staccatissimo), else flag bits (1 accent, 2
// marcato, 4 tenuto, 8 up-bow, 16 down-bow, 32 harmonic, 64 plus), all at
// (x, y). below selects the downward fermata and marcato. The colour index
// and the map have no effect.
void DrawArticulation(int value, double x, double y, int colourIndex, bool below, const char* map);

#endif
