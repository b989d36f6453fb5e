// Anchors of the slurs, pedal marks, ornaments and texts of one drawn
// stave (recalcSlursTiesText).
//
// What such an item belongs to is only its place in the stream and a few
// fields; where the user or the reader put it is its page-image rectangle.
// Each is attached to the nearest fitting chord or rest by the rectangles:
//   - slurs (0x8E) to a chord with a later chord of its voice, by the
//     distance from the slur's start point to the chord's box; they go
//     directly before it, take its voice, and count the chords of that
//     voice to the one nearest their end point (byte 1: chords between);
//   - pedal marks (0xD6) and ornaments (0xE6) to a chord or rest, by the
//     distance between left edges (the mark is drawn at its start; its
//     rectangle runs on over the chords it lasts for), directly before it;
//     on a tie the chord or rest they already precede;
//   - staff texts, lyrics, rehearsal marks, codas, segnos, endings, chord
//     diagrams, dynamics, techniques, tempi and expressions to a chord or
//     rest that precedes them somewhere on the stave, directly after it;
//     lyrics, codas, segnos, endings, techniques and tempi by their left
//     edges, the others (dynamics too) by the distance between middles;
//     their x offset from the chord's left edge is rewritten;
//   - fingerings and hairpins to a chord with a chord after it, directly
//     before it; hairpins get their start x rewritten.
// Then the slur and tie lengths of the range are recomputed from the spans.
// Ties and other groups keep their place. Texts of misc code 25 and more
// (page-level texts) are left alone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "document/pagebuild/PageBuilder.h"
#include "editor/EditChain.h"
#include "editor/ItemMoves.h"
#include "editor/StoreEdit.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

using itemmoves::ItemOf;
using itemmoves::LengthOf;
using itemmoves::RectOf;

namespace {

constexpr int kFar = 65536;
constexpr uint8_t kSlur = 0x8E;
constexpr uint8_t kPedal = 0xD6;
constexpr uint8_t kOrnament = 0xE6;

bool IsChord(const uint8_t* p) { return (p[0] & 7) == 4; }
bool IsRest(const uint8_t* p) { return (p[0] & 7) == 5; }

int VoiceOf(const uint8_t* p) { return IsChord(p) ? (p[4] >> 3) & 3 : (p[1] >> 6) & 3; }

// The drawn stave's entries: [first, end), cut at the first entry of
// another stream or drawn stave.
struct Range {
  int first = 0, end = 0;
};

Range StaveRange(int s, int ds) {
  Range r;
  if (ds < 0 || ds >= ndstaves || ds >= kDrawnStaveEntries) return r;
  r.first = std::max(0, dstaveptr[ds]);
  const int limit = ds + 1 < ndstaves && ds + 1 < kDrawnStaveEntries ? dstaveptr[ds + 1] : ndrawn;
  r.end = std::min(int(ndrawn), limit);
  // Entries of the stave start where its own objects start.
  while (r.first < r.end && drawndata[r.first].stave != s) ++r.first;
  for (int i = r.first; i < r.end; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (e.stave != s || (e.dstave >= 0 && e.dstave != ds) || !ItemOf(i)) {
      r.end = i;
      break;
    }
  }
  return r;
}

int Mid(int a, int b) { return (a + b) / 2; }

// Distance from the point (x, y) (a slur's end) to chord box c.
int SlurDistance(int x, int y, const ObjRect& c) {
  const int w = c.x2 - c.x1;
  if (c.x2 < x - (3 * w) / 2) return kFar;
  int h = x < Mid(c.x1, c.x2) ? c.x1 - x : x - c.x2;
  if (h < 0) h = 0;
  int v = (y < Mid(c.y1, c.y2) ? c.y1 - y : y - c.y2) + w / 3;
  if (v < 0) v = 0;
  return int(std::floor(std::sqrt(double(h) * h + double(v) * v)));
}

// A later chord of voice v after entry i in the range.
bool LaterChordOfVoice(const Range& r, int i, int v) {
  for (int j = i + 1; j < r.end; ++j) {
    const uint8_t* p = ItemOf(j);
    if (IsChord(p) && VoiceOf(p) == v) return true;
  }
  return false;
}

// Any chord after entry i in the range.
bool LaterChord(const Range& r, int i) {
  for (int j = i + 1; j < r.end; ++j)
    if (IsChord(ItemOf(j))) return true;
  return false;
}

void GroupItems(int s, Range& r) {
  int32_t lowest = -1, end = -1;
  // Each item once, in table order, however the moves renumber them.
  std::vector<int> todo;
  for (int g = r.first; g < r.end; ++g) {
    const uint8_t* p = ItemOf(g);
    if (p[0] == kSlur || p[0] == kPedal || p[0] == kOrnament) todo.push_back(g);
  }
  for (size_t k = 0; k < todo.size(); ++k) {
    const int g = todo[k];
    uint8_t* p = ItemOf(g);
    ObjRect gr;
    if (!p || !RectOf(g, &gr)) continue;
    const bool slur = p[0] == kSlur;
    int following = -1;
    for (int c = g + 1; c < r.end && following < 0; ++c) {
      const uint8_t* q = ItemOf(c);
      if (IsChord(q) || (!slur && IsRest(q))) following = c;
    }
    int anchor = -1, best = kFar;
    for (int c = r.first; c < r.end; ++c) {
      const uint8_t* q = ItemOf(c);
      ObjRect cr;
      if (c == g || !RectOf(c, &cr)) continue;
      int d = kFar;
      if (slur) {
        if (!IsChord(q) || !LaterChordOfVoice(r, c, VoiceOf(q))) continue;
        d = SlurDistance(gr.x1, gr.y1, cr);
      } else {
        if (!IsChord(q) && !IsRest(q)) continue;
        d = std::abs(gr.x1 - cr.x1);
      }
      if (d < best || (d == best && d < kFar && c == following && !slur)) {
        best = d;
        anchor = c;
      }
    }
    if (anchor < 0) {
      p[1] = 0;
      continue;
    }
    const int voice = VoiceOf(ItemOf(anchor));
    if (following < 0) continue;
    ObjRect ar, fr;
    RectOf(anchor, &ar);
    const bool placed =
        (g + 1 == anchor && drawndata[g].offset + LengthOf(g) == drawndata[anchor].offset) ||
        (RectOf(following, &fr) && std::abs(Mid(ar.x1, ar.x2) - Mid(fr.x1, fr.x2)) <= fr.x2 - fr.x1 &&
         VoiceOf(ItemOf(following)) == voice);
    int at = g;
    if (!placed) {
      at = itemmoves::MoveBefore(g, anchor);
      itemmoves::FollowMove(todo, g, at);
      p = ItemOf(at);
      p[2] = uint8_t((p[2] & 0x3F) | (voice << 6));
    }
    const int32_t o = drawndata[at].offset;
    lowest = lowest < 0 ? o : std::min(lowest, o);
    end = std::max(end, o + LengthOf(at));
    if (!slur) continue;
    int n = 0, count = 0, nearest = kFar;
    for (int c = at + 1; c < r.end; ++c) {
      end = std::max(end, drawndata[c].offset + LengthOf(c));
      const uint8_t* q = ItemOf(c);
      ObjRect cr;
      if (!IsChord(q) || VoiceOf(q) != voice) continue;
      ++count;
      if (!RectOf(c, &cr)) continue;
      const int d = SlurDistance(gr.x2, gr.y2, cr);
      if (d < nearest) {
        nearest = d;
        n = count;
      }
    }
    p[1] = uint8_t(n >= 2 ? n - 2 : 0);
  }
  if (lowest >= 0 && end > lowest) {
    int32_t length = std::min(end, manuscriptPtr[s]);
    setSTTiming(manuscriptArea[s], lowest, length);
  }
}

enum class TextSet { kNone, kAfter, kBefore };

TextSet SetOf(int code) {
  switch (code) {
    case 0: case 1: case 4: case 9: case 10: case 12: case 14: case 21: case 22: case 23: case 24:
      return TextSet::kAfter;
    case 15: case 18: case 19:
      return TextSet::kBefore;
    default:
      return TextSet::kNone;
  }
}

// Codes anchored by their left edges; the others by their middles.
bool ByLeftEdge(int code) {
  switch (code) {
    case 1: case 9: case 10: case 12: case 18: case 19: case 22: case 23:
      return true;
    default:
      return false;
  }
}

// Page-image pixels to the stored unit of text offsets (mm of the page).
double PixelsToStored() {
  const int dpi = openScan.dpi > 0 ? openScan.dpi : 300;
  return 25.4 / dpi;
}

void WriteOffset(uint8_t* p, int length, int code, int dx) {
  const int version = CurrentScoreVersion.load();
  const int at = version < 3 ? 2 : 3;
  const int u = int(dx * PixelsToStored());
  const int magnitude = std::abs(u);
  if (code == 15) return;
  if (code == 18 || code == 19) {
    if (length < at + 2) return;
    const int v = std::min(magnitude, 0x7FFF) | (u < 0 ? 0x8000 : 0);
    p[at] = uint8_t(v & 0xFF);
    p[at + 1] = uint8_t(v >> 8);
    return;
  }
  if (length < at + 1) return;
  p[at] = uint8_t(std::min(magnitude, 127) | (u < 0 ? 0x80 : 0));
}

void Texts(Range& r) {
  std::vector<int> todo;
  for (int t = r.first; t < r.end; ++t) {
    const uint8_t* p = ItemOf(t);
    if ((p[0] & 7) == 7 && p[0] < 200) todo.push_back(t);
  }
  for (size_t k = 0; k < todo.size(); ++k) {
    const int t = todo[k];
    const uint8_t* p = ItemOf(t);
    ObjRect tr;
    if (!p || !RectOf(t, &tr)) continue;
    const int code = p[0] >> 3;
    const TextSet set = SetOf(code);
    if (set == TextSet::kNone) continue;
    int anchor = -1, best = 0, dx = 0;
    bool before = false, after = false;
    for (int c = r.first; c < r.end; ++c) {
      const uint8_t* q = ItemOf(c);
      ObjRect cr;
      if (c == t || !(IsChord(q) || (set == TextSet::kAfter && IsRest(q)))) continue;
      if (c < t) before = true;
      if (c > t && IsChord(q)) after = true;
      if (set == TextSet::kBefore && !LaterChord(r, c)) continue;
      if (!RectOf(c, &cr)) continue;
      const int d = ByLeftEdge(code) ? std::abs(cr.x1 - tr.x1)
                                     : std::abs(Mid(tr.x1, tr.x2) - Mid(cr.x1, cr.x2));
      if (anchor < 0 || d < best) {
        best = d;
        anchor = c;
        dx = tr.x1 - cr.x1;
      }
    }
    if (anchor < 0 || (set == TextSet::kAfter && !before) || (set == TextSet::kBefore && !after))
      continue;
    const int at = set == TextSet::kAfter ? itemmoves::MoveAfter(t, anchor)
                                          : itemmoves::MoveBefore(t, anchor);
    itemmoves::FollowMove(todo, t, at);
    uint8_t* moved = ItemOf(at);
    WriteOffset(moved, LengthOf(at), code, dx);
  }
}

}  // namespace

void recalcSlursTiesText(int s, int ds) {
  if (s < 0 || ds < 0 || s >= kPageSlots || !manuscriptArea[s]) return;
  Range r = StaveRange(s, ds);
  if (r.first >= r.end) return;
  GroupItems(s, r);
  Texts(r);
}
