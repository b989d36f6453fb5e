// Growth and release of the store's buffers, the page table and system
// ranges of the live streams.
#include <gtest/gtest.h>

#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "support/score/StreamBuilder.h"

using testsupport::ChordFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::SlotBytes;
using Bytes = std::vector<uint8_t>;

namespace {

class ManuscriptStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { EmptyManuscriptStore(); }
  void TearDown() override { EmptyManuscriptStore(); }
};

TEST_F(ManuscriptStoreTest, GrowthRule) {
  // A zero-length block on an empty slot is a real block.
  ASSERT_TRUE(MoreManMem(3, 0));
  EXPECT_NE(manuscriptArea[3], nullptr);
  EXPECT_EQ(manuscriptArea_H[3]->bytes.size(), 0u);
  // Growing asks for length + n + 4 bytes in all.
  manuscriptPtr[3] = 0;
  ASSERT_TRUE(MoreManMem(3, 10));
  EXPECT_EQ(manuscriptArea_H[3]->bytes.size(), 14u);
  manuscriptPtr[3] = 6;
  ASSERT_TRUE(MoreManMem(3, 4));  // 6 + 4 + 4 = 14: already there
  EXPECT_EQ(manuscriptArea_H[3]->bytes.size(), 14u);
  ASSERT_TRUE(MoreManMem(3, 5));
  EXPECT_EQ(manuscriptArea_H[3]->bytes.size(), 15u);
  ASSERT_TRUE(MoreManMem(3, -5));
  EXPECT_EQ(manuscriptArea_H[3]->bytes.size(), 10u);
  EXPECT_TRUE(MoreManMem(3, -100));
  EXPECT_EQ(manuscriptArea_H[3]->bytes.size(), 0u);
  EXPECT_NE(manuscriptArea[3], nullptr);
  // The reading set is separate.
  EXPECT_EQ(manuscriptAreaT[3], nullptr);
  ASSERT_TRUE(MoreManMemT(3, 16384));
  EXPECT_EQ(manuscriptAreaT_H[3]->bytes.size(), 16384u);
  EXPECT_FALSE(MoreManMem(kManSlots, 1));
  EXPECT_FALSE(MoreManMem(-1, 1));
}

TEST_F(ManuscriptStoreTest, DisposeFreesOnlyWhatExists) {
  DisposeManHandle(5);  // no block: nothing
  EXPECT_EQ(manuscriptArea[5], nullptr);
  ASSERT_TRUE(MoreManMem(5, 8));
  ASSERT_TRUE(MoreManMemT(5, 8));
  DisposeManHandle(5);
  EXPECT_EQ(manuscriptArea[5], nullptr);
  EXPECT_EQ(manuscriptArea_H[5], nullptr);
  EXPECT_NE(manuscriptAreaT[5], nullptr);
  DisposeManHandleT(5);
  EXPECT_EQ(manuscriptAreaT[5], nullptr);
  DisposeManHandle(99);
}

// Two pages: page 1 with two systems, page 2 with one in which stave 2 is
// absent.
ScoreBuilder TwoPages() {
  ScoreBuilder s(3);
  s.Slot(0).AbsoluteText(kMiscTitle, 10, 10, u"T");
  s.Slot(1).StavePosition(10, 10).Clef(1).Barline(0);
  s.Slot(2).StavePosition(10, 40).Clef(7).Rest(7);
  s.EndSystem();
  s.Slot(1).StavePosition(10, 90).Rest(5);
  s.Slot(2).StavePosition(10, 120).Rest(6);
  s.EndSystem().EndPage();
  s.Slot(1).StavePosition(10, 10).Barline(7);
  s.EndSystem().EndPage().EndScore();
  return s;
}

TEST_F(ManuscriptStoreTest, PageTableAndSystemRanges) {
  TwoPages().Install();
  EXPECT_EQ(NumPages, 2);
  // Slot 0: text (9 bytes), 0x88, 0x88, 0x90.
  EXPECT_EQ(PagePtr[0][0], 0);
  EXPECT_EQ(PagePtr[1][0], 10);
  // Slot 1: page 1 = 7+2+1+1 + 7+2+1 + 1 = 22 bytes.
  EXPECT_EQ(PagePtr[1][1], 22);
  struct Case {
    int page, system, slot;
    int32_t start, end;
  } cases[] = {
      {1, 0, 1, 0, 10},   // stave position .. barline, 0x80 at 10
      {1, 1, 1, 11, 20},  // second system
      {2, 0, 1, 22, 30},  // page 2
      {2, 0, 2, 23, 23},  // stave 2 absent: empty range at its 0x80
      {1, 0, 0, 0, 9},    // slot 0: the page's texts
      {2, 5, 1, 32, 33},  // past the page's systems: the stream's last byte
      {1, 0, 7, 0, 0},    // a slot without a stream
  };
  for (const auto& c : cases) {
    int32_t start = -7, end = -7;
    getstaveptrs(c.page, c.system, c.slot, &start, &end);
    EXPECT_EQ(start, c.start) << "page " << c.page << " system " << c.system << " slot " << c.slot;
    EXPECT_EQ(end, c.end) << "page " << c.page << " system " << c.system << " slot " << c.slot;
  }
}

TEST_F(ManuscriptStoreTest, EmptyStreamGivesNoNegativeStart) {
  ASSERT_TRUE(MoreManMem(1, 0));
  manuscriptPtr[1] = 0;
  int32_t start = -7, end = -7;
  getstaveptrs(1, 0, 1, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

TEST_F(ManuscriptStoreTest, SetPageStatIgnoresTheLastMarker) {
  ScoreBuilder s(2);
  s.Slot(1).StavePosition(1, 1);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  PagePtr[1][1] = 999;
  setPageStat(1);
  EXPECT_EQ(PagePtr[0][1], 0);
  EXPECT_EQ(PagePtr[1][1], 999) << "0x88 0x90 starts no further page";
  // More page markers than the table holds: the rows beyond 20 are ignored.
  ScoreBuilder many(2);
  for (int p = 0; p < 25; ++p) many.EndSystem().EndPage();
  many.EndScore();
  many.Install();
  EXPECT_EQ(NumPages, kMaxPages);
  EXPECT_EQ(PagePtr[19][1], 19 * 2);
}

TEST_F(ManuscriptStoreTest, InsertAndRemoveMoveLaterPageStarts) {
  TwoPages().Install();
  const uint8_t clef[] = {0x39, 0x00};
  ASSERT_TRUE(InsertManBytes(1, 7, clef, 2, 1));
  EXPECT_EQ(PagePtr[1][1], 24);
  EXPECT_EQ(PagePtr[1][2], 23) << "other slots keep their page starts";
  RemoveManBytes(1, 7, 2, 1);
  EXPECT_EQ(PagePtr[1][1], 22);
  EXPECT_FALSE(InsertManBytes(1, -1, clef, 2, 1));
  EXPECT_FALSE(InsertManBytes(1, manuscriptPtr[1] + 1, clef, 2, 1));
  RemoveManBytes(1, manuscriptPtr[1] - 1, 50, 0);  // cut at the stream end
  EXPECT_EQ(manuscriptPtr[1], 32);
}

TEST_F(ManuscriptStoreTest, ChordNotesAreCappedAtThirtyOne) {
  ScoreBuilder s(2);
  ChordFields c;
  for (int i = 0; i < 30; ++i) c.notes.push_back(static_cast<uint8_t>(i));
  s.Slot(1).StavePosition(1, 1).Chord(c);
  s.EndSystem().EndPage();
  s.Slot(1).Rest(5);
  s.EndSystem().EndPage().EndScore();
  s.Install();
  int32_t page2 = PagePtr[1][1];
  ASSERT_TRUE(AddChordNote(1, 7, NoteByte(31), 1));
  EXPECT_EQ(manuscriptArea[1][7] >> 3, 31);
  EXPECT_EQ(PagePtr[1][1], page2 + 1);
  Bytes before = SlotBytes(1);
  EXPECT_FALSE(AddChordNote(1, 7, NoteByte(31), 1));
  EXPECT_EQ(SlotBytes(1), before) << "a 32nd note changes nothing";
  EXPECT_EQ(PagePtr[1][1], page2 + 1);
  // Not a chord, or an offset outside the stream: refused.
  EXPECT_FALSE(AddChordNote(1, 0, NoteByte(3), 1));
  EXPECT_FALSE(AddChordNote(1, manuscriptPtr[1], NoteByte(3), 1));
  // The whole stream still walks to its end.
  EXPECT_EQ(FindEndOfScore(manuscriptArea[1], manuscriptPtr[1], 5), manuscriptPtr[1] - 1);

  // The reading set has the same cap.
  s.Install(true);
  ASSERT_TRUE(AddChordNoteT(1, 7, NoteByte(0)));
  EXPECT_FALSE(AddChordNoteT(1, 7, NoteByte(0)));
  Bytes t = SlotBytes(1, true);
  EXPECT_EQ(t[7] >> 3, 31);
  EXPECT_EQ(t[12], 0);
  EXPECT_EQ(t[13], 0);
}

}  // namespace
