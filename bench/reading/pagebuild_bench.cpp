// Building a read page of 4,000 noteheads and 1,000 symbols into item
// streams (release build, one core): six systems of two five-line staves,
// chords of three heads with slurs, ties and texts, barlines every four
// chords and rests between, built system by system and finished. Prints the
// median of 15 runs against the goal of 100 ms.
//
//   pagebuild_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
#include "platform/ReadingState.h"

namespace {

// Takes a copy, so the caller's times keep their order. An even count gives the upper of the two
// middle values. The vector must not be empty, which main ensures by holding runs at 1 or more.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr int kSystems = 6, kStavesPerSystem = 2;
// 333 heads and 83 symbols a stave, one more of each on the first four
// staves: 4,000 heads and 1,000 symbols a page.
constexpr int kChords = 111, kNotesPerChord = 3;
constexpr int kSymbolsPerStave = 83;

// One system's input. The slur appenditures on the notes hold indices into this slurs vector, so
// the notes must go to the builder with the slurs of the same group.
struct Group {
  std::vector<note> notes;
  std::vector<symbol> symbols;
  std::vector<slurtie> slurs;
};

// Lays out one system by fixed rules, so each run builds the same page. Slurs are numbered within
// the group, but texts go into one list for the page, so their indices run on from system to
// system.
Group MakeGroup(const stave* staves, int system, std::vector<text16>& texts) {
  Group g;
  for (int s = 0; s < kStavesPerSystem; ++s) {
    const stave& st = staves[system * kStavesPerSystem + s];
    const bool extra = system * kStavesPerSystem + s < 4;
    const int symbolsHere = kSymbolsPerStave + (extra ? 1 : 0);
    int symbols = 0;
    for (int c = 0; c < kChords; ++c) {
      const int x = 80 + 17 * c;
      const int heads = kNotesPerChord + (extra && c == kChords - 1 ? 1 : 0);
      for (int k = 0; k < heads; ++k) {
        note n{};
        // Position 12 is centred on the bottom line and each step up is 5 pixels, half the gap
        // between lines. On the first stave (y2 240) position 13 gives y1 230 and y2 240, centred
        // on 235.
        const int pos = 13 + 2 * k + (c % 3);
        n.x1 = int16_t(x), n.x2 = int16_t(x + 12);
        n.y1 = int16_t(st.y2 - (pos - 12) * 5 - 5), n.y2 = int16_t(n.y1 + 10);
        n.pos = int16_t(pos), n.type = 4 + (c % 3), n.stave = int16_t(s), n.certainty = 90;
        // Every third chord is beamed, and every second one of those also has beamRight: chords 0,
        // 6 and 12 have it, 3, 9 and 15 do not.
        n.beamed = n.type == 4, n.beamRight = n.beamed && c % 6 == 0;
        // The curve ends at the x of the next chord, 17 pixels on, hence the test that there is
        // one.
        if (k == 0 && c % 8 == 0 && c + 1 < kChords) {
          slurtie sl{};
          sl.x1 = int16_t(x), sl.x2 = int16_t(x + 17), sl.y1 = n.y1, sl.y2 = n.y1, sl.centre = 64;
          g.slurs.push_back(sl);
          appenditure& a = n.items[n.nItems++];
          a.code = c % 16 == 0 ? 164 : 162, a.value = int32_t(g.slurs.size() - 1);
        }
        if (k == 2 && c % 10 == 0 && texts.size() < 1200) {
          text16 t{};
          t.text[0] = u'p', t.type = 6, t.left = int16_t(x), t.right = int16_t(x + 10);
          t.top = int16_t(st.y2 + 20), t.bottom = int16_t(st.y2 + 30), t.baseline = t.bottom;
          texts.push_back(t);
          appenditure& a = n.items[n.nItems++];
          a.code = 16, a.value = int32_t(texts.size() - 1);
        }
        g.notes.push_back(n);
      }
      auto add = [&](int code, int at) {
        symbol y{};
        y.code = int16_t(code), y.x1 = int16_t(at), y.x2 = int16_t(at + 4), y.stave = int16_t(s);
        y.topPos = 4, y.bottomPos = 12, y.certainty = 95;
        g.symbols.push_back(y);
        ++symbols;
      };
      // The two cases never meet on one chord, as c % 4 == 3 needs an odd c. The 111 chords give
      // 27 barlines and 56 rests, just the 83 of a plain stave.
      if (c % 4 == 3) add(48, x + 14);
      if (symbols < symbolsHere && c % 2 == 0) add(69, x + 14);
    }
    // Adds a symbol only on the first four staves, whose 84th is still wanting here.
    while (symbols < symbolsHere) {
      const int at = 80 + 17 * kChords + 4 * symbols;
      symbol y{};
      y.code = 48, y.x1 = int16_t(at), y.x2 = int16_t(at + 2), y.stave = int16_t(s);
      y.topPos = 4, y.bottomPos = 12;
      g.symbols.push_back(y);
      ++symbols;
    }
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
  stave staves[kSystems * kStavesPerSystem] = {};
  // Level staves 40 pixels high, one every 260 pixels. The group counts from 0 and ingroup from 1:
  // stave 5 has group 2 and ingroup 2.
  for (int k = 0; k < kSystems * kStavesPerSystem; ++k) {
    stave& st = staves[k];
    st.xst = 60, st.xen = 2100, st.y1 = int16_t(200 + 260 * k), st.y2 = int16_t(st.y1 + 40);
    st.nlines = 5, st.thick = 2, st.group = int16_t(k / kStavesPerSystem);
    st.ingroup = int16_t(k % kStavesPerSystem + 1);
    st.xmid = 1080, st.ymid = st.y1, st.yend = st.y1, st.splitxen = st.splitxst = -1;
  }
  std::vector<double> times;
  int notes = 0, symbols = 0;
  using Clock = std::chrono::steady_clock;
  for (int r = 0; r < runs; ++r) {
    // The input is made afresh and the store emptied before the clock starts, so neither is in the
    // time and no run adds to the last one's streams.
    std::vector<text16> texts;
    texts.reserve(1300);
    std::vector<Group> groups;
    for (int s = 0; s < kSystems; ++s) groups.push_back(MakeGroup(staves, s, texts));
    notes = symbols = 0;
    for (const Group& g : groups) notes += int(g.notes.size()), symbols += int(g.symbols.size());
    EmptyManuscriptStore();
    CurrentScoreVersion = 5;
    readScan.nObjRects = 0;
    readScan.dpi = 300;
    readScan.nScoreStaves = kStavesPerSystem + 1;
    for (int k = 0; k < kSystems * kStavesPerSystem; ++k) readScan.hasLineTable[k] = 0;
    readPage = 1;
    auto t0 = Clock::now();
    // Each call gets the whole stave array and the index of its system's first stave: system 2
    // starts at stave 4 of 12. FinishPage runs once, after the last system, and is timed too.
    for (int s = 0; s < kSystems; ++s) {
      Group& g = groups[size_t(s)];
      PageArrays page;
      page.notes = g.notes.data(), page.noteCount = int(g.notes.size());
      page.symbols = g.symbols.data(), page.symbolCount = int(g.symbols.size());
      page.slurs = g.slurs.data(), page.slurCount = int(g.slurs.size());
      PageTexts pt;
      pt.shorts = texts.data(), pt.shortCount = int(texts.size());
      if (!MakeInternalFormat(page, pt, staves, s * kStavesPerSystem,
                              kSystems * kStavesPerSystem)) {
        std::fprintf(stderr, "system %d could not be built\n", s);
        return 1;
      }
    }
    FinishPage();
    auto t1 = Clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // A missed goal shows only in the met field; the exit status stays 0.
  const double ms = Median(times);
  std::printf("{\"notes\":%d,\"symbols\":%d,\"rects\":%d,\"slot1\":%d,\"build_ms\":%.2f,"
              "\"goal_ms\":100,\"met\":%s}\n",
              notes, symbols, int(readScan.nObjRects), int(manuscriptPtrT[1]), ms,
              ms <= 100 ? "true" : "false");
  return 0;
}
