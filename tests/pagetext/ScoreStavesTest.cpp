/*
 * Checks how processInstruments writes a score stave's number into the ingroup field of each page
 * stave, and how the global score tables are built on the first page and extended on later ones.
 * Score() loads those tables as they would stand after a given number of pages, Stave() makes the
 * page's staves, and Numbers() runs the call and collects the results. The tables outlive a test,
 * so each test calls Score() before anything else. Slot 0 is set apart: page staves are numbered
 * from 1, and nScoreStaves is one more than the number of staves.
 */
#include "pagetext/ScoreStaves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "pagetext/TextTypes.h"
#include "platform/Msgs.h"

namespace {

// A page stave of `system`: five lines are 40 px high, six 50, four 30.
stave Stave(int system, int lines = 5, int height = -1) {
  stave s{};
  s.xst = 100, s.xen = 2000, s.nlines = int16_t(lines), s.group = int16_t(system);
  // The top depends on the system alone, so system 0 starts at 100 and system 1 at 300, and staves
  // of one system share a top.
  s.y1 = int16_t(200 * system + 100);
  s.y2 = int16_t(s.y1 + (height >= 0 ? height : (lines - 1) * 10));
  s.kind = uint16_t(lines == 5 ? 0 : lines == 4 || lines == 6 ? 1 : 2);
  // No case expects 99, so a stave that was never given a number shows up in the comparison.
  s.ingroup = 99;
  return s;
}

// The score as page reading leaves it between pages.
void Score(int pages, const std::vector<int>& lines, const std::vector<int>& tab = {},
           const std::vector<int>& small = {}) {
  NumPages = pages;
  // Slot 0 is counted too: three line counts give 4, but an empty score gives 0 and not 1.
  readScan.nScoreStaves = lines.empty() ? 0 : int(lines.size()) + 1;
  for (int k = 0; k < kPageSlots; ++k) {
    // Entry 0 of each list belongs in slot 1. Slot 0 and the slots past the end of a list get
    // zeros.
    const int i = k - 1;
    StaveNumLines[k] = i >= 0 && i < int(lines.size()) ? lines[size_t(i)] : 0;
    TabStave[k] = int16_t(i >= 0 && i < int(tab.size()) ? tab[size_t(i)] : 0);
    SmallStave[k] = int16_t(i >= 0 && i < int(small.size()) ? small[size_t(i)] : 0);
    InvisibleStave[k] = 0;
    // The old names let a test tell a rewritten slot from one left alone. copy() writes no
    // terminator, so the zero is set by hand.
    std::u16string name = u"old " + std::u16string(1, char16_t(u'0' + k));
    name.copy(StaveInstrument[k], name.size());
    StaveInstrument[k][name.size()] = 0;
  }
  for (int& t : readScan.smallStaveThreshold) t = 0;
}

// The staves come by value because the call writes into them. Without short texts, one zero serves
// as the count of both text lists, whose pointers are then null.
std::vector<int> Numbers(std::vector<stave> staves, int* shortCount = nullptr, text16* shorts = nullptr) {
  int n = int(staves.size()), zero = 0;
  EXPECT_EQ(processInstruments(shorts, shortCount ? shortCount : &zero, nullptr, &zero, staves.data(), &n), 1);
  std::vector<int> out;
  for (const stave& s : staves) out.push_back(s.ingroup);
  return out;
}

std::u16string Name(int k) { return StaveInstrument[k]; }

}  // namespace

TEST(ScoreStaves, TheFirstPageSetsTheScoreStaves) {
  // With NumPages at 0 the leftovers are replaced, not extended: nScoreStaves drops from 8 to 5,
  // four staves and slot 0.
  Score(0, {5, 5, 5, 5, 5, 5, 5});  // a closed score's leftovers
  // Five-line staves 30 px high fall under this limit and come out small, while those 40 px high
  // do not.
  readScan.smallStaveThreshold[5] = 35;
  // Systems of 4 and 3: violin (small), tablature, two five-line staves.
  std::vector<stave> page = {Stave(0, 5, 30), Stave(0, 6), Stave(0), Stave(0), Stave(1, 5, 30), Stave(1, 6),
                             Stave(1)};
  EXPECT_EQ(Numbers(page), (std::vector<int>{1, 2, 3, 4, 1, 2, 3}));
  EXPECT_EQ(readScan.nScoreStaves, 5);
  char16_t base[kInstrumentNameUnits];
  Msgs_Lookup(688, base, kInstrumentNameUnits);
  EXPECT_NE(base[0], 0);
  EXPECT_EQ(Name(0), std::u16string(base));
  EXPECT_EQ(InvisibleStave[0], 1);
  EXPECT_EQ(StaveNumLines[0], 0);
  const struct {
    int lines, tab, small;
  } want[] = {{5, 0, 1}, {6, 1, 0}, {5, 0, 0}, {5, 0, 0}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(StaveNumLines[k], want[k - 1].lines) << k;
    EXPECT_EQ(TabStave[k], want[k - 1].tab) << k;
    EXPECT_EQ(SmallStave[k], want[k - 1].small) << k;
    EXPECT_EQ(InvisibleStave[k], 0) << k;
    EXPECT_EQ(Name(k), u"") << k;
  }
  EXPECT_EQ(Name(5), u"old 5") << "beyond the score: untouched";
}

// In the last case only score staves 3 and 4 have five lines. The second and third page staves
// need them, so the first falls back to 1.
TEST(ScoreStaves, SystemsMatchTheScoreStavesByLinesTablatureAndSize) {
  const struct {
    const char* what;
    std::vector<int> lines, tab;
    std::vector<stave> page;
    std::vector<int> numbers;
  } cases[] = {
      {"tablature then five lines", {5, 6, 5}, {0, 1, 0}, {Stave(0, 6), Stave(0)}, {2, 3}},
      {"three five-line staves", {5, 5, 5}, {}, {Stave(0), Stave(0), Stave(0)}, {1, 2, 3}},
      {"two five-line staves", {5, 5, 5}, {}, {Stave(0), Stave(0)}, {1, 2}},
      {"each system on its own", {5, 6, 5}, {0, 1, 0}, {Stave(0), Stave(0, 6), Stave(0), Stave(1, 6), Stave(2)},
       {1, 2, 3, 2, 1}},
      {"no match: the first stave of its kind", {4, 4, 5}, {1, 1, 0}, {Stave(0, 6), Stave(0, 3)}, {1, 3}},
      {"a stave passes over score staves it does not match", {5, 5, 6}, {0, 0, 1}, {Stave(0), Stave(0, 6)},
       {1, 3}},
      // Three-line staves (kind 2) match by line count alone.
      {"kind 2", {5, 3, 3}, {}, {Stave(0, 3), Stave(0, 3)}, {2, 3}},
      {"kind 2 without a match", {5, 5}, {}, {Stave(0, 1), Stave(0, 2)}, {1, 2}},
      // The staves after one keep their places: the first five-line stave
      // of three may not take score stave 3.
      {"room for the staves after", {6, 6, 5, 5}, {1, 1, 0, 0}, {Stave(0), Stave(0), Stave(0)}, {1, 3, 4}},
  };
  for (const auto& c : cases) {
    Score(2, c.lines, c.tab);
    EXPECT_EQ(Numbers(c.page), c.numbers) << c.what;
    EXPECT_EQ(readScan.nScoreStaves, int(c.lines.size()) + 1) << c.what;
  }
}

TEST(ScoreStaves, ALaterPageOnlyAddsStaves) {
  // Four page staves match score staves 1 to 4. The six-line one finds no place after them and is
  // added as slot 5 with an empty name.
  Score(1, {5, 5, 5, 5});
  std::vector<stave> page = {Stave(0), Stave(0), Stave(0), Stave(0), Stave(0, 6)};
  EXPECT_EQ(Numbers(page), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(readScan.nScoreStaves, 6);
  EXPECT_EQ(Name(4), u"old 4") << "score stave 4 keeps its name";
  EXPECT_EQ(Name(0), u"old 0");
  EXPECT_EQ(Name(5), u"");
  EXPECT_EQ(StaveNumLines[5], 6);
  EXPECT_EQ(TabStave[5], 1);

  Score(1, {5, 5, 5, 5});
  EXPECT_EQ(Numbers({Stave(0), Stave(0)}), (std::vector<int>{1, 2}));
  EXPECT_EQ(readScan.nScoreStaves, 5);
  EXPECT_EQ(Name(3), u"old 3");
}

TEST(ScoreStaves, TextTypesStartAfresh) {
  Score(1, {5});
  text16 shorts[3] = {};
  // Type 255 is what getNonVardenTextOverlap gives a text it discards, and it has to survive the
  // reset that returns the other two to 0.
  shorts[0].type = 13, shorts[1].type = 255, shorts[2].type = 100;
  int count = 3;
  Numbers({Stave(0)}, &count, shorts);
  EXPECT_EQ(shorts[0].type, 0);
  EXPECT_EQ(shorts[1].type, 255);
  EXPECT_EQ(shorts[2].type, 0);
}

TEST(ScoreStaves, APageWithoutStavesChangesNothing) {
  Score(0, {5, 5});
  text16 shorts[1] = {};
  shorts[0].type = 13;
  int n = 0, count = 1, zero = 0;
  EXPECT_EQ(processInstruments(shorts, &count, nullptr, &zero, nullptr, &n), 1);
  EXPECT_EQ(readScan.nScoreStaves, 3);
  EXPECT_EQ(shorts[0].type, 13);
  EXPECT_EQ(Name(0), u"old 0");
  EXPECT_FALSE(TT_Instrument(u"Violin", 0, 0, 10, 10, nullptr, 0, nullptr, 0));
}
