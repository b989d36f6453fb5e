// Articulation marks of a chord, stacked outwards from its box; marks on
// the stem side of a beamed chord wait in its beam channel for the beam.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Fonts.h"
#include "rendering/DrawnObjects.h"
#include "rendering/PassDrawing.h"

#include "rendering/MusicDrawing.h"
#include "rendering/MusicItems.h"

namespace music {

namespace {

// Holds a single fingering between PendingFingering and DrawFingering; a second one read before
// the first is drawn replaces it.
struct Fingering {
  bool pending = false;
  int fingers[10] = {};
  int entry = 0, object = 0, colour = 7, slot = 0;
};
Fingering g_fingering;

// Depths here grow down the page, so they are negated when handed to Symbol or to the beam
// channel.
struct Stack {
  pagepass::PassState& st;
  ChordPlace& place;
  BeamChannel& channel;
  int c;
  bool deferBelow, deferAbove;
  int colour;

  // Draws the mark now, or leaves it with the beam.
  void Mark(const char* symbol, int code, int depth, bool below) {
    const bool defer = below ? deferBelow : deferAbove;
    if (defer && channel.marks < kBeamMarks) {
      const int i = channel.marks++;
      channel.markX[i] = c;
      channel.markY[i] = -depth;
      // The symbol name is not kept, so the code alone must tell the marks apart. Flag marks pass
      // their own bit, 1 to 64, and the others their three-bit code times 256: code 5 gives 1280.
      channel.markCode[i] = code;
      return;
    }
    // A full list draws the mark at the note rather than leave it open.
    Symbol(symbol, c, -depth, false);
  }
};

}  // namespace

// Voices 1 and 3 take their marks below the chord and the others above, except for the four marks
// that go above in every voice.
void ChordMarks(pagepass::PassState& st, const uint8_t* item, ChordPlace& place, int channel) {
  const int code = (item[2] >> 5) & 7;
  const int flags = item[3] & 0x7f;
  if (!code && !flags) return;
  const bool belowChord = place.voice == 1 || place.voice == 3;
  const bool aboveOnly = flags & (8 | 16 | 32 | 64);
  // Marks are deferred only on the side the stem points to: below for a stem down, above for a
  // stem up.
  const bool beamedStem = place.beamed && place.value <= 4;
  Stack s{st, place, Channel(channel), place.centre - (place.tab ? 3 : 0),
          beamedStem && place.down, beamedStem && !place.down, 0};
  const int g = st.gap;
  const int top = st.staveTopY;
  const int bottom = st.staveTopY + (st.lines - 1) * st.lineSpacing;
  // References into place: each mark pushes the edge outwards, so the next one clears it and the
  // caller gets the enlarged box.
  int& t = place.top;
  int& b = place.bottom;
  auto spaceBelow = [&](int d) {
    // Rounds down the page to the middle of a stave space. With top 0 and g 8 the middles lie at
    // 4, 12, 20, so depth 10 becomes 12; spaceAbove turns the same 10 into 4.
    const int j = int(std::ceil((d - top - g / 2.0) / g));
    return top + g / 2 + j * g;
  };
  auto spaceAbove = [&](int d) {
    const int j = int(std::floor((d - top - g / 2.0) / g));
    return top + g / 2 + j * g - (place.tab ? 1 : 0);
  };
  const bool limitTop = !belowChord || aboveOnly;
  if (code == 5) {
    if (belowChord) {
      if (b < bottom + g) b = spaceBelow(b);
      s.Mark("dot", 1280, b, true);
      b += 5;
    } else {
      if (t > top) t = spaceAbove(t);
      s.Mark("dot", 1280, t - 6, false);
      t -= 5;
    }
  }
  if (code == 6) {
    if (limitTop) t = std::min(t, top + 2);
    if (belowChord) {
      if (b < bottom + 6) b = bottom + 3;
      s.Mark("staccatissd", 1536, b + 6, true);
      b += 10;
    } else {
      s.Mark("staccatissu", 1536, t - 5, false);
      t -= 10;
    }
  }
  if (flags & 4) {
    if (belowChord) {
      if (b < bottom + g) b = spaceBelow(b);
      s.Mark("tenuto", 4, b, true);
      b += 4;
    } else {
      if (t > top) t = spaceAbove(t);
      s.Mark("tenuto", 4, t - 6, false);
      t -= 4;
    }
  }
  // A dot or tenuto may sit in a space inside the stave. The marks from here on start no deeper
  // than 2 under the top line, or at least 3 below the bottom one.
  if (limitTop) t = std::min(t, top + 2);
  if (belowChord) b = std::max(b, bottom + 3);
  if (flags & 1) {
    if (belowChord) {
      s.Mark("accent", 1, b + 4, true);
      b += 8;
    } else {
      s.Mark("accent", 1, t - 5, false);
      t -= 8;
    }
  }
  if (flags & 2) {
    if (belowChord) {
      s.Mark("marcatod", 2, b + 4, true);
      b += 8;
    } else {
      s.Mark("marcatou", 2, t - 5, false);
      t -= 8;
    }
  }
  // The table order is the stacking order, from the chord outwards.
  const struct {
    int bit;
    const char* symbol;
    int step;
  } aboveMarks[] = {{32, "harmonic", 8}, {64, "plus", 8}, {8, "upbow", 16}, {16, "downbow", 12}};
  for (const auto& m : aboveMarks) {
    if (!(flags & m.bit)) continue;
    s.Mark(m.symbol, m.bit, t - 5, false);
    t -= m.step;
  }
  // Comes last, so the fermata lies outside all the other marks.
  if (code == 1) {
    if (belowChord) {
      s.Mark("fermatad", 256, b + 8, true);
      b += 11;
    } else {
      s.Mark("fermatau", 256, t - 5, false);
      t -= 10;
    }
  }
}

void PendingFingering(pagepass::PassState& st, const uint8_t* item, int len) {
  const int at = st.version < 3 ? 2 : 3;
  g_fingering = Fingering{};
  for (int i = 0; i < 10; ++i) {
    // Two fingers share a byte, the low half first: 0x21 gives finger 1, then 2. Fingers past the
    // end of the item stay 0 and are not drawn.
    const int byte = at + i / 2;
    if (byte < len) g_fingering.fingers[i] = i % 2 ? item[byte] >> 4 : item[byte] & 15;
  }
  g_fingering.pending = true;
  // ndrawn is the first free index at this moment; DrawFingering hands it to updatedrawndata3 with
  // the finished extent.
  g_fingering.entry = ndrawn;
  g_fingering.object = st.objn;
  g_fingering.colour = passdraw::Colour();
  g_fingering.slot = st.slot;
}

void DrawFingering(pagepass::PassState& st, int x1, int x2) {
  if (!g_fingering.pending) return;
  // Cleared before the slot is compared, so a fingering met in another slot is dropped rather than
  // kept for later.
  g_fingering.pending = false;
  if (g_fingering.slot != st.slot) return;
  int f = st.staveTopY;
  int rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
  if (st.hasRects && g_fingering.object >= 1 && g_fingering.object <= 4095 &&
      getdrawncoords(g_fingering.object, st.slot, st.staveTopY, &rx1, &ry1, &rx2, &ry2))
    f = ry1 + 2;
  const int saved = passdraw::Colour();
  passdraw::SetColour(g_fingering.colour);
  // Above the stave the first number is the highest; below, the lowest.
  const bool above = f < st.staveTopY;
  // Each number takes 10 units: starting from f 40, the first two are drawn at -48 and -58. Zero
  // entries leave no gap.
  int depth = f;
  for (int k = 0; k < 10; ++k) {
    const int finger = g_fingering.fingers[above ? k : 9 - k];
    if (!finger) continue;
    char text[8];
    std::snprintf(text, sizeof text, "%d", finger);
    Text(text, x1 + 2, -(depth + 8), bserif10);
    depth += 10;
  }
  passdraw::SetColour(saved);
  updatedrawndata3(x1, x2, f, std::max(depth, f + 2), st.dstave, g_fingering.entry);
}

}  // namespace music
