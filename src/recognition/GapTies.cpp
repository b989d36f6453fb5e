#include "recognition/GapTies.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reading/StaveGeometry.h"
#include "recognition/EngineCurves.h"

namespace {

constexpr int kLive = 5;

bool Live(const note& n) { return n.dodgy <= kLive; }

int CentreRow(const note& n) { return (n.y1 + n.y2) / 2; }

// Heads of one chord share their columns (within two pixels).
bool SameChord(const note& a, const note& b) { return a.stave == b.stave && std::abs(a.x1 - b.x1) <= 2; }

// Whether a curve already runs from a head of a's chord to one of b's.
bool Joined(const note* notes, int count, const note& a, const note& b) {
  for (int i = 0; i < count; ++i) {
    if (!SameChord(notes[i], a)) continue;
    for (int p = 0; p < notes[i].nItems; ++p) {
      if (notes[i].items[p].code != kItemSlurStart) continue;
      for (int j = 0; j < count; ++j) {
        if (!SameChord(notes[j], b)) continue;
        for (int q = 0; q < notes[j].nItems; ++q)
          if (notes[j].items[q].code == kItemSlurEnd && notes[j].items[q].value == notes[i].items[p].value)
            return true;
      }
    }
  }
  return false;
}

struct Trace {
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0, extreme = 0, extremeX = 0;
};

// The thin runs' middle rows of column x within [top, bottom], rows marked
// in `line` left out.
void ThinRuns(const PageBits& page, int x, int top, int bottom, const std::vector<uint8_t>& line, int maxRun,
              std::vector<int>* mids) {
  mids->clear();
  int start = -1;
  for (int y = top; y <= bottom + 1; ++y) {
    const bool ink = y <= bottom && !line[size_t(y - top)] && page.ink(x, y);
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      // A run cut by the band's edge may be part of something taller.
      if (y - start <= maxRun && start > top && y - 1 < bottom) mids->push_back((start + y - 1) / 2);
      start = -1;
    }
  }
}

// Follows a line of thin runs across columns [from, to] from each run of
// the first columns; the best line that passes, or false.
bool FollowTie(const PageBits& page, int from, int to, int top, int bottom, const std::vector<uint8_t>& line,
               int gap, Trace* out) {
  const int columns = to - from + 1;
  const int maxRun = std::max(2, gap / 3), step = std::max(1, gap / 8);
  std::vector<std::vector<int>> runs(static_cast<size_t>(columns));
  for (int x = from; x <= to; ++x) ThinRuns(page, x, top, bottom, line, maxRun, &runs[size_t(x - from)]);
  int bestHits = 0;
  for (int c0 = 0; c0 <= columns / 5; ++c0) {
    for (int seed : runs[size_t(c0)]) {
      Trace t;
      t.x1 = from + c0, t.y1 = seed;
      int row = seed, hits = 1, lo = seed, hi = seed, loX = t.x1, hiX = t.x1;
      t.x2 = t.x1, t.y2 = seed;
      for (int c = c0 + 1; c < columns; ++c) {
        int best = -1;
        for (int m : runs[size_t(c)])
          if (std::abs(m - row) <= step && (best < 0 || std::abs(m - row) < std::abs(best - row))) best = m;
        if (best < 0) continue;
        row = best, ++hits;
        t.x2 = from + c, t.y2 = row;
        if (row < lo) lo = row, loX = t.x2;
        if (row > hi) hi = row, hiX = t.x2;
      }
      if (hits * 5 < columns * 4 || std::abs(t.y2 - t.y1) > gap / 2 || hits <= bestHits) continue;
      // The arc's extreme: the row farthest from its ends' mean.
      const int mean = (t.y1 + t.y2) / 2;
      if (mean - lo >= hi - mean)
        t.extreme = lo, t.extremeX = loX;
      else
        t.extreme = hi, t.extremeX = hiX;
      bestHits = hits;
      *out = t;
    }
  }
  return bestHits > 0;
}

}  // namespace

int FindGapTies(const uint8_t* bits, int rowBytes, int lastRow, const stave& st, int gap, int k, note* notes,
                int noteCount, slurtie* curves, int* curveCount) {
  // Only five-line staves: tablature numbers stand on their lines.
  if (!bits || rowBytes <= 0 || gap < 4 || lastRow <= 0 || st.kind != 0) return 0;
  const PageBits page{bits, rowBytes, 8 * rowBytes, lastRow};
  const int halfLine = std::max(1, int(st.thick) / 2) + 2;
  int added = 0;
  std::vector<std::pair<int, int>> done;  // chord pairs given a tie: their heads
  std::vector<uint8_t> line;
  for (int i = 0; i < noteCount && *curveCount < kSlurLimit; ++i) {
    note& a = notes[i];
    if (a.stave != k || !Live(a)) continue;
    int b = -1;
    for (int j = 0; j < noteCount; ++j) {
      const note& n = notes[j];
      if (j == i || n.stave != k || !Live(n) || n.pos != a.pos || n.x1 <= a.x2) continue;
      if (b < 0 || n.x1 < notes[b].x1) b = j;
    }
    if (b < 0) continue;
    note& nb = notes[b];
    const int space = nb.x1 - a.x2 - 1;
    if (3 * space < gap || space > 2 * gap) continue;
    bool between = false, seen = false;
    for (int j = 0; j < noteCount && !between; ++j) {
      const note& n = notes[j];
      if (n.stave == k && Live(n) && !SameChord(n, a) && !SameChord(n, nb) && n.x2 > a.x2 && n.x1 < nb.x1)
        between = true;
    }
    for (const auto& [p, q] : done)
      if (SameChord(notes[p], a) && SameChord(notes[q], nb)) seen = true;
    if (between || seen || Joined(notes, noteCount, a, nb)) continue;
    const int margin = std::max(1, gap / 4);
    const int from = a.x2 + 1 + margin, to = nb.x1 - 1 - margin;
    if (to - from + 1 < 3 || from < 0 || to >= page.width) continue;
    const int centre = (CentreRow(a) + CentreRow(nb)) / 2;
    const int top = std::max(0, centre - 3 * gap / 4), bottom = std::min(lastRow - 1, centre + 3 * gap / 4);
    if (bottom - top < 4) continue;
    // Rows of lines: every even position (stave lines and ledger lines)
    // near the band, counted from the heads' own position and row.
    line.assign(size_t(bottom - top + 1), 0);
    for (int p = a.pos - 4; p <= a.pos + 4; ++p) {
      if (p & 1) continue;
      const int row = centre - (p - a.pos) * gap / 2;
      for (int y = row - halfLine; y <= row + halfLine; ++y)
        if (y >= top && y <= bottom) line[size_t(y - top)] = 1;
    }
    Trace t;
    if (!FollowTie(page, from, to, top, bottom, line, gap, &t)) continue;
    if (a.nItems >= kAttachedItems || nb.nItems >= kAttachedItems) continue;
    slurtie& s = curves[*curveCount];
    std::memset(&s, 0, sizeof s);
    s.x1 = int16_t(t.x1), s.y1 = int16_t(t.y1), s.x2 = int16_t(t.x2), s.y2 = int16_t(t.y2);
    const int w = std::max(1, t.x2 - t.x1), mean = (t.y1 + t.y2) / 2;
    s.centre = uint8_t(std::clamp((t.extremeX - t.x1) * 127 / w, 0, 127));
    const int bulge = std::abs(t.extreme - mean);
    s.height = uint8_t(std::clamp(bulge * 127 / w, 0, 127) + (t.extreme < mean ? 128 : 0));
    auto link = [&](note& n, int16_t code) {
      appenditure& it = n.items[n.nItems++];
      std::memset(&it, 0, sizeof it);
      it.code = code;
      it.value = *curveCount;
    };
    link(a, kItemSlurStart);
    link(nb, kItemSlurEnd);
    done.emplace_back(i, b);
    ++*curveCount;
    ++added;
  }
  return added;
}
