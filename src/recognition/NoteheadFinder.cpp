/*
 * Finds the heads of one stave by moving a head-sized window over the bitmap and keeping the
 * readings graded above 89. FindNoteheads fills a Finder and makes two passes, in which ledger
 * lines above and below (kind 0 staves) come before the positions on the stave; head widths from
 * the first pass set minNoteWidth for the second. Both searches share `results`: it is cleared,
 * filled by one or more reads and then turned into notes by add. The flags `cancelled` and `full`
 * end the loops early, yet sorting and freeing the buffers still follow.
 */
#include "recognition/NoteheadFinder.h"

#include <algorithm>
#include <cstring>

#include "document/PageRecord.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "recognition/EngineSymbols.h"
#include "recognition/NoteList.h"
#include "recognition/NoteReader.h"
#include "recognition/NoteSorting.h"

// Set to true, this takes the out-of-memory path of FindNoteheads without an allocation being
// tried.
bool g_FailNoteBuffers = false;

namespace {

constexpr int kMsgNoMemory = 458;
// Larger than any 16-bit head coordinate, so it marks that no ledger line was accepted and loses
// every std::min against a real column.
constexpr int kNoX = 65536;

// The state of one stave's search. Image, staves and notes belong to the caller; the note buffers
// are allocated and freed by FindNoteheads.
struct Finder {
  const uint8_t* image;
  int rowBytes, width, height, lastRow;
  stave* staves;
  int* staveCount;
  int s;
  note* notes;
  int* noteCount;
  int noteStave, groupFirst, start;
  // Stave quantities.
  double gap;
  // `gapI` and `half` are truncated separately from the exact spacing: a gap of 17.6 gives 17 and
  // 8. `SS` is the coarse sampling step, `sm` the fine one.
  int gapI, half, SS, sm, u, margin, thick, lines;
  float ledgerRun;
  NoteBuffers buffers;
  NoteResult results[kNoteClasses];
  bool cancelled = false, full = false;

  // Pixels outside the image count as white, so callers may sample past the edges without clipping
  // first.
  bool ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (image[long(y) * rowBytes + (x >> 3)] >> (x & 7)) & 1;
  }
  int topLine(int x) const { return staves[s].y1 + GetStaveY(staves, s, x, &readScan); }
  int bottomLine(int x) const { return staves[s].y1 + GetStaveYL(staves, s, lines - 1, x, &readScan); }
  int nh(int x, int pos) const { return GetNHStaveYL(staves, *staveCount, s, x, pos, &readScan); }
  // Zeroing the certainties is enough, because a class is looked at further only when its
  // certainty is above 89.
  void clear() {
    for (NoteResult& r : results) r.certainty = 0;
  }
  bool read(int x, int top, int bottom, int f, bool percussion) {
    return ReadNote(image, x, top, bottom, gapI, rowBytes, thick, f, false, unsigned(u), results, buffers, staves,
                    *staveCount, s, false, percussion);
  }

  // A new head of class n; false when the list is full.
  bool add(int n, int pos, int ledgerRead) {
    // Class n becomes type n + 5 for 0 to 3; class 4 becomes type 5 with crossHead set. The other
    // fields start at zero through the memset.
    const NoteResult& r = results[n];
    note& h = notes[*noteCount];
    std::memset(&h, 0, sizeof h);
    h.certainty = int16_t(r.certainty);
    h.x1 = int16_t(r.x1);
    h.x2 = int16_t(r.x2);
    h.y1 = int16_t(r.y1);
    h.y2 = int16_t(r.y2);
    h.type = n < 4 ? n + 5 : 5;
    h.stave = int16_t(noteStave);
    h.bonus = 6;
    h.staveY = int16_t(topLine(h.x1));
    h.gap = int16_t(gapI);
    h.small = h.smallRead = r.small;
    h.crossHead = n == 4 ? 1 : 0;
    h.pos = int16_t(pos);
    h.ledgerRead = int16_t(ledgerRead);
    ++*noteCount;
    // One slot is held back: on reaching kNoteLimit - 1 entries the overlapping heads are removed
    // to make room. If that fails, `full` stops the searches, with the head just written still in
    // the list.
    if (*noteCount < kNoteLimit - 1) return true;
    if (removeNoteNoteOverlaps(staves, groupFirst, *staveCount, notes, noteCount, start)) return true;
    full = true;
    return false;
  }

  // A horizontal ink run from column c in row y that bridges white gaps of
  // up to SS pixels; its last inked column, or -1 when c is white.
  int runEnd(int c, int y) const {
    if (!ink(c, y)) return -1;
    int last = c, white = 0;
    for (int k = c + 1; k < width; ++k) {
      if (ink(k, y)) {
        last = k;
        // The count restarts at each inked pixel, so many small gaps can be bridged in one run; a
        // single gap of SS + 1 ends it.
        white = 0;
      } else if (++white > SS) {
        break;
      }
    }
    return last;
  }

  // A ledger or stave line near row c at column x: its centre and thickness.
  bool fit(int x, int c, int* centre, int* thickness) const {
    // The longer span is tried first; a line too short for two spaces can still pass at one and a
    // half.
    for (double span : {2.0, 1.5}) {
      int lo = -1, hi = -1;
      for (int r = c - SS; r <= c + SS; r += sm) {
        int n = 0, k = 0;
        for (int col = x; col <= x + int(span * gap); col += sm, ++n) k += ink(col, r);
        // A row belongs to the line when more than 90 % of its samples are ink. Thickness is the
        // distance from first to last such row: rows 100 to 103 give centre 101 and thickness 3, a
        // single row gives 0.
        if (n && k * 100 > 90 * n) {
          if (lo < 0) lo = r;
          hi = r;
        }
      }
      if (lo >= 0) {
        *centre = (lo + hi) / 2;
        *thickness = hi - lo;
        return true;
      }
    }
    return false;
  }

  int rowInk(int r, int x) const {
    int k = 0;
    for (int col = x; col <= x + int(1.5 * gap); col += sm) k += ink(col, r);
    return k;
  }

  // The heads in one ledger window, swept over columns from sweepStart.
  void sweepWindow(int top, int bottom, int f, int pos, int* nextX, int* sweepStart, bool* firstHere) {
    clear();
    // The extra margin to the left applies until a head has been found from this ledger column.
    const int from = std::max(1, *firstHere ? *sweepStart - margin : *sweepStart);
    for (int P = from; P <= *sweepStart + gapI; P += sm) {
      if (P < 0 || P >= width) continue;
      int samples = 0, inked = 0;
      for (int y = std::max(0, top); y <= std::min(bottom, height - 1); y += SS) {
        ++samples;
        inked += ink(P, y);
      }
      if (samples == 0) {
        if (P >= *sweepStart) break;
        continue;
      }
      // Skips columns whose ink, less one line thickness, is under a tenth of the window height.
      // With SS 2, thick 3 and 10 samples, 2 inked give (4 - 3) * 10 = 10 < 20 and are skipped; 3
      // give 30 and are read.
      if ((inked * SS - thick) * 10 < samples * SS) continue;
      read(P, top, bottom, f, false);
    }
    // The results were cleared once before the sweep, so they are judged here after the reads of
    // all its columns. A head found moves `sweepStart` right, and the window in the neighbouring
    // space then starts near that head.
    for (int n = 0; n < kNoteClasses; ++n) {
      if (results[n].certainty <= 89) continue;
      if (!add(n, pos, 1)) return;
      *nextX = std::min(*nextX, int(results[n].x2));
      *sweepStart = std::max(*sweepStart, results[n].x1 - half);
      *firstHere = false;
    }
  }

  // Ledger lines above (up = true) or below the stave at column x; answers
  // the next column.
  int ledgers(int x, bool up) {
    const int e = SS * 3 / 2;
    int limit;
    if (up) {
      limit = 0;
      if (s > 0) {
        const stave& a = staves[s - 1];
        // The walk must not enter the neighbouring stave: the furthest of its three y values is
        // used, so a sloping or bent stave is kept clear along its whole length.
        limit = std::max({a.y1, a.ymid, a.yend}) + (a.y2 - a.y1) + int(1.5 * gap);
      }
    } else {
      limit = height;
      if (s + 1 < *staveCount) {
        const stave& b = staves[s + 1];
        limit = std::min({b.y1, b.ymid, b.yend}) - int(1.5 * gap);
      }
    }
    int y = up ? topLine(x) - SS : bottomLine(x) + SS;
    int step = gapI, L = up ? 8 : 20, nextX = kNoX, sweepStart = x;
    bool twoColumns = false, firstHere = true;
    for (;;) {
      // The line is sought from e rows on the stave side of the expected row to 2e rows beyond it.
      // With SS 2, e is 3, so going up from y = 100 the rows are 103 to 94.
      y += up ? -step : step;
      if (up ? y - e < 0 : y + 2 * e > lastRow) break;
      // Beyond the first ledger line the run may begin 2 * SS further right, since ledger lines
      // are not exactly aligned. Its length is still counted from x.
      const int cx = twoColumns ? x + 2 * SS : x;
      const int r0 = up ? y + e : y - e, r1 = up ? y - 2 * e : y + 2 * e, dir = up ? -1 : 1;
      bool found = false;
      for (int r = r0; up ? r >= r1 : r <= r1; r += dir)
        if (ink(x, r) || (twoColumns && ink(cx, r))) {
          found = true;
          break;
        }
      if (!found) break;
      int r = -1, best = -1;
      for (int rr = r0; up ? rr >= std::max(1, r1) : rr <= r1; rr += dir) {
        const int end = runEnd(cx, rr);
        const int length = end < 0 ? 0 : end - x + 1;
        // The strict comparison gives ties to the row nearest the stave.
        if (length > best) best = length, r = rr;
      }
      // A ledger line must run at least 1.25 spaces. L goes 8, 6, 4, 2, 0 upwards and 20 to 28
      // downwards, so at most five lines are followed on a side.
      if (float(best) < ledgerRun || L == (up ? -2 : 30)) break;
      if (up ? r < limit : r > limit) break;
      const int other = up ? r - gapI : r + gapI;
      if (r < 0 || r >= height || other < 0 || other >= height) break;
      int thisC = 0, thisT = 0, otherC = 0, otherT = 0;
      const bool thisFit = fit(x, r, &thisC, &thisT), otherFit = fit(x, other, &otherC, &otherT);
      int boundary = up ? other - int(gap / 3.0) - 1 : other + gapI / 3 + 1;
      // With no further line fitted, the step to the next one is measured from the ink: the
      // boundary is the first row whose count exceeds the least so far by more than sm. Otherwise
      // the value set above stands.
      if (!otherFit) {
        int least = 1 << 30;
        const int b0 = up ? other + int(gap * 0.25) : other - gapI / 4, b1 = up ? other - int(gap / 3.0) : other + gapI / 3;
        for (int rr = b0; up ? rr >= b1 : rr <= b1; rr += dir) {
          const int k = rowInk(rr, x);
          if (k > least + sm) {
            boundary = rr;
            break;
          }
          least = std::min(least, k);
        }
      }
      // A line that could not be fitted is placed one space from its fitted neighbour, or at the
      // row of the longest run when neither fits.
      const int here = thisFit ? thisC : otherFit ? otherC + (up ? gapI : -gapI) : r;
      const int beyond = otherFit ? otherC : here + (up ? -gapI : gapI);
      const int t = thisFit ? thisT : thick;
      const int nextStep = otherFit ? gapI : std::max(gapI, up ? here - boundary : boundary - here);
      nextX = std::min(nextX, x + half);
      sweepStart = x;
      int top, bottom;
      // Window 0 is centred near the line, window 1 lies in the space beyond. Going up with here
      // 100, beyond 80, half 10 and t 4, both fitted, window 0 covers 92 to 112; the shift of 12
      // makes window 1 cover 80 to 100.
      if (up) {
        top = beyond + half + (otherFit ? t / 2 : 0);
        bottom = here + half + (thisFit ? t / 2 : 0);
      } else {
        top = here - half - (thisFit ? t / 2 : 0);
        bottom = beyond - half - (otherFit ? t / 2 : 0);
      }
      for (int m = 0; m < 2 && !full; ++m) {
        const int shift = m * (half + t / 2);
        const int wt = up ? top - shift : top + shift, wb = up ? bottom - shift : bottom + shift;
        if (m == 1 && (up ? (wt <= 0 || wb <= 0) : (wt >= lastRow || wb >= lastRow))) continue;
        const int f = up ? L - m : L + m;
        // Both branches equal lines - f + 25, the formula of searchStave, so positions run on
        // without a break from the stave to its ledger lines and grow upwards.
        const int pos = up ? m - L + lines + 25 : lines - L - m + 25;
        sweepWindow(wt, wb, f, pos, &nextX, &sweepStart, &firstHere);
      }
      if (full) break;
      L += up ? -2 : 2;
      twoColumns = true;
      // The next line is measured from where this one was found, so spacing errors do not add up.
      y = here;
      step = nextStep;
    }
    return nextX == kNoX ? x + sm : nextX;
  }

  void searchLedgers(bool up) {
    const stave& st = staves[s];
    for (int x = st.xst + gapI; x < st.xen - gapI && !full;) {
      if (!MTcheck(1)) {
        cancelled = true;
        return;
      }
      // Moving on by at least one column guarantees that the loop ends.
      x = std::max(x + 1, ledgers(x, up));
    }
  }

  void searchStave() {
    const stave& st = staves[s];
    int f0 = 0, f1 = 0;
    // For five lines, positions 9 to 19 join up with the ledger searches, which start at 8 above
    // and 20 below.
    switch (lines) {
      case 1: f0 = 4, f1 = 16; break;
      case 2: f0 = 6, f1 = 18; break;
      case 3: f0 = 8, f1 = 20; break;
      case 5: f0 = 9, f1 = 19; break;
      default: break;
    }
    const bool percussion = st.kind == 2;
    for (int f = f0; f <= f1 && !full; ++f) {
      const bool onLine = lineThroughNotePos(staves, s, f);
      for (int x = st.xst + gapI; x < st.xen - gapI && !full;) {
        if (x < 0 || x >= width) {
          x += sm;
          continue;
        }
        if (!MTcheck(1)) {
          cancelled = true;
          return;
        }
        // An even f tests the span from f + 1 to f + 3, an odd f its own span, so the white test
        // is always made between two odd positions.
        const int y1 = nh(x, f | 1), y2 = nh(x, (f | 1) + 2);
        if (y2 >= lastRow || y1 < 0) break;
        // A column white across the space holds no head.
        const bool inner = st.kind == 0 && (f | 1) != 9 && (f | 1) != 19;
        // Line thickness is taken off because lines at the edges may be inked. For a span of 20
        // and thick 3, a white run of 15 rejects the column at an inner position and 16 at an
        // outer one.
        const int S = inner ? (y2 - y1) - thick - (thick + 1) / 2 : (y2 - y1) - (3 * thick) / 2;
        int whiteRun = 0;
        bool empty = false;
        for (int y = y1; y <= y2; y += SS) {
          whiteRun = ink(x, y) ? 0 : whiteRun + 1;
          if (SS * whiteRun >= S) {
            empty = true;
            break;
          }
        }
        if (empty) {
          x += sm;
          continue;
        }
        const int top = nh(x, f), bottom = nh(x, f + 2);
        clear();
        if (!read(x, top, bottom, f, percussion)) {
          x += sm;
          continue;
        }
        auto best = [&] {
          int b = 0;
          for (const NoteResult& r : results) b = std::max(b, int(r.certainty));
          return b;
        };
        // A reading below 100 is tried again up to half a space to the right, without clearing,
        // before the head is accepted.
        if (best() < 100)
          for (int dx = u; 2 * dx < gapI && x + dx < width; dx += u) read(x + dx, top, bottom, f, percussion);
        const int b = best();
        const bool filled100 = results[0].certainty >= 100;
        const int filledEnd = results[0].x2;
        for (int n = 0; n < kNoteClasses && !full; ++n)
          if (results[n].certainty > 89) add(n, lines - f + 25, 0);
        int next;
        // After an uncertain reading the search moves on only slightly, so one head may be added
        // several times; the overlap removal drops repeats later. A certain filled head is skipped
        // to its right edge.
        if (b < 100) next = x + (onLine ? 2 * sm : sm);
        else next = filled100 ? filledEnd : x + half + sm;
        x = std::max(x + 1, next);
      }
    }
  }

  // The first pass's heads set the width the second pass expects.
  void calibrate() {
    // Takes the largest group of heads whose widths lie within a fifth of a space of one member,
    // and averages it, so that odd widths such as merged heads do not shift the result.
    int bestCount = 0;
    long bestSum = 0;
    const int tolerance = int(gap / 5);
    // Filled heads set the width when there are any: the first pass caps
    // their width at the expected one, where open heads are measured whole
    // and are wider, so a width from open heads would refuse filled ones.
    bool filled = false;
    for (int i = start; i < *noteCount && !filled; ++i) filled = notes[i].certainty > 97 && notes[i].type == 5;
    auto counts = [&](const note& n) { return n.certainty > 97 && (filled ? n.type == 5 : n.type == 6); };
    for (int i = start; i < *noteCount; ++i) {
      const note& a = notes[i];
      if (!counts(a)) continue;
      int count = 0;
      long sum = 0;
      for (int k = start; k < *noteCount; ++k) {
        const note& b = notes[k];
        if (!counts(b)) continue;
        if (std::abs((b.x2 - b.x1) - (a.x2 - a.x1)) > tolerance) continue;
        ++count;
        sum += b.x2 - b.x1;
      }
      if (count > bestCount) bestCount = count, bestSum = sum;
    }
    if (bestCount == 0) {
      minNoteWidth = gapI;
      return;
    }
    const double W = double(bestSum) / bestCount;
    // With gap 20, sm 1 and widths 22, 23, 24 and 35, the group is the first three, W is 23 and
    // the result 24. The limits are 16 below and 26 above.
    minNoteWidth = int(std::max(gap * 4 / 5, sm + std::min(gap * 5 * 0.25, W)));
  }
};

}  // namespace

// False means that the buffers could not be allocated or the read was cancelled. A full list still
// answers true, as does a stave of a kind not searched here.
bool FindNoteheads(char* image, int lastWord, int lastRow, stave* staves, int* staveCount, int s, note* notes,
                   int* noteCount, int noteStave, int groupFirst) {
  const stave& st = staves[s];
  // 1 tablature staves are the tablature reader's
  if (st.kind != 0 && st.kind != 2) return true;
  const int start = *noteCount;
  const int dpi = readScan.dpi > 0 ? readScan.dpi : 300;
  StaveContext ctx;
  setSlightShift(staves, s, dpi, &ctx);
  const double gap = calcStaveGapDbl(staves, *staveCount, unsigned(s), &readScan);
  const float halfGap = float(gap * 0.5);
  const int rowBytes = (lastWord + 1) * 4;
  const PageBits bits = PageBitsOf(&readScan);
  // Rows are padded to whole 32-bit words, so the page's own width is preferred where known; the
  // padding bits are then not searched.
  const int width = bits.bits && bits.width > 0 ? std::min(bits.width, rowBytes * 8) : rowBytes * 8;
  SetNoteImageSize(width, lastRow + 1);
  const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image);
  // 2 percussion staves left to the engine. A stave the engine's model does
  // not hold gets no heads; the read goes on.
  if (st.kind == 2 && g_UseVardenForPercussionStaves) {
    Varden_FindNoteheads(staves, getStaveInSystemFromAbsoluteStave(staves, *staveCount, unsigned(s)), notes,
                         noteCount, noteStave, s);
    if (!g_UseVardenStems) setTailData(pixels, lastWord, notes, noteCount, groupFirst, staves, *staveCount, s, start, halfGap);
    return true;
  }
  // 3
  Finder f{};
  if (g_FailNoteBuffers || !AllocateNoteBuffers(&f.buffers)) {
    Msgs_Report(0, kMsgNoMemory);
    return false;
  }
  f.image = pixels;
  f.rowBytes = rowBytes;
  f.width = width;
  f.height = lastRow + 1;
  f.lastRow = lastRow;
  f.staves = staves;
  f.staveCount = staveCount;
  f.s = s;
  f.notes = notes;
  f.noteCount = noteCount;
  f.noteStave = noteStave;
  f.groupFirst = groupFirst;
  f.start = start;
  f.gap = gap;
  f.gapI = int(gap);
  f.half = int(gap * 0.5);
  f.SS = ctx.SlightShift;
  // At least 1, because it is the step of the column loops, which would otherwise not advance.
  f.sm = std::max(1, ctx.smSlightShift);
  f.u = Accuracy == 1 ? f.SS : f.sm;
  f.margin = Accuracy == 1 ? 0 : f.sm;
  f.thick = st.thick;
  f.lines = st.nlines;
  f.ledgerRun = float(gap * 5 * 0.25);
  // 4 two passes: the first calibrates the head width of the second
  minNoteWidth = int(gap * 4 / 5);
  for (int pass = 0; pass < 2; ++pass) {
    // Must come before the count is reset, as it measures the heads of the first pass.
    if (pass == 1) f.calibrate();
    *noteCount = start;
    f.full = false;
    if (st.kind == 0) {
      f.searchLedgers(true);
      if (!f.cancelled && !f.full) f.searchLedgers(false);
    }
    if (!f.cancelled && !f.full) f.searchStave();
    // Stopping after the first pass keeps that pass's heads in the list.
    if (f.cancelled || f.full) break;
  }
  // 10
  if (!f.cancelled && !f.full) {
    // The ledger search meets one head from several columns: its repeated
    // readings at one position go before the heads are graded.
    removeNoteNoteOverlaps(staves, groupFirst, *staveCount, notes, noteCount, start);
    calcDodgys(notes, noteCount, 86, 90);
    calcDisps(notes, start, noteCount);
  }
  sortoutNotes(pixels, lastWord, notes, noteCount, staves, *staveCount, s, groupFirst, halfGap, start);
  FreeNoteBuffers(&f.buffers);
  if (st.kind == 0) {
    // The count is taken before the engine's finder runs, so that setTailData starts behind the
    // heads already sorted above.
    const int before = *noteCount;
    Varden_FindNoteheads(staves, getStaveInSystemFromAbsoluteStave(staves, *staveCount, unsigned(s)), notes,
                         noteCount, noteStave, s);
    setTailData(pixels, lastWord, notes, noteCount, groupFirst, staves, *staveCount, s, before, halfGap);
  }
  return !f.cancelled;
}
