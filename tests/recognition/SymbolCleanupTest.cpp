// The clean-up passes of one stave's symbols, on hand-made records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "recognition/SymbolCleanup.h"
#include "recognition/SymbolList.h"
#include "recognition/SymbolTemplates.h"
#include "../reading/Bitmap.h"

namespace {

// The defaults of top 4 and bottom 12 suit cases where height plays no part, so a test names a
// height only when its result depends on it.
symbol Sym(int code, int x1, int x2, int top = 4, int bottom = 12, int doubt = 0) {
  symbol s = readingtest::SymbolRecord(code, x1, x2, 0, top, bottom, doubt, 20);
  s.partWeight = 7;
  return s;
}

// Each part is 30 wide, so the edges of a merged record tell which part they were taken from: x1
// 310 with x2 340 can only be the part placed at 310.
symbol Part(int code, int part, int x1, int certainty) {
  symbol s = Sym(code, x1, x1 + 30);
  s.part = int16_t(part);
  s.certainty = int16_t(certainty);
  return s;
}

// The passes get a bare pointer and a separate count, so they cannot see the size of the vector.
// The full capacity is allotted because a pass such as convertQRests writes new records behind the
// last one in use.
std::vector<symbol> Room(std::vector<symbol> s) {
  s.resize(kSymbolCapacity);
  return s;
}

// A five-line stave of spacing 20 from column 100, straight lines.
stave Five() { return readingtest::BareStave(100, 900, 100); }

// The part tables of the template file, restored after each test.
class SymbolCleanup : public ::testing::Test {
 protected:
  // The merging tests write into NumComponents and DoubleWidth, which all tests of the program
  // share, so both are copied before each test body runs.
  void SetUp() override {
    std::memcpy(parts, NumComponents, sizeof parts);
    std::memcpy(doubles, DoubleWidth, sizeof doubles);
    saved = currScan;
    currScan = -1;
    readScan.dpi = 300;
  }
  // The neighbour test points the left tables at arrays on its own stack. Those arrays are gone
  // when this runs, so the pointers must go back here or a later reader would follow dangling
  // ones.
  void TearDown() override {
    std::memcpy(NumComponents, parts, sizeof parts);
    std::memcpy(DoubleWidth, doubles, sizeof doubles);
    currScan = saved;
    leftSymbolIds = savedIds;
    leftSymbolDists = savedDists;
    leftSymbolBonuses = savedBonuses;
    nleftSymbols = savedRows;
  }
  int16_t parts[256];
  bool doubles[256];
  int saved = -1;
  // These initialisers run when the fixture is constructed, one fixture for each test, and so they
  // hold the pointers as they were before the body can redirect them.
  int16_t (*savedIds)[kNeighbourEntries] = leftSymbolIds;
  int16_t (*savedDists)[kNeighbourEntries] = leftSymbolDists;
  int16_t (*savedBonuses)[kNeighbourEntries] = leftSymbolBonuses;
  int16_t savedRows = nleftSymbols;
};

// A reading that qualifies gains the two others as new records at the end of the list, and the
// first record stays. Code 68 qualifies at top 8 but not at top 6, while 67 and 66 qualify as part
// 1; 67 as part 0 gains nothing.
TEST_F(SymbolCleanup, QuaverHookRestsGetTheirOtherReadings) {
  const struct {
    int code, part, top, doubt;
    std::vector<std::pair<int, int>> added;  // code, part
  } cases[] = {
      {68, 0, 8, 0, {{67, 1}, {66, 1}}},
      {68, 0, 6, 0, {}},  // an eighth rest off its place has no other reading
      {67, 1, 6, 0, {{68, 0}, {66, 1}}},
      {66, 1, 6, 0, {{68, 0}, {67, 1}}},
      {67, 0, 6, 0, {}},
      {68, 0, 8, 6, {}},  // dead
  };
  for (const auto& c : cases) {
    symbol s = Sym(c.code, 10, 30, c.top, c.top + 4, c.doubt);
    s.part = int16_t(c.part);
    // A count other than 0 is set so that the check below can tell a reset itemCount from a copied
    // one; the place x1, by contrast, must be carried over.
    s.itemCount = 2;
    std::vector<symbol> list = Room({s});
    int count = 1;
    convertQRests(list.data(), 0, &count);
    ASSERT_EQ(count, 1 + int(c.added.size())) << c.code;
    for (size_t k = 0; k < c.added.size(); ++k) {
      EXPECT_EQ(list[1 + k].code, c.added[k].first);
      EXPECT_EQ(list[1 + k].part, c.added[k].second);
      EXPECT_EQ(list[1 + k].x1, 10);
      EXPECT_EQ(list[1 + k].itemCount, 0);
    }
  }
  // No pair is added once the count is above 1,021.
  std::vector<symbol> full(kSymbolCapacity);
  // The same record gained two readings in the first case, so an unchanged count here can only
  // come from the limit. It sits in the last used place, and the pass starts right at it.
  full[1021] = Sym(68, 10, 30, 8, 12);
  int count = 1022;
  convertQRests(full.data(), 1021, &count);
  EXPECT_EQ(count, 1022);
}

TEST_F(SymbolCleanup, SmallClefsBecomeClefs) {
  // Codes 81 and 87 turn into 2 and 8, while 79 and 88 stay. The first and last records are alike,
  // so their different results come only from the start index of 1.
  std::vector<symbol> list = {Sym(81, 0, 1), Sym(87, 0, 1), Sym(79, 0, 1), Sym(88, 0, 1), Sym(81, 0, 1)};
  convertSmallClefs(list.data(), 1, int(list.size()));
  EXPECT_EQ(list[0].code, 81);  // before first
  EXPECT_EQ(list[1].code, 8);
  EXPECT_EQ(list[2].code, 79);
  EXPECT_EQ(list[3].code, 88);
  EXPECT_EQ(list[4].code, 2);
}

// NumComponents holds the number of the last part, not how many there are: 0 means one part and 2
// means three. The certainty of a complete symbol is the mean of its parts, as in (96 + 94) / 2 =
// 95. The expected doubts fall by 5 for every 2 points of certainty and are zero at 93, so 91
// gives 5, 95 gives -5 and 97 gives -10.
TEST_F(SymbolCleanup, PartsMergeIntoOneRecord) {
  const stave st[1] = {Five()};
  const float h = 10;
  struct Case {
    const char* what;
    int code, components;
    std::vector<symbol> records;
    int count, certainty, doubt, x1, x2;
  } cases[] = {
      {"a three-part clef at the stave's start, parts 0 and 2", 2, 2,
       {Part(2, 0, 105, 95), Part(2, 2, 110, 97)}, 1, 91, 5, 110, 140},
      {"a three-part symbol missing a part", 71, 2, {Part(71, 0, 300, 98), Part(71, 1, 305, 95)}, 0, 0, 0, 0, 0},
      // The edges follow the part that raised its part's certainty last.
      {"a two-part symbol", 71, 1, {Part(71, 0, 300, 96), Part(71, 1, 305, 94)}, 1, 95, -5, 305, 335},
      {"a one-part symbol found twice keeps the better place", 69, 0,
       {Part(69, 0, 300, 93), Part(69, 0, 310, 97)}, 1, 97, -10, 310, 340},
      {"a complete symbol below low is raised to it", 69, 0, {Part(69, 0, 300, 90)}, 1, 91, 5, 300, 330},
      {"matches further apart than 1.5 h stay apart", 69, 0,
       {Part(69, 0, 300, 95), Part(69, 0, 316, 95)}, 2, 95, -5, 300, 330},
  };
  for (Case& c : cases) {
    NumComponents[c.code] = int16_t(c.components);
    std::vector<symbol> list = Room(c.records);
    int count = int(c.records.size());
    // With h at 10 the reach of 1.5 h is 15: matches at 300 and 310 become one record, those at
    // 300 and 316 stay two. The 91 is the low bound to which a complete but weaker symbol is
    // raised.
    removeRubbish(st, 1, 0, list.data(), 0, &count, h, 91, 93);
    ASSERT_EQ(count, c.count) << c.what;
    if (count == 0) continue;
    EXPECT_EQ(list[0].certainty, c.certainty) << c.what;
    EXPECT_EQ(list[0].dubiousness, c.doubt) << c.what;
    EXPECT_EQ(list[0].x1, c.x1) << c.what;
    EXPECT_EQ(list[0].x2, c.x2) << c.what;
  }
}

// The parts stand 40 apart, beyond the usual reach of 15, and merge only because the symbol is
// marked as double width. The certainty is (96 + 98) / 2 = 97, and the right edge is that of the
// later part, 340 + 30.
TEST_F(SymbolCleanup, LaterPartsOfDoubleWidthSymbolsReachBackTwoSpaces) {
  const stave st[1] = {Five()};
  NumComponents[73] = 1;
  DoubleWidth[73] = true;
  std::vector<symbol> list = Room({Part(73, 0, 300, 96), Part(73, 1, 340, 98)});
  int count = 2;
  removeRubbish(st, 1, 0, list.data(), 0, &count, 10, 91, 93);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].certainty, 97);
  EXPECT_EQ(list[0].x1, 300);  // 340 less 4h
  EXPECT_EQ(list[0].x2, 370);
}

// A pair needs one digit in the upper half, 4 to 8, and one in the lower half, 8 to 12. Sideways a
// gap of 20 is still accepted: from 320 to 340 pairs, from 320 to 341 does not. Paired digits drop
// to -69 and unpaired ones rise from 0 to 10.
TEST_F(SymbolCleanup, TimeDigitsPairUp) {
  const struct {
    const char* what;
    std::vector<symbol> records;
    std::vector<int> doubts;
  } cases[] = {
      {"3 over 4", {Sym(35, 300, 320, 4, 8), Sym(36, 300, 320, 8, 12)}, {-69, -69}},
      {"a lone 3", {Sym(35, 300, 320, 4, 8)}, {10}},
      {"two upper digits", {Sym(35, 300, 320, 4, 8), Sym(36, 300, 320, 4, 8)}, {10, 10}},
      {"a 4 beyond the gap", {Sym(35, 300, 320, 4, 8), Sym(36, 341, 360, 8, 12)}, {10, 10}},
      {"a 4 within the gap", {Sym(35, 300, 320, 4, 8), Sym(36, 340, 360, 8, 12)}, {-69, -69}},
  };
  for (const auto& c : cases) {
    std::vector<symbol> list = c.records;
    amplifyTimeSigs(list.data(), 0, int(list.size()));
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].dubiousness, c.doubts[k]) << c.what << " " << k;
  }
}

// Of two overlapping records the one with more doubt goes, after bonuses: the clef's 8 less 10 is
// -2, which beats the rest's 0. Some pairs are exempt and both stay, among them a rest on a
// barline and two digits of different heights. Heights that only touch, such as 4 to 6 and 6 to
// 10, are no overlap.
TEST_F(SymbolCleanup, OverlapsKeepTheMorePlausible) {
  const stave st[1] = {Five()};
  // A doubt of -69 is what amplifyTimeSigs leaves on a paired digit. The rest over it has -20, and
  // neither of the two removes the other.
  symbol paired = Sym(35, 102, 120, 4, 8, -69);
  symbol clef = Sym(2, 95, 125, 2, 14, 0);
  clef.ownBonus = 0;
  struct Case {
    const char* what;
    std::vector<symbol> records;
    std::vector<int> kept;  // codes left, in order
  } cases[] = {
      {"a digit right of a barline", {Sym(48, 100, 104), Sym(35, 102, 120, 4, 8, 3)}, {48, 35}},
      {"a digit over a barline's right", {Sym(48, 100, 104, 4, 12, -10), Sym(35, 90, 103, 4, 8, 3)}, {48}},
      {"a clef on a barline", {Sym(48, 100, 104), clef}, {48, 2}},
      {"a rest on a barline", {Sym(48, 100, 104), Sym(69, 98, 110, 4, 12, 5)}, {48, 69}},
      {"equal doubt: the later goes", {Sym(69, 100, 120, 4, 12, 2), Sym(70, 110, 130, 6, 10, 2)}, {69}},
      {"the surer stays", {Sym(69, 100, 120, 4, 12, 4), Sym(70, 110, 130, 6, 10, 2)}, {70}},
      {"apart in height", {Sym(69, 100, 120, 4, 6, 2), Sym(70, 110, 130, 6, 10, 2)}, {69, 70}},
      {"a paired digit and a rest", {paired, Sym(69, 100, 120, 4, 12, -20)}, {35, 69}},
      {"digits of different heights", {Sym(35, 100, 120, 4, 8, 3), Sym(36, 100, 120, 6, 10, 3)}, {35, 36}},
      {"clef 2 has a bonus of 10", {Sym(69, 100, 120, 4, 12, 0), Sym(2, 110, 130, 2, 14, 8)}, {2}},
  };
  for (const auto& c : cases) {
    std::vector<symbol> list = Room(c.records);
    int count = int(c.records.size());
    removeOverlaps(st, 1, 0, list.data(), 0, &count);
    ASSERT_EQ(count, int(c.kept.size())) << c.what;
    for (int k = 0; k < count; ++k) EXPECT_EQ(list[k].code, c.kept[k]) << c.what;
  }
}

TEST_F(SymbolCleanup, NeighboursAndTimeSignaturesRaiseTheBonus) {
  // One row with two entries: code 48 within 2 gaps earns 30, code 2 within 2 gaps earns 5. The
  // remaining entries are zero.
  int16_t ids[1][kNeighbourEntries] = {{48, 2}};
  int16_t dists[1][kNeighbourEntries] = {{2, 2}};
  int16_t bonuses[1][kNeighbourEntries] = {{30, 5}};
  leftSymbolIds = ids;
  leftSymbolDists = dists;
  leftSymbolBonuses = bonuses;
  nleftSymbols = 1;
  symbol rest = Sym(69, 200, 220);
  // Rows are counted from 1 here, so this picks the first row of the tables, ids[0].
  rest.leftRow = 1;
  rest.ownBonus = 4;
  struct Case {
    const char* what;
    std::vector<symbol> others;
    int bonus;
  } cases[] = {
      {"alone", {}, 4},
      {"a barline two gaps left", {Sym(48, 150, 160)}, 34},
      {"a barline beyond", {Sym(48, 150, 159)}, 4},
      {"two barlines count once", {Sym(48, 150, 170), Sym(48, 180, 190)}, 34},
      {"and a clef", {Sym(48, 150, 170), Sym(2, 180, 200)}, 39},
  };
  for (const auto& c : cases) {
    // The rest comes first in the list although its neighbours stand to its left on the stave, so
    // they must be found by position and not by list order. Two gaps are 40: a right edge at 160
    // is just near enough to 200, one at 159 is not.
    std::vector<symbol> list = {rest};
    list.insert(list.end(), c.others.begin(), c.others.end());
    EXPECT_EQ(dodgySymbBonus(list.data(), int(list.size()), 0), c.bonus) << c.what;
  }
  // A barline with a full time signature right after it.
  symbol bar = Sym(48, 100, 104);
  std::vector<symbol> list = {bar, Sym(35, 110, 124, 4, 8), Sym(36, 110, 124, 8, 12)};
  EXPECT_EQ(dodgySymbBonus(list.data(), 3, 0), 64);
  // With a count of 2 the lower digit lies outside the list, and half a time signature earns the
  // barline nothing.
  EXPECT_EQ(dodgySymbBonus(list.data(), 2, 0), 0);
}

TEST_F(SymbolCleanup, OffsetQuaverRestsGoUnlessANoteIsThere) {
  // Only the first record goes. The second has the same height but overlaps the note from 205 to
  // 215, the third has its top at 6, and the fourth has a doubt below 0.
  std::vector<symbol> list = Room({Sym(68, 100, 110, 4, 8, 0), Sym(69, 200, 210, 4, 8, 0),
                                   Sym(69, 300, 310, 6, 10, 0), Sym(68, 400, 410, 4, 8, -1)});
  note n[1]{};
  n[0].x1 = 205;
  n[0].x2 = 215;
  int count = 4;
  removeBadOffsetRests(n, 1, list.data(), &count, nullptr, 0, 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0].x1, 200);
  EXPECT_EQ(list[1].x1, 300);
  EXPECT_EQ(list[2].x1, 400);
}

}  // namespace
