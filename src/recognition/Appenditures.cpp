/*
 * Finds accidentals on the page image and hangs them on the notes they stand before. For each live
 * note a box left of the head is narrowed by the neighbouring heads, a window moves leftward
 * through it and is scored against templates, and the vertical strokes around the best place then
 * choose between natural, sharp and flat. An accidental found for one note can block or shift the
 * search for later ones, so the order of the notes matters. The clean-up passes run only after all
 * notes are searched, and the dot finders after most of those. readScan, Accuracy and the S8x8
 * templates must be set up beforehand.
 */
#include "recognition/Appenditures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/PageRecord.h"
#include "platform/ReadingState.h"
#include "reading/EngineMask.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "recognition/AppendOverlaps.h"
#include "recognition/Dots.h"
#include "recognition/ShapeSampling.h"
#include "recognition/ShapeSimilarity.h"
#include "recognition/SymbolTemplates.h"

// Mixed int and float arguments fit neither overload better and do not compile, so callers cast
// first.
int Max(int a, int b) { return a >= b ? a : b; }
int Min(int a, int b) { return a < b ? a : b; }
float Max(float a, float b) { return a >= b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }

namespace {

constexpr int kLive = 5;
constexpr int kEngine = 100;
constexpr int kFirstAccidentalRecord = 48;  // the 8 x 8 records before it are key signatures
constexpr int k8x8RecordBytes = 40;

bool Live(const note& n) { return n.dodgy <= kLive; }
bool SmallApp(const note& n) { return n.small && n.bonus < kEngine; }
int MaxTail(const note& n) { return std::max({n.tailLen[0], n.tailLen[1], n.tailLen[2], n.tailLen[3], int16_t(0)}); }

}  // namespace

// k counts staves from 0 while ingroup counts from 1, so k 0 finds the stave with ingroup 1. The
// search ends at the first stave of another group, so a group's staves must be adjacent.
int ItemGroupStave(const stave* staves, int count, int first, int k) {
  if (first < 0 || first >= count) return -1;
  for (int i = first; i < count; ++i) {
    if (staves[i].group != staves[first].group) return -1;
    if (staves[i].ingroup == k + 1) return i;
  }
  return -1;
}

// Returns the lowest head type that meets the box, or -1. The longest tail and the largest chord
// are taken over all heads met, not only from the one whose type is returned.
int ItemHeadsInBox(const note* notes, int count, const stave* staves, int staveCount, int first, int xa, int xb,
                   int ya, int yb, int self, int* maxTail, int* chordSize) {
  int best = -1, tail = 0, chord = 0;
  for (int j = 0; j < count; ++j) {
    const note& n = notes[j];
    if (j == self || !Live(n) || n.small) continue;
    if (!(xa < n.x2 && n.x1 < xb)) continue;
    const int s = ItemGroupStave(staves, staveCount, first, n.stave);
    const int gap = s >= 0 ? calcStaveGapInt(staves, staveCount, unsigned(s), &readScan) : n.gap;
    if (!(n.y1 < yb && ya < n.y1 + gap)) continue;
    if (best < 0 || n.type < best) best = n.type;
    tail = std::max(tail, MaxTail(n));
    int together = 0;
    for (int k = 0; k < count; ++k) {
      const note& o = notes[k];
      if (Live(o) && !o.small && o.type == n.type && o.stave == n.stave && o.x1 < n.x2 && o.x2 > n.x1) ++together;
    }
    chord = std::max(chord, together);
  }
  if (maxTail) *maxTail = tail;
  if (chordSize) *chordSize = chord;
  return best;
}

// Only ever narrows the range: left may grow and right may shrink, so the two can end up crossed.
void restricttoNote(int* left, int* right, int i, const note* notes, const int* count, float h) {
  const note& n = notes[i];
  for (int j = 0; j < *count; ++j) {
    const note& r = notes[j];
    if (j == i || r.stave != n.stave) continue;
    // The flag of an unbeamed up-stemmed note on the left hangs from the top
    // of its stem beside whatever heads it passes, however far below them
    // its own head lies: stem and flag together look like a flat.
    if (std::abs(r.pos - n.pos) > 1) {
      const bool flagged = Live(r) && !SmallApp(r) && r.type <= 4 && r.tailRight && !r.tailDown && !r.beamed &&
                           MaxTail(r) > 0;
      // With h at 10, a flagged note ending at column 100 moves left to 120, provided the head
      // searched for starts beyond 110 and lies roughly one to eight half gaps above the flagged
      // head.
      if (flagged && r.x2 < n.x1 - h && r.x2 + 2 * h > *left && n.y2 > r.y1 - 8 * h && n.y1 < r.y1 - h)
        *left = r.x2 + int(2 * h);
      continue;
    }
    if (!(r.type <= 5 || r.dodgy < 0) || SmallApp(r)) continue;
    // Heads of types above 3 with a tail of 3 or less narrow the range only as part of a stack of
    // at least three overlapping heads.
    if (r.type > 3 && MaxTail(r) <= 3) {
      int overlapping = 0;
      for (int k = 0; k < *count; ++k) {
        const note& o = notes[k];
        if (Live(o) && !SmallApp(o) && o.stave == r.stave && o.type == r.type && o.x1 < r.x2 && o.x2 > r.x1)
          ++overlapping;
      }
      if (overlapping <= 2) continue;
    }
    if (r.type <= 4 && r.tailRight && !r.beamed && r.x2 < n.x1 - h && r.x2 + 2 * h > *left)
      *left = r.x2 + int(2 * h);
    // Stops just past the head; where the flag allowance above has already moved left beyond r.x2,
    // this no longer applies.
    if (r.x2 >= *left && r.x2 < n.x1 - h) *left = r.x2 + 1;
    if (*right > r.x1 + h / 2 && r.x2 > n.x1 - h) *right = r.x1 + int(h / 2);
  }
}

bool withinNoteorSymbolorAppend(int x1, int x2, int y1, int y2, const note* notes, const int* count,
                                const symbol* symbols, const int* symbolCount, int k, const stave* staves,
                                int staveCount, int u, int p) {
  const int gap = calcStaveGapInt(staves, staveCount, unsigned(u), &readScan);
  for (int j = 0; j < *symbolCount; ++j) {
    const symbol& s = symbols[j];
    if (s.stave != k || s.dubiousness > 0 || s.x1 > x2 || s.x2 < x1) continue;
    const int top = GetBSStaveYL(staves, staveCount, u, s.x1, s.topPos, &readScan);
    const int bottom = GetBSStaveYL(staves, staveCount, u, s.x1, s.bottomPos, &readScan);
    if (top <= y2 && bottom >= y1) return true;
  }
  for (int j = 0; j < *count; ++j) {
    const note& n = notes[j];
    // A type 6 head at position p does not block: it may be the accidental itself read as a head,
    // and a later pass drops an application head of this type that lies under an item.
    if (n.stave != k || !Live(n) || n.type > 6 || (n.type == 6 && n.pos == p) || SmallApp(n)) continue;
    if (n.x1 <= x2 && n.x2 >= x1 && n.y1 <= y2 && n.y1 + gap >= y1) return true;
    for (int a = 0; a < n.nItems; ++a) {
      const appenditure& it = n.items[a];
      const bool kind = (it.code >= 128 && it.code <= 134) || (it.code >= 144 && it.code <= 159);
      if (kind && it.x1 <= x2 && it.x2 >= x1 && it.y1 <= y2 && it.y2 >= y1) return true;
    }
  }
  return false;
}

namespace {

// Engine objects in a box of page stave s: -1 when none.
int EngineObjectIn(const stave* staves, int count, int s, int x1, int y1, int x2, int y2) {
  return Varden_RectWithinVardenObject(staves, count, s, x1, y1, x2, y2, 0);
}

struct Candidate {
  int score = -65536;
  int x = 0, y = 0;
  int group = -1;  // first record of the best template group
};

// Scores the window at (x, y) against every accidental group of the 8 x 8
// section; a score at least the code's best becomes its best.
void ScoreWindow(const ItemImage& img, int x, int y, int w, int g, Candidate best[3]) {
  uint8_t grid[2 + 64] = {};
  if (!convertSymbol(img.bits, x, y, w, g, img.words, img.height, 8, 8, 8, 8, 2, 2, grid)) return;
  // Eight records form one group, with its code in the first byte of the first record; an
  // incomplete group at the end is not read.
  for (int r = kFirstAccidentalRecord; r + 8 <= numS8x8; r += 8) {
    const uint8_t* t = S8x8Area + size_t(r) * k8x8RecordBytes;
    const int code = t[0];
    if (code < kItemNatural || code > kItemFlat) continue;
    const int v = ShapeSimilarityMultipleFS(grid, t, 94, 0);
    Candidate& c = best[code - kItemNatural];
    if (v >= c.score) c = Candidate{v, x, y, r};
  }
}

int Lines(const ItemImage& img, int x, int y, int w, int h, int* offset) {
  *offset = 0;
  if (w < 1 || h < 1) return 0;
  return verticalLines(img.bits, img.words, x, y, w, h, offset, img.width, img.height);
}
int WhiteLines(const ItemImage& img, int x, int y, int w, int h) {
  int offset = 0;
  if (w < 1 || h < 1) return 0;
  return verticalLinesW(img.bits, img.words, x, y, w, h, &offset, img.width, img.height);
}

// The stroke measures of step 8: a sharp has strokes above and below at both
// sides with white between them, a flat one above at the left, a natural one
// above at the left and one below at the right.
void WeighStrokes(const ItemImage& img, int X, int Y, int w, int g, int L, int R, int ss, int s[3]) {
  const int half = w / 2, aw = half + ss;
  int ao, bo, co, dof;
  // a and b are the strips above the window at left and right, c and d those below; each is half a
  // window plus ss wide and g high.
  const int a = Lines(img, L, Y - g, aw, g, &ao);
  const int b = Lines(img, R - half - ss, Y - g, aw, g, &bo);
  const int c = Lines(img, L, Y + g, aw, g, &co);
  const int d = Lines(img, R - half - ss, Y + g, aw, g, &dof);
  int& s128 = s[0];
  int& s129 = s[1];
  int& s130 = s[2];
  const int wx = X + ao, ww = half + bo - ao;
  if (a < 41) {
    if (a < 30) s129 -= 16;
    if (b >= 61) s129 += 4;
    else if (b < 50) s129 -= 32;
  } else if (b < 61) {
    s129 += 4;
    if (b < 50) s129 -= 32;
  } else {
    const int W = WhiteLines(img, wx, Y - g, ww, g);
    if (W < 20) s129 -= 8;
    if (W >= 41) s129 += 12;
  }
  if (c < 61) {
    if (c < 50) s129 -= 32;
    if (d >= 41) s129 += 4;
    else if (d < 30) s129 -= 16;
  } else if (d < 41) {
    s129 += 4;
    if (d < 30) s129 -= 16;
  } else {
    const int W = WhiteLines(img, wx, Y + g, ww, g);
    if (W < 20) s129 -= 8;
    if (W >= 41) s129 += 12;
  }
  if (a < 50 || b < 30 || c < 50 || d < 30) s129 = 0;
  if (a > 60) s130 += 16;
  if (a < 40) s130 -= 48;
  for (int v : {b, c, d}) {
    if (v < 40) s130 += 8;
    if (v > 60) s130 -= 16;
  }
  if (a < 40) {
    s130 = 0;
    s128 -= 16;
  }
  // Starting from 100 each, with a and d at 70 and b and c at 20, the natural gets 132, the flat
  // 116 and the sharp 0.
  if (a > 60) s128 += 8;
  if (d > 60) s128 += 8;
  if (d < 40) s128 -= 16;
  for (int v : {b, c}) {
    if (v < 40) s128 += 8;
    if (v > 60) s128 -= 16;
  }
  if (a < 40 || d < 40) s128 = 0;
}

// Best of three scores, the lower code on a tie.
int BestOf(const int s[3]) {
  int b = 0;
  for (int k = 1; k < 3; ++k)
    if (s[k] > s[b]) b = k;
  return b;
}

// The left column less one of the leftmost accidental met by columns
// x1..x2 and rows y1..y2 that belongs to another head of note i's chord (a
// live head of its stave beside or over it, within a head's width), or -1.
int ChordAccidentalLeft(const note* notes, int count, int i, int x1, int x2, int y1, int y2) {
  const note& n = notes[i];
  const int wide = n.x2 - n.x1;
  int out = -1;
  for (int j = 0; j < count; ++j) {
    const note& o = notes[j];
    if (j == i || o.stave != n.stave || !Live(o) || SmallApp(o)) continue;
    if (o.x1 > n.x2 + wide || o.x2 < n.x1 - wide) continue;
    for (int k = 0; k < o.nItems; ++k) {
      const appenditure& a = o.items[k];
      if (a.code < kItemNatural || a.code > 134) continue;
      if (a.x1 <= x2 && a.x2 >= x1 && a.y1 <= y2 && a.y2 >= y1 && (out < 0 || a.x1 - 1 < out)) out = a.x1 - 1;
    }
  }
  return out;
}

// Adds at most one accidental to note i. The item is appended only after every test has passed, so
// an early return leaves the note unchanged, and no note record moves while the reference n is in
// use.
void FindAccidental(const ItemImage& img, const stave* staves, int staveCount, note* notes, int* count,
                    symbol* symbols, int* symbolCount, int first, int i) {
  note& n = notes[i];
  if (!Live(n)) return;
  const int st = ItemGroupStave(staves, staveCount, first, n.stave);
  if (st < 0 || staves[st].kind != 0) return;
  StaveContext ctx;
  setSlightShift(staves, st, readScan.dpi, &ctx);
  const int ss = ctx.SlightShift;
  const int step = Accuracy == 1 ? ss : 1;
  // Small notes are searched at 0.6 of the stave gap: 12 for a gap of 20.
  const int g = int(calcStaveGapInt(staves, staveCount, unsigned(st), &readScan) * (n.small ? 0.6 : 1.0));
  const float h = float(calcStaveGapDbl(staves, staveCount, unsigned(st), &readScan) / 2);
  if (g < 2) return;
  int left = Max(1, n.x1 - (Accuracy == 1 ? 2 : 5) * g);
  int right = Max(1, n.x1 - ctx.smSlightShift);
  int top = GetNHStaveYL(staves, staveCount, st, left, 30 - n.pos, &readScan);
  int bottom = GetNHStaveYL(staves, staveCount, st, left, 32 - n.pos, &readScan);
  if (!n.small) {
    top -= g / 3;
    bottom += g / 3;
  }
  restricttoNote(&left, &right, i, notes, count, h);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, img.width - 1);
  bottom = std::min(bottom, img.height - 1);
  if (right <= left || bottom <= top) return;
  // Kept because getSearchBoundary overwrites the bounds; widening by ss further down must not
  // cross these limits, which hold neighbouring heads out.
  const int L0 = left, R0 = right;
  int bx1 = left, by1 = top, bx2 = right, by2 = bottom;
  getSearchBoundary(img.bits, img.words, &bx1, &by1, &bx2, &by2, img.width, img.height);
  // With g at 20 the box needs at least 13 rows and more than 10 columns.
  if (by2 - by1 < 2 * g / 3 || bx2 - bx1 <= g / 2) return;
  const int w = std::min(g, bx2 - bx1);
  if (!(by1 < n.y1 + g / 3 && by2 > n.y2 - g / 3)) return;
  const int rowTop = std::max(0, n.y1 - ss), rowBottom = std::min(img.height - 1, n.y2 + ss);
  bx1 = std::max(L0, bx1 - ss);
  bx2 = std::min(R0, bx2 + ss);
  Candidate best[3];
  // The other head of a second stands beside this one, left of it, and the
  // box reaches into it: the scan begins clear of that head, where the
  // accidentals of both stand.
  int start = bx2 - w + 1;
  const int gapRows = calcStaveGapInt(staves, staveCount, unsigned(st), &readScan);
  for (int j = 0; j < *count; ++j) {
    const note& r = notes[j];
    if (j == i || r.stave != n.stave || !Live(r) || SmallApp(r) || r.type > 6 || std::abs(r.pos - n.pos) != 1)
      continue;
    if (r.x1 < n.x1 && r.x2 >= n.x1 - h && r.x1 <= start + w - ss && r.x1 > bx1 && r.y1 <= rowBottom &&
        r.y1 + gapRows >= rowTop)
      start = std::min(start, r.x1 - 1 - (w - ss));
  }
  for (int X = start; X >= bx1; X -= step) {
    if (withinNoteorSymbolorAppend(X, X + w - ss, rowTop, rowBottom, notes, count, symbols, symbolCount, n.stave,
                                   staves, staveCount, st, n.pos) ||
        EngineObjectIn(staves, staveCount, st, X, rowTop, X + w - ss, rowBottom) != -1) {
      // The accidentals of a chord stand side by side: one of another head
      // of the chord is stepped over, and the scan goes on left of it.
      const int over = ChordAccidentalLeft(notes, *count, i, X, X + w - ss, rowTop, rowBottom);
      // The test makes sure the scan moves left; without it the loop could stay in place. With
      // over at 100, w 20, ss 2 and step 1, X becomes 83, and the loop's own step brings the
      // window to columns 82 to 100.
      if (over >= 0 && over - (w - ss) < X) {
        X = over - (w - ss) + step;
        continue;
      }
      break;
    }
    for (int Y = rowTop; Y <= rowBottom - g; Y += step) ScoreWindow(img, X, Y, w, g, best);
    // A score above 91 ends the scan only after all rows at this X are scored; shapes further left
    // are then not looked at.
    if (best[0].score > 91 || best[1].score > 91 || best[2].score > 91) break;
  }
  int s[3] = {best[0].score, best[1].score, best[2].score};
  const Candidate lead = best[BestOf(s)];
  // Only a shape like an accidental is kept; the strokes then tell the
  // three apart.
  if (lead.group < 0 || lead.score <= 89) return;
  // All three restart at 100: similarity has only fixed the place, and the strokes decide the
  // kind. A kind with a poor match borrows the leading place, so it can still win there.
  for (int k = 0; k < 3; ++k) {
    if (best[k].score < 90) {
      best[k].x = lead.x;
      best[k].y = lead.y;
    }
    s[k] = 100;
  }
  int L = Max(L0, lead.x - ss);
  int R = Min(Min(R0, lead.x + w + ss), n.x1 - ss);
  restricttoNote(&L, &R, i, notes, count, h);
  WeighStrokes(img, lead.x, lead.y, w, g, L, R, ss, s);
  const int k = BestOf(s);
  const int score = s[k];
  if (score < 0) return;
  appenditure a{};
  a.code = int16_t(kItemNatural + k);
  a.x1 = int16_t(best[k].x);
  a.x2 = int16_t(best[k].x + w);
  // The window is only the middle third of the item: with y at 200 and g 20 it covers rows 180 to
  // 240.
  a.y1 = int16_t(best[k].y - g);
  a.y2 = int16_t(best[k].y + 2 * g);
  int maxTail = 0, chordSize = 0;
  const int headType =
      ItemHeadsInBox(notes, *count, staves, staveCount, first, a.x1, a.x2, a.y1, a.y2, i, &maxTail, &chordSize);
  if (score <= 91 || n.nItems >= kAttachedItems) return;
  // A box that meets another head is refused, unless the lowest type there is 4 or more, the tails
  // are under 4, fewer than three heads stack up and the score is above 93.
  if (headType >= 0 && !(headType >= 4 && maxTail < 4 && chordSize < 3 && score > 93)) return;
  // Low means sure: a score of 92 gives 2, 94 gives 0 and 132 gives -38.
  a.dubiousness = int16_t(94 - score);
  a.stave = n.stave;
  a.value = 0;
  const int group = best[k].group;
  // The template byte supplies an even number from 0 to 14; removeAppendAppendOverlaps subtracts
  // it from the doubt, so a higher one protects the item.
  a.source = group >= 0 ? int16_t(S8x8Area[size_t(group) * k8x8RecordBytes + 5] & 0x0E) : int16_t(0);
  n.items[n.nItems++] = a;
}

}  // namespace

// False means that MTcheck or a dot finder stopped the work; notes may then already carry items
// that not every clean-up pass has seen. Handwritten pages return true with nothing searched or
// cleaned up.
bool FindNoteAppenditures(const uint8_t* image, int words, const stave* staves, int staveCount, note* notes,
                          int* count, symbol* symbols, int* symbolCount, int first, int rows, bool handwritten) {
  if (handwritten) return true;
  ItemImage img;
  img.bits = image;
  img.words = words;
  // words is the index of the last 32-pixel word, so 77 gives a width of 2496.
  img.width = (words + 1) * 32;
  img.height = rows;
  // Without a usable image the accidental and dot searches are skipped, but the clean-up passes
  // still run on items already there.
  const bool canLook = image && words >= 0 && rows > 0;
  for (int i = 0; i < *count; ++i) {
    if (!MTcheck(1)) return false;
    if (canLook) FindAccidental(img, staves, staveCount, notes, count, symbols, symbolCount, first, i);
  }
  deleteDistantOnes(notes, count);
  updateDoubles(notes, count);
  removeAppendAppendOverlaps(notes, count);
  removeSymbolAppendOverlaps(symbols, symbolCount, notes, count);
  removeNotetailAppendOverlaps(notes, count, staves, staveCount, first);
  removeSymbolAppendOverlaps2(symbols, symbolCount, notes, count);
  if (canLook) {
    if (!FindNoteDots(img, staves, staveCount, notes, count, symbols, symbolCount, first)) return false;
    if (!FindRestDots(img, staves, staveCount, notes, count, symbols, symbolCount, first)) return false;
  }
  removeNoteheadAppendOverlaps(notes, count);
  APequalisechords(notes, count, staves, staveCount, first, true);
  if (g_ReadScanProgress.report) g_ReadScanProgress.report(-1);
  return true;
}
