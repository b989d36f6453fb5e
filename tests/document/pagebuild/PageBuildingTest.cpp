/*
 * Feeds hand-made notes, symbols and staves to the page-building helpers and compares the
 * resulting lengths, item bytes and positions with worked values. Time signatures show both
 * directions of the path: TimeSignatureFromDigits turns digit symbols into two item bytes and
 * marks what it used, and LatestTimeSignature reads such bytes back from slot streams. In those
 * streams a 0x80 that is not part of an item closes a system. The clef arrays and manuscript areas
 * are globals, so the tests that use them set or empty them first.
 */
#include "document/pagebuild/PageBuilding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"

using namespace pagebuild;

// Each step in code doubles the length, code 5 being one unit, and each dot adds half of what was
// added before. Code 5 with two dots at unit 96 gives 96 + 48 + 24 = 168. The second function
// counts on a fixed scale where code 0 is 1, so code 4 with three dots gives 16 + 8 + 4 + 2 = 30.
TEST(PageBuilding, NoteLengths) {
  struct Case {
    int code, dots, unit, units, of128;
  } cases[] = {{5, 0, 96, 96, 32},  {7, 0, 96, 384, 128}, {3, 1, 96, 36, 12},
               {5, 2, 96, 168, 56}, {0, 0, 96, 3, 1},     {4, 3, 8, 7, 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(CalcUnits(c.code, c.dots, c.unit), c.units) << c.code << "." << c.dots;
    EXPECT_EQ(CalcshdsqUnits(c.code, c.dots), c.of128) << c.code << "." << c.dots;
  }
  // Code 15 falls outside the doubling rule: the result is 1 and its dots add nothing.
  EXPECT_EQ(CalcshdsqUnits(15, 2), 1);
}

namespace {

// Upper and lower digits differ just in their rows, 4-8 against 8-12, which meet at 8. Each is 10
// wide, so two upper digits at 100 and 110 touch and read as one number.
symbol Digit(int value, int x, bool upper, int stave = 0) {
  symbol s{};
  s.code = int16_t(kDigitZero + value);
  s.x1 = int16_t(x);
  s.x2 = int16_t(x + 10);
  s.topPos = int16_t(upper ? 4 : 8);
  s.bottomPos = int16_t(upper ? 8 : 12);
  s.stave = int16_t(stave);
  return s;
}

}  // namespace

TEST(PageBuilding, TimeSignaturesFromDigits) {
  symbol clef{};
  clef.code = 1;
  clef.x1 = 100;
  struct Case {
    const char* what;
    std::vector<symbol> symbols;
    // Byte 0 holds the beats above a low 3, so 12 beats give 12 * 8 + 3 = 0x63. Byte 1 is 4 for
    // eighths, 5 for quarters and 6 for halves. An empty vector means no item is expected.
    std::vector<uint8_t> item;
    // Digits can be used up without yielding an item: 3/5 consumes both, so that they are not
    // offered again as something else.
    int consumed;
  } cases[] = {
      {"3/8", {Digit(3, 100, true), Digit(8, 101, false)}, {0x1b, 0x04}, 2},
      {"12/8", {Digit(1, 100, true), Digit(2, 110, true), Digit(8, 104, false)}, {0x63, 0x04}, 3},
      {"3/5", {Digit(3, 100, true), Digit(5, 100, false)}, {}, 2},
      {"lone digit", {Digit(3, 100, true)}, {}, 1},
      {"other stave passed over",
       {Digit(3, 100, true), Digit(9, 100, false, 1), Digit(4, 100, false)}, {0x1b, 0x05}, 2},
      {"a clef ends it", {Digit(3, 100, true), clef, Digit(4, 100, false)}, {}, 1},
      {"too far", {Digit(3, 100, true), Digit(4, 116, false)}, {}, 1},
      {"40/2 reads 4", {Digit(4, 100, true), Digit(0, 110, true), Digit(2, 104, false)},
       {0x23, 0x06}, 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new encoder for each case keeps the bytes of one case out of the next comparison.
    itemcodec::ItemEncoder enc(5);
    TimeSignature current;
    int left = 0, right = 0;
    const bool wrote = TimeSignatureFromDigits(c.symbols.data(), int(c.symbols.size()), 0, enc,
                                               &current, &left, &right);
    EXPECT_EQ(wrote, !c.item.empty());
    EXPECT_EQ(enc.Bytes(), c.item);
    int consumed = 0;
    for (const symbol& s : c.symbols) consumed += s.dubiousness == kEmitted;
    EXPECT_EQ(consumed, c.consumed);
    if (wrote) {
      EXPECT_EQ(current.beats, c.item[0] >> 3);
    }
  }
  // The first digit's bit 0x1000 marks the item's byte 1.
  std::vector<symbol> marked = {Digit(3, 100, true), Digit(8, 100, false)};
  // The mark adds 0x08 to byte 1, turning the 0x04 of an eighth into 0x0c.
  marked[0].value = 0x1000;
  itemcodec::ItemEncoder enc(5);
  TimeSignature current;
  int left = 0, right = 0;
  ASSERT_TRUE(TimeSignatureFromDigits(marked.data(), 2, 0, enc, &current, &left, &right));
  EXPECT_EQ(enc.Bytes(), (std::vector<uint8_t>{0x1b, 0x0c}));
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 110);
}

TEST(PageBuilding, TimeSignatureInForceComesFromTheLatestSystem) {
  // Slot 1: 3/4 in the first system; slot 2: 6/8 in the first system, then
  // a placeholder in the second (ignored).
  const std::vector<uint8_t> score1 = {0x1b, 0x05, 0x00, 0x80};
  const std::vector<uint8_t> page1 = {0x80};
  // 6/8 is 0x33 0x04, the next 0x80 closes the first system, and the final pair 0x03 0x80 is the
  // placeholder, a time item with zero beats.
  const std::vector<uint8_t> score2 = {0x33, 0x04, 0x80, 0x03, 0x80};
  SlotStreams s1, s2, empty;
  s1.parts = {{score1.data(), int32_t(score1.size())}, {page1.data(), int32_t(page1.size())}};
  s2.parts = {{score2.data(), int32_t(score2.size())}};
  TimeSignature t = LatestTimeSignature({s1, s2}, 5);
  EXPECT_EQ(t.beats, 6) << "equal systems: the later slot";
  EXPECT_EQ(t.beatCode, 4);

  // The leading 0x80 closes an empty first system, which puts this 4/4 in the second.
  const std::vector<uint8_t> later = {0x80, 0x23, 0x05};
  SlotStreams s3;
  s3.parts = {{later.data(), int32_t(later.size())}};
  t = LatestTimeSignature({s3, s2, empty}, 5);
  EXPECT_EQ(t.beats, 4) << "the latest system wins over slot order";

  t = LatestTimeSignature({empty}, 5);
  EXPECT_EQ(t.beats, -1);
  EXPECT_EQ(t.beatCode, -1);
}

TEST(PageBuilding, RectanglesStopAtTheLimitKeepingTheEarlierOnes) {
  auto page = std::make_unique<readscanattr>();
  for (int i = 0; i < kObjectRectLimit; ++i)
    ASSERT_TRUE(AddObjectRect(page.get(), i, i + 1, 0, 1, 0.5f));
  EXPECT_FALSE(AddObjectRect(page.get(), 7, 7, 7, 7));
  EXPECT_EQ(page->nObjRects, kObjectRectLimit);
  // Each entry's x1 equals its index, so the last one would show it if the refused call had
  // overwritten it.
  EXPECT_EQ(page->objRects[kObjectRectLimit - 1].x1, kObjectRectLimit - 1);
  EXPECT_EQ(page->objConfidence[kObjectRectLimit - 1], 0.5f);
}

TEST(PageBuilding, UnitFactorsRefuseAPageWithoutResolution) {
  double a = -1, b = -1;
  EXPECT_FALSE(UnitFactors(0, &a, &b));
  EXPECT_FALSE(UnitFactors(-300, &a, &b));
  // A refusal leaves the outputs as the caller set them.
  EXPECT_EQ(a, -1);
  ASSERT_TRUE(UnitFactors(254, &a, &b));
  // At 254 dots an inch a pixel is 25.4 / 254 = 0.1 mm, the second factor; the first is 127 / 254,
  // five times as large.
  EXPECT_DOUBLE_EQ(a, 0.5);
  EXPECT_DOUBLE_EQ(b, 0.1);
}

// Defaults apply to system 0 of page 1 alone among these cases. Code 2 is the treble clef and 8
// the bass: with three or four slots the last one gets the bass, with two neither does.
TEST(PageBuilding, DefaultClefsOnTheFirstSystemOfTheScore) {
  struct Case {
    int system, page, slots;
    std::vector<int> clefs;  // slots 0-3 afterwards
  } cases[] = {{0, 1, 2, {2, 2, 5, 5}}, {0, 1, 3, {2, 2, 8, 5}}, {0, 1, 4, {2, 2, 2, 8}},
               {1, 1, 3, {5, 5, 5, 5}}, {0, 2, 3, {5, 5, 5, 5}}};
  for (const Case& c : cases) {
    // Clef 5 and shift 1 serve as markers, so a slot that was left alone can be told from one that
    // was set.
    for (int k = 0; k < kPageSlots; ++k) lastclef[k] = 5, lastclefshift[k] = 1;
    SetDefaultClefs(c.system, c.page, c.slots);
    EXPECT_EQ(std::vector<int>(lastclef, lastclef + 4), c.clefs)
        << c.system << " " << c.page << " " << c.slots;
    EXPECT_EQ(lastclefshift[0], c.clefs[0] == 2 ? 0 : 1);
  }
}

// The margin is the smallest xst among staves of the starting stave's group, times the scale. From
// stave 0 that is 200 * 0.5 = 100, because stave 2 with its smaller 100 belongs to another group.
// With no staves the result is 65536.
TEST(PageBuilding, LeftMarginOfOneSystem) {
  stave st[3] = {};
  st[0].xst = 210, st[1].xst = 200, st[2].xst = 100;
  st[2].group = 1;
  EXPECT_EQ(LeftMargin(st, 0, 3, 0.5), 100);
  EXPECT_EQ(LeftMargin(st, 2, 3, 0.5), 50);
  EXPECT_EQ(LeftMargin(st, 0, 0, 0.5), 65536);
}

TEST(PageBuilding, ItemsAppendToTheReadingStreams) {
  EmptyManuscriptStore();
  ASSERT_TRUE(AppendItemsT(3, {0x09, 0x00}));
  // Appending nothing succeeds and leaves the position where it was, hence 3 bytes in the end.
  ASSERT_TRUE(AppendItemsT(3, {}));
  ASSERT_TRUE(AppendItemsT(3, {0x80}));
  ASSERT_EQ(manuscriptPtrT[3], 3);
  EXPECT_EQ(std::vector<uint8_t>(manuscriptAreaT[3], manuscriptAreaT[3] + 3),
            (std::vector<uint8_t>{0x09, 0x00, 0x80}));
  EXPECT_EQ(manuscriptPtrT[2], 0);
  EmptyManuscriptStore();
}

TEST(PageBuilding, ObjectOrderOfAStave) {
  std::vector<note> notes(4, note{});
  std::vector<symbol> symbols(3, symbol{});
  PageArrays page;
  page.notes = notes.data();
  page.symbols = symbols.data();
  page.noteCount = 4;
  page.symbolCount = 3;
  // Notes: one dead, one on stave 1, then two with equal keys.
  notes[0].x1 = 50, notes[0].x2 = 60, notes[0].dodgy = 6, notes[0].type = 7;
  notes[1].x1 = 50, notes[1].x2 = 60, notes[1].stave = 1, notes[1].type = 7;
  notes[2].x1 = 100, notes[2].x2 = 110, notes[2].type = 7;
  notes[3] = notes[2];
  // Notes 2 and 3 have equal keys, and the lower index wins. Note 0 lies further left but is dead.
  EXPECT_EQ(NextNote(page, 0, 2), 2);
  EXPECT_EQ(NextNote(page, 1, 2), 1);
  EXPECT_EQ(NextNote(page, 2, 2), -1);
  notes[2].x1 = 8200, notes[2].x2 = 8210;
  notes[3] = notes[2];
  EXPECT_EQ(NextNote(page, 0, 2), -1) << "beyond the far-right limit";

  // Symbols around a note at 100-110.
  notes[2].x1 = 100, notes[2].x2 = 110;
  symbols[0].x1 = 90, symbols[0].x2 = 110;   // centre 100: before the note
  symbols[1].x1 = 80, symbols[1].x2 = 130;   // centre 105: after it
  symbols[2].x1 = 95, symbols[2].x2 = 100, symbols[2].dubiousness = 10;
  // Symbols that do not precede the note are dropped before the leftmost is chosen. The centre is
  // held against the note's left edge, 100, rather than its middle: 100 still passes and 102 below
  // does not.
  EXPECT_EQ(NextSymbol(page, 0, 2), 0);
  // With no note to precede, the smaller x1 decides: symbol 1 starts at 80 and beats symbol 0 at
  // 90, although its centre lies further right.
  EXPECT_EQ(NextSymbol(page, 0, -1), 1);
  symbols[0].x1 = 95;  // centre 102
  EXPECT_EQ(NextSymbol(page, 0, 2), -1);
}

TEST(PageBuilding, EverySystemClosesTwelveSlots) {
  EmptyManuscriptStore();
  ASSERT_TRUE(AppendItemsT(1, {0x00}));
  // Slots without a stave get the 0x80 too, which keeps the system count equal in all twelve
  // streams; LatestTimeSignature compares slots by that count.
  ASSERT_TRUE(CloseSystemT(2));
  EXPECT_EQ(manuscriptPtrT[0], 0) << "page texts only";
  EXPECT_EQ(manuscriptPtrT[1], 2);
  EXPECT_EQ(manuscriptAreaT[1][1], 0x80);
  for (int slot = 2; slot <= 12; ++slot) {
    ASSERT_EQ(manuscriptPtrT[slot], 1) << slot;
    EXPECT_EQ(manuscriptAreaT[slot][0], 0x80);
  }
  EXPECT_EQ(manuscriptPtrT[13], 0) << "no thirteenth stave";
  EmptyManuscriptStore();
}
