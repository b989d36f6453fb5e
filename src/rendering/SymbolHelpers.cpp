// Clef geometry, accidental widths, time-signature digits and articulation
// marks of the page drawing pass.
#include "rendering/SymbolHelpers.h"

#include <cmath>
#include <cstdio>

#include "rendering/MusicFont.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

void GetClefDefinition(const char** symbol, double* lowerX, double* lowerY, double* upperX,
                       double* upperY, int* referenceLine, int* lineOffset, int type, double x,
                       double y, double y2, double gap, bool small) {
  // The factor narrows only the horizontal offsets; each vertical offset has its own small value.
  // With a gap of 6, the "aclef" lower mark sits at x + 9 and y + 6 at full size, but at x + 5.994
  // and y - 4.8 when small.
  const double m = small ? 0.666 : 1.0;
  if (type >= 2 && type <= 5) {
    *symbol = "aclef";
    *lowerX = x + 1.5 * m * gap;
    *lowerY = y + (small ? -0.8 : 1.0) * gap;
    *upperX = x + 1.5 * m * gap;
    *upperY = y2 + (small ? 0.8 : 0.0) * gap;
    *referenceLine = 3;
  } else if (type == 6 || type == 7) {
    *symbol = "bclef";
    *lowerX = x + 0.6 * m * gap;
    *lowerY = y + (small ? -0.4 : 0.0) * gap;
    *upperX = x + 0.15 * m * gap;
    *upperY = y2 + (small ? 1.4 : 0.8) * gap;
    *referenceLine = 2;
  } else {  // 0, 1, and 8 and above
    *symbol = "tclef";
    *lowerX = x + 1.4 * m * gap;
    *lowerY = y + (small ? 0.08 : 1.6) * gap;
    *upperX = x + m * gap;
    *upperY = y2 - (small ? 0.7 : 1.55) * gap;
    *referenceLine = 4;
  }
  switch (type) {
    case 0: case 3: case 6: *lineOffset = -1; break;
    case 2: *lineOffset = -2; break;
    case 5: *lineOffset = 1; break;
    default: *lineOffset = 0; break;
  }
}

void drawClefShift(int code, double lowerX, double lowerY, double upperX, double upperY,
                   int* roomBelow, int* roomAbove, const char* map, bool small) {
  *roomBelow = 0;
  *roomAbove = 0;
  // The room is reported in whole units, so fractions are cut off. The marks above are also moved
  // by the uncut g, which lifts them off the upper position, while the marks below are drawn
  // straight from the lower one.
  const int f = CScoreRenderer::ScaleToStaff(small ? 6 : 9);
  const double g = CScoreRenderer::ScaleToStaff(small ? 6.66 : 10.0);
  switch (code) {
    case 1:
      CScoreRenderer::DrawSprite("clefs8", upperX, upperY - g, 8, map, false,
                                 MUSICFONT_POINTSIZE_AUTO);
      *roomAbove = int(g);
      break;
    case 2:
      CScoreRenderer::DrawSprite("clefs8", lowerX, lowerY, 8, map, false, MUSICFONT_POINTSIZE_AUTO);
      *roomBelow = f;
      break;
    case 3:
      CScoreRenderer::DrawSprite("clefs15", upperX, upperY - g, 8, map, false,
                                 MUSICFONT_POINTSIZE_AUTO);
      *roomAbove = f;
      break;
    case 4:
      CScoreRenderer::DrawSprite("clefs15", lowerX - CScoreRenderer::ScaleToStaff(1.0), lowerY, 8,
                                 map, false, MUSICFONT_POINTSIZE_AUTO);
      *roomBelow = int(g);
      break;
    default:
      break;
  }
}

int accwidth(int code) {
  static const int kWidths[8] = {0, 7, 8, 7, 10, 13, 14, 14};
  // The range test comes before the lookup, so codes such as -1 or 8 never index the table.
  return code >= 0 && code < 8 ? kWidths[code] : 0;
}

void printTimeSig(double x, double y, int number, const char* map) {
  if (BlankDraw) return;
  char digits[16];
  // Sixteen bytes hold the longest 32-bit number, "-2147483648", with its terminator.
  std::snprintf(digits, sizeof digits, "%d", number);
  for (const char* d = digits; *d; ++d) {
    const char name[4] = {'t', 's', *d, 0};  // "-" of a negative number names nothing
    CScoreRenderer::DrawSprite(name, x, y, 8, map, false, MUSICFONT_POINTSIZE_AUTO);
    // x is the function's own copy, so the caller's position stays put. The number 12 draws "ts1"
    // at x and "ts2" one step further on.
    x += CScoreRenderer::ScaleToStaff(10);  // whole units: 6 on a small stave
  }
}

void DrawArticulation(int value, double x, double y, int /*colourIndex*/, bool below,
                      const char* map) {
  if (BlankDraw) return;
  auto draw = [&](const char* name) {
    CScoreRenderer::DrawSprite(name, x, y, 8, map, false, MUSICFONT_POINTSIZE_AUTO);
  };
  // From 256 up the value is a code, and its low byte is ignored: 1284 is 5 * 256 + 4, so it draws
  // the dot but no tenuto.
  if (value >= 256) {
    switch (value >> 8) {
      case 1: draw(below ? "fermatad" : "fermatau"); break;
      case 5: draw("dot"); break;
      case 6: draw("staccatissd"); break;
      default: break;
    }
    return;
  }
  // Flags combine, and each set bit draws its own mark at the same point: 5 gives a tenuto and an
  // accent. The callers choose values whose marks may share a place.
  if (value & 4) draw("tenuto");
  if (value & 1) draw("accent");
  if (value & 2) draw(below ? "marcatod" : "marcatou");
  if (value & 32) draw("harmonic");
  if (value & 64) draw("plus");
  if (value & 8) draw("upbow");
  if (value & 16) draw("downbow");
}
