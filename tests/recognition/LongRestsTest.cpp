// Whole-bar rests of a stave group, on hand-made sorted records.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/LongRests.h"
#include "recognition/SymbolList.h"

namespace {

struct Rec {
  int code, x1, x2, stave;
};

// The fields not in Rec stay zero, value included, so a nonzero value seen later was written by
// the conversion.
symbol Sym(const Rec& r) {
  symbol s{};
  s.code = int16_t(r.code);
  s.x1 = int16_t(r.x1);
  s.x2 = int16_t(r.x2);
  s.stave = int16_t(r.stave);
  return s;
}

// The defaults give a live head on stave 0; the tests pass a dodgy of 6 for a dead one.
note Head(int x1, int x2, int stave = 0, int dodgy = 0) {
  note n{};
  n.x1 = int16_t(x1);
  n.x2 = int16_t(x2);
  n.stave = int16_t(stave);
  n.dodgy = int16_t(dodgy);
  return n;
}

// A breve rest counts two bars and a whole rest one, so the first case merges 72 and 71 into a
// single 73 of value 3, and four records become three. A head at 132 to 138, in the gap from 130
// to 140, prevents that merge: the breve rest still becomes 73 with value 2, while the whole rest
// stays 71. A 73 beside a clef, or with a live note after it on its own stave, is dropped from the
// list.
TEST(LongRests, SettleTheRestsThatFillBars) {
  struct Case {
    const char* what;
    std::vector<Rec> in;
    std::vector<note> notes;
    std::vector<std::pair<int, int>> out;  // code, value
  } cases[] = {
      {"a breve rest and a whole rest", {{48, 10, 12, 0}, {72, 100, 130, 0}, {71, 140, 160, 0}, {48, 300, 302, 0}},
       {}, {{48, 0}, {73, 3}, {48, 0}}},
      {"a breve rest alone", {{48, 10, 12, 0}, {72, 100, 130, 0}, {48, 300, 302, 0}}, {}, {{48, 0}, {73, 2}, {48, 0}}},
      {"a breve rest and a whole rest with a note between",
       {{72, 100, 130, 0}, {71, 140, 160, 0}}, {Head(132, 138)}, {{73, 2}, {71, 0}}},
      {"a whole rest between a clef and a barline", {{2, 10, 40, 0}, {71, 100, 130, 0}, {48, 300, 302, 0}}, {},
       {{2, 0}, {73, 1}, {48, 0}}},
      {"a half rest alone on the stave", {{70, 100, 130, 0}}, {}, {{73, 1}}},
      {"a whole rest with a quarter rest in its bar",
       {{2, 10, 40, 0}, {69, 60, 70, 0}, {71, 100, 130, 0}, {48, 300, 302, 0}}, {},
       {{2, 0}, {69, 0}, {71, 0}, {48, 0}}},
      {"a whole rest with a note in its bar", {{48, 10, 12, 0}, {71, 100, 130, 0}, {48, 300, 302, 0}},
       {Head(200, 210)}, {{48, 0}, {71, 0}, {48, 0}}},
      {"a whole rest beside a dead note", {{48, 10, 12, 0}, {71, 100, 130, 0}, {48, 300, 302, 0}},
       {Head(200, 210, 0, 6)}, {{48, 0}, {73, 1}, {48, 0}}},
      {"a whole rest whose bar begins on the stave above",
       {{48, 10, 12, 0}, {71, 100, 130, 1}, {48, 300, 302, 1}}, {}, {{48, 0}, {71, 0}, {48, 0}}},
      {"a multi-bar rest next to a clef", {{2, 10, 40, 0}, {73, 100, 130, 0}, {48, 300, 302, 0}}, {},
       {{2, 0}, {48, 0}}},
      {"two multi-bar rests in one bar",
       {{48, 10, 12, 0}, {73, 100, 130, 0}, {73, 150, 180, 0}, {48, 300, 302, 0}}, {},
       {{48, 0}, {73, 1}, {48, 0}}},
      {"a multi-bar rest and a whole rest", {{48, 10, 12, 0}, {73, 100, 130, 0}, {71, 150, 180, 0}}, {},
       {{48, 0}, {73, 1}}},
      {"a multi-bar rest at the end, a note far right", {{48, 10, 12, 0}, {73, 100, 130, 0}},
       {Head(30000, 30010)}, {{48, 0}}},
      {"a multi-bar rest at the end, its note on another stave", {{48, 10, 12, 0}, {73, 100, 130, 0}},
       {Head(30000, 30010, 1)}, {{48, 0}, {73, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<symbol> list(kSymbolCapacity);
    for (size_t k = 0; k < c.in.size(); ++k) list[k] = Sym(c.in[k]);
    int count = int(c.in.size());
    // The count goes in and comes back smaller when rests are merged or dropped. Cases without
    // heads pass a note count of 0, and data() may then be null, so the notes must not be read
    // before that count is checked.
    convertLongRests(list.data(), &count, c.notes.data(), int(c.notes.size()));
    // This has to stop the test on a mismatch, because the loop below indexes c.out by the
    // returned count.
    ASSERT_EQ(count, int(c.out.size())) << c.what;
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(list[k].code, c.out[size_t(k)].first) << c.what << " " << k;
      // Only a 73 has its value compared; the 0 beside other codes in the table is a filler.
      if (list[k].code == 73) {
        EXPECT_EQ(list[k].value, c.out[size_t(k)].second) << c.what;
      }
    }
  }
}

// Both bounds are inclusive: 100 to 110 holds the first head exactly, while a left bound of 101 or
// a right bound of 109 cuts it by one column and fails.
TEST(LongRests, NoteBetweenWantsALiveNoteWhollyInside) {
  const note notes[] = {Head(100, 110), Head(200, 210, 0, 6), Head(300, 310, 1)};
  EXPECT_TRUE(noteBetween(notes, 3, 0, 100, 110));
  EXPECT_FALSE(noteBetween(notes, 3, 0, 101, 120));
  EXPECT_FALSE(noteBetween(notes, 3, 0, 90, 109));
  EXPECT_FALSE(noteBetween(notes, 3, 0, 150, 250));  // dead
  EXPECT_FALSE(noteBetween(notes, 3, 0, 250, 350));  // another stave
  EXPECT_TRUE(noteBetween(notes, 3, 1, 250, 350));
}

}  // namespace
