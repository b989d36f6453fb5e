/*
 * Checks the symbol and note lists of a page: how records are stored, sorted, counted and removed,
 * and how page arrays are allocated and freed. The stores and removals take the count by pointer
 * and change it, so the tests read the array and n together, while the sorts take the count by
 * value. Vectors start out zeroed, so a field that a test leaves unset reads 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/NoteList.h"
#include "recognition/SymbolList.h"

namespace {

const uint8_t kPlainHeader[8] = {69, 0, 0, 0, 0, 6, 0, 0};

// The expected doubts fit 5 * (93 - certainty) / (93 - 91) cut toward zero: 92 gives 2.5 and so 2,
// 100 gives -17.5 and so -17.
TEST(SymbolList, DubiousnessFollowsTheCertaintyPair) {
  const struct { int certainty, doubt; } cases[] = {{91, 5}, {92, 2}, {93, 0}, {95, -5}, {100, -17}};
  for (const auto& c : cases) {
    std::vector<symbol> s(kSymbolCapacity);
    int n = 0;
    ASSERT_TRUE(storeSymbol(s.data(), &n, kPlainHeader, 10, 16, 6, 0, c.certainty, 93, 91, 7.5f, 100));
    EXPECT_EQ(s[0].dubiousness, c.doubt) << c.certainty;
  }
}

TEST(SymbolList, StoreFillsTheRecordFromTheHeader) {
  std::vector<symbol> s(kSymbolCapacity);
  std::memset(s.data(), 0x5A, sizeof(symbol));  // the store must clear old bytes
  int n = 0;
  const uint8_t header[8] = {0xFE, 0x20, 0x0A, 0x42, 0, 0x3C, 2, 3};
  ASSERT_TRUE(storeSymbol(s.data(), &n, header, 100, 32, 6, 1, 95, 93, 91, 7.6f, 120));
  const symbol& r = s[0];
  EXPECT_EQ(r.code, -2);
  EXPECT_EQ(r.x1, 104);                      // left trim of one eighth
  // An eighth of the width is 4, so the right edge is 100 + 32 - 8 + 4 = 128.
  EXPECT_EQ(r.x2, 100 + 32 - 2 * 4 + 1 * 4); // right trim 2, extension 1
  EXPECT_EQ(r.topPos, 6);
  EXPECT_EQ(r.bottomPos, 10);
  EXPECT_EQ(r.part, 2);
  EXPECT_EQ(r.shortFlag, 1);
  EXPECT_EQ(r.ownBonus, 12);
  EXPECT_EQ(r.partWeight, 3);
  EXPECT_EQ(r.leftRow, 2);
  EXPECT_EQ(r.rightRow, 3);
  // 7.6 goes in and 15 comes out, which fits twice the argument, 15.2, without its fraction.
  EXPECT_EQ(r.gap, 15);
  EXPECT_EQ(r.refY, 120);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.itemCount, 0);
  EXPECT_EQ(r.barDone, 0);
}

TEST(SymbolList, TheStoreLimitIs1024Records) {
  std::vector<symbol> s(kSymbolCapacity);
  // One place is left: index 1023 takes a record, then both kinds of store must refuse and leave n
  // at 1024.
  int n = 1023;
  EXPECT_TRUE(storeSymbol(s.data(), &n, kPlainHeader, 0, 8, 4, 0, 93, 93, 91, 5, 0));
  EXPECT_EQ(n, 1024);
  EXPECT_FALSE(storeSymbol(s.data(), &n, kPlainHeader, 0, 8, 4, 0, 93, 93, 91, 5, 0));
  stave st{};
  st.nlines = 5;
  EXPECT_FALSE(storeBarline(s.data(), &n, 48, 0, 2, 0, 100, -10, 5, &st, 0, false));
  EXPECT_EQ(n, 1024);
}

TEST(SymbolList, BarlinesTakeTheirDoubtAndBottomFromCodeAndStave) {
  stave staves[2]{};
  staves[0].nlines = 5;
  staves[0].y1 = 200;
  staves[1].nlines = 1;
  staves[1].kind = 2;
  std::vector<symbol> s(kSymbolCapacity);
  int n = 0;
  ASSERT_TRUE(storeBarline(s.data(), &n, 48, 10, 12, 0, 100, -10, 10, staves, 0, false));
  ASSERT_TRUE(storeBarline(s.data(), &n, 55, 20, 30, 0, 100, -10, 10, staves, 1, true));
  EXPECT_EQ(s[0].dubiousness, -10);
  EXPECT_EQ(s[0].bottomPos, 12);
  EXPECT_EQ(s[0].refY, 200);
  EXPECT_EQ(s[0].ownBonus, 7);
  // Both calls pass -10, yet this record must end at -128.
  EXPECT_EQ(s[1].dubiousness, -128);
  EXPECT_EQ(s[1].bottomPos, 12);
  EXPECT_EQ(s[1].shortFlag, 1);
}

TEST(SymbolList, SortsKeepEqualKeysInOrder) {
  std::vector<symbol> s(8);
  // The codes only tag the records. By x1 alone the order is 10, 20, then the three 50s as they
  // came in: 1, 2, 4. With the stave first, stave 0 gives 3, 2, 4 and stave 1 gives 5, 1.
  const struct { int16_t stave, x1, code; } recs[] = {{1, 50, 1}, {0, 50, 2}, {0, 20, 3}, {0, 50, 4}, {1, 10, 5}};
  for (int i = 0; i < 5; ++i) {
    s[i] = symbol{};
    s[i].stave = recs[i].stave;
    s[i].x1 = recs[i].x1;
    s[i].code = recs[i].code;
  }
  std::vector<symbol> byX = s;
  sortSymbols(byX.data(), 0, 5);
  const int wantX[] = {5, 3, 1, 2, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(byX[i].code, wantX[i]) << i;
  sortSymbols2(s.data(), 5);
  const int want[] = {3, 2, 4, 5, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s[i].code, want[i]) << i;
  sortSymbols(s.data(), 4, 5);  // one record from `first`: nothing moves
  EXPECT_EQ(s[4].code, 1);
}

TEST(SymbolList, RemovingMovesLaterRecordsDown) {
  std::vector<symbol> s(4);
  for (int i = 0; i < 3; ++i) s[i].code = int16_t(i + 1);
  int n = 3;
  removeSymbol(s.data(), &n, 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(s[0].code, 2);
  EXPECT_EQ(s[1].code, 3);
  removeSymbol(s.data(), &n, 1);  // the last: only the count
  EXPECT_EQ(n, 1);
  EXPECT_EQ(s[0].code, 2);
}

TEST(NoteList, RemoveResetAndStaveCount) {
  std::vector<note> notes(6);
  for (int i = 0; i < 4; ++i) {
    notes[i].x1 = 10;
    notes[i].x2 = 20;
    notes[i].pos = int16_t(12 + 2 * i);
    notes[i].type = 5;
    notes[i].layer = 1;
    // Certainty holds the starting index, so it shows which note sits where after a removal.
    notes[i].certainty = int16_t(i);
  }
  int n = 4;
  EXPECT_TRUE(staveNotes(notes.data(), &n, 0));  // four overlapping heads at 12..18
  notes[3].dodgy = 1;                            // not sure: three left, still > 2
  EXPECT_TRUE(staveNotes(notes.data(), &n, 0));
  notes[2].stave = 1;                            // another stave: two left
  EXPECT_FALSE(staveNotes(notes.data(), &n, 0));
  notes[0].type = 7;
  EXPECT_FALSE(staveNotes(notes.data(), &n, 0));

  // A start equal to the count changes nothing here; a start of 2 clears the layer of notes[2] and
  // spares notes[1].
  calcDisps(notes.data(), 4, &n);
  EXPECT_EQ(notes[0].layer, 1);
  calcDisps(notes.data(), 2, &n);
  EXPECT_EQ(notes[1].layer, 1);
  EXPECT_EQ(notes[2].layer, 0);

  EXPECT_EQ(removeNote(notes.data(), &n, 1), 3);
  EXPECT_EQ(notes[1].certainty, 2);
  EXPECT_EQ(removeNote(notes.data(), &n, 2), 2);
  EXPECT_EQ(notes[1].certainty, 2);
}

TEST(PageRecords, ZeroRecordsAndTheCurveRule) {
  note z{};
  EXPECT_EQ(z.dodgy, 0);
  for (int16_t len : z.tailLen) EXPECT_LT(len, MinTailLen);
  // Both ends lie on row 200 and the low bits of the height give 5: with the top bit set the
  // extreme is 200 - 5, without it 200 + 5.
  slurtie s{100, 200, 227, 200, 64, 0x85};
  EXPECT_EQ(SlurExtremeRow(s), 195);
  s.height = 0x05;
  EXPECT_EQ(SlurExtremeRow(s), 205);
  PageArrays a;
  ASSERT_TRUE(AllocatePageArrays(&a));
  EXPECT_EQ(a.notes[kNoteCapacity - 1].type, 0);
  FreePageArrays(&a);
  EXPECT_EQ(a.notes, nullptr);
}

}  // namespace
