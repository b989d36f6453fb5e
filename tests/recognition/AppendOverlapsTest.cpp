/*
 * Tests the passes that settle which of several notes, attached items and symbols keeps its place
 * when they claim the same ink. The tests build small arrays by hand, mostly one per table row,
 * run a pass on them and compare what is left. The passes get bare pointers and the address of a
 * count, so a removal lowers the count while the vector keeps its size; entries at or past the
 * count are not to be read. No fixture is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/AppendOverlaps.h"

namespace {

// Builds a head 12 wide whose rows rise by 5 for each step of pos: pos 16 gives rows 120..130, pos
// 17 gives 115..125. Two steps therefore make one gap. Everything not set here, such as bonus,
// dots, stems and nItems, starts at zero.
note Head(int x1, int pos, int type = 5, int stave = 0) {
  note n{};
  n.x1 = int16_t(x1);
  n.x2 = int16_t(x1 + 12);
  n.pos = int16_t(pos);
  n.y1 = int16_t(200 - pos * 5);  // a gap of 10 rows
  n.y2 = int16_t(n.y1 + 10);
  n.type = type;
  n.stave = int16_t(stave);
  n.gap = 10;
  return n;
}

// Dubiousness stays zero here; the tests that weigh doubt set it on the returned item before
// attaching it.
appenditure Item(int code, int x1, int x2, int y1, int y2, int stave = 0) {
  appenditure a{};
  a.code = int16_t(code);
  a.x1 = int16_t(x1);
  a.x2 = int16_t(x2);
  a.y1 = int16_t(y1);
  a.y2 = int16_t(y2);
  a.stave = int16_t(stave);
  return a;
}

// Appends at nItems, which must already be valid, as it is in a note from Head. The item is
// copied, so a caller may change its own and attach it again. Staying within the room of items is
// up to the caller.
void Attach(note* n, const appenditure& a) { n->items[n->nItems++] = a; }

TEST(AppendOverlaps, RemoveAppendMovesTheLaterItemsDown) {
  note n = Head(100, 16);
  for (int c : {128, 129, 130}) Attach(&n, Item(c, 0, 5, 0, 5));
  // The last argument is an index into items: 1 picks code 129, and 130 slides from index 2 to
  // index 1. The order of the remaining items is kept.
  removeAppend(&n, 0, 1);
  ASSERT_EQ(n.nItems, 2);
  EXPECT_EQ(n.items[0].code, 128);
  EXPECT_EQ(n.items[1].code, 130);
  removeAppend(&n, 0, 5);  // no such item: nothing changes
  EXPECT_EQ(n.nItems, 2);
}

// The heads of the table stand after an accidental-bearing note (or before
// it, to check that the scan keeps its place); the expected survivors are
// listed by x1.
TEST(AppendOverlaps, HeadsUnderAnAccidentalGoUnlessFromTheEngine) {
  // The accidental's box covers x 68..80 and rows 115..140. A head at 70 spans 70..82 and rows
  // 120..130, so it lies on the box; one at 40 ends at 52, 16 columns short of it.
  const struct {
    const char* what;
    int x1, stave, bonus, code;
    bool stays;
  } cases[] = {
      {"application head under the sharp", 70, 0, 0, 129, false},
      {"engine head under the sharp", 70, 0, 100, 129, true},
      {"head of another stave", 70, 1, 0, 129, true},
      {"under a dot, not an accidental", 70, 0, 0, 32, true},
      {"head clear of the sharp", 40, 0, 0, 129, true},
  };
  for (const auto& c : cases) {
    std::vector<note> notes(3);
    notes[0] = Head(c.x1, 16, 5, c.stave);
    // In these tables a bonus of 100 marks a note taken from the engine and 0 one found by the
    // application.
    notes[0].bonus = int16_t(c.bonus);
    notes[1] = Head(100, 16);
    Attach(&notes[1], Item(c.code, 68, 80, 115, 140));
    notes[2] = Head(140, 16);
    // Two notes now claim the box over the suspect, yet the count may fall only once, from 3 to 2.
    Attach(&notes[2], Item(c.code, 68, 80, 115, 140));  // the same ink claimed again
    int count = 3;
    removeNoteheadAppendOverlaps(notes.data(), &count);
    EXPECT_EQ(count, c.stays ? 3 : 2) << c.what;
    // Indexed by the new count, this also shows that the array was closed up: the last note moves
    // from index 2 to 1 when the suspect goes.
    EXPECT_EQ(notes[count - 1].x1, 140) << c.what;
  }
}

TEST(AppendOverlaps, HeadsWhereTheDotStands) {
  // Dotted crotchet at x 100..112; its dot place starts at 117.
  const struct {
    const char* what;
    int type, small;
    bool mate;  // another head at the suspect's pos ends near its left edge
    bool stays;
  } cases[] = {
      {"semibreve", 7, 0, false, false},
      {"small crotchet", 5, 1, false, false},
      {"crotchet", 5, 0, false, true},
      {"minim alone", 6, 0, false, true},
      {"minim with a mate", 6, 0, true, false},
  };
  // The suspect spans x 118..130 and so starts 1 column into the dot's place. It is one pos above
  // the dotted head, and its type, size and company decide whether it is taken for the dot.
  for (const auto& c : cases) {
    std::vector<note> notes(3);
    int count = 0;
    notes[count] = Head(100, 16);
    notes[count++].dots = 1;
    notes[count] = Head(118, 17, c.type);
    notes[count++].small = uint8_t(c.small);
    // The mate is at the suspect's own pos 17 and covers x 102..114. It is what turns the minim
    // from kept to removed.
    if (c.mate) notes[count++] = Head(102, 17);  // ends 2 left of the suspect's x1
    const int before = count;
    removeNoteheadAppendOverlaps(notes.data(), &count);
    EXPECT_EQ(count, c.stays ? before : before - 1) << c.what;
  }
}

}  // namespace

namespace {

TEST(AppendOverlaps, ItemsOfNotesOneToThreeStepsApartConflict) {
  // Only the items are at stake here; both notes remain. Conflicts arise at pos differences of 1,
  // 2 and 3, but not at 0 or 4. The higher dubiousness loses, so doubts 4 and 1 cost the first
  // note its item, and a tie costs the later note its own.
  const struct {
    const char* what;
    int pos2, bonus2, doubt1, doubt2;
    int left1, left2;  // items left after the pass
  } cases[] = {
      {"a step apart: the more doubtful goes", 17, 0, 1, 4, 1, 0},
      {"three steps apart", 19, 0, 4, 1, 0, 1},
      {"equal doubt: the later note's goes", 18, 0, 2, 2, 1, 0},
      {"same position never conflicts", 16, 0, 1, 4, 1, 1},
      {"four steps apart never conflict", 20, 0, 1, 4, 1, 1},
      {"engine notes are not compared", 17, 100, 1, 4, 1, 1},
  };
  for (const auto& c : cases) {
    std::vector<note> notes(2);
    notes[0] = Head(100, 16);
    notes[1] = Head(100, c.pos2);
    notes[1].bonus = int16_t(c.bonus2);
    appenditure a = Item(129, 80, 92, 110, 140);
    a.dubiousness = int16_t(c.doubt1);
    Attach(&notes[0], a);
    a.dubiousness = int16_t(c.doubt2);
    // The left edges are 80 and 81, and a quarter of the gap of 10 is 2.5, so the two boxes count
    // as the same ink. The first note has its own copy and keeps 80.
    a.x1 = 81;  // within a quarter gap
    Attach(&notes[1], a);
    int count = 2;
    removeAppendAppendOverlaps(notes.data(), &count);
    EXPECT_EQ(notes[0].nItems, c.left1) << c.what;
    EXPECT_EQ(notes[1].nItems, c.left2) << c.what;
  }
}

TEST(AppendOverlaps, DistantItems) {
  // Note at 100..112 (w 12, gap 10) with an item ending at 80: more than a
  // gap to its left.
  const struct {
    const char* what;
    bool other;           // a head at pos 17 from x `otherX`
    int otherX;
    bool noteTailRight, otherTailRight, otherEngine;
    bool neighbourAccidental;  // a near note's accidental between item and note
    bool stays;
  } cases[] = {
      {"alone", false, 0, false, false, false, false, false},
      {"a near grace note's accidental explains it", false, 0, false, false, false, true, true},
      {"covered by a head between", true, 82, false, false, false, false, false},
      {"covered by an engine head", true, 82, false, false, true, false, false},
      {"beside a right-stemmed head", true, 92, false, true, false, false, true},
      {"left of x1 - w/4: covered", true, 80, false, true, false, false, false},
      // A second: the other head touches this one on its left and is the
      // chord's front, a gap or less right of the item.
      {"the left head of a second", true, 88, false, false, false, false, true},
      {"the left head of a second, stem right", true, 88, true, false, false, false, true},
  };
  for (const auto& c : cases) {
    std::vector<note> notes(3);
    int count = 0;
    notes[count] = Head(100, 16);
    notes[count].tailRight = c.noteTailRight;
    // The item ends at 80 and the head starts at 100: 20 columns apart against a gap of 10, so it
    // is deleted unless something nearby explains the distance.
    Attach(&notes[count++], Item(129, 66, 80, 110, 140));
    if (c.other) {
      // At 82 the other head spans 82..94 and fills the space between. At 88 it spans 88..100,
      // touching this note's left edge, and starts only 8 right of the item, which is within the
      // gap.
      notes[count] = Head(c.otherX, 17);
      notes[count].tailRight = c.otherTailRight;
      notes[count++].bonus = int16_t(c.otherEngine ? 100 : 0);
    }
    if (c.neighbourAccidental) {
      // A small (grace) note's accidental: small heads cover nothing.
      notes[count] = Head(140, 19);
      notes[count].small = 1;
      // This box, x 75..90, reaches from the tested item into the space before the note, so the
      // distance is accounted for.
      Attach(&notes[count++], Item(130, 75, 90, 120, 150));
    }
    deleteDistantOnes(notes.data(), &count);
    EXPECT_EQ(notes[0].nItems, c.stays ? 1 : 0) << c.what;
  }
}

TEST(AppendOverlaps, SplittingDoubleAccidentals) {
  std::vector<note> notes(2);
  notes[0] = Head(100, 16);
  notes[1] = Head(130, 18);
  Attach(&notes[0], Item(133, 70, 90, 110, 140));  // natural-sharp
  Attach(&notes[1], Item(132, 72, 92, 112, 142));  // double flat over it
  int count = 2;
  // The boxes share x 72..90 and rows 112..140. Neither item is dropped; each is recoded in place,
  // 133 to 128 and 132 to 130.
  updateDoubles(notes.data(), &count);
  EXPECT_EQ(notes[0].items[0].code, 128);
  EXPECT_EQ(notes[1].items[0].code, 130);
}

TEST(AppendOverlaps, RestsAndSymbolsOverItems) {
  const struct {
    const char* what;
    // bonus goes to the symbol's ownBonus and noteBonus to the note, so either side can be the
    // engine's independently of the other.
    int code, bonus, noteBonus;
    bool restStays, itemStays;
  } cases[] = {
      {"application quaver rest goes", 68, 0, 0, false, true},
      {"engine quaver rest stays, then the item goes", 68, 100, 0, true, false},
      {"a clef takes the item", 2, 0, 0, true, false},
      {"an engine note's accidental stays under a clef", 2, 0, 100, true, true},
      {"ink without a symbol code leaves the item", 0, 0, 0, true, true},
  };
  for (const auto& c : cases) {
    std::vector<note> notes(1);
    notes[0] = Head(100, 16);
    notes[0].bonus = int16_t(c.noteBonus);
    Attach(&notes[0], Item(129, 80, 92, 110, 140));
    std::vector<symbol> symbols(1);
    symbols[0].code = int16_t(c.code);
    symbols[0].ownBonus = int16_t(c.bonus);
    // Columns 84..96 overlap the item's 80..92. The symbol's rows are left unset, so the overlap
    // is made in x alone.
    symbols[0].x1 = 84;
    symbols[0].x2 = 96;
    int count = 1, symbolCount = 1;
    removeSymbolAppendOverlaps(symbols.data(), &symbolCount, notes.data(), &count);
    // Runs on what the first pass left, including its lowered symbolCount, so a rest already
    // removed can no longer cost the note its item. Only the joint result of the two passes is
    // checked.
    removeSymbolAppendOverlaps2(symbols.data(), &symbolCount, notes.data(), &count);
    EXPECT_EQ(symbolCount, c.restStays ? 1 : 0) << c.what;
    EXPECT_EQ(notes[0].nItems, c.itemStays ? 1 : 0) << c.what;
  }
}

TEST(AppendOverlaps, ShortStemsAndMinimsThroughAnAccidental) {
  const struct {
    const char* what;
    int type, tailLen, bonus;
    bool stays;
  } cases[] = {
      {"stem of 1 space", 5, 1, 0, false},
      {"stem of 2 spaces", 5, 2, 0, false},
      {"stem of 3 spaces", 5, 3, 0, true},
      {"engine note with a short stem", 5, 1, 100, true},
      {"minim head on the accidental", 6, 0, 0, false},
  };
  // One five-line stave of gap 10 at rows 100..140.
  stave st{};
  st.xst = 0;
  st.xen = 400;
  st.y1 = 100;
  st.y2 = 140;
  st.nlines = 5;
  st.thick = 1;
  st.ingroup = 1;
  st.splitxen = st.splitxst = -1;
  for (const auto& c : cases) {
    std::vector<note> notes(2);
    notes[0] = Head(100, 16);
    Attach(&notes[0], Item(129, 80, 95, 110, 140));
    // The minim covers x 82..94, inside the accidental's 80..95. The other heads cover 70..82,
    // which brings a stem on their right edge into the box; there the stem length decides, with 2
    // spaces too short and 3 enough.
    notes[1] = Head(c.type == 6 ? 82 : 70, 14, c.type);
    notes[1].bonus = int16_t(c.bonus);
    notes[1].tailRight = 1;  // up-right stem at x2 + 4 shift - offset
    notes[1].tailLen[1] = int16_t(c.tailLen);
    notes[1].tailX[1][0] = 0;
    int count = 2;
    removeNotetailAppendOverlaps(notes.data(), &count, &st, 1, 0);
    EXPECT_EQ(count, c.stays ? 2 : 1) << c.what;
  }
}

TEST(AppendOverlaps, ChordEndsOfOneStemDirectionAndValue) {
  // Only the first two heads form a chord, with pos 16 as its low end and 18 as its high end. The
  // others lie outside that range, at 20 and 14, so wrongly counting either as a mate would change
  // a flag of the pair.
  std::vector<note> notes(4);
  notes[0] = Head(100, 16);
  notes[1] = Head(102, 18);
  notes[2] = Head(101, 20, 6);  // a minim: not a mate
  notes[3] = Head(100, 14);
  notes[3].tailDown = 1;        // other stem direction: not a mate
  int count = 4;
  setLowHighNotes(notes.data(), &count, 0);
  EXPECT_EQ(notes[0].isLowest, 1);
  EXPECT_EQ(notes[0].isHighest, 0);
  EXPECT_EQ(notes[1].isHighest, 1);
  EXPECT_EQ(notes[1].isLowest, 0);
  // A head without mates is a chord of one, and so both its lowest and its highest note.
  for (int i : {2, 3}) {
    EXPECT_EQ(notes[i].isHighest, 1) << i;
    EXPECT_EQ(notes[i].isLowest, 1) << i;
  }
}

TEST(AppendOverlaps, MarksAgainstSymbolsAndTheArticulationStep) {
  // The symbol's x 104..112 overlaps the mark's 100..110, and the mark's doubt is 2. The two
  // values try a tie and a more doubtful symbol; the mark survives both.
  for (int symbolDoubt : {2, 3}) {
    std::vector<note> notes(1);
    notes[0] = Head(100, 16);
    appenditure m = Item(150, 100, 110, 80, 90);
    m.dubiousness = 2;
    Attach(&notes[0], m);
    std::vector<symbol> symbols(1);
    symbols[0].x1 = 104;
    symbols[0].x2 = 112;
    symbols[0].dubiousness = int16_t(symbolDoubt);
    int count = 1, symbolCount = 1;
    removeSymbolArticOverlaps(symbols.data(), &symbolCount, notes.data(), &count);
    // Equal doubt: the symbol goes; a more doubtful symbol too.
    EXPECT_EQ(symbolCount, 0) << symbolDoubt;
    EXPECT_EQ(notes[0].nItems, 1) << symbolDoubt;
  }
  std::vector<note> notes(1);
  notes[0] = Head(100, 16);
  int count = 1, symbolCount = 0;
  // With no staves, no symbols and null images the step still succeeds and leaves the note count
  // as it was.
  EXPECT_TRUE(FindNoteArticulation(nullptr, 0, nullptr, 0, notes.data(), &count, nullptr, &symbolCount, 0, nullptr, 0,
                                   nullptr, 0));
  EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

TEST(AppendOverlaps, BoxesTouchingMarks) {
  std::vector<note> notes(1);
  notes[0] = Head(100, 16);
  Attach(&notes[0], Item(150, 100, 110, 80, 90));
  Attach(&notes[0], Item(129, 60, 70, 80, 90));  // an accidental is no mark
  std::vector<symbol> symbols(1);
  // Marks attached to symbols are searched as well as those attached to notes.
  symbols[0].items[symbols[0].itemCount++] = Item(151, 200, 210, 80, 90);
  stave st{};
  st.nlines = 5;
  const struct {
    // Edges are inclusive: 110 shares a column with the mark at 100..110, while 111 misses it.
    // 60..70 matches the accidental exactly and still does not count, and 190..200 meets the
    // symbol's mark at column 200.
    int x1, x2;
    bool touches;
  } cases[] = {{110, 120, true}, {111, 120, false}, {60, 70, false}, {190, 200, true}};
  for (const auto& c : cases)
    EXPECT_EQ(withinArticulationEtc(c.x1, c.x2, 85, 95, &st, 1, 0, notes.data(), 1, symbols.data(), 1, 0), c.touches)
        << c.x1;
}

}  // namespace
