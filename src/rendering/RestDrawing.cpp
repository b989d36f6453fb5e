// Rests by value with their dots and fermatas, placed against the other
// voice when they share its moment, and multi-bar rests.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Fonts.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/MusicDrawing.h"
#include "rendering/MusicItems.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"

namespace music {

namespace {

// Unpacks the first two bytes of a rest item, places the rest and records its box for the
// drawn-object table. Rest decodes the bits and sets the colour, then either hands a multi-bar
// item to MultiBar or takes the symbol and measures of a single rest from kRests. Both paths run
// updatexpos on st.x before GroupsAtRest, then record the box and step st.x on for the next item.
// They do this even when nothing is drawn, so hiding a rest does not change the layout.
struct RestShape {
  const char* symbol;
  int width;
  double top, bottom;  // box about the rest's depth, in line spacings
  int advance;         // in gaps, before the common advance
  int dotOffset;
};
// Indexed by the value code 0 to 7, so the row order is fixed. The last two rows leave top and
// bottom at 0 because Rest works out those boxes from the stave's line count.
const RestShape kRests[8] = {
    {"shdsqrest", 15, -2, 3, 2, -4}, {"hdsqrest", 14, -2, 2.5, 2, -5},
    {"dsqrest", 12, -2, 2, 2, -7},   {"sqrest", 10, -1, 2, 2, -8},
    {"qrest", 8, -1, 1, 0, 0},       {"crest", 7, -1.5, 1.5, 0, 0},
    {"mrest", 9, 0, 0, 0, 2},        {"sbrest", 9, 0, 0, 0, 4}};

int Scaled(int v) { return passdraw::ScaleToStaff(v); }

void MultiBar(pagepass::PassState& st, const uint8_t* item, int32_t offset, int voice,
              bool draw) {
  // Ten bits: the low four from the top of item[0], the upper six from item[1]. Bytes 0x48 and
  // 0x01 give 16 + 4 = 20 bars.
  const int bars = ((item[1] << 4) & 0x3f0) | (item[0] >> 4);
  const int L = st.lineSpacing, g = st.gap, lines = st.lines;
  const int before = st.x;
  updatexpos(&st.objn, &st.x, item, 2, st.dstave);
  st.lastChordX = st.x;
  // The clamp keeps the shift count from going negative, which would be undefined.
  GroupsAtRest(st, voice, st.timeBeats << std::clamp(st.timeCode, 0, 8), st.x,
               StaveMiddle(st), offset);
  int f = st.staveTopY;
  if (lines >= 4) f = st.staveTopY + L * (lines / 2 - 1);
  else if (bars > 1) f = st.staveTopY + L * (lines - std::max(1, lines / 2) - 1);
  int recordX = st.x;
  if (bars > 1) {
    // Half the bar's length, at least 8. With the last barline at 100, the old x at 95 and the new
    // x at 140 it is 39, so the bar runs from 101 to 179.
    const int w = std::max(8, st.x - std::max(st.lastBarlineX + 1, before));
    if (draw) {
      passdraw::Fill(st.x - w, -f, 1, -2 * L);
      passdraw::Fill(st.x + w, -f, 1, -2 * L);
      const int bar = 2 * g / 3;
      passdraw::Fill(st.x - w, -(f + L - bar / 2.0), 2 * w, -bar);
    }
    recordX = st.x - w;
    const int newX = st.x + w;
    char count[8];
    std::snprintf(count, sizeof count, "%d", bars);
    // Evens out f on small staves: with L at 6, the count sits 5 above the stave top for one line
    // and for two.
    const int e = lines < 3 ? L / 3 - (3 - lines) * L : 0;
    if (draw)
      Text(count, (recordX + newX) / 2 - 5 * int(std::strlen(count)), -(f - L - 3 - e),
           bserif14);
    st.x = newX;
  } else if (bars == 1) {
    if (draw) Symbol("sbrest", recordX, -f, false);
    st.x = recordX + 8;
  } else {
    st.x = recordX + 1;
  }
  updatedrawndata(recordX, st.x + 1, f, f + 2 * L, st.dstave, st.slot, offset);
  st.x += g + 3 * g;
}

}  // namespace

void Rest(pagepass::PassState& st, const uint8_t* item, int32_t offset) {
  const bool multi = item[0] & 0x08;
  const int r = (item[0] >> 4) & 7;
  const bool sameTime = item[0] & 0x80;
  const int dots = item[1] & 3;
  const bool fermata = ((item[1] >> 2) & 7) == 1;
  // In a multi-bar item this bit is part of the bar count.
  const bool hidden = !multi && (item[1] & 0x20);
  const int voice = (item[1] >> 6) & 3;
  const int g = st.gap, L = st.lineSpacing;
  const double h = st.half;
  const bool tab = TabStave[st.slot];
  const int base = st.dstave >= 0 && st.dstave == currStave ? 7 : st.baseColour;
  // Hidden rests show only on the screen outside the performance view.
  bool draw = RhythmDrawn(st) && !(hidden && (st.printing || g_PerformanceMode));
  int colour = passdraw::Colour();
  if (colour > 7) colour = HCol1 + voice;
  else if (ShowChannels && !g_PerformanceMode && colour == 7 && st.objn != editrectn)
    colour = VCol1 + voice;
  if (hidden) passdraw::SetColour(st.secondaryColour);
  else SetHiddenGuitarColour(st.slot, 3, colour, nullptr, nullptr, nullptr);
  if (multi) {
    MultiBar(st, item, offset, voice, draw);
    st.lastChordLow = st.lastChordHigh = 14;
    passdraw::SetColour(base);
    return;
  }
  int a = 0;
  if (sameTime) {
    st.x = st.lastChordX;
    if (!tab) {
      // A positive shift is downwards. With lastChordLow at 18 it is (22 - 18) / 2 = 2 gaps,
      // before the correction for short rests.
      if (voice == 1 || voice == 3) a = (22 - st.lastChordLow) / 2 * g;
      else a = (10 - st.lastChordHigh) / 2 * g;
      if (r <= 1) a -= 2 * g;
      else if (r == 2 || r == 3 || r == 5) a -= g;
    }
  } else if (voice == 1 || voice == 3) {
    a = 2 * g;
  }
  updatexpos(&st.objn, &st.x, item, 2, st.dstave);
  st.lastChordX = st.x;
  const int duration = GroupUnits(r, dots);
  const int m = StaveMiddle(st);
  GroupsAtRest(st, voice, duration, st.x, m + a, offset);
  const RestShape& shape = kRests[r];
  int depth = m + a, boxTop, boxBottom;
  if (r == 6) {
    const int j = st.lines == 2 ? 2 : st.lines >= 4 ? st.lines / 2 : st.lines - 1;
    depth = st.staveTopY + a + L * j;
    boxTop = depth - (st.lines == 2 ? 0 : L);
    boxBottom = boxTop + 2 * L;
  } else if (r == 7) {
    depth = st.lines >= 4 ? st.staveTopY + a + L * (st.lines / 2 - 1) : st.staveTopY + a;
    boxTop = depth;
    boxBottom = depth + 2 * L;
  } else {
    boxTop = depth + int(shape.top * L);
    boxBottom = depth + int(shape.bottom * L);
  }
  if (draw) Symbol(shape.symbol, st.x, -depth, false);
  int boxRight = st.x + Scaled(shape.width);
  for (int d = 0; d < dots; ++d) {
    // With h at 3 and no offset, the first dot lands 10 right of the rest and the second 14.
    const int dx = st.x + Scaled(shape.dotOffset) + int(3 * h) + int(d * (h + 1)) + 1;
    if (draw) Symbol("dot", dx, -(m + a - g / 2), false);
    boxRight = std::max(boxRight, dx + 3);
  }
  updatedrawndata(st.x, boxRight, boxTop, boxBottom, st.dstave, st.slot, offset);
  // Uses the higher of box and stave top, so a lowered rest keeps its fermata above the stave.
  if (fermata && draw)
    Symbol("fermatau", (st.x + boxRight) / 2 - 2, -(std::min(boxTop, st.staveTopY) - 3), false);
  TupletAfter(st, voice, 8 * duration, st.x, boxRight);
  st.x += shape.advance * g + 3 * g;
  // Back to the neutral value, so a later rest at the same moment is not shifted by an older
  // chord.
  st.lastChordLow = st.lastChordHigh = 14;
  passdraw::SetColour(base);
}

}  // namespace music
