/*
 * Erases one stave's lines column by column from an output band while leaving ink where pen
 * strokes meet them. SetUp prepares the band and a Work record that the passes share. For each
 * line, the first pass judges runs of the source page, with angled probes to find strokes;
 * Remnants then clears short thin pieces between gaps, and StrokeEnds trims beside strokes, once
 * in each direction. Dotted paper goes through the last two passes alone. These two look for gaps
 * and bare sides in the output, so they must follow the first pass.
 */
#include "reading/HandwrittenLines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/PageRecord.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/StaveLineRemoval.h"

namespace {

// Pixels are packed eight to a byte, leftmost in the lowest bit: column 10 is bit 2 of byte 1.
inline bool Ink(const char* bits, long rowBytes, int r, int x) {
  return (static_cast<unsigned char>(bits[r * rowBytes + (x >> 3)]) >> (x & 7)) & 1;
}
inline void Clear(char* bits, long rowBytes, int r, int x) {
  bits[r * rowBytes + (x >> 3)] = char(static_cast<unsigned char>(bits[r * rowBytes + (x >> 3)]) & ~(1u << (x & 7)));
}

// What every pass of one stave works with.
struct Work {
  // Stays unmodified, so runs and probes see the full line whatever has been erased from `out`.
  const char* src;
  char* out;  // band row 0
  long rowBytes;
  int first, rows, width;
  const stave* staves;
  unsigned s;
  int th, d;
  double g;
  StaveContext ctx;
  int x0, x1;  // columns treated
  // Band row of line i at column x, from the line table.
  int Row(int i, int x) const { return staves[s].y1 + GetStaveYL(staves, int(s), i, x, &readScan) - first; }
  bool SrcInk(int r, int x) const { return Ink(src, rowBytes, first + r, x); }
  bool OutInk(int r, int x) const { return Ink(out, rowBytes, r, x); }
  bool Run(int i, int x, int* top, int* bottom) const {
    return FindLineRun(src, rowBytes, first, rows, staves, s, i, x, th, top, bottom);
  }
  void Erase(int top, int bottom, int x) {
    // Rows are inclusive and clipped to the band, so callers may pass spans that reach beyond it.
    for (int r = std::max(0, top); r <= bottom && r < rows; ++r) Clear(out, rowBytes, r, x);
  }
};

// Sets up the band and the work record; false (answer in *result) when
// nothing is to be erased.
bool SetUp(const char* src, char* dst, unsigned words, char** band, const stave* staves, int count, unsigned s,
           unsigned* rows, Work* w, int* result) {
  const stave& st = staves[s];
  setSlightShift(staves, int(s), readScan.dpi, &w->ctx);
  // `words` is one less than the 32-bit words of a row, hence the extra four bytes.
  w->rowBytes = long(words) * 4 + 4;
  const PageBits img = PageBitsOf(&readScan);
  w->width = img.bits ? img.width : int(w->rowBytes * 8);
  w->first = PrepareLineBand(src, dst, words, band, st, rows, &w->out);
  *result = w->first;
  // *result already holds kNoBand here, and the callers return it as their own answer.
  if (w->first == kNoBand) return false;
  w->src = src;
  w->rows = int(*rows);
  w->staves = staves;
  w->s = s;
  w->th = st.thick;
  w->g = calcStaveGapDbl(staves, count, s, &readScan);
  w->d = calcStaveGapInt(staves, count, s, &readScan);
  w->x0 = std::max(0, int(st.xst));
  w->x1 = std::min(w->width, int(st.xen));
  return true;
}

// Pass 2: thin pieces of line between gaps, fewer than d columns long,
// are erased; a thick run keeps the piece it belongs to.
void Remnants(Work& w, int i) {
  // With 4-px lines a run of 5 rows is thin and one of 6 is thick.
  const int thin = std::max(2, 3 * w.th / 2);
  struct Col { int top, bottom, x; };
  std::vector<Col> kept;
  bool recording = true;  // the line's start counts as a gap
  int thinSince = 0;
  for (int x = w.x0; x < w.x1; ++x) {
    const int r = w.Row(i, x);
    // Keeps r - 1 and r + 1 inside the band for the gap test.
    if (r <= 0 || r >= w.rows - 1) continue;
    if (!w.OutInk(r, x) && !w.OutInk(r - 1, x) && !w.OutInk(r + 1, x)) {
      // A gap closes the piece. With d = 20, a piece of 19 thin columns goes and one of 20 stays.
      // After a thick run `recording` is off, so nothing goes until a new piece starts at the next
      // gap.
      if (recording && thinSince < w.d)
        for (const Col& c : kept) w.Erase(c.top, c.bottom, c.x);
      kept.clear();
      recording = true;
      thinSince = 0;
      continue;
    }
    int top = 0, bottom = 0;
    if (!w.Run(i, x, &top, &bottom)) continue;
    if (bottom - top + 1 < thin) {
      ++thinSince;
      // Storing stops at d columns: a piece that long stays, so its further columns are not
      // needed.
      if (recording && int(kept.size()) < w.d) kept.push_back({top, bottom, x});
    } else {
      kept.clear();
      recording = false;
    }
  }
}

// Pass 3: what the line leaves beside stroke ends, in one direction.
void StrokeEnds(Work& w, int i, int dir) {
  const int th = std::max(1, w.th);
  const int near = th / 3, A = 3 * th / 4;
  const int minH = std::max(2, th / 3);
  auto inkIn = [&](int r0, int r1, int x) {
    for (int r = std::max(0, r0); r <= r1 && r < w.rows; ++r)
      if (w.OutInk(r, x)) return true;
    return false;
  };
  struct Col { int x, r; };
  std::vector<Col> run;
  bool above = false, below = false;  // the run's open sides
  auto finish = [&](bool closedAbove, bool closedBelow) {
    const int H = int(run.size());
    if (above && below) {
      // Open on both sides means a loose piece of line. With d = 20 it goes when shorter than 30
      // columns, whatever ended it.
      if (H < 3 * w.d / 2)
        for (const Col& c : run) w.Erase(c.r - th, c.r + th, c.x);
    } else if ((above && closedAbove) || (below && closedBelow)) {
      if (H >= minH)
        for (int k = 1; k <= H; ++k) {
          // k counts back from the column next to the stroke, so the cut deepens with distance
          // from it: with th = 4 and H = 5 the depths are 1, 2, 3, 4 and 5 rows, measured from the
          // outer edge of the open side.
          const Col& c = run[size_t(H - k)];
          const int depth = k * (th + th / 2) / (H + 1);
          if (above) w.Erase(c.r - th, c.r - th + depth - 1, c.x);
          else w.Erase(c.r + th - depth + 1, c.r + th, c.x);
        }
    }
    run.clear();
    above = below = false;
  };
  const int start = dir > 0 ? w.x0 : w.x1 - 1, end = dir > 0 ? w.x1 : w.x0 - 1;
  for (int x = start; x != end; x += dir) {
    const int r = w.Row(i, x);
    // Near the band's edges a run ends without counting as closed by a stroke, so only a loose
    // piece can still be erased.
    if (r < 5 * th || r >= w.rows - 5 * th) {
      if (!run.empty()) finish(false, false);
      continue;
    }
    const bool remnant = inkIn(r - near, r + near, x);
    const bool openA = !inkIn(r - th, r - A, x), openB = !inkIn(r + A, r + th, x);
    if (!run.empty()) {
      if (!remnant) {
        finish(false, false);
      } else if ((above && !openA) || (below && !openB)) {
        finish(above && !openA, below && !openB);
        continue;  // the stroke's own column starts nothing
      } else {
        run.push_back({x, r});
        continue;
      }
    }
    if (remnant && (openA || openB)) {
      // The run's first column fixes which sides are open; a side that opens later does not change
      // them.
      above = openA, below = openB;
      run.push_back({x, r});
    }
  }
  if (!run.empty()) finish(false, false);
}

// One probe of pass 1 as the remover uses them.
struct Probe {
  double from, to;
};

}  // namespace

double AngledLinePresentAt(const char* bits, int rowbytes, int x, int y, int reach, int band, double from, double to,
                           unsigned length, int margin, int pair, bool skipBand, double accept, int& at,
                           int smShift) {
  const PageBits img = PageBitsOf(&readScan);
  const int width = img.bits ? img.width : rowbytes * 8;
  // Without an image in readScan the height is 0, every sample falls outside and the answer is 0.
  const int height = img.bits ? img.height : 0;
  const int shift = std::max(1, smShift);
  const float pi = 3.14159265f;
  // Gives five steps over a wide range: 110 to 160 is tried every 10 degrees, 195 to 200 every
  // degree.
  const double angleStep = std::max(1.0, (to - from) / 5);
  const int distStep = std::max(1, int(length / 40));
  const int half = band / 2;
  double best = 0;
  at = x;
  for (int k = 0;; ++k) {
    const int start = reach >= 1 ? x + k * shift : x - k * shift;
    // The column x + reach itself is excluded; a reach of 0 stops after the first start column.
    if (k > 0 && (reach >= 1 ? start >= x + reach : start <= x + reach)) break;
    for (double a = from; a <= to; a += angleStep) {
      const double rad = a * double(pi) / 180.0;
      const double c = std::cos(rad), sn = std::sin(rad);
      long counted = 0, black = 0;
      bool failed = false;
      bool inBand = skipBand;
      for (int dist = 0; dist <= int(length); dist += distStep) {
        const int col = int(start + c * dist + 0.5);
        // Rows grow down the page, so an upward angle subtracts.
        const int row = int(y - sn * dist + 0.5);
        if (inBand) {
          if (row >= y - half && row <= y + half) continue;
          inBand = false;
        }
        // Samples off the image count neither for nor against the ray. The limits also keep row -
        // pair and row + pair readable.
        if (col < 0 || col > width - 2 || row < pair || row > height - 2 - pair) continue;
        bool ink = Ink(bits, rowbytes, row, col);
        if (ink && pair != 0) ink = Ink(bits, rowbytes, row - pair, col) || Ink(bits, rowbytes, row + pair, col);
        // Samples in the band and margin can only fail the ray. They stay out of the score, which
        // measures the stroke beyond the line.
        if (row >= y - half - margin && row <= y + half + margin) {
          if (!ink) {
            failed = true;
            break;
          }
          continue;
        }
        ++counted;
        if (ink) ++black;
      }
      // Fewer than three samples beyond the band are too few to judge, so such a ray scores 0.
      const double score = failed || counted < 3 ? 0 : double(black) / double(counted);
      if (score > best) {
        best = score;
        at = start;
        if (best >= accept) return best;
      }
    }
  }
  return best;
}

int HNP_RemoveStaveLines(const char* src, char* dst, unsigned words, char** band, const stave* staves, int count,
                         unsigned s, unsigned* rows) {
  if (g_ReadingDottedStavelinePaper) return HNP_RemoveDottedStaveLines(src, dst, words, band, staves, count, s, rows);
  Work w{};
  int result = 0;
  if (!SetUp(src, dst, words, band, staves, count, s, rows, &w, &result)) return result;
  const stave& st = staves[s];
  const int th = w.th, d = w.d, n = d;
  // A run this tall is taken as a stroke crossing the line and is left whole: with th = 4, from 6
  // rows.
  const int crossing = std::max(3, 3 * th / 2);
  const int sm = w.ctx.smSlightShift, sl = w.ctx.SlightShift;
  const long rb = w.rowBytes;
  // Probes run on the source page: rows there are band rows + first.
  auto probe = [&](int x, int r, int reach, double from, double to, int length, int margin, int pair, bool skip,
                   double accept, int* at) {
    int where = x;
    const double q = AngledLinePresentAt(w.src, int(rb), x, r + w.first, reach, th, from, to, unsigned(length),
                                         margin, pair, skip, accept, where, sm);
    if (at) *at = where;
    return q;
  };
  // Pairs of probes: a stroke leaving the line on both sides.
  const Probe pairsNear[2][2] = {{{110, 160}, {20, 70}}, {{200, 250}, {290, 340}}};
  const Probe pairsFar[4][2] = {{{140, 160}, {110, 150}}, {{290, 330}, {200, 220}},
                                {{30, 70}, {20, 40}}, {{200, 220}, {290, 330}}};
  struct Single {
    double from, to;
    int lengthTimes2;  // length in half spacings
    double accept;
    bool skip;
  };
  // Flatter strokes take longer to clear the line, so they get longer rays: with d = 20, 30 px for
  // the steep ones and 60 px for those within 9 degrees of level. The flattest do not skip the
  // band, so they need ink through it as well.
  const Single singles[] = {
      {120, 140, 3, 0.9, true}, {300, 320, 3, 0.9, true}, {40, 60, 3, 0.9, true}, {220, 240, 3, 0.9, true},
      {161, 170, 4, 0.8, true}, {341, 350, 4, 0.8, true}, {10, 19, 4, 0.8, true}, {190, 199, 4, 0.8, true},
      {141, 160, 4, 0.8, true}, {321, 340, 4, 0.8, true}, {20, 39, 4, 0.8, true}, {200, 219, 4, 0.8, true},
      {171, 174, 6, 0.9, false}, {351, 354, 6, 0.9, false}, {6, 9, 6, 0.9, false}, {186, 189, 6, 0.9, false},
  };
  struct Col { int top, bottom, x; };
  std::vector<Col> waiting;
  for (int i = 0; i < st.nlines; ++i) {
    // Counts plain line columns since the last gap, crossing or kept stroke; `waiting` holds the
    // thicker ones among them that are not yet decided.
    int C = 0;
    waiting.clear();
    auto reset = [&] {
      C = 0;
      waiting.clear();
    };
    for (int x = w.x0; x < w.x1; ++x) {
      const int t = x - d / 4;
      const int rl = w.Row(i, x);
      if (rl <= 0 || rl >= w.rows - 1) continue;
      int top = 0, bottom = 0;
      if (!w.Run(i, x, &top, &bottom)) {
        reset();
        continue;
      }
      const int len = bottom - top + 1;
      if (len >= crossing) {
        reset();
        continue;
      }
      // Within one line spacing of the stave's ends no probes are made, and columns are judged by
      // their run alone.
      if (x >= st.xst + d && x < st.xen - d) {
        bool isolated = true;
        // Isolated means no other source ink within three line thicknesses of the line in this
        // column. Only then are the paired probes tried.
        for (int r = top - 1; r >= rl - 3 * th && isolated; --r)
          if (r >= 0 && w.SrcInk(r, x)) isolated = false;
        for (int r = bottom + 1; r <= rl + 3 * th && isolated; ++r)
          if (r < w.rows && w.SrcInk(r, x)) isolated = false;
        bool keep = false;
        if (isolated) {
          for (const auto& p : pairsNear) {
            if (probe(x, rl, -(d / 2), p[0].from, p[0].to, d / 2, sl, 0, false, 0.8, nullptr) >= 0.8 &&
                probe(x, rl, d / 2, p[1].from, p[1].to, d / 2, sl, 0, false, 0.8, nullptr) >= 0.8) {
              keep = true;
              break;
            }
          }
          for (int k = 0; k < 4 && !keep; ++k) {
            const auto& p = pairsFar[k];
            int at = t;
            if (probe(t, rl, -(3 * d / 4), p[0].from, p[0].to, d / 2, sl, 0, false, 0.8, &at) < 0.8) continue;
            // The second stroke starts at least d / 3 right of the first and never left of x: with
            // d = 20, a first start at x - 5 gives x + 1, and one at x - 8 gives x.
            const int from2 = std::max(x, at + d / 3);
            if (probe(from2, rl, 3 * d / 4, p[1].from, p[1].to, d / 2, sl, 0, false, 0.8, nullptr) >= 0.8)
              keep = true;
          }
          // Looks for a stroke falling to the left at 15 to 20 degrees below level; accepting only
          // 1.0 demands ink at every counted sample.
          if (!keep && probe(x, rl, 0, 195, 200, d, sm, sm, false, 1.0, nullptr) >= 1.0) keep = true;
        }
        for (const Single& q : singles) {
          if (keep) break;
          if (probe(x, rl, 0, q.from, q.to, q.lengthTimes2 * d / 2, sm, 0, q.skip, q.accept, nullptr) >= q.accept)
            keep = true;
        }
        if (keep) {
          reset();
          continue;
        }
      }
      ++C;
      // With d = 20, the 20th plain column settles that this is line: the waiting columns are
      // erased, and later ones go at once until a reset. A reset before that leaves the waiting
      // ones in place.
      if (C >= n) {
        for (const Col& c : waiting) w.Erase(c.top, c.bottom, c.x);
        waiting.clear();
        w.Erase(top, bottom, x);
      } else if (len > th && x < st.xen - w.g / 2) {
        waiting.push_back({top, bottom, x});
      } else {
        w.Erase(top, bottom, x);
      }
    }
    // Runs only after pass 1 has finished the whole line, because both later passes judge what it
    // left.
    Remnants(w, i);
    StrokeEnds(w, i, 1);
    StrokeEnds(w, i, -1);
  }
  return result;
}

int HNP_RemoveDottedStaveLines(const char* src, char* dst, unsigned words, char** band, const stave* staves,
                               int count, unsigned s, unsigned* rows) {
  Work w{};
  int result = 0;
  if (!SetUp(src, dst, words, band, staves, count, s, rows, &w, &result)) return result;
  // No probes are needed here: the gaps between dots already cut the line into short thin pieces
  // for Remnants, and a thick run protects the piece it stands in.
  for (int i = 0; i < staves[s].nlines; ++i) {
    Remnants(w, i);
    StrokeEnds(w, i, 1);
    StrokeEnds(w, i, -1);
  }
  return result;
}
