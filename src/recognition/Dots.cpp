#include "recognition/Dots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/PageRecord.h"
#include "platform/ReadingState.h"
#include "reading/EngineMask.h"
#include "reading/StaveGeometry.h"
#include "recognition/StemCleanup.h"
#include "recognition/SymbolList.h"

bool g_UseVardenDots = false;

namespace {

constexpr int kLive = 5;
constexpr int kEngine = 100;
// Notehead positions a dot is looked for at (four ledger lines and more
// beyond the stave each way).
constexpr int kLowestDotPosition = 0, kHighestDotPosition = 30;

bool Live(const note& n) { return n.dodgy <= kLive; }
bool SmallApp(const note& n) { return n.small && n.bonus < kEngine; }

// Engine objects in a box of page stave s: -1 when none.
int EngineObjectIn(const stave* staves, int count, int s, int x1, int y1, int x2, int y2) {
  return Varden_RectWithinVardenObject(staves, count, s, x1, y1, x2, y2, 0);
}

// The first and last ink columns of row y from e to end (-1 for none), and
// whether a column from `from` to end is white, a word at a time; the row
// and columns lie within the image.
void RowInk(const ItemImage& img, int y, int e, int end, int from, int* m, int* o, bool* white) {
  const size_t rowBytes = size_t(img.words + 1) * 4;
  const uint8_t* row = img.bits + size_t(y) * rowBytes;
  for (int x = e; x <= end;) {
    const int span = std::min(end - x + 1, 56);
    const uint64_t mask = (uint64_t(1) << span) - 1;
    const size_t byte = size_t(x >> 3);
    uint64_t w = 0;
    std::memcpy(&w, row + byte, std::min<size_t>(8, rowBytes - byte));
    w = (w >> (x & 7)) & mask;
    if (w) {
      if (*m < 0) *m = x + __builtin_ctzll(w);
      *o = x + 63 - __builtin_clzll(w);
    }
    const int counted = from - x;  // the first bit that counts for white
    if (!*white && counted < span) {
      const uint64_t wanted = counted > 0 ? mask & ~((uint64_t(1) << counted) - 1) : mask;
      if (~w & wanted) *white = true;
    }
    x += span;
  }
}

}  // namespace

bool DotinArea(const ItemImage& img, int x1, int y1, int x2, int y2, int W, int T, int s, int& left, int& right,
               int* rowsFrom, int* rowsTo) {
  const int e = std::max(x1, 0), end = std::min(x2, img.width - 1);
  const int top = std::max(y1, 0), bottom = std::min(y2, img.height - 1);
  left = end;
  right = e;
  if (end < e || bottom < top) return false;
  enum Phase { kStart, kBlob, kBlank, kSpoilt };
  Phase phase = kStart;
  int run = 0, rows = 0, found = 0;
  bool blobEmpty = true;
  int bl = 0, br = 0;          // the blob's columns
  int blobTop = top;
  bool prevValid = false;
  int pm = 0, po = 0;          // the previous row's ink
  bool blankBefore = false, blankAfter = false, noBlob = true;
  const int rightFrom = std::min(end, e + W);
  const int middle = (top + bottom) / 2;
  bool prevBlank = false;
  for (int y = top; y <= bottom; ++y) {
    int m = -1, o = -1;
    bool rightWhite = false;
    RowInk(img, y, e, end, rightFrom, &m, &o, &rightWhite);
    const bool leftWhite = !img.ink(e, y);
    // Ink in the area's last column may go on beyond it (the start of the
    // next note's ledger line, a 2 x 2 stub at 150 dpi): no dot's row.
    if (img.ink(end, y)) rightWhite = false;
    if (m < 0) {
      if (phase == kBlob) noBlob = false;
      if (run == 0 && found == 0) blankBefore = true;
      if (run >= s && !blankBefore) {
        // Ink from the area's top (a flag's end, say) is no dot; this blank
        // row stands before whatever follows.
        blankBefore = true;
      } else if (run >= s) {
        left = std::min(left, bl);
        right = std::max(right, br);
        ++found;
        if (rowsFrom) *rowsFrom = blobTop;
        if (rowsTo) *rowsTo = y - 1;
      }
      phase = kBlank;
      if (found >= 1) blankAfter = true;
      run = rows = 0;
      blobEmpty = true;
      prevValid = false;
      prevBlank = true;
      continue;
    }
    const bool wasBlank = prevBlank;
    prevBlank = false;
    const bool bad = !leftWhite || !rightWhite || o - m > W;
    if (phase == kSpoilt || bad || (o - m < s && run == 0)) {
      if (y < middle) {
        left = end;
        right = e;
        found = 0;
        blankAfter = false;
        noBlob = true;
        phase = kStart;
        // The search starts again here: a blank row just above (below a
        // flag's end, say) stands before whatever follows.
        if (wasBlank) blankBefore = true;
      }
      if (bad) phase = kSpoilt;
      run = rows = 0;
      blobEmpty = true;
      prevValid = false;
      continue;
    }
    const bool overlaps = prevValid && m <= po && pm <= o;
    if (overlaps || (run == 0 && o - m >= s)) {
      ++rows;
    } else {
      run = 0;
      blobEmpty = true;
      rows = 1;
    }
    if (rows == 1) blobTop = y;
    if (blobEmpty) {
      bl = m;
      br = o;
      blobEmpty = false;
    } else {
      bl = std::min(bl, m);
      br = std::max(br, o);
      if (br - bl > W) {
        bl = m;
        br = o;
        run = 0;
      }
    }
    ++run;
    if (rows > T) run = 0;
    if (phase == kBlank) noBlob = false;
    phase = kBlob;
    pm = m;
    po = o;
    prevValid = true;
  }
  return found >= 1 && blankBefore && blankAfter && !noBlob;
}

void restricttoNoteN(int* right, int, int, int i, const note* notes, const int* count, float h) {
  const note& n = notes[i];
  for (int j = 0; j < *count; ++j) {
    const note& r = notes[j];
    if (j == i || r.stave != n.stave || !Live(r) || SmallApp(r)) continue;
    if (!(r.type <= 5 || r.dodgy <= 0) || std::abs(r.pos - n.pos) > 2) continue;
    if (!(r.x1 < *right && r.x1 > n.x2)) continue;
    if (r.type > 6) {
      if (r.x1 > n.x2 + h / 2) *right = r.x1;
    } else if (n.tailRight && !r.tailRight) {
      if (r.x1 > n.x2 + h) *right = r.x1;
    } else {
      *right = r.x1;
    }
  }
}

void restricttoNoteS(int* right, int k, const note* notes, const int* count, const symbol* symbols) {
  const symbol& rest = symbols[k];
  for (int j = 0; j < *count; ++j) {
    const note& r = notes[j];
    if (r.stave != rest.stave || !Live(r) || r.type > 6 || (r.type > 5 && r.dodgy > 0) || SmallApp(r)) continue;
    if (std::abs(r.pos - (22 - rest.topPos)) > 2) continue;
    if (r.x1 < *right && r.x1 > rest.x2) *right = r.x1;
  }
}

int findotherstartx(note* notes, const int* count, int i) {
  note& n = notes[i];
  n.isLowest = 1;
  n.isHighest = 1;
  int best = -1;
  for (int j = 0; j < *count; ++j) {
    const note& r = notes[j];
    if (j == i || !Live(r) || r.stave != n.stave || r.type != n.type || r.small != n.small) continue;
    if (r.x1 <= n.x2 && r.x2 >= n.x1) best = std::max(best, int(r.x2));
  }
  return best;
}

namespace {

// A dot area does not reach past the next live rest of the stave after
// column x at its rows (the rest's own dot would be taken).
void StopAtNextRest(int* right, int x, int top, int bottom, int k, const symbol* symbols, int symbolCount,
                    const stave* staves, int staveCount, int s) {
  for (int j = 0; j < symbolCount; ++j) {
    const symbol& o = symbols[j];
    if (o.stave != k || o.code < kSymRest128 || o.code > kSymBreveRest || o.dubiousness > kLive || o.x1 <= x ||
        o.x1 >= *right)
      continue;
    const int y1 = GetBSStaveYL(staves, staveCount, s, o.x1, o.topPos, &readScan);
    const int y2 = GetBSStaveYL(staves, staveCount, s, o.x1, o.bottomPos, &readScan);
    if (y1 <= bottom && y2 >= top) *right = o.x1;
  }
}

struct DotArea {
  int top, bottom;
};

// Rows of a note's dot area at position q (notehead positions) and column x.
DotArea NoteDotRows(const ItemImage& img, const stave* staves, int count, int s, int x, int q, int pos, float h) {
  const int thick = std::max<int>(staves[s].thick, 1);
  DotArea a{GetNHStaveYL(staves, count, s, x, q, &readScan) - thick,
            GetNHStaveYL(staves, count, s, x, q + 2, &readScan) + thick};
  if (pos < 12) a.top -= int(h);
  if (pos < 11) a.bottom += int(h);
  if (pos > 20) a.bottom += int(h);
  if (pos > 21) a.top -= int(h);
  a.top = std::max(a.top, 1);
  a.bottom = std::min(a.bottom, img.height - 2);
  return a;
}

// Scans the windows of one dot area from `x` to `right`; true when a dot
// ended the scan, `stored` when it also lies clear of the engine's objects.
bool ScanForDot(const ItemImage& img, const stave* staves, int staveCount, const note* notes, const int* count,
                const symbol* symbols, const int* symbolCount, int k, int s, int p, int x, int right, int top,
                int bottom, int g, int step, const StaveContext& ctx, int* dotX, bool* stored) {
  const int thick = std::max<int>(staves[s].thick, 1);
  *stored = false;
  for (int X = x; X <= right - g; X += step) {
    int l = 0, r = 0, dy1 = top, dy2 = bottom;
    const bool got = DotinArea(img, X, top, X + g - ctx.SlightShift, bottom, 3 * g / 4, thick + 3 * g / 4,
                               ctx.SlightShift, l, r, &dy1, &dy2);
    if (!got) continue;
    if (withinNoteorSymbolorAppend(l, r, dy1, dy2, notes, count, symbols, symbolCount, k, staves, staveCount, s, p))
      continue;
    *dotX = X;
    *stored = EngineObjectIn(staves, staveCount, s, l, dy1, r, dy2) == -1;
    return true;
  }
  return false;
}

void SearchNoteDot(const ItemImage& img, const stave* staves, int staveCount, note* notes, int* count,
                   symbol* symbols, int* symbolCount, int st, int i) {
  StaveContext ctx;
  setSlightShift(staves, st, readScan.dpi, &ctx);
  const int g = calcStaveGapInt(staves, staveCount, unsigned(st), &readScan);
  const float h = float(calcStaveGapDbl(staves, staveCount, unsigned(st), &readScan) / 2);
  if (g < 2) return;
  note& n = notes[i];
  // The engine counts double and triple dots; a dot found here confirms
  // its count (this search finds the first dot only).
  const int16_t engineDots = n.bonus >= kEngine ? n.dots : int16_t(0);
  n.dots = 0;
  const int slot = n.nItems < kAttachedItems ? n.nItems : kAttachedItems - 1;
  const int p = 30 - n.pos;
  int positions[2], np = 0;
  if (p % 2 != 0) {
    positions[np++] = std::clamp(p, kLowestDotPosition, kHighestDotPosition);
  } else {
    positions[np++] = std::clamp(p - 1, kLowestDotPosition, kHighestDotPosition);
    positions[np++] = std::clamp(p + 1, kLowestDotPosition, kHighestDotPosition);
  }
  auto pass = [&](int start, bool again) {
    for (int q = 0; q < np; ++q) {
      if (n.dots && !(again && q == 0)) break;
      const int x = start - ctx.SlightShift;
      const DotArea a = NoteDotRows(img, staves, staveCount, st, x, positions[q], n.pos, h);
      int right = start + 3 * g;
      restricttoNoteN(&right, 0, 0, i, notes, count, h);
      StopAtNextRest(&right, n.x2, a.top, a.bottom, n.stave, symbols, *symbolCount, staves, staveCount, st);
      int X = 0;
      bool stored = false;
      if (!ScanForDot(img, staves, staveCount, notes, count, symbols, symbolCount, n.stave, st, n.pos, x, right,
                      a.top, a.bottom, g, ctx.smSlightShift, ctx, &X, &stored) ||
          !stored)
        continue;
      appenditure& d = n.items[slot];
      d = appenditure{};
      d.code = kItemDot;
      d.x1 = int16_t(X);
      d.x2 = int16_t(X + g - ctx.SlightShift);
      d.y1 = int16_t(a.top);
      d.y2 = int16_t(a.bottom);
      d.dubiousness = -5;
      d.stave = n.stave;
      n.dots = 1;
      n.nItems = int16_t(slot + 1);
    }
  };
  pass(n.x2, false);
  const int other = findotherstartx(notes, count, i);
  if (other > n.x2 + ctx.SlightShift) pass(other, true);
  if (n.dots && engineDots > 1) n.dots = engineDots;
}

}  // namespace

bool FindNoteDots(const ItemImage& img, const stave* staves, int staveCount, note* notes, int* count,
                  symbol* symbols, int* symbolCount, int first) {
  for (int i = 0; i < *count; ++i) {
    if (!MTcheck(1)) return false;
    const note& n = notes[i];
    if (!Live(n)) continue;
    const int st = ItemGroupStave(staves, staveCount, first, n.stave);
    if (st < 0 || staves[st].kind != 0) continue;
    if (g_UseVardenDots && n.bonus >= kEngine && staves[st].nlines == 5) continue;
    SearchNoteDot(img, staves, staveCount, notes, count, symbols, symbolCount, st, i);
  }
  return true;
}

bool FindRestDots(const ItemImage& img, const stave* staves, int staveCount, note* notes, int* count,
                  symbol* symbols, int* symbolCount, int first) {
  for (int k = 0; k < *symbolCount; ++k) {
    if (!MTcheck(1)) return false;
    symbol& rest = symbols[k];
    if (rest.code < kSymRest128 || rest.code > kSymBreveRest) continue;
    const int st = ItemGroupStave(staves, staveCount, first, rest.stave);
    if (st < 0 || staves[st].kind != 0) continue;
    if (g_UseVardenDots && rest.ownBonus >= kEngine && staves[st].nlines == 5) continue;
    StaveContext ctx;
    setSlightShift(staves, st, readScan.dpi, &ctx);
    const int g = calcStaveGapInt(staves, staveCount, unsigned(st), &readScan);
    if (g < 2) continue;
    const int step = Accuracy == 1 ? ctx.SlightShift : ctx.smSlightShift;
    rest.value = 0;
    const int x = rest.x2;
    const int thick = std::max<int>(staves[st].thick, 1);
    int right = x + 3 * g;
    restricttoNoteS(&right, k, notes, count, symbols);
    // The engine's rests take their top from their box, which for a
    // crotchet rest lies a space above its dot: the space below is tried
    // as well, close to the rest (a repeat's dots may follow further on).
    // The application's minim rest has its box from the line above it, so
    // its dot, in the space above the line it sits on, lies a space lower
    // too.
    const bool minim = rest.ownBonus < kEngine && rest.code == kSymRestWhole - 1;
    const int tries = rest.ownBonus >= kEngine || minim ? 2 : 1;
    for (int t = 0; t < tries && rest.value == 0; ++t) {
      const int pos = rest.topPos + 2 * t;
      const int top = std::max(1, GetBSStaveYL(staves, staveCount, st, x, pos, &readScan) - thick);
      const int bottom =
          std::min(img.height - 2, GetBSStaveYL(staves, staveCount, st, x, pos + 2, &readScan) + thick);
      int X = 0;
      bool stored = false;
      int reach = t == 0 ? right : std::min(right, x + 2 * g);
      StopAtNextRest(&reach, x, top, bottom, rest.stave, symbols, *symbolCount, staves, staveCount, st);
      const bool ended = ScanForDot(img, staves, staveCount, notes, count, symbols, symbolCount, rest.stave, st, -1,
                                    x, reach, top, bottom, g, step, ctx, &X, &stored);
      if (ended && stored) rest.value = 1;
      if (ended) break;
    }
  }
  return true;
}

void APequalisechords(note* notes, int* count, const stave* staves, int staveCount, int first, bool) {
  std::vector<int> mates;
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    if (!Live(n)) continue;
    mates.assign(1, i);
    int total = n.dots;
    for (int j = 0; j < *count; ++j) {
      const note& o = notes[j];
      if (j == i || !Live(o) || o.stave != n.stave || o.type != n.type || o.tailDown != n.tailDown) continue;
      if (sameChord2(notes, staves, staveCount, first, i, j) == 0) continue;
      mates.push_back(j);
      total += o.dots;
    }
    const double mean = double(total) / double(mates.size());
    const int16_t dots = mean > 2.5 ? 3 : mean > 1.5 ? 2 : mean > 0.4 ? 1 : 0;
    for (int j : mates) notes[j].dots = dots;
  }
}
