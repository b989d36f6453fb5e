// Slurs, ties, pedal marks, ornaments and tuplet brackets: the groups the
// page drawing pass closes once their last object is known. Document
// units, y upwards unless a depth is named.
#ifndef TALLOWMERE_RENDERING_CURVES_H
#define TALLOWMERE_RENDERING_CURVES_H

#include <cstdint>

// The colour the pass sets for the group runTimeGroup draws.
extern int htgcol;

// One slur or tie curve from (x1, y1) to (x2, y2): centre 0-127 places the
// control point along the span, height bits 0-6 its height in 127ths of
// the width, bit 7 above. Reports the curve's vertical range.
void drawBezier(int centre, int height, int x1, int x2, int y1, int y2, int* lowY, int* highY);
// A cubic curve through four points as line segments; one straight segment
// when it is under 4 units wide.
void bezier4(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);

// Draws a closed group (1 slur, 2 tie, 10 pedal, 12 ornament; other types
// nothing) in htgcol and completes its drawn-object entry. A tie reads its
// notes from the items at firstOffset and lastOffset of slot's stream.
// staveTop is the stave top as a document y (upwards).
void runTimeGroup(int type, int kind, int height, int x1, int y1, int x2, int y2, int entry,
                  double half, int gap, int staveTop, const uint8_t* stream, int32_t firstOffset,
                  int32_t lastOffset, int dstave, int slot, const char* map);

// The open tuplet of each voice.
struct TupletVoices {
  int pending[4] = {-1, -1, -1, -1};  // time remaining, -1 none
  int written[4] = {};                // written length (units of 8)
  int actual[4] = {};                 // actual length (units of 8)
  int numbers[4] = {};                // bits 0-6 the count, bit 7 bracket shown
  int entry[4] = {};                  // drawn-object entry
  int colour[4] = {};
  int object[4] = {};                 // scan object of the tuplet
  int startX[4] = {-100, -100, -100, -100};
};

// Draws voice's tuplet label ("n", or "n:m" when the count does not fill
// its usual time) and bracket, above or below the stave, records it and
// closes it, then selects restoreColour. staveTop is a depth. The unnamed
// arguments have no effect.
void DrawTuplet(TupletVoices& t, int voice, int dstave, int slot, int staveTop, int gap, int, int,
                int restoreColour, const char* map, int, const char*, bool overrun, int endX);

#endif
