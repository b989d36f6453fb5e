// Drawing calls of the notes, rests and groups, in document units (y
// upwards), written to the pass trace like the pass's own calls and drawn
// nothing while the pass only lays out or measures.
#ifndef TALLOWMERE_RENDERING_MUSICDRAWING_H
#define TALLOWMERE_RENDERING_MUSICDRAWING_H

namespace music {

// A music-font symbol; variant draws the glyph one above the symbol's own
// (the stem-up heads).
void Symbol(const char* name, double x, double y, bool variant);
// A filled band (beams, hooks) with one edge from (x1, y1) to (x2, y2).
void Band(double x1, double y1, double x2, double y2, double thickness);
// A stem or any straight line between two points.
void StemLine(double x1, double y1, double x2, double y2, double thickness);
void Dotted(double x1, double y1, double x2, double y2, double thickness);
void Articulation(int value, double x, double y, int colour, bool below, const char* map);
// Text in font handle `font` (rendering/Primitives.h) with its baseline at
// document (x, y).
void Text(const char* text, double x, double y, int font);
// A filled quadratic curve through a control point.
void Curve(double x1, double y1, double cx, double cy, double x2, double y2, double thickness);

}  // namespace music

#endif
