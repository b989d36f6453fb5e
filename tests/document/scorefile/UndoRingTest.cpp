// The undo ring of page snapshots.
#include "ScoreDocFixture.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/UndoRing.h"
#include "host/FreeSpace.h"
#include "support/score/StreamBuilder.h"

namespace scoredoc {
namespace {

// Moves a small score through numbered states and checks which number undo and redo bring back.
// SetState writes the number n twice, into the first rest of slot 1 and into the page data file,
// and State and DataState read the two back, so a snapshot that restores only one of them is
// caught. Change takes the snapshot before the new state, so the ring holds earlier states and not
// the present one. The Undo globals are checked directly where the count or page matters.
constexpr int kScan = 6;

class UndoRingTest : public ScoreDocTest {
 protected:
  // The score in state `n`: a two-page score whose first rest counts n bars,
  // with page data whose score id is n.
  void SetState(int n) {
    testsupport::ScoreBuilder s(2);
    s.Slot(1).MultiRest(n);
    s.EndSystem().EndPage();
    s.Slot(1).Rest(5);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    CurrentPage = page_;
    // Pages 1 and 2 get scan ids 6 and 7. This must come before the page data is written, because
    // its file is chosen by the current page's scan id.
    PageList[0].scanId = kScan;
    PageList[1].scanId = kScan + 1;
    PageDataOut out;
    out.scoreId = n;
    std::vector<uint8_t> bytes;
    EncodePageData(out, &bytes);
    ASSERT_EQ(WritePageDataFile(PageList[CurrentPage - 1].scanId, true, bytes), nullptr);
  }
  // The state the score shows (the bar count of its first rest).
  int State() const {
    const uint8_t* r = manuscriptArea[1];
    // The count is split: its low 4 bits are the high half of the first byte, the next 6 bits are
    // in the second. For 103 that is 7 and 6, and 7 + 6 * 16 = 103.
    return (r[0] >> 4) | ((r[1] & 0x3F) << 4);
  }
  int DataState() const {
    PageDataIn* in = new PageDataIn;
    // A failed read gives -1, which matches no state used here.
    int id = ReadPageDataFile(PageList[CurrentPage - 1].scanId, true, in) == 1 ? in->scoreId : -1;
    delete in;
    return id;
  }
  // A change: the snapshot first, then the new state.
  void Change(int to) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(updateUndoBuffer());
    SetState(to);
  }
  int page_ = 1;
};

TEST_F(UndoRingTest, UndoThenRedoReturnsToThePresent) {
  SetState(1);
  Change(2);
  Change(3);
  // The ring holds states 1 and 2 only. The present, 3, must be stored by this undo or the second
  // redo could not return to it.
  undoUndoBuffer();
  EXPECT_EQ(State(), 2);
  EXPECT_EQ(DataState(), 2);
  undoUndoBuffer();
  EXPECT_EQ(State(), 1);
  EXPECT_FALSE(canUndo());
  undoUndoBuffer();  // only beeps
  EXPECT_EQ(State(), 1);
  redoUndoBuffer();
  redoUndoBuffer();
  EXPECT_EQ(State(), 3);  // the state before the first undo
  EXPECT_EQ(DataState(), 3);
  EXPECT_FALSE(canRedo());
}

TEST_F(UndoRingTest, NewChangeAfterUndoCanBeRedone) {
  SetState(1);
  Change(2);
  undoUndoBuffer();
  EXPECT_EQ(State(), 1);
  Change(4);
  undoUndoBuffer();
  EXPECT_EQ(State(), 1);
  ASSERT_TRUE(canRedo());
  // Must give 4, the new change, and not the undone state 2.
  redoUndoBuffer();
  EXPECT_EQ(State(), 4);
}

TEST_F(UndoRingTest, RingKeepsOneHundredAndOneSnapshots) {
  SetState(1);
  EXPECT_FALSE(canUndo());
  for (int n = 2; n <= 103; ++n) Change(n);  // 102 snapshots: states 1-102
  EXPECT_EQ(Undo.count, 101);
  // Starts at 103, so a ring that refuses to undo at all fails the limit of 3 below.
  int oldest = State();
  while (canUndo()) {
    undoUndoBuffer();
    ASSERT_GT(State(), 1);  // the first snapshot is gone
    oldest = State();
  }
  // The full ring holds 2 to 102, and keeping the present, 103, for redo may cost one more, so 2
  // and 3 are both accepted.
  EXPECT_LE(oldest, 3);
  while (canRedo()) redoUndoBuffer();
  EXPECT_EQ(State(), 103);
}

TEST_F(UndoRingTest, AnotherPageEmptiesTheRing) {
  SetState(1);
  Change(2);
  Change(3);
  EXPECT_TRUE(Exists(Store() + "/Undo/Undo0001"));
  page_ = 2;
  SetState(4);
  // This snapshot, of state 4, is the first taken on page 2, so the two from page 1 must go,
  // Undo0001 included.
  Change(5);
  EXPECT_EQ(Undo.count, 1);
  EXPECT_EQ(Undo.page, 2);
  EXPECT_EQ(Undo.pageId, kScan + 1);
  EXPECT_FALSE(Exists(Store() + "/Undo/Undo0001"));
  undoUndoBuffer();
  EXPECT_EQ(State(), 4);
}

// A run's snapshot is its last move until anything else moves the ring.
TEST_F(UndoRingTest, ATaggedSnapshotIsTheLastMoveUntilTheRingMoves) {
  // Both hold 0, so telling them apart depends on their addresses.
  const char run = 0, other = 0;
  SetState(1);
  EXPECT_FALSE(lastUndoSnapshotWas(&run));
  ASSERT_TRUE(updateUndoBufferFor(&run));
  EXPECT_TRUE(lastUndoSnapshotWas(&run));
  EXPECT_FALSE(lastUndoSnapshotWas(&other));
  EXPECT_FALSE(lastUndoSnapshotWas(nullptr));
  const struct {
    const char* name;
    void (*move)();
  } moves[] = {
      {"another snapshot", [] { updateUndoBuffer(); }},
      {"an undo", [] { undoUndoBuffer(); }},
      {"an undo and a redo", [] { undoUndoBuffer(), redoUndoBuffer(); }},
      {"a reset", [] { resetUndoBuffer(); }},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    // Tags again on each pass; otherwise the previous move would already have cleared the tag and
    // the check would prove nothing.
    ASSERT_TRUE(updateUndoBufferFor(&run));
    m.move();
    EXPECT_FALSE(lastUndoSnapshotWas(&run));
  }
  NumPages = 0;
  EXPECT_FALSE(updateUndoBufferFor(&run));
  EXPECT_FALSE(lastUndoSnapshotWas(&run));
}

TEST_F(UndoRingTest, EmptyScoreStoresNothingAndLowSpaceWarns) {
  NumPages = 0;
  EXPECT_FALSE(updateUndoBuffer());
  EXPECT_EQ(Undo.count, 0);
  SetState(1);
  // One below the limit of 4194304: the warning appears, yet the snapshot is still taken.
  host::SetFreeSpaceForTesting([](const std::string&) { return int64_t(4194303); });
  EXPECT_TRUE(updateUndoBuffer());
  EXPECT_TRUE(Shown(451));
  host::SetFreeSpaceForTesting([](const std::string&) { return int64_t(4194304); });
  EXPECT_TRUE(updateUndoBuffer());
  EXPECT_TRUE(TakeAlerts().empty());
}

}  // namespace
}  // namespace scoredoc
