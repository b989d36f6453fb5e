// The overlap clean-up and barline repair of a stave group's finishing, on
// the records of a dense 300-dpi A4 page (release build, one core): six
// systems of two five-line staves (spacing 20 px, 2,300 px wide), each
// stave with 8 bars of 10 stemmed heads, chords and accidentals among
// them, and its clef, key, time signature, rests and barlines, some read
// twice or on one stave only (the repair's work). Prints the median and
// best time of the whole page's group passes over the runs, against the
// goal of 100 ms.
//
//   group_passes_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "reading/task/BarlineRepair.h"
#include "reading/task/GroupOverlaps.h"
#include "recognition/AppendOverlaps.h"
#include "../../tests/reading/Bitmap.h"

namespace {

// Pixel layout shared by the staves and the records placed on them; MakeGroup's spacing below
// depends on these values.
constexpr int kSystems = 6, kStavesPer = 2, kBars = 8, kHeadsPerBar = 10;
constexpr int kLeft = 150, kRight = 2450, kGap = 20;

// The untouched input of one system. The passes edit records in place, so each run works on a copy
// of these.
struct GroupRecords {
  std::vector<symbol> symbols;
  std::vector<note> notes;
};

symbol Sym(int code, int x1, int x2, int k, int top, int bottom, int dub, int value = 0) {
  symbol s = readingtest::SymbolRecord(code, x1, x2, k, top, bottom, dub, kGap);
  s.value = value;
  return s;
}

// Builds one system's records from a seed, the same seed giving the same records. Records carry
// the stave's number within the group (k), while first finds that stave in the page's array for
// its height.
GroupRecords MakeGroup(const stave* staves, int first, unsigned seed) {
  GroupRecords g;
  // The first 200 px are kept for the opening symbols: (2450 - 150 - 200) / 8 = 262 px a bar, so
  // the last bar ends at 2446, inside the stave.
  const int barWidth = (kRight - kLeft - 200) / kBars;
  for (int k = 0; k < kStavesPer; ++k) {
    const stave& st = staves[first + k];
    g.symbols.push_back(Sym(k == 0 ? 2 : 8, kLeft + 15, kLeft + 60, k, 2, 10, -5));
    g.symbols.push_back(Sym(17, kLeft + 65, kLeft + 95, k, 2, 8, -3, 2));
    g.symbols.push_back(Sym(35, kLeft + 105, kLeft + 130, k, 4, 8, -70));
    g.symbols.push_back(Sym(36, kLeft + 105, kLeft + 130, k, 8, 12, -70));
    for (int b = 0; b < kBars; ++b) {
      const int x0 = kLeft + 200 + b * barWidth;
      // A barline read on both staves but one, the last on the lower only.
      if (!(k == 1 && b == 3) && !(k == 0 && b == kBars - 1))
        g.symbols.push_back(Sym(48, x0 + barWidth - 4, x0 + barWidth, k, 4, 12, -10));
      // Bars 1, 4 and 7 get this symbol at x0 + 131 to x0 + 147, within the width of the sixth
      // head (x0 + 126 to x0 + 148), so the two share columns.
      if (b % 3 == 1) g.symbols.push_back(Sym(69, x0 + barWidth / 2, x0 + barWidth / 2 + 16, k, 5, 11, 0));
      for (int h = 0; h < kHeadsPerBar; ++h) {
        // Unsigned arithmetic wraps, which the generator relies on. Each head takes one draw and
        // reads its properties from different shifts of it, so an extra draw would change every
        // later head.
        seed = seed * 1103515245u + 12345u;
        note n{};
        // Heads start 23 or 24 px apart and are 22 px wide, so neighbours in a bar stay 1 or 2 px
        // clear of each other.
        n.x1 = int16_t(x0 + 10 + h * (barWidth - 30) / kHeadsPerBar);
        n.x2 = int16_t(n.x1 + 22);
        // Positions run from 8 to 25.
        n.pos = int16_t(8 + int(seed >> 16) % 18);
        // A position is half a gap, 10 px, counted upwards: position 24 is centred on st.y1 and
        // position 16 lies 80 px below it.
        n.y1 = int16_t(st.y1 + (24 - n.pos) * kGap / 2 - kGap / 2);
        n.y2 = int16_t(n.y1 + kGap);
        n.type = (seed >> 8) % 4 == 0 ? 6 : 5;
        n.stave = int16_t(k);
        n.gap = kGap;
        n.dodgy = int16_t(int(seed >> 4) % 7 - 3);
        n.tailDown = n.pos > 16;
        n.tailRight = !n.tailDown;
        // The slot index is down * 2 + right. Heads above position 16 have their stem down on the
        // left (slot 2), the others up on the right (slot 1).
        n.tailLen[n.tailDown * 2 + n.tailRight] = 3;
        n.tailX[n.tailDown * 2 + n.tailRight][0] = 14;
        if ((seed >> 12) % 5 == 0) {
          n.nItems = 1;
          // The item ends 6 px before its head and so, after a bar's first head, lies in the
          // columns of the head before.
          n.items[0] = appenditure{int16_t(n.x1 - 18), int16_t(n.x1 - 6), n.y1, n.y2, 129, 0, int16_t(k), 0, 0, 0, 0};
        }
        g.notes.push_back(n);
        if ((seed >> 20) % 4 == 0) {  // a chord mate two positions up
          // The mate starts as a copy and keeps the stem direction even where its own position
          // would give the other. One gap higher, its bottom edge meets the first head's top; its
          // item count is cleared so that the accidental is not there twice.
          note m = n;
          m.pos = int16_t(n.pos + 2);
          m.y1 = int16_t(n.y1 - kGap);
          m.y2 = int16_t(m.y1 + kGap);
          m.nItems = 0;
          g.notes.push_back(m);
        }
      }
    }
  }
  return g;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  for (int i = 1; i < argc; ++i) {
    // A value below 1, or text that atoi reads as 0, becomes 1, so times is never empty when the
    // median is taken.
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: group_passes_bench [--runs N]\n");
      return 2;
    }
  }
  readScan.dpi = 300;
  std::vector<stave> staves(size_t(kSystems * kStavesPer));
  for (int s = 0; s < kSystems * kStavesPer; ++s) {
    stave& st = staves[size_t(s)];
    st = readingtest::LevelStave(kLeft, kRight, 200 + s * 260, kGap, 3);
    // Groups count from 0 but places within a group from 1: stave 5 is group 2, place 2.
    st.group = int16_t(s / kStavesPer);
    st.ingroup = int16_t(s % kStavesPer + 1);
  }
  const int n = int(staves.size());
  std::vector<GroupRecords> groups;
  size_t symbolsIn = 0, notesIn = 0;
  for (int g = 0; g < kSystems; ++g) {
    // Seeds 77 to 82 make the systems differ from each other but not from one run to the next.
    groups.push_back(MakeGroup(staves.data(), g * kStavesPer, 77u + unsigned(g)));
    symbolsIn += groups.back().symbols.size();
    notesIn += groups.back().notes.size();
  }
  // The passes get a pointer and a count but no capacity, so the arrays have the full record
  // capacity and not just the input's size.
  std::vector<symbol> symbols(kSymbolCapacity);
  std::vector<note> notes(kNoteCapacity);
  std::vector<double> times;
  size_t symbolsOut = 0, notesOut = 0;
  for (int r = 0; r < runs; ++r) {
    std::chrono::steady_clock::duration total{};
    // Cleared for each run, so the printed output counts are those of one page, from the last run.
    symbolsOut = notesOut = 0;
    for (int g = 0; g < kSystems; ++g) {
      const GroupRecords& in = groups[size_t(g)];
      int ns = int(in.symbols.size()), nn = int(in.notes.size());
      // Copied before the clock starts, so the copying is not timed. Older records may remain
      // beyond ns and nn; the counts mark where the group ends.
      std::copy(in.symbols.begin(), in.symbols.end(), symbols.begin());
      std::copy(in.notes.begin(), in.notes.end(), notes.begin());
      const int first = g * kStavesPer;
      const auto start = std::chrono::steady_clock::now();
      // The order matters: the passes share nn and ns, and each works on what the one before it
      // left.
      removeDoubleNotes(notes.data(), &nn, staves.data(), n, first, true);
      removeBarlineNoteOverlaps(notes.data(), &nn, symbols.data(), &ns, staves.data(), n, first);
      removeBadCrotchets(notes.data(), &nn, symbols.data(), &ns, staves.data(), n, first);
      removeSmallNotesOverlappingSymbols(notes.data(), &nn, symbols.data(), &ns, staves.data(), n, first);
      removeObjectOverlaps(staves.data(), n, notes.data(), &nn, symbols.data(), &ns, first);
      // No image is passed, so the repair has the records alone to work from.
      sortoutBarlines(nullptr, 0, 0, symbols.data(), &ns, staves.data(), first, n, notes.data(), &nn);
      setLowHighNotes(notes.data(), &nn, 0);
      setSymbolSameTimeFlags(symbols.data(), &ns, notes.data(), &nn);
      total += std::chrono::steady_clock::now() - start;
      symbolsOut += size_t(ns);
      notesOut += size_t(nn);
    }
    times.push_back(Ms(total));
  }
  // After sorting, the first entry is the best time and entry size / 2 the median; with 30 runs
  // that is the 16th smallest.
  std::sort(times.begin(), times.end());
  std::printf(
      "{\"page\":\"300 dpi A4, %d systems of %d staves\",\"symbols\":[%zu,%zu],\"notes\":[%zu,%zu],"
      "\"runs\":%d,\"medianMs\":%.2f,\"bestMs\":%.2f,\"goalMs\":100}\n",
      kSystems, kStavesPer, symbolsIn, symbolsOut, notesIn, notesOut, runs, times[times.size() / 2], times[0]);
  // The goal is printed beside the times but not tested, so a slow run also ends with 0.
  return 0;
}
