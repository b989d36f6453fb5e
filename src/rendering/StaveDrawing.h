// The stave frame of the drawing pass: key-signature tables and clef shapes.
#ifndef TALLOWMERE_RENDERING_STAVEDRAWING_H
#define TALLOWMERE_RENDERING_STAVEDRAWING_H

// Accidental positions of key signatures by clef type 0-7, in half gaps
// above the line a half gap below the bottom line of a five-line stave
// (1 the bottom line, 9 the top line), in order of appearance.
extern const int g_KeySigSharpPos[8][7];
extern const int g_KeySigFlatPos[8][7];

// The extent of a clef's symbol above and below its reference line, in
// line gaps (the symbol and its line are GetClefDefinition's).
struct ClefShape {
  double above;
  double below;
};
ClefShape ClefShapeOf(int type);

#endif
