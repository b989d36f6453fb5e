// Finishing a stave group: the overlap clean-up and the barline repair,
// each case on a few records of level staves (no page open, so the stave
// lines stand evenly spaced).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/PageRecord.h"
#include "document/ScanIndex.h"
#include "reading/task/BarlineRepair.h"
#include "reading/task/GroupOverlaps.h"
#include "../Bitmap.h"

namespace {

stave Five(int y1, int gap = 20, int xst = 100, int xen = 1900) {
  return readingtest::LevelStave(xst, xen, y1, gap, 2);
}

class Group : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(currScan, -1);
    readScan.dpi = 300;
    symbols.assign(kSymbolCapacity, symbol{});
    notes.assign(kNoteCapacity, note{});
  }
  // Staves of one system, 200 rows apart unless given.
  void System(int count, int gap = 20) {
    staves.clear();
    for (int i = 0; i < count; ++i) {
      staves.push_back(Five(100 + 200 * i, gap));
      staves.back().ingroup = int16_t(i + 1);
    }
  }
  symbol& Sym(int code, int x1, int x2, int k = 0, int top = 4, int bottom = 12, int dub = 0) {
    symbol& s = symbols[size_t(nSym++)];
    s = readingtest::SymbolRecord(code, x1, x2, k, top, bottom, dub, 20);
    return s;
  }
  note& Head(int x1, int y1, int k = 0, int type = 5, int pos = 16) {
    note& n = notes[size_t(nNotes++)];
    n = note{};
    n.x1 = int16_t(x1);
    n.x2 = int16_t(x1 + 20);
    n.y1 = int16_t(y1);
    n.y2 = int16_t(y1 + 20);
    n.type = type;
    n.stave = int16_t(k);
    n.pos = int16_t(pos);
    n.gap = 20;
    return n;
  }
  int Count(int code, int k = -1) const {
    int c = 0;
    for (int j = 0; j < nSym; ++j)
      if (symbols[size_t(j)].code == code && (k < 0 || symbols[size_t(j)].stave == k)) ++c;
    return c;
  }
  const symbol* Find(int code, int k) const {
    for (int j = 0; j < nSym; ++j)
      if (symbols[size_t(j)].code == code && symbols[size_t(j)].stave == k) return &symbols[size_t(j)];
    return nullptr;
  }
  int N() const { return int(staves.size()); }
  void Repair() {
    sortoutBarlines(nullptr, 0, 0, symbols.data(), &nSym, staves.data(), 0, N(), notes.data(), &nNotes);
  }
  void AllOverlapPasses() {
    removeDoubleNotes(notes.data(), &nNotes, staves.data(), N(), 0, true);
    removeBarlineNoteOverlaps(notes.data(), &nNotes, symbols.data(), &nSym, staves.data(), N(), 0);
    removeBadCrotchets(notes.data(), &nNotes, symbols.data(), &nSym, staves.data(), N(), 0);
    removeSmallNotesOverlappingSymbols(notes.data(), &nNotes, symbols.data(), &nSym, staves.data(), N(), 0);
    removeObjectOverlaps(staves.data(), N(), notes.data(), &nNotes, symbols.data(), &nSym, 0);
  }

  std::vector<stave> staves;
  std::vector<symbol> symbols;
  std::vector<note> notes;
  int nSym = 0, nNotes = 0;
};

TEST_F(Group, StemsOverHalfTheStaveHeightDeleteASingleBarline) {
  // Stave rows 100-180, 16 bands of 5 rows. An up stem of length 2 from a
  // head at y1 reaches from y1 - 50 to y1 (2 x 2 x 10 + 10 rows above).
  const struct { int y1; bool deleted; } cases[] = {{135, true}, {134, false}};
  for (const auto& c : cases) {
    System(1);
    nSym = nNotes = 0;
    Sym(48, 500, 502);
    note& n = Head(480, c.y1);
    n.tailRight = 1;
    n.tailLen[1] = 2;
    n.tailX[1][0] = 12;  // the stem's box is 497-503
    removeBarlineNoteOverlaps(notes.data(), &nNotes, symbols.data(), &nSym, staves.data(), N(), 0);
    EXPECT_EQ(Count(48), c.deleted ? 0 : 1) << c.y1;
    EXPECT_EQ(nNotes, 1);
  }
}

TEST_F(Group, ADeletedClefTakesItsKeyAccidentalsUpToTheNextClef) {
  System(2);
  Sym(2, 300, 340, 0, 2, 10);   // treble, surer by its bonus
  Sym(8, 305, 345, 0, 2, 10);   // the loser
  Sym(16, 350, 360, 0, 4, 8);
  Sym(16, 362, 372, 0, 4, 8);
  Sym(2, 600, 640, 0, 2, 10);
  Sym(16, 650, 660, 0, 4, 8);   // after the next clef: stays
  Sym(16, 350, 360, 1, 4, 8);   // another stave: stays
  removeObjectOverlaps(staves.data(), N(), notes.data(), &nNotes, symbols.data(), &nSym, 0);
  ASSERT_EQ(nSym, 4);
  EXPECT_EQ(Count(8), 0);
  EXPECT_EQ(Count(2), 2);
  EXPECT_EQ(symbols[2].x1, 650);
  EXPECT_EQ(symbols[3].stave, 1);
}

TEST_F(Group, AHeadReadFromTwoStavesKeepsTheCopyWhoseStemPointsAway) {
  // A head at row 240 between staves 100-180 and 300-380.
  enum Stem { kUp, kDown, kLongDown };
  const struct { Stem upper, lower; int left; int upperLeft; } cases[] = {
      {kDown, kUp, 2, 1},      // the stems point at each other: both stay
      {kDown, kDown, 1, 0},    // only the upper copy points at the other stave
      {kLongDown, kUp, 1, 0},  // its stem reaches the lower stave
      {kUp, kDown, 2, 1},      // both point away
      {kUp, kUp, 1, 1},        // the lower copy points at the upper stave
  };
  for (const auto& c : cases) {
    System(2);
    nNotes = 0;
    auto stem = [](note& n, Stem s) {
      n.tailDown = s == kUp ? 0 : 1;
      n.tailLen[s == kUp ? 0 : 2] = s == kLongDown ? 3 : 1;
    };
    stem(Head(500, 240, 0, 5, 4), c.upper);
    stem(Head(502, 242, 1, 5, 24), c.lower);
    removeDoubleNotes(notes.data(), &nNotes, staves.data(), N(), 0, true);
    EXPECT_EQ(nNotes, c.left) << c.upper << c.lower;
    int upper = 0;
    for (int i = 0; i < nNotes; ++i) upper += notes[size_t(i)].stave == 0;
    EXPECT_EQ(upper, c.upperLeft) << c.upper << c.lower;
  }
}

TEST_F(Group, ACrotchetRestReadAsTwoCrotchetsKeepsTheRest) {
  for (const bool two : {true, false}) {
    System(1);
    nSym = nNotes = 0;
    Sym(69, 400, 414, 0, 5, 11);  // rows 110-170
    note& a = Head(402, 130, 0, 5, 18);
    a.tailDown = 1;
    if (two) Head(402, 140, 0, 5, 16);  // one space lower, stem up
    removeBadCrotchets(notes.data(), &nNotes, symbols.data(), &nSym, staves.data(), N(), 0);
    EXPECT_EQ(nSym, two ? 1 : 0) << two;
    EXPECT_EQ(nNotes, two ? 0 : 1) << two;
  }
}

TEST_F(Group, EngineHeadsSurviveEveryPassAndAnEngineRestOnAHeadGoes) {
  System(2);
  Sym(48, 500, 502);
  Sym(2, 505, 540, 0, 2, 10);                      // a clef over the heads
  Sym(69, 700, 714, 0, 5, 11).ownBonus = 100;     // an engine rest on a head
  for (int k = 0; k < 2; ++k) {
    note& n = Head(480, 130 + 110 * k, k, 5, k == 0 ? 4 : 24);
    n.bonus = 100;
    n.tailRight = 1;
    n.tailLen[1] = 3;
    n.tailX[1][0] = 12;
    Head(505, 120, k, 5, 18).bonus = 100;
    note& small = Head(700, 130, k, 5, 18);
    small.bonus = 100;
    small.small = 1;
  }
  Head(700, 130, 0, 5, 18).bonus = 100;
  const int heads = nNotes;
  AllOverlapPasses();
  EXPECT_EQ(nNotes, heads);
  EXPECT_EQ(Count(69), 0);
  EXPECT_EQ(Count(48), 1);
}

TEST_F(Group, ARestSoundingWithAChordMovesJustRightOfIt) {
  System(1);
  Head(100, 120).x2 = 112;
  Head(100, 140).x2 = 112;
  Sym(69, 104, 118, 0, 5, 11);
  Sym(69, 300, 314, 0, 5, 11).itemFlag = 1;
  setSymbolSameTimeFlags(symbols.data(), &nSym, notes.data(), &nNotes);
  EXPECT_EQ(symbols[0].x1, 101);
  EXPECT_EQ(symbols[0].x2, 115);
  EXPECT_EQ(symbols[0].itemFlag, 1);
  EXPECT_EQ(symbols[1].itemFlag, 0);
  EXPECT_EQ(symbols[1].x1, 300);
}

TEST_F(Group, SlursAboveTheTitleOrBelowTheLyricsAreDiscarded) {
  slurtie slurs[3] = {{10, 40, 50, 45, 60, 0}, {10, 300, 50, 310, 60, 0}, {10, 900, 50, 905, 60, 0}};
  text16 shorts[2] = {};
  text256 longs[1] = {};
  int slurCount = 3, shortCount = 1, longCount = 0;
  shorts[0].type = 7;  // neither a title nor lyrics
  shorts[0].top = 0;
  shorts[0].bottom = 100;
  deleteStrangeSlurs(slurs, &slurCount, shorts, &shortCount, longs, &longCount);
  for (const slurtie& s : slurs) EXPECT_NE(s.centre, 255);
  longs[0].type = 100;  // a title whose middle is row 50
  longs[0].top = 40;
  longs[0].bottom = 60;
  shorts[1].type = 4;  // lyrics at row 850
  shorts[1].top = 840;
  shorts[1].bottom = 860;
  shortCount = 2;
  longCount = 1;
  deleteStrangeSlurs(slurs, &slurCount, shorts, &shortCount, longs, &longCount);
  EXPECT_EQ(slurs[0].centre, 255);
  EXPECT_EQ(slurs[1].centre, 60);
  EXPECT_EQ(slurs[2].centre, 255);
}

TEST_F(Group, AnItemOverlappingMoreThanAThousandOthersSettlesThemAll) {
  // 1,100 accidentals of 110 notes on one spot, and one of a nearer note:
  // the nearer one is surer, and every other goes.
  System(1);
  note& near = Head(212, 120);
  near.nItems = 1;
  near.items[0] = appenditure{200, 210, 100, 110, 128, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 110; ++i) {
    note& n = Head(300 + 30 * i, 120);
    n.nItems = kAttachedItems;
    for (auto& a : n.items) a = appenditure{200, 210, 100, 110, 129, 0, 0, 0, 0, 0, 0};
  }
  removeObjectOverlaps(staves.data(), N(), notes.data(), &nNotes, symbols.data(), &nSym, 0);
  int items = 0;
  for (int i = 0; i < nNotes; ++i) items += notes[size_t(i)].nItems;
  EXPECT_EQ(items, 1);
  EXPECT_EQ(notes[0].nItems, 1);
  EXPECT_EQ(nNotes, 111);
}

// ---- the barline repair ----

TEST_F(Group, AStaveWithoutAClefGetsOneThatContinuesItsClefOnlyInASystem) {
  System(1);
  Head(130, 120);
  Repair();
  EXPECT_EQ(Count(15), 0);
  EXPECT_EQ(nNotes, 1);

  System(2);
  nSym = nNotes = 0;
  Sym(2, 110, 150, 0, 2, 10);
  Head(130, 320, 1);
  Head(600, 320, 1);
  Repair();
  const symbol* clef = Find(15, 1);
  ASSERT_NE(clef, nullptr);
  EXPECT_EQ(clef->x1, 120);  // the first stave's spacing beyond its start
  EXPECT_EQ(clef->dubiousness, 5);
  ASSERT_EQ(nNotes, 1);
  EXPECT_EQ(notes[0].x1, 600);
}

TEST_F(Group, AKeySignatureOnMostStavesIsCopiedToTheOthers) {
  System(3);
  for (int k = 0; k < 3; ++k) Sym(2, 120, 160, k, 2, 10);
  for (int k = 0; k < 2; ++k) Sym(17, 170, 200, k, 2, 8).value = 2;
  Head(180, 520, 2);
  Sym(68, 185, 195, 2, 6, 9);
  Head(700, 520, 2);
  Repair();
  const symbol* key = Find(17, 2);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->value, 2);
  EXPECT_EQ(key->topPos, 0);
  EXPECT_EQ(key->bottomPos, 15);
  EXPECT_EQ(Count(68), 0);
  ASSERT_EQ(nNotes, 1);
  EXPECT_EQ(notes[0].x1, 700);
}

TEST_F(Group, ATimeSignatureOnAQuarterOfTheStavesGoesOnHalfOfThemItIsCopied) {
  for (const int shown : {1, 2}) {
    System(4);
    nSym = nNotes = 0;
    for (int k = 0; k < 4; ++k) Sym(2, 120, 160, k, 2, 10);
    for (int k = 0; k < shown; ++k) Sym(42, 200, 230, k, 4, 12);
    Repair();
    EXPECT_EQ(Count(42), shown == 1 ? 0 : 4) << shown;
  }
}

TEST_F(Group, ABarlineOnAThirdOfTheStavesGoesUnlessAtTheSystemsEnd) {
  System(3);
  for (int k = 0; k < 3; ++k) Head(700, 120 + 200 * k, k);
  Sym(48, 1000, 1003);
  Sym(48, 1885, 1888);
  Repair();
  EXPECT_EQ(Count(48), 3);
  for (int k = 0; k < 3; ++k) {
    const symbol* b = Find(48, k);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x1, 1885);
  }
}

TEST_F(Group, TheVoteKeepsTheRepeatASingleBarlineStandsFor) {
  System(2);
  for (int k = 0; k < 2; ++k) {
    Head(700, 120 + 200 * k, k);
    Sym(48, 1000, 1003, k).value = 2;  // a start repeat read by the engine
  }
  Repair();
  for (int k = 0; k < 2; ++k) {
    const symbol* b = Find(48, k);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, 2) << k;
  }
}

TEST_F(Group, BarlineKindsByPlaceDoubleAtTheStartThinThickAtTheEnd) {
  System(2);
  for (int k = 0; k < 2; ++k) {
    Sym(54, 200, 210, k);
    Sym(51, 1870, 1880, k);
  }
  Head(600, 120);
  Repair();
  EXPECT_EQ(Count(50), 2);
  EXPECT_EQ(Count(55), 2);
  EXPECT_EQ(Count(54) + Count(51), 0);
}

TEST_F(Group, ADoubtfulNoteWhoseStemIsADoubleBarlinesBarStaysTheBarlineGoesSingle) {
  System(2);
  for (int k = 0; k < 2; ++k) Sym(54, 500, 510, k);
  Head(300, 120);  // the bar before: a double barline, not a start repeat
  note& n = Head(510, 130);
  n.dodgy = 2;
  n.tailLen[0] = 3;
  n.tailX[0][0] = 11;  // stem at x1 - 12 + 11 = 509, the second bar
  Repair();
  ASSERT_EQ(nNotes, 2);
  const symbol* b = Find(48, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x2, 506);  // clear of the stem by the small tolerance (2)
  EXPECT_EQ(Find(54, 1)->x1, 500);
}

TEST_F(Group, AnEmptyBarOfThreeSpacesOrMoreGetsAWholeBarRest) {
  System(2);
  for (int k = 0; k < 2; ++k) {
    Head(300, 120 + 200 * k, k);
    for (const int x : {400, 500, 540}) Sym(48, x, x + 2, k);
  }
  Repair();
  for (int k = 0; k < 2; ++k) {
    int rests = 0;
    for (int j = 0; j < nSym; ++j) {
      const symbol& s = symbols[size_t(j)];
      if (s.code != 73 || s.stave != k) continue;
      ++rests;
      EXPECT_EQ(s.value, 1);
      EXPECT_EQ(s.x1, (400 + 502) / 2 - 5);
    }
    EXPECT_EQ(rests, 1) << k;
  }
}

TEST_F(Group, TheLookAheadAfterAClefUsesItsOwnStavesSpacing) {
  // A small first stave (spacing 10) and a large second one (25): a key
  // six spaces after the second stave's clef still belongs to it, and a
  // rest between them goes.
  staves = {Five(100, 10), Five(300, 25)};
  staves[0].ingroup = 1;
  staves[1].ingroup = 2;
  Sym(2, 110, 150, 0, 2, 10);
  Sym(2, 110, 160, 1, 2, 10).gap = 25;
  Sym(64, 190, 200, 1, 6, 9);
  Sym(17, 290, 310, 1, 2, 8).value = 1;
  Sym(17, 290, 300, 0, 2, 8).value = 1;
  Repair();
  EXPECT_EQ(Count(64), 0);
}

TEST_F(Group, ASplitStaveIsMarkedWhereItResumesAndNothingBridgesItsGap) {
  System(2);
  staves[1].splitxen = 900;  // the lower stave breaks off from 900 to 1000
  staves[1].splitxst = 1000;
  for (int k = 0; k < 2; ++k) Sym(2, 110, 150, k, 2, 10);
  Sym(48, 1004, 1008, 1);   // a barline read at the split goes
  Sym(64, 890, 1010, 1, 6, 9);  // a record across the gap goes
  Head(880, 320, 1).x2 = 1020;  // and so does a note
  Head(1100, 320, 1);
  Repair();
  const symbol* start = Find(57, 1);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->x1, 1000);
  EXPECT_EQ(Find(57, 0), nullptr);
  EXPECT_EQ(Count(48, 1), 0);
  EXPECT_EQ(Count(64), 0);
  ASSERT_EQ(nNotes, 1);
  EXPECT_EQ(notes[0].x1, 1100);
}

TEST_F(Group, TheRepairStaysWithinItsListsAndTheArray) {
  // 130 barlines on one stave: 128 take part in the vote, the rest are left.
  staves = {Five(100, 20, 100, 9400)};
  staves[0].ingroup = 1;
  for (int i = 0; i < 130; ++i) Sym(48, 200 + 70 * i, 202 + 70 * i);
  Repair();
  EXPECT_EQ(Count(48), 128);

  // A full array: nothing is appended past it.
  System(2);
  nSym = nNotes = 0;
  while (nSym < kSymbolLimit) Sym(100, 1000, 1010, 0, 4, 8);
  Repair();
  EXPECT_LE(nSym, kSymbolLimit);
  EXPECT_EQ(Count(15), 0);
}

}  // namespace
