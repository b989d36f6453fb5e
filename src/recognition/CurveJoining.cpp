/*
 * Tests traced curves and hairpin lines against the notes, symbols and texts around them, then
 * ties those that hold to notes by link items. The passes work in place on the caller's arrays and
 * leave out notes whose `dodgy` is above 5 when they look for one to test or attach to; the curve
 * passes also skip records whose `centre` is 255. Links carry array indexes, so removing or
 * reordering records after jointoNotes or joinHairpins has run would make them point at the wrong
 * one. A wedge takes over the record of its first line, while the second line is only flagged as
 * used.
 */
#include "recognition/CurveJoining.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "reading/StaveGeometry.h"
#include "recognition/BeamCleanup.h"
#include "recognition/EngineCurves.h"
#include "recognition/StemCleanup.h"
#include "recognition/SymbolList.h"

namespace {

constexpr int kLive = 5;
constexpr int kFar = 65536;

bool Live(const note& n) { return n.dodgy <= kLive; }

// Page stave of place k in the group from page stave g; -1 none.
int PageStave(const stave* staves, int count, int g, int k) {
  // The staves of a group must stand next to each other in the array, because the walk ends at the
  // first stave of another group. `ingroup` counts from 1 and k from 0.
  for (int i = g; i < count && staves[i].group == staves[g].group; ++i)
    if (staves[i].ingroup == k + 1) return i;
  return -1;
}

int Gap(const stave* staves, int count, int u) { return std::max(1, calcStaveGapInt(staves, count, unsigned(u), &readScan)); }

int StemEntry(const note& n) { return (n.tailDown ? 2 : 0) + (n.tailRight ? 1 : 0); }

// The head's rows lengthened by its stem, for the attachment of curve ends.
void ExtentWithStem(const note& n, int gap, int* top, int* bottom) {
  *top = n.y1;
  *bottom = n.y1 + gap;
  // Types above 6 keep the bare head. Otherwise the stem length counts in gaps: a head at row 100
  // with gap 20 and an upward stem of length 3 covers rows 40 to 120.
  if (n.type > 6) return;
  const int len = n.tailLen[StemEntry(n)];
  if (len < 1) return;
  if (n.tailDown)
    *bottom += len * gap;
  else
    *top -= len * gap;
}

// Within or spanning [a1, a2]: the segment [s1, s2] is a crossing of it.
bool Crosses(int s1, int s2, int a1, int a2) { return (s1 >= a1 && s2 <= a2) || (s1 <= a1 && s2 >= a2); }

// A cross rejects the traced line at once; touches are only counted against a limit.
enum Verdict { kClear, kTouch, kCross };

// The first test that meets decides, in the order head with stem, beam, accidentals. An accidental
// never gives more than a touch.
Verdict NoteVerdict(const note& n, int gap, int xs, int xe, int ys, int ye, int o, int points) {
  int top = n.y1, bottom = n.y1 + gap;
  if (n.type <= 6) {
    const int run = n.tailX[StemEntry(n)][1];
    if (run > 1) {
      if (n.tailDown)
        bottom += (run - 1) * gap;
      else
        top -= (run - 1) * gap;
    }
  }
  if (xs < n.x2 && xe > n.x1 && ys < bottom && ye > top) {
    // A curve's ends lie against its notes: there a meeting is a touch.
    if (o <= 8 || o >= points - 8) return kTouch;
    // The box tested above includes the stem, but only a segment that also reaches the head's own
    // rows can cross. One that passes through the stem alone is a touch.
    return Crosses(xs, xe, n.x1, n.x2) && ye >= n.y1 && ys <= n.y1 + gap ? kCross : kTouch;
  }
  // Only the head flagged as the outermost one on the stem's side is tested against the beam, so
  // the other heads of a chord do not repeat the test.
  const bool flagEnd = n.tailDown ? n.isLowest : n.isHighest;
  if (n.type <= 4 && flagEnd) {
    int l, r;
    if (n.beamRight && n.tailRight)
      l = n.x2, r = n.x2 + 2 * gap;
    else if (n.beamRight)
      l = n.x1, r = n.x2 + 2 * gap;
    else
      l = n.x1 - 2 * gap, r = n.x2;
    if (xs < r && xe > l && ys < n.beamBottom && ye > n.beamTop) return Crosses(xs, xe, l, r) ? kCross : kTouch;
  }
  for (int i = 0; i < n.nItems && i < kAttachedItems; ++i) {
    const appenditure& a = n.items[i];
    if (a.code >= kItemNatural && a.code <= kItemFlat && xs < a.x2 && xe > a.x1 && ys < a.y2 && ye > a.y1)
      return kTouch;
  }
  return kClear;
}

Verdict TextVerdict(const TextBox* texts, int count, int xs, int xe, int ys, int ye) {
  for (int i = 0; i < count; ++i) {
    const TextBox& t = texts[i];
    // A quarter of the height is cut off above and below, so brushing a text's edge does not
    // count: a box from row 100 to 140 is tested from 110 to 130.
    const int q = (t.bottom - t.top) / 4;
    if (xs < t.right && xe > t.left && ys < t.bottom - q && ye > t.top + q)
      return Crosses(xs, xe, t.left, t.right) ? kCross : kTouch;
  }
  return kClear;
}

struct Area {
  int left, right, top, bottom;
};

// The columns of the dots of note n: its first dot item, or the gap right
// of the head.
void DotColumns(const note& n, int gap, Area* a) {
  for (int i = 0; i < n.nItems && i < kAttachedItems; ++i) {
    const appenditure& it = n.items[i];
    if (it.code >= 32 && it.code <= 34) {
      a->left = it.x1, a->right = it.x2;
      // The rows are cut to those the dot item shares with the head; where they share none, the
      // head's rows are used.
      a->top = std::max<int>(it.y1, n.y1), a->bottom = std::min<int>(it.y2, n.y2);
      if (a->top > a->bottom) a->top = n.y1, a->bottom = n.y2;
      return;
    }
  }
  a->left = n.x2, a->right = n.x2 + gap, a->top = n.y1, a->bottom = n.y2;
}

bool WithinRows(int y, const Area& a, int s) { return y >= a.top - s && y <= a.bottom + s; }

// 0 untouched, 1 a dot gone, 2 all dots gone.
int DotHits(const note& n, const Area& a, const slurtie* curves, int first, int count, int gap, int s) {
  int hit = 0;
  for (int c = first; c < count; ++c) {
    const slurtie& v = curves[c];
    if (v.centre == 255) continue;
    // The curve has to begin right of the head and no further than the dots' right edge. With gap
    // 20 and dots from column 200 to 220, a start at 205 takes all the dots and a start at 212
    // takes one.
    if (v.x1 >= n.x2 && v.x1 <= a.right && v.x2 >= a.left && WithinRows(v.y1, a, s)) {
      hit = std::max(hit, 1);
      if (v.x1 < a.left + gap / 2) hit = 2;
    }
  }
  return hit;
}

void TakeDots(note* n, int hit) {
  if (hit == 2)
    n->dots = 0;
  else if (hit == 1 && n->dots > 0)
    --n->dots;
}

// A line on the beam band of a beamed note of a quaver or shorter.
bool OnNoteBeam(const note* notes, int count, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return overlappingNoteBeam(notes, count, x1, y1, x2, y2, 2, true);
}

int StaveMiddle(const stave& s) { return (s.y1 + s.y2) / 2; }

}  // namespace

int CurveShift(int dpi) {
  // Adding 1 and clearing the lowest bit rounds odd values up: 250 dpi gives 5, then 6, and 3
  // after halving. Below 50 dpi the halved value is 0, so 1 is forced.
  const int v = (dpi / 50 + 1) & ~1;
  return std::max(1, v / 2);
}

int CurveStep(int dpi) {
  const int v = (dpi / 100 + 1) & ~1;
  return std::max(1, v / 2);
}

bool badOverlaps(const int* rows, int n, int step, int x0, const stave* staves, int staveCount, int g, int k,
                 const note* notes, int noteCount, symbol* symbols, int* symbolCount, const TextBox* texts,
                 int textCount) {
  const int u = PageStave(staves, staveCount, g, k);
  if (u < 0 || n < 2) return false;
  const int gap = Gap(staves, staveCount, u);
  // The line is tested as straight segments of f points each. For 60 points f is 10, which gives
  // five segments, and `allowed` is 59 / 20 = 2, so the second touch rejects the line.
  int f = n / 6;
  if (f <= 1) f = 2;
  const int allowed = std::clamp((n - 1) / (2 * f), 1, 5);
  int touches = 0;
  for (int o = f; o < n; o += f) {
    if (touches >= allowed) return true;
    const int xs = x0 + step * (o - f), xe = xs + step * f;
    const int ys = std::min(rows[o - f], rows[o]), ye = std::max(rows[o - f], rows[o]);
    Verdict v = kClear;
    for (int i = 0; i < noteCount && v == kClear; ++i) {
      const note& nt = notes[i];
      // The margin of two gaps matches the reach of the beam box in NoteVerdict; a smaller one
      // would skip notes whose beam the segment still meets.
      if (nt.stave != k || !Live(nt) || xs > nt.x2 + 2 * gap || xe < nt.x1 - 2 * gap) continue;
      v = NoteVerdict(nt, gap, xs, xe, ys, ye, o, n);
    }
    // Code 0 is the finder's "no symbol": often the curve's own ink matched
    // as no symbol at all, never an object the curve could run through.
    for (int i = 0; i < *symbolCount && v == kClear;) {
      const symbol& sy = symbols[i];
      if (sy.stave != k || (sy.code >= 32 && sy.code <= 57) || sy.code == 0 || !(xs < sy.x2 && xe > sy.x1)) {
        ++i;
        continue;
      }
      const int top = GetBSStaveYL(staves, staveCount, u, sy.x1, sy.topPos, &readScan);
      const int bottom = GetBSStaveYL(staves, staveCount, u, sy.x1, sy.bottomPos, &readScan);
      if (!(ys < bottom && ye > top)) {
        ++i;
        continue;
      }
      // A half, whole or breve rest under a curve is the curve's own ink.
      if (sy.code >= 70 && sy.code <= 72) {
        // The index stays where it is, so whatever stands at i after the removal is tested next.
        // The removal remains in force even when the line is rejected later.
        removeSymbol(symbols, symbolCount, i);
        continue;
      }
      v = Crosses(xs, xe, sy.x1, sy.x2) ? kCross : kTouch;
    }
    // A segment gives one verdict, so several objects under it count as one touch at most. Texts
    // are asked only when notes and symbols leave the segment clear.
    if (v == kClear) v = TextVerdict(texts, textCount, xs, xe, ys, ye);
    if (v == kCross) return true;
    if (v == kTouch) ++touches;
  }
  return touches >= allowed;
}

void slurtieOverlaps(const slurtie* curves, int first, const int* curveCount, int k, const stave* staves,
                     int staveCount, int g, note* notes, const int* noteCount, int shift) {
  const int u = PageStave(staves, staveCount, g, k);
  if (u < 0) return;
  const int gap = Gap(staves, staveCount, u), s = shift;
  for (int i = 0; i < *noteCount; ++i) {
    note& n = notes[i];
    if (n.stave != k || !Live(n)) continue;
    int hit = 0;
    Area dots{};
    if (n.dots > 0) {
      DotColumns(n, gap, &dots);
      hit = DotHits(n, dots, curves, first, *curveCount, gap, s);
      TakeDots(&n, hit);
    }
    for (int m = 0; m < n.nItems && m < kAttachedItems; ++m) {
      // Only the first item of code 149 is looked at, since the loop ends after it whether or not
      // a curve starts there.
      if (n.items[m].code != 149) continue;
      const appenditure& it = n.items[m];
      const Area a{it.x1 - gap / 4, it.x2 + gap / 4, it.y1, it.y2};
      bool markHit = false;
      for (int c = first; c < *curveCount && !markHit; ++c) {
        const slurtie& v = curves[c];
        markHit = v.centre != 255 && v.x1 <= a.right && v.x2 >= a.left && WithinRows(v.y1, a, s);
      }
      if (markHit) {
        std::move(n.items + m + 1, n.items + n.nItems, n.items + m);
        --n.nItems;
      }
      break;
    }
    if (hit == 0) continue;
    // The chord's other dotted heads share the dot rows of this one.
    for (int j = 0; j < *noteCount; ++j) {
      note& o = notes[j];
      if (j == i || o.stave != k || !Live(o) || o.dots <= 0 || !sameChordHeads(n, o, s)) continue;
      // The other head keeps its own dot columns but takes the rows of this head's dots, so a
      // curve that starts beside one head can also take the dots of its chord neighbours.
      Area a{};
      DotColumns(o, gap, &a);
      a.top = dots.top, a.bottom = dots.bottom;
      TakeDots(&o, DotHits(o, a, curves, first, *curveCount, gap, s));
    }
  }
}

void jointoNotes(note* notes, const int* noteCount, slurtie* curves, int first, int* curveCount, int k, int halfGap,
                 const stave* staves, int staveCount, int g) {
  const int u = PageStave(staves, staveCount, g, k);
  if (u < 0) return;
  const int gap = 2 * halfGap;
  const int groupEnd = [&] {
    int e = g;
    while (e < staveCount && staves[e].group == staves[g].group) ++e;
    return e;
  }();
  for (int c = first; c < *curveCount;) {
    slurtie& v = curves[c];
    if (v.centre == 255) {
      ++c;
      continue;
    }
    const int x1 = v.x1, y1 = v.y1, x2 = v.x2, y2 = v.y2, ye = SlurExtremeRow(v);
    // Rows grow downward, so a smaller extreme row means an upward bulge: ends at 200 and 210 with
    // the extreme at 180 give 180 < 205.
    const bool up = ye < (y1 + y2) / 2;
    const int lo = std::min({y1, y2, ye}), hi = std::max({y1, y2, ye});
    // The notes of a neighbouring stave of the group near the curve push
    // the limit of this stave's curves out to their stems' ends.
    auto neighbourLimit = [&](int w, bool below) {
      // The neighbour's facing edge is the limit to begin with. Outside the group it stays there,
      // because the notes passed in are matched by their place within this group.
      int limit = below ? staves[w].y1 : staves[w].y2;
      if (w < g || w >= groupEnd) return limit;
      const int kw = staves[w].ingroup - 1;
      for (int i = 0; i < *noteCount; ++i) {
        const note& n = notes[i];
        if (n.stave != kw || !Live(n) || n.x2 < x1 - 2 * gap || n.x1 > x2 + 2 * gap) continue;
        int top, bottom;
        ExtentWithStem(n, Gap(staves, staveCount, w), &top, &bottom);
        limit = below ? std::min(limit, top) : std::max(limit, bottom);
      }
      return limit;
    };
    bool placed;
    // An upward curve may not reach below its own stave, nor a downward one above it, and neither
    // may reach the neighbour's limit on the side of its bulge.
    if (up)
      placed = hi <= staves[u].y2 && (u == 0 || lo > neighbourLimit(u - 1, false));
    else
      placed = lo >= staves[u].y1 && (u + 1 >= staveCount || hi < neighbourLimit(u + 1, true));
    // A curve that is not placed skips the search, keeps both ends at -1 and so goes down the path
    // of curves that cannot be attached.
    int start = -1, end = -1;
    int startDy = kFar, startDist = kFar, endDy = kFar, endDist = kFar;
    for (int i = 0; placed && i < *noteCount; ++i) {
      const note& n = notes[i];
      if (n.stave != k || !Live(n)) continue;
      int top, bottom;
      ExtentWithStem(n, gap, &top, &bottom);
      const int midX = (n.x1 + n.x2) / 2, midY = (top + bottom) / 2;
      auto consider = [&](int x, int y, int* best, int* bestDy, int* bestDist) {
        // Inside the box the distance is 0, outside it is measured to the nearest side. A curve
        // end 30 columns and 40 rows away from a box is at distance 50.
        const int dx = std::max(0, x < midX ? n.x1 - x : x - n.x2);
        const int dy = std::max(0, y < midY ? top - y : y - bottom);
        const int dist = int(std::sqrt(double(dx) * dx + double(dy) * dy));
        // A note straight above or below the curve end wins by a smaller row distance alone, even
        // against a note whose overall distance is shorter.
        if ((dx == 0 && dy < *bestDy) || dist < *bestDist) *best = i, *bestDy = dy, *bestDist = dist;
      };
      if (n.x2 >= x1 - 2 * gap && (up ? bottom >= y1 : top <= y1)) consider(x1, y1, &start, &startDy, &startDist);
      if (n.x1 <= x2 + 2 * gap && (up ? bottom >= y2 : top <= y2)) consider(x2, y2, &end, &endDy, &endDist);
    }
    bool attach = false;
    if (start >= 0 && end >= 0 && startDist + endDist < kFar && start != end) {
      attach = notes[end].x1 > notes[start].x2;
    } else if (start >= 0) {
      // A curve that leaves the stave: only from the stave's last note.
      const note& s = notes[start];
      // Heads that begin within half a head's width of this one do not count as later notes: for a
      // head from column 100 to 120 the limit is 130.
      const int beyond = s.x2 + (s.x2 - s.x1) / 2;
      attach = true;
      for (int i = 0; i < *noteCount && attach; ++i)
        if (i != start && notes[i].stave == k && Live(notes[i]) && notes[i].x1 > beyond) attach = false;
      end = start;
    }
    if (attach) {
      const note& s = notes[start];
      const note& e = notes[end];
      if (s.nItems >= kAttachedItems || e.nItems >= kAttachedItems) attach = false;
      // Two notes already joined by one curve do not take a second: a start item and an end item
      // with the same value are the two ends of a single curve.
      for (int a = 0; attach && a < s.nItems; ++a) {
        if (s.items[a].code != kItemSlurStart && s.items[a].code != kItemSlurBeyond) continue;
        for (int b = 0; b < e.nItems; ++b)
          if ((e.items[b].code == kItemSlurEnd || e.items[b].code == kItemSlurBeyond) &&
              e.items[b].value == s.items[a].value)
            attach = false;
      }
    }
    if (attach) {
      auto link = [&](note& n, int16_t code) {
        appenditure& it = n.items[n.nItems++];
        std::memset(&it, 0, sizeof it);
        it.code = code;
        it.value = c;
      };
      if (start == end) {
        link(notes[start], kItemSlurBeyond);
      } else {
        link(notes[start], kItemSlurStart);
        link(notes[end], kItemSlurEnd);
      }
      ++c;
    } else if (g_UseVardenSlursTies) {
      ++c;
    } else {
      // The next curve moves down to index c, so c is not advanced. Links made earlier refer to
      // lower indexes and stay right.
      std::move(curves + c + 1, curves + *curveCount, curves + c);
      --*curveCount;
    }
  }
}

void joinHairpins(hairpin* hairpins, int first, const int* count, int e, note* notes, const int* noteCount,
                  const stave* staves, int staveCount, int g) {
  const int dpi = readScan.dpi;
  auto onBeam = [&](const hairpin& h) {
    return !g_UseVardenHairpins && OnNoteBeam(notes, *noteCount, h.x1, h.y1, h.x2, h.y2);
  };
  auto inGroup = [&](int s) { return s >= g && s < staveCount && staves[s].group == staves[g].group; };
  for (int i = first; i < *count; ++i) {
    hairpin& a = hairpins[i];
    if ((a.flags & 1) || onBeam(a)) continue;
    for (int j = i + 1; j < *count; ++j) {
      hairpin& b = hairpins[j];
      if ((b.flags & 1) || onBeam(b)) continue;
      const int tolerance = std::max((a.x2 - a.x1) / 5, 2 * e);
      const int dxs = std::abs(a.x1 - b.x1), dys = std::abs(a.y1 - b.y1);
      const int dxe = std::abs(a.x2 - b.x2), dye = std::abs(a.y2 - b.y2);
      if (dxs > tolerance || dxe > tolerance) continue;
      bool cres = false, matched = false;
      // Close on the left and open on the right makes a crescendo. With e = 2, left ends 4 rows
      // apart and right ends 30 apart pass, as 30 lies between 12 and 80; the spread becomes 15
      // and y2 the middle of the two right ends.
      if (dys <= 6 * e && dye >= dys + 4 * e && dye <= 40 * e) {
        a.spread = int8_t(std::min(dye / 2, 127));
        a.y2 = int16_t((a.y2 + b.y2) / 2);
        cres = matched = true;
      } else if (dye <= 6 * e && dys >= dye + 4 * e && dys <= 40 * e) {
        a.spread = int8_t(std::min(dys / 2, 127));
        a.y1 = int16_t((a.y1 + b.y1) / 2);
        matched = true;
      }
      // At 300 dpi a wedge needs a spread of at least 7 rows and a length of at least 60 columns.
      if (!matched || a.spread <= dpi / 50 || a.x2 - a.x1 < dpi / 5) continue;
      bool overlaps = false;
      for (int m = 0; m < *count && !overlaps; ++m) {
        const hairpin& o = hairpins[m];
        // Plain lines have spread 0 and do not block a wedge. The search starts at 0, not at
        // `first`, so wedges of earlier staves count too.
        if (m == i || o.spread == 0 || o.x2 < a.x1 || o.x1 > a.x2) continue;
        const int at = std::min(a.y1, a.y2) - a.spread, ab = std::max(a.y1, a.y2) + a.spread;
        const int ot = std::min(o.y1, o.y2) - o.spread, ob = std::max(o.y1, o.y2) + o.spread;
        overlaps = at <= ob && ot <= ab;
      }
      if (overlaps) continue;
      // The stave whose middle is nearest the wedge's, and a second one when
      // the wedge stands midway between the two.
      const int mid = (a.y1 + a.y2) / 2;
      int s1 = -1, s2 = -1;
      for (int s = 0; s < staveCount; ++s)
        if (s1 < 0 || std::abs(StaveMiddle(staves[s]) - mid) <= std::abs(StaveMiddle(staves[s1]) - mid)) s1 = s;
      // The nearest stave is sought over the whole page, so a pair lying closer to another group
      // is not attached here.
      if (!inGroup(s1)) continue;
      for (int s = 0; s < staveCount; ++s)
        if (s != s1 &&
            (s2 < 0 || std::abs(StaveMiddle(staves[s]) - mid) <= std::abs(StaveMiddle(staves[s2]) - mid)))
          s2 = s;
      if (s2 >= 0) {
        const int d1 = std::abs(StaveMiddle(staves[s1]) - mid), d2 = std::abs(StaveMiddle(staves[s2]) - mid);
        const int between = (staves[s1].y1 + staves[s2].y2) / 2;
        const int apart = std::abs(StaveMiddle(staves[s1]) - StaveMiddle(staves[s2]));
        // The second stave stays only when the two distances differ by less than an eighth of the
        // space between the middles. For middles at 140 and 340, a wedge at row 235 gives 95 and
        // 105, and 80 < 200 keeps it; at row 225 the difference is 30, and 240 drops it.
        if (!inGroup(s2) || std::abs(mid - between) > d1 || 8 * std::abs(d1 - d2) >= apart) s2 = -1;
      }
      const int k1 = staves[s1].ingroup - 1, k2 = s2 >= 0 ? staves[s2].ingroup - 1 : -1;
      int best = -1;
      for (int n = 0; n < *noteCount; ++n) {
        const note& nt = notes[n];
        if (!Live(nt) || nt.nItems >= kAttachedItems || (nt.stave != k1 && nt.stave != k2)) continue;
        if (best < 0 || std::abs(nt.x1 - a.x1) < std::abs(notes[best].x1 - a.x1)) best = n;
      }
      if (best < 0) continue;
      const int ks = notes[best].stave;
      const int u = PageStave(staves, staveCount, g, ks);
      a.stavemid = StaveMiddle(staves[u >= 0 ? u : s1]);
      // Both lines are flagged only once a note has been found, so a pair without one remains free
      // for other pairings.
      a.flags |= 1;
      b.flags |= 1;
      note& nt = notes[best];
      appenditure& it = nt.items[nt.nItems++];
      std::memset(&it, 0, sizeof it);
      it.code = cres ? kItemCrescendo : kItemDiminuendo;
      it.value = i;
      break;
    }
  }
}
