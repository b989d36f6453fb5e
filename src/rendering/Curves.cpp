/*
 * Draws slurs, ties, pedal marks, ornaments and tuplet brackets, and records their boxes in the
 * drawn-object table. runTimeGroup picks the shape by type; slurs and ties go through drawBezier,
 * whose vertical range then completes the group's entry. DrawTuplet works from the state
 * TupletVoices holds for one voice, replaces the entry's box and marks the voice closed. Groups
 * use y upwards while tuplets compute in depths and negate them for drawing, so values must not
 * pass between the two unconverted.
 */
#include "rendering/Curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "platform/Fonts.h"
#include "platform/Hourglass.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/MusicDrawing.h"
#include "rendering/PassDrawing.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/TupletDuration.h"

int htgcol = 7;

// The control point starts at the middle of the two end heights and is moved by h. A span of 254
// with height 64 moves it 254 * 64 / 127 = 128 down; height 192 has bit 7 set and moves it 128 up.
void drawBezier(int centre, int height, int x1, int x2, int y1, int y2, int* lowY, int* highY) {
  int g = (y1 + y2) / 2;
  const int h = (x2 - x1) * (height & 127) / 127;
  g = (height & 128) ? g + h : g - h;
  *lowY = g < y1 ? g : std::min(y1, y2);
  *highY = g > y1 ? g : std::max(y1, y2);
  // The thickness takes the sign of the bend, positive for a curve above and negative for one
  // below.
  const double t = 2.0 * screen_delta[1] * ((height & 128) ? 1 : -1);
  music::Curve(x1, y1, x1 + (x2 - x1) * centre / 127, g, x2, y2, t);
}

void bezier4(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
  const int steps = std::abs((x3 - x0) / 4);
  double px = x0, py = y0;
  if (steps == 0) {  // too narrow to divide: one segment
    music::StemLine(px, py, x3, y3, PRINTED_LINE_THICKNESS);
    return;
  }
  const double s = 1.0 / steps;
  for (int i = 1; i * s <= 1.01; ++i) {
    const double t = i * s, u = 1 - t;
    const double bx = u * u * u * x0 + 3 * t * u * u * x1 + 3 * t * t * u * x2 + t * t * t * x3;
    const double by = u * u * u * y0 + 3 * t * u * u * y1 + 3 * t * t * u * y2 + t * t * t * y3;
    const double nx = std::trunc(bx), ny = std::trunc(by);
    music::StemLine(px, py, nx, ny, PRINTED_LINE_THICKNESS);
    px = nx;
    py = ny;
  }
}

namespace {

// The note bytes of the chord at `offset`, none when it is not a chord.
int ChordNotes(const uint8_t* stream, int32_t streamEnd, int32_t offset, const uint8_t** notes) {
  // The first byte packs the kind in its low three bits and the note count in the upper five: 0x1C
  // is kind 4 with 3 notes.
  if (!stream || offset < 0 || offset >= streamEnd || (stream[offset] & 7) != 4) return 0;
  const int n = stream[offset] >> 3;
  if (offset + 5 + n > streamEnd) return 0;
  *notes = stream + offset + 5;
  return n;
}

}  // namespace

void runTimeGroup(int type, int kind, int height, int x1, int y1, int x2, int y2, int entry,
                  double half, int gap, int staveTop, const uint8_t* stream, int32_t firstOffset,
                  int32_t lastOffset, int dstave, int slot, const char* map) {
  (void)map;
  passdraw::SetColour(htgcol);
  int low = 65536, high = -65536;
  const bool tab = slot >= 0 && slot < kPageSlots && TabStave[slot];
  switch (type) {
    case 1:
      drawBezier(kind, height, x1, x2, y1, y2, &low, &high);
      // high goes first because updatedrawndata2 turns upward y into depth, where the higher edge
      // is the smaller number.
      updatedrawndata2(x1, x2, high, low, dstave, entry);
      break;
    case 2: {
      const int32_t end = slot >= 0 && slot < kManSlots ? manuscriptPtr[slot] : 0;
      const uint8_t* from = nullptr;
      const uint8_t* to = nullptr;
      const int n = ChordNotes(stream, end, firstOffset, &from);
      const int m = ChordNotes(stream, end, lastOffset, &to);
      auto key = [&](uint8_t b) { return tab ? (b >> 5) : (b & 31); };
      bool tied[32] = {};
      bool any = false;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
          if (key(from[i]) == key(to[j])) tied[i] = any = true;
      // When the two chords share no key, every note of the first gets a curve.
      if (!any)
        for (int i = 0; i < n; ++i) tied[i] = true;
      int lines = slot >= 0 && slot < kPageSlots ? StaveNumLines[slot] : 5;
      if (lines <= 0 || lines > 6) lines = 5;
      for (int i = 0; i < n; ++i) {
        if (!tied[i]) continue;
        // On a tab stave the top three bits count gaps up from the lowest line. Otherwise the low
        // five bits count in units of half: with five lines, 20 gives an offset of 0 and 16 one of
        // four units downwards.
        int y;
        if (tab)
          y = staveTop - (lines - 1 - (from[i] >> 5)) * gap - 4;
        else
          y = staveTop + passdraw::ScaleToStaff(2) - int((lines + 15 - (from[i] & 31)) * half) -
              int(2 * half);
        int h = height;
        // In a chord the first half of the notes curve downwards and the rest upwards: of three
        // notes, index 0 bends down, 1 and 2 up. A single note keeps the height it was given.
        if (n > 1) h = i < n / 2 ? (height & 127) : (height | 128);
        if (h & 128) y += passdraw::ScaleToStaff(3) + int(2 * half);
        int lo = 0, hi = 0;
        drawBezier(kind, h, x1, x2, y, y, &lo, &hi);
        low = std::min(low, lo);
        high = std::max(high, hi);
      }
      // Without a chord at firstOffset, low and high still hold their start values, which do not
      // fit a 16-bit box.
      if (n > 0) updatedrawndata2(x1, x2, high, low, dstave, entry);
      break;
    }
    case 10:
      if (kind == 0 || kind == 1) music::Symbol(kind == 0 ? "pedalengage" : "pedalrelease", x1, y2, false);
      updatedrawndata2(x1, x2, y1 + 10, y2, dstave, entry);
      break;
    case 12: {
      static const char* const kOrnaments[] = {"trill", "mordentu", "mordentl", "turn", "turni"};
      // Kinds 0 to 2 are placed at y2, 3 and 4 at y1; another kind draws no symbol, but its entry
      // is still completed.
      if (kind >= 0 && kind <= 4) music::Symbol(kOrnaments[kind], x1, kind <= 2 ? y2 : y1, false);
      updatedrawndata2(x1, x2, y1 + 10, y2, dstave, entry);
      break;
    }
    default:
      break;
  }
}

void DrawTuplet(TupletVoices& t, int voice, int dstave, int slot, int staveTop, int gap, int, int,
                int restoreColour, const char* map, int, const char*, bool overrun, int endX) {
  (void)map;
  if (voice < 0 || voice > 3) return;
  const int sd = screen_delta[1];
  int colour = t.colour[voice];
  if (overrun && !g_PerformanceMode && colour == 7) colour = 11;
  passdraw::SetColour(colour);
  const int n = t.numbers[voice] & 127;
  const int written = t.written[voice], actual = t.actual[voice];
  char label[32];
  int m = -1;
  // The test on written also keeps a zero divisor out of the other branch. There, 7 notes written
  // as 56 and lasting 48 give 48 * 7 / 56 = 6 and the label 7:6.
  if (TupletDuration(n, written) == actual || written <= 0) {
    std::snprintf(label, sizeof label, "%d", n);
  } else {
    m = int(long(actual) * n / written);
    std::snprintf(label, sizeof label, "%d:%d", n, m);
  }
  int w = (n > 9 ? 8 : 4) * sd + (n > 99 ? 4 * sd : 0);
  if (m >= 0) w += 6 * sd + (m > 9 ? 4 * sd : 0) + (m > 99 ? 4 * sd : 0);
  const int x1 = t.startX[voice], x2 = endX;
  int bx1 = 0, top = -1, bx2 = 0, bottom = -1;
  const bool found = getdrawncoords(t.object[voice], slot, staveTop, &bx1, &top, &bx2, &bottom) &&
                     top != -1 && bottom != -1;
  bool below;
  if (found) {
    below = (top + bottom) / 2 > staveTop + 2 * gap;
  } else {
    below = voice == 1 || voice == 3;
    if (below) top = staveTop + 4 * (gap + sd);
    else bottom = staveTop - 4 * sd;
  }
  const bool bracket = t.numbers[voice] & 128;
  // The arms leave w free on either side of the middle for the label: a span of 100 with w = 20
  // gives 30 each. A span narrower than the label gives 0, so just the hooks show.
  const int left = std::max(0, (x2 - x1) / 2 - w);
  const int right = std::abs(std::min(0, w + (x1 - x2) / 2));
  int boxTop, boxBottom;
  if (!below) {
    boxTop = bottom - 12 * sd;
    boxBottom = bottom;
    const double y = 8 * sd - bottom;
    if (bracket) {
      music::StemLine(x1, y, x1 + left, y, PRINTED_TUPLETBRACKET_THICKNESS);
      music::StemLine(x2, y, x2 - right, y, PRINTED_TUPLETBRACKET_THICKNESS);
      music::StemLine(x1, y, x1, y - 8, PRINTED_TUPLETBRACKET_THICKNESS);
      music::StemLine(x2, y, x2, y - 8, PRINTED_TUPLETBRACKET_THICKNESS);
    }
    music::Text(label, sd + (x1 + x2) / 2 - w, 3 * sd - bottom, biserif12);
  } else {
    boxTop = top;
    boxBottom = top + 12 * sd;
    const double y = -top - 8 * sd;
    if (bracket) {
      music::StemLine(x1, y, x1 + left, y, PRINTED_TUPLETBRACKET_THICKNESS);
      music::StemLine(x2, y, x2 - right, y, PRINTED_TUPLETBRACKET_THICKNESS);
      music::StemLine(x1, y, x1, y + 8, PRINTED_TUPLETBRACKET_THICKNESS);
      music::StemLine(x2, y, x2, y + 8, PRINTED_TUPLETBRACKET_THICKNESS);
    }
    music::Text(label, sd + (x1 + x2) / 2 - w, -top - 14 * sd, biserif12);
  }
  // Tests the voice's own colour, not the one an overrun may have put in its place.
  if (DrawAttachment && (t.colour[voice] == HCol1 || t.colour[voice] == HCol2))
    music::Dotted(x1, below ? -boxTop : -boxBottom, x1, -(staveTop + 2 * gap),
                  PRINTED_LINE_THICKNESS);
  updatedrawndata3(x1, x2, boxTop, boxBottom, dstave, t.entry[voice]);
  t.pending[voice] = -1;
  passdraw::SetColour(restoreColour);
}
