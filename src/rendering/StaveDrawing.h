// The stave frame of the drawing pass: key-signature tables and clef shapes.
#ifndef TALLOWMERE_RENDERING_STAVEDRAWING_H
#define TALLOWMERE_RENDERING_STAVEDRAWING_H

// Accidental positions of key signatures by clef type 0-7, in half gaps
// above the line a half gap below the bottom line of a five-line stave
// (1 the bottom line, 9 the top line), in order of appearance.
extern const int g_KeySigSharpPos[8][7];
extern const int g_KeySigFlatPos[8][7];

// A clef's symbol, its line counted from the top (4 G, 3 C, 2 F), the
// clef's offset from that line, and the extent of the symbol above and
// below its reference in line gaps.
struct ClefShape {
  const char* symbol;
  int line;
  int offset;
  double above;
  double below;
};
ClefShape ClefShapeOf(int type);

#endif
