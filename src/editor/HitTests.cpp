/*
 * Turns a pointer position into a place in the score by comparing y values alone. A window y
 * becomes an upward document y, BaseY gives the height of line position 0 for a slot on a drawn
 * stave, and LineAt turns the difference into a line or string. The note tests add an offset for
 * how heads are drawn and then match the line against the chord's bytes. Everything is read from
 * the tables of the last drawing, so those must be current, and currStave must be set first.
 */
#include "editor/HitTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

namespace {

bool IsSlot(int s) { return s >= 0 && s < kPageSlots; }
bool IsDrawnStave(int i) { return i >= 0 && i < ndstaves && i < kDrawnStaveEntries; }

// Line gap, and the string spacing of tablature.
int Gap(int s) { return CScoreRenderer::GetVLineGap(s); }
// One and a half line gaps rounded to the nearest whole unit: a gap of 5 gives 7.5, so 8.
int StringGap(int s) { return int(std::floor(1.5 * Gap(s) + 0.5)); }

// Document y of line position 0 (tablature: the lowest string) of slot s
// drawn as drawn stave ds.
int BaseY(int s, int ds) {
  const int y = dstavey[ds];
  const int n = StaveNumLines[s];
  // Centres the strings on the stave's depth: six strings 12 apart span 60, so the lowest lies 30
  // below the centre, and one unit more.
  if (TabStave[s]) return -((n - 1) * StringGap(s) / 2) - 1 - y;
  const int g = Gap(s);
  int base = -y - 8 * g;
  if (n == 2 || n == 3) base += g / 2 + 1;
  return base;
}

// The pointer's document y (upwards) for a window y.
int DocY(double wy) { return int(-CScoreRenderer::WindowYToDocY(int(wy))); }

int LineAt(int y, int s, int ds) {
  const int base = BaseY(s, ds);
  if (TabStave[s]) {
    const int n = StaveNumLines[s], t = StringGap(s);
    if (y >= base + (n - 1) * t + t / 2) return n;
    if (y < base - t / 2) return -1;
    // Neighbouring bands can share an edge; walking upwards gives such a y to the lower string.
    for (int i = 0; i < n; ++i)
      if (base + i * t - t / 2 <= y && y <= base + i * t + t / 2) return i;
    return 0;
  }
  const int g = Gap(s);
  if (y >= base + 16 * g) return 32;
  if (y < base + g / 2) return 0;
  // Each band is about a whole gap high but centres lie half a gap apart, so y usually falls in
  // two bands and the nearer centre must win. With base 0 and gap 8, y 11 is 3 from position 2 and
  // 1 from position 3, giving 3; y 10 is a tie and stays with 2.
  int best = 0, bestDistance = 1 << 30;
  for (int i = 1; i <= 31; ++i) {
    const int centre = base + i * g / 2;
    if (centre - g / 2 <= y && y < centre + g / 2 && std::abs(y - centre) < bestDistance) {
      best = i;
      bestDistance = std::abs(y - centre);
    }
  }
  return best;
}

int NoteCount(const uint8_t* chord) {
  // The low three bits are the item kind, 4 for a chord, and the upper five the note count: 28 is
  // a chord of three.
  return chord && (chord[0] & 7) == 4 ? chord[0] >> 3 : 0;
}

// The pointer lowered as the heads are drawn: a unit, and 0.8 more on a
// normal stave.
double HeadWindowY(int wy, int s) {
  return wy - CScoreRenderer::DocDToWindowD(1.0) -
         (TabStave[s] ? 0.0 : CScoreRenderer::DocDToWindowD(0.8));
}

int ClickedNote(int wy, int s0, int d, const uint8_t* chord, bool strict) {
  const int s = s0 + d, ds = currStave + d;
  const int n = NoteCount(chord);
  if (!IsSlot(s) || !IsDrawnStave(ds) || n == 0) return -1;
  const double hy = HeadWindowY(wy, s);
  const int y = DocY(hy);
  const int line = LineAt(y, s, ds);
  const bool tab = TabStave[s] != 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t note = chord[5 + i];
    // A note byte holds the string in its top three bits on tablature and the line position in its
    // low five on a normal stave.
    if ((tab ? note >> 5 : note & 31) == line) return i;
  }
  if (strict) return -1;
  // The nearest head on the chord's own drawn stave: for a chord drawn on
  // the stave above or below, that stave's lines.
  const int base = BaseY(s, ds);
  if (tab) {
    const int t = StringGap(s);
    for (int i = 0; i < n; ++i)
      if (std::abs(base + (chord[5 + i] >> 5) * t - y) <= t / 2) return i;
    return -1;
  }
  const int g = Gap(s);
  int found = -1;
  for (int i = 0; i < n; ++i) {
    const int centre = base + (chord[5 + i] & 31) * g / 2;
    if (centre - g / 2 <= y && y < centre + g / 2) found = i;
  }
  return found;
}

}  // namespace

int getdstave_wrap(int n) { return getdstave(n); }

int getrectn(int s, int32_t offset) {
  for (int i = 0; i < ndrawn && i < kDrawnEntries; ++i)
    if (drawndata[i].stave == s && drawndata[i].offset == offset) return i;
  return -1;
}

int noteBaseY(int s) {
  if (!IsSlot(s) || !IsDrawnStave(currStave)) return 0;
  return BaseY(s, currStave);
}

int getNoteLine(int /*x*/, int wy, int s0, int d) {
  const int s = s0 + d, ds = currStave + d;
  if (!IsSlot(s) || !IsDrawnStave(ds)) return 0;
  // Uses the bare pointer y, without the head offset that ClickedNote applies.
  return LineAt(DocY(wy), s, ds);
}

int getNoteClicked(int /*x*/, int wy, int s0, int d, const uint8_t* chord) {
  return ClickedNote(wy, s0, d, chord, false);
}

int getNoteClickedStrict(int /*x*/, int wy, int s0, int d, const uint8_t* chord) {
  return ClickedNote(wy, s0, d, chord, true);
}

int staffDispForCrossStaffNotes(const uint8_t* chord, int s) {
  if (!chord) return 0;
  // Bits 3 and 4 of byte 2: 8 asks for the stave above, 16 for the one below, and 0 or 24 for
  // none.
  switch ((chord[2] >> 3) & 3) {
    case 1:
      return s > 1 ? -1 : 0;
    case 2:
      return s < openScan.nScoreStaves - 1 ? 1 : 0;
    default:
      return 0;
  }
}

int findMinDrawnCoordForStave(int i) {
  if (!IsDrawnStave(i)) return 0;
  // Starting from the band keeps the result valid for a stave without objects.
  int y = dstavey1[i];
  for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k)
    if (drawndata[k].dstave == i || drawndata[k].dstave < 0) y = std::min(y, int(drawndata[k].y1));
  return y;
}

int findMaxDrawnCoordForStave(int i) {
  if (!IsDrawnStave(i)) return 0;
  int y = dstavey2[i];
  for (int k = 0; k < ndrawn && k < kDrawnEntries; ++k)
    if (drawndata[k].dstave == i || drawndata[k].dstave < 0) y = std::max(y, int(drawndata[k].y2));
  return y;
}
