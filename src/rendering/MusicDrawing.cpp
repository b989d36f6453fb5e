/*
 * Passes the drawing calls of the music code on to the lower drawing layers. Apart from StemLine,
 * which leaves everything to passdraw::Line, each call writes its trace line first and then holds
 * a QuietWhileMeasuring object during the real drawing. The trace comes before the BlankDraw test,
 * so a blank pass still leaves its record.
 */
#include "rendering/MusicDrawing.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Fonts.h"
#include "rendering/MusicFont.h"
#include "rendering/PassDrawing.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/SymbolHelpers.h"

namespace music {

namespace {

// Declared apart from its body because GCC takes the format attribute on a declaration, not after
// the declarator of a definition; it lets the compiler check the arguments.
void Note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* fmt, ...) {
  if (!passdraw::Tracing() || passdraw::Quiet()) return;
  // Longer lines are cut to 255 characters.
  char line[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  passdraw::TraceNote(line);
}

}  // namespace

void Symbol(const char* name, double x, double y, bool variant) {
  Note("symbol %s%s %.2f %.2f", name, variant ? "+1" : "", x, y);
  passdraw::QuietWhileMeasuring q;
  if (BlankDraw) return;
  CScoreRenderer::DrawSprite(name, x, y, passdraw::Colour(), nullptr, variant,
                             MUSICFONT_POINTSIZE_AUTO);
}

void Band(double x1, double y1, double x2, double y2, double thickness) {
  Note("band %.2f %.2f %.2f %.2f %.2f", x1, y1, x2, y2, thickness);
  passdraw::QuietWhileMeasuring q;
  drawThickLine(x1, y1, x2, y2, thickness);
}

void StemLine(double x1, double y1, double x2, double y2, double thickness) {
  passdraw::Line(x1, y1, x2, y2, thickness);
}

void Dotted(double x1, double y1, double x2, double y2, double thickness) {
  Note("dotted %.2f %.2f %.2f %.2f", x1, y1, x2, y2);
  passdraw::QuietWhileMeasuring q;
  // SDottedLine takes extents, not an end point: (10, 20) to (30, 25) is passed as 20 and 5.
  SDottedLine(x1, y1, x2 - x1, y2 - y1, thickness);
}

void Articulation(int value, double x, double y, int colour, bool below, const char* map) {
  Note("articulation %d %.2f %.2f %d", value, x, y, below ? 1 : 0);
  passdraw::QuietWhileMeasuring q;
  if (BlankDraw) return;
  DrawArticulation(value, x, y, colour, below, map);
}

void Text(const char* text, double x, double y, int font) {
  Note("text %s %.2f %.2f %d", text, x, y, font);
  passdraw::QuietWhileMeasuring q;
  if (BlankDraw) return;
  std::u16string units;
  // Each byte becomes one UTF-16 unit, so UTF-8 sequences are not joined. Without the unsigned
  // cast, 0xE9 could turn into 0xFFE9 where char is signed.
  for (const char* p = text; *p; ++p) units += char16_t(static_cast<unsigned char>(*p));
  SText(x, -y, units.c_str(), passdraw::Colour(), font2_block(font), true, false, true);
}

void Curve(double x1, double y1, double cx, double cy, double x2, double y2, double thickness) {
  Note("curve %.2f %.2f %.2f %.2f %.2f %.2f %.2f", x1, y1, cx, cy, x2, y2, thickness);
  passdraw::QuietWhileMeasuring q;
  if (BlankDraw) return;
  CScoreRenderer::DrawBezier(x1, y1, cx, cy, x2, y2, thickness);
}

}  // namespace music
