// The reading task: progress, budgets, names, look-ups, starting and
// stopping a read, and copying the read page into the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "document/Backup.h"
#include "document/CompressedScan.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/pagestore/StoreFixture.h"
#include "host/EventQueue.h"
#include "imageinput/OpenQueue.h"
#include "pagetext/TextOutlines.h"
#include "platform/Helpers.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "reading/task/StaveGroup.h"

namespace {

using pagestoretest::StoreTest;

// The event kinds delivered to the reader, in order of arrival. Record is the onEvent hook and
// drops progress events, so a test can compare the whole list exactly, for example {2, 1}, however
// often progress was reported.
std::vector<int> g_events;
void Record(int kind) {
  if (kind != kReaderProgress) g_events.push_back(kind);
}

// Runs the main loop until the reading state is idle.
void RunMainLoop() {
  // Both conditions are needed to leave early: a read that has just ended may still have tasks
  // queued, and an empty queue says nothing while ReadingThread is set. The count bounds the loop,
  // so a read that hangs fails its test rather than blocking the run.
  for (int i = 0; i < 1000; ++i) {
    host::DrainMainQueue();
    if (ReadingThread.load() == 0 && host::PendingMainTasks() == 0) break;
    host::WaitForMainTask(std::chrono::milliseconds(20));
  }
  // The join comes before the last drain, so that whatever the task posted just before it ended is
  // also run before the caller looks at the results.
  JoinReadingTask();
  host::DrainMainQueue();
}

// Fixture for tests that run real reads on a store of their own. A test stores pages, calls
// ReadManuscript, lets RunMainLoop carry the read to its end, then checks g_events, ScanList and
// the manuscript slots.
class ReadingTask : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    EmptyManuscriptStore();
    InstallReaderHooks();
    // The hooks are replaced by a fresh set with Record alone in it, so nothing a previous test
    // hooked in is still called. The read state is global too, and each flag a read tests or
    // leaves behind is put back here.
    g_ReaderHooks = ReaderHooks();
    g_ReaderHooks.onEvent = Record;
    g_CopyPageHooks = CopyPageHooks();
    g_events.clear();
    StopReading.store(false);
    readsome = false;
    ReadingThread.store(0);
    openScan.nScoreStaves = 0;
    StaveSize = StaveWidth = 0;
    ShowAccuracyWarning = true;
    AdvancedCorrection = false;
    ForgetPassedOverScan();
    host::DrainMainQueue();
  }
  void TearDown() override {
    // A read may still be running when a test ends early on a failed assertion. It has to finish
    // before the watch, the hooks, the image and the store it uses are taken away.
    RunMainLoop();
    g_ReadWatch = nullptr;
    g_ReaderHooks = ReaderHooks();
    FreeScanImage(&readScanImage);
    EmptyManuscriptStore();
    StoreTest::TearDown();
  }
  // Stores a page of `staves` five-line staves, one system each, as a new
  // scan marked to be read.
  void StorePage(int staves, int pitch = 250) {
    // Stave s has its top line at row 120 + s * pitch and its others 20 rows apart, each two rows
    // thick, over columns 100 to 1099. With the default pitch the second stave's lines start at
    // rows 370, 390, 410, 430 and 450. The page height grows with the count: three staves give 240
    // + 750 = 990 rows.
    openScanImage.image = pagestoretest::MakePage(1200, std::max(900, 240 + staves * pitch), [&](int x, int y) {
      if (x < 100 || x >= 1100) return false;
      for (int s = 0; s < staves; ++s)
        for (int k = 0; k < 5; ++k) {
          const int row = 120 + s * pitch + k * 20;
          if (y >= row && y < row + 2) return true;
        }
      return false;
    });
    openScan.dpi = 300;
    ASSERT_TRUE(storeScanned(true));
    ScanList[nScans - 1].flags |= SCANFLAG_READ_NEXT;
    FreeScanImage(&openScanImage);
  }
  // A page's streams as the task leaves them: `bytes` in every slot 1-12.
  static void PageStreams(std::vector<uint8_t> bytes) {
    // Slot 0 is passed over, so its stream stays empty and a page copied from here adds only the
    // end marker to it. A failed ASSERT leaves this helper alone, not the test that called it.
    for (int s = 1; s < kMaxScoreSlots; ++s) {
      ASSERT_TRUE(MoreManMemT(s, int32_t(bytes.size())));
      std::memcpy(manuscriptAreaT[s], bytes.data(), bytes.size());
      manuscriptPtrT[s] = int32_t(bytes.size());
    }
  }
  // Returns a copy of the slot's used bytes, so a value taken before an operation can still be
  // compared after the slot has moved or changed.
  static std::vector<uint8_t> Slot(int s) { return {manuscriptArea[s], manuscriptArea[s] + manuscriptPtr[s]}; }
  // Snapshot of the store as path and size, taken before and after a read that must leave no file
  // added, removed or resized.
  std::map<std::string, uintmax_t> StoreFiles() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Store()))
      if (e.is_regular_file()) files[e.path().string()] = e.file_size();
    return files;
  }
};

TEST(ReadingProgress, APercentageOfTheBudgetOrOneBlockMore) {
  // Zero or more is a percentage of the budget, rounded down: 99 of 35 is 34.65 and gives 34.
  // Minus one ignores percentages and adds one block to the current count, so 7 becomes 8 and 99
  // becomes 100.
  const struct { int budget, start, n, blocks; } cases[] = {
      {16384, 0, 50, 8192}, {100, 0, 50, 50}, {16384, 7, -1, 8}, {100, 99, -1, 100}, {35, 0, 99, 34}};
  for (const auto& c : cases) {
    ngreyblocks.store(c.budget);
    greyblockn.store(c.start);
    updateGreyBlocks(c.n);
    EXPECT_EQ(greyblockn.load(), c.blocks) << c.budget << " " << c.n;
  }
  ngreyblocks.store(100);
  // This variant maps its argument differently: 30 with a budget of 100 gives 65 blocks, where
  // updateGreyBlocks would give 30.
  updateGreyBlocks_HNP(30);
  EXPECT_EQ(greyblockn.load(), 65);
  host::DrainMainQueue();
  // While files are being opened the pane is not asked to redraw.
  g_OpeningFiles.store(true);
  // The count still moves to 20 while files are opening; only the redraw request is held back. The
  // queue was drained just before, so any pending task would have come from this call.
  updateGreyBlocks(20);
  EXPECT_EQ(host::PendingMainTasks(), 0u);
  EXPECT_EQ(greyblockn.load(), 20);
  g_OpeningFiles.store(false);
  updateGreyBlocks(-1);
  EXPECT_EQ(host::PendingMainTasks(), 1u);
  host::DrainMainQueue();
}

TEST(ReadingProgress, TheRecognisersBudgetStartsAtFourFifths) {
  // The budget is five times the recognisers' blocks and the start lies one block above four
  // fifths of it: 19 blocks give 95 and 4 * 19 + 1 = 77, and 7 blocks give 35 and 4 * 7 + 1 = 29.
  // With the options off, 7 is 3 * 0 + 2 * 2 + 3, so the three options add 12 together.
  const struct { bool text, slurs, articulation; int blocks, budget, start; } cases[] = {
      {true, true, true, 19, 95, 77}, {false, false, false, 7, 35, 29}};
  for (const auto& c : cases) {
    const int blocks = RecogniserBlocks(0, 2, c.text, c.slurs, c.articulation);
    EXPECT_EQ(blocks, c.blocks);
    SetRecogniserBudget(blocks);
    EXPECT_EQ(ngreyblocks.load(), c.budget);
    EXPECT_EQ(greyblockn.load(), c.start);
  }
  EXPECT_EQ(RecogniserBlocks(2, 6, false, true, true), 3 * 2 + 2 * 6 + 3 + 6 + 3);
}

TEST(ReadingSizes, SmallStaveThresholdsComeFromThePagesOwnStaves) {
  // With heights 80 and 60 the threshold of 74 falls between them, so only the lower stave counts
  // as small. With two equal staves it is 77, below both, and neither does. The threshold is
  // stored under the number of lines, here 5.
  const struct { std::vector<int> heights; int threshold; } cases[] = {{{80, 60}, 74}, {{80, 80}, 77}};
  for (const auto& c : cases) {
    std::vector<stave> staves(c.heights.size(), stave{});
    for (size_t i = 0; i < staves.size(); ++i) {
      staves[i].nlines = 5;
      staves[i].y1 = int16_t(100 + 200 * i);
      staves[i].y2 = int16_t(staves[i].y1 + c.heights[i]);
    }
    readscanattr* page = new readscanattr;
    SetSmallStaveThresholds(staves.data(), int(staves.size()), 300, page);
    EXPECT_EQ(page->smallStaveThreshold[5], c.threshold);
    delete page;
  }
}

TEST(ReadingNames, TheScoreNameOfAScanName) {
  // A name that starts with Score and a number is cut at the blank, and a bare Score is kept.
  // Other names take the path of LoseEndPageAndNumbers, which also loses the file extension.
  EXPECT_EQ(std::u16string(ScoreNameOnly(u"Score12 and more")), u"Score12");
  EXPECT_EQ(std::u16string(ScoreNameOnly(u"Score")), u"Score");
  const std::u16string other = ScoreNameOnly(u"Sonata page 3.tif");
  EXPECT_EQ(other, std::u16string(LoseEndPageAndNumbers(u"Sonata page 3.tif")));
  EXPECT_EQ(other.find(u".tif"), std::u16string::npos);
}

TEST(ReadingNames, StoredStavesAtTheBorderOrOfFourLinesInHandwritingAreFoundAgain) {
  StaveData s[2];
  for (StaveData& d : s) {
    d.left = 10, d.top = 10, d.right = 500, d.bottom = 90, d.lines = 5;
  }
  EXPECT_TRUE(StoredStavesUsable(s, 2, 600, 400, true));
  // Each fault puts one edge of the second stave on the image border: left or top at 0, right at
  // the width 600, bottom at the height 400. One such stave makes the whole stored set unusable.
  // The last argument is false here, so the edge is the sole reason for refusal.
  const struct { int field, value; } faults[] = {{0, 0}, {1, 0}, {2, 600}, {3, 400}};
  for (const auto& f : faults) {
    StaveData t[2] = {s[0], s[1]};
    int16_t* fields[4] = {&t[1].left, &t[1].top, &t[1].right, &t[1].bottom};
    *fields[f.field] = int16_t(f.value);
    EXPECT_FALSE(StoredStavesUsable(t, 2, 600, 400, false)) << f.field;
  }
  s[1].lines = 4;
  EXPECT_TRUE(StoredStavesUsable(s, 2, 600, 400, false));
  EXPECT_FALSE(StoredStavesUsable(s, 2, 600, 400, true));
}

TEST(StaveGroups, LookUps) {
  std::vector<stave> st(4, stave{});
  const int groups[] = {0, 0, 1, 1}, places[] = {1, 2, 1, 2};
  // The third argument of the look-ups is the index of a stave, not a group number: 2 names the
  // third stave, which is in group 1. The fourth counts from 0 within that stave's group, so place
  // 1 from stave 0 is stave 1, and a place past the group's end gives -1.
  for (int i = 0; i < 4; ++i) st[i].group = int16_t(groups[i]), st[i].ingroup = int16_t(places[i]);
  EXPECT_EQ(getStavefromGroup(st.data(), 4, 0, 1), 1);
  EXPECT_EQ(getStavefromGroup(st.data(), 4, 0, 2), -1);
  EXPECT_EQ(getStavefromGroup(st.data(), 4, 2, 0), 2);
  EXPECT_EQ(getStavefromGroup(st.data(), 4, 2, 5), -1);
  st[1].group = 0, st[2].group = 1;
  // The count passed limits the search: with 3 the fourth stave is not seen, so group 1 has one
  // member rather than two.
  EXPECT_EQ(numStavesinGroup(st.data(), 3, 0), 2);
  EXPECT_EQ(numStavesinGroup(st.data(), 3, 2), 1);
  st[1].kind = 1;  // six-line tablature
  EXPECT_EQ(numNormalStavesinGroup(st.data(), 4, 0), 1);
  int n = 4;
  // A mark on the last stave shows that removing stave 1 moves the later records down by one and
  // keeps their contents: what was at index 3 is found at index 2.
  st[3].xst = 77;
  removeStave(st.data(), &n, 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(st[2].xst, 77);
}

// A system must close its bars: each stave's records end with a barline,
// added at the stave's end only where the last bar is open.
TEST(StaveGroups, EveryStaveEndsWithABarline) {
  struct Rec { int code, x1, x2; };  // code -1: a note
  const struct Case {
    // The stave ends at column 1000 and an added barline normally starts at 997. A record that
    // runs past the end pushes it one column beyond itself, so x2 of 1005 gives 1006. Code 42
    // after a barline does not open a new bar, and code 57 does not count as a closing barline.
    const char* name;
    std::vector<Rec> recs;
    int added;  // x1 of the barline added, 0 none
  } cases[] = {
      {"nothing but a clef", {{2, 110, 130}}, 997},
      {"a note after the last barline", {{48, 500, 502}, {-1, 600, 620}}, 997},
      {"a rest after it", {{48, 500, 502}, {69, 600, 610}}, 997},
      {"a found final barline", {{-1, 600, 620}, {55, 990, 998}}, 0},
      {"a courtesy time after it", {{-1, 600, 620}, {48, 980, 982}, {42, 985, 995}}, 0},
      {"a record beyond the end", {{-1, 990, 1005}}, 1006},
      {"a split stave's resumption only", {{57, 500, 500}}, 997},
  };
  std::vector<stave> st(2, stave{});
  for (int i = 0; i < 2; ++i) {
    st[i].xst = 100, st[i].xen = 1000, st[i].y1 = int16_t(100 + 300 * i), st[i].y2 = int16_t(180 + 300 * i);
    st[i].nlines = 5, st[i].ingroup = int16_t(i + 1);
  }
  readScan.dpi = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<symbol> symbols(kSymbolCapacity, symbol{});
    std::vector<note> notes(8, note{});
    int symbolCount = 0, noteCount = 0;
    for (const Rec& r : c.recs) {
      if (r.code < 0) {
        // The stave is left at 0 in these records, so every note and symbol of a case belongs to
        // the first stave.
        notes[size_t(noteCount)].x1 = int16_t(r.x1), notes[size_t(noteCount)].x2 = int16_t(r.x2);
        ++noteCount;
      } else {
        symbol& y = symbols[size_t(symbolCount++)];
        y.code = int16_t(r.code), y.x1 = int16_t(r.x1), y.x2 = int16_t(r.x2);
      }
    }
    // The second stave holds a closed bar all along: it is left alone.
    symbol& other = symbols[size_t(symbolCount++)];
    other.code = 48, other.x1 = 995, other.x2 = 998, other.stave = 1;
    const int before = symbolCount;
    closeStaveEnds(st.data(), 2, 0, notes.data(), noteCount, symbols.data(), &symbolCount);
    ASSERT_EQ(symbolCount, before + (c.added ? 1 : 0));
    if (!c.added) continue;
    const symbol& b = symbols[size_t(before)];
    EXPECT_EQ(b.code, 48);
    EXPECT_EQ(b.stave, 0);
    EXPECT_EQ(b.x1, c.added);
    // A barline with dubiousness above 5 closes nothing, so the added one must stay at or below 5
    // to count as the end of the bar it was added for.
    EXPECT_LE(b.dubiousness, 5);
    EXPECT_EQ(b.topPos, 4);
    EXPECT_EQ(b.bottomPos, 12);
  }
  // A doubtful barline (dubiousness above 5) closes nothing.
  std::vector<symbol> symbols(kSymbolCapacity, symbol{});
  symbols[0].code = 48, symbols[0].x1 = 990, symbols[0].x2 = 992, symbols[0].dubiousness = 6;
  int count = 1;
  // No notes are passed here, so a null list with a count of 0 has to be accepted. The barline at
  // 990 is disregarded for its dubiousness of 6 and a second one is added.
  closeStaveEnds(st.data(), 1, 0, nullptr, 0, symbols.data(), &count);
  EXPECT_EQ(count, 2);
  // A full list takes no more.
  count = kSymbolLimit;
  closeStaveEnds(st.data(), 1, 0, nullptr, 0, symbols.data(), &count);
  EXPECT_EQ(count, kSymbolLimit);
}

TEST_F(ReadingTask, AFailedStartShowsTheFailingStepAndThoseAfterItAndLeavesNoReadGoing) {
  // The steps after the failing one report their failures as well, so failing at step 1 shows
  // three messages and failing at step 2 shows two.
  const struct { int step; std::vector<std::string> texts; } cases[] = {
      {1, {"Could not create queue", "Could not create task", "Could not set task weight"}},
      {2, {"Could not create task", "Could not set task weight"}}};
  for (const auto& c : cases) {
    alerts.clear();
    g_ReaderHooks.failStartStep = c.step;
    EXPECT_NE(BeginMultitasking(), 0);
    // The sizes must agree before the loop indexes c.texts by the alerts' positions, hence ASSERT
    // rather than EXPECT.
    ASSERT_EQ(alerts.size(), c.texts.size());
    for (size_t i = 0; i < alerts.size(); ++i) EXPECT_NE(alerts[i].find(c.texts[i]), std::string::npos) << alerts[i];
    // The program must be able to quit and read again.
    EXPECT_EQ(ReadingThread.load(), 0u);
  }
  RunMainLoop();
  EXPECT_TRUE(g_events.empty());
}

TEST_F(ReadingTask, EachAllocationFailingEndsTheReadWithNothingChanged) {
  StorePage(1);
  for (int which = 1; which <= 8; ++which) {
    alerts.clear();
    g_events.clear();
    // Each round starts from an unread, marked scan. A failed read also leaves the scan noted as
    // passed over, which is forgotten here so that one round's failure does not influence the
    // next.
    ScanList[0].status = SCAN_NOT_READ;
    ScanList[0].flags = SCANFLAG_READ_NEXT;
    ForgetPassedOverScan();
    g_FailReadAllocation = which;
    ReadManuscript(0, false);
    RunMainLoop();
    EXPECT_EQ(NumPages, 0) << which;
    for (int s = 0; s < kMaxScoreSlots; ++s) EXPECT_EQ(manuscriptPtr[s], 0) << which;
    // The first seven failures end the read before it brings any result, so the only event is 1
    // and StopReading is set. The eighth comes later: the read runs to its end with message 446,
    // reports 2 and then 1, and the scan goes back to unread.
    if (which <= 7) {
      // One of the seven arrays: the read stops at once.
      EXPECT_EQ(g_events, (std::vector<int>{1})) << which;
      EXPECT_TRUE(StopReading.load()) << which;
    } else {
      // The line-free image: 446, and a read that brought nothing.
      EXPECT_EQ(g_events, (std::vector<int>{2, 1}));
      EXPECT_TRUE(Shown(446));
      EXPECT_EQ(ScanList[0].status, SCAN_NOT_READ);
    }
  }
  g_FailReadAllocation = 0;
}

TEST_F(ReadingTask, QuittingAndASecondReadAreRefusedWhileAPageIsRead) {
  EXPECT_TRUE(ReadingAllowsQuit());
  // The flag alone stands in for a running read; no task exists. It must be cleared at the end,
  // because RunMainLoop in TearDown would otherwise wait through all its rounds for a read that
  // never finishes.
  ReadingThread.store(1);
  EXPECT_FALSE(ReadingAllowsQuit());
  AddRecord(1);
  EXPECT_EQ(ReadManuscript(0, false), -1);
  EXPECT_TRUE(Shown(1226));
  ReadingThread.store(0);
}

TEST_F(ReadingTask, AFullScoreIsRefusedAndTheReadNextChainStops) {
  AddRecord(0);
  ScanList[0].flags = SCANFLAG_READ_NEXT;
  NumPages = 20;
  // The start itself succeeds and returns 0; the refusal comes once the main loop runs, as event 1
  // with StopReading set.
  ASSERT_EQ(ReadManuscript(0, false), 0);
  RunMainLoop();
  EXPECT_EQ(g_events, (std::vector<int>{1}));
  EXPECT_TRUE(StopReading.load());
  EXPECT_EQ(NumPages, 20);
  EXPECT_EQ(ScanList[0].status, SCAN_NOT_READ);
  // The scan keeps its mark to be read, yet NextScanToRead no longer offers it. Without that, a
  // chain of reads would pick the same refused scan again and again.
  EXPECT_EQ(ScanList[0].flags, uint32_t(SCANFLAG_READ_NEXT));
  EXPECT_EQ(NextScanToRead(), -1);
  // The 20 pages were only a number with no streams behind them, so the count is taken back before
  // the store is emptied.
  NumPages = 0;
}

TEST_F(ReadingTask, APageWithoutStavesEndsItsReadOnceAndIsNotStartedAgain) {
  // Ink, but no stave: the finder runs to its end and finds none.
  openScanImage.image = pagestoretest::MakePage(1200, 900, [](int x, int y) { return x > 300 && x < 900 && y > 400 && y < 404; });
  openScan.dpi = 300;
  ASSERT_TRUE(storeScanned(true));
  FreeScanImage(&openScanImage);
  ScanList[0].flags |= SCANFLAG_READ_NEXT;
  autoReadPages(true);
  RunMainLoop();
  EXPECT_FALSE(g_events.empty());
  // A read that was started again for the same scan would add further events, so the upper limit
  // of two is what shows that it ran once.
  EXPECT_LE(g_events.size(), 2u);
  EXPECT_EQ(g_events.back(), 1);
  EXPECT_EQ(NumPages, 0);
}

TEST_F(ReadingTask, AMissingStoredScanEndsTheReadAtOnce) {
  AddRecord(5);
  ReadManuscript(0, false);
  RunMainLoop();
  EXPECT_EQ(g_events, (std::vector<int>{1}));
  EXPECT_TRUE(StopReading.load());
  EXPECT_EQ(NumPages, 0);
}

TEST_F(ReadingTask, APageIsReadIntoTheScoreWithTheEventsInOrder) {
  StorePage(2);
  // The budgets of the phases: stave finding's 100 blocks, then the
  // recognisers' from 80 % on: 2 staves in 2 systems, text, slurs and
  // articulation on: (3 + 4 + 12 + 2 + 2) x 5.
  static std::vector<int> g_budgets, g_scoreStaves;
  g_budgets.clear();
  g_scoreStaves.clear();
  // The watch is called at each stage of the read, and returning false lets the read go on. The
  // lambda has no captures, so the lists it fills are static and are cleared before the read.
  g_ReadWatch = [](const char* stage, const stave* staves, int n, const PageArrays&, int) {
    const std::string s = stage;
    if (s == "staves" || s == "heads" || s == "group") g_budgets.push_back(ngreyblocks.load());
    if (s == "group")
      for (int i = 0; i < n; ++i) g_scoreStaves.push_back(staves[i].ingroup);
    return false;
  };
  ReadManuscript(0, false);
  RunMainLoop();
  // Stave finding has its own budget of 100. Heads and group are then each reported once for each
  // of the two systems, which makes four entries of 23 * 5 = 115.
  EXPECT_EQ(g_budgets, (std::vector<int>{100, 115, 115, 115, 115}));
  EXPECT_EQ(g_events, (std::vector<int>{2, 1}));
  ASSERT_EQ(NumPages, 1);
  EXPECT_EQ(ScanList[0].status, SCAN_READ);
  EXPECT_EQ(ScanList[0].flags & SCANFLAG_READ_NEXT, 0u);
  EXPECT_EQ(readScan.nStaves, 2);
  // Two systems of one stave: both show score stave 1 of a score with the
  // invisible page stave before it.
  EXPECT_EQ(g_scoreStaves, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(openScan.nScoreStaves, 2);
  char16_t base[kInstrumentNameUnits];
  Msgs_Lookup(688, base, kInstrumentNameUnits);
  EXPECT_EQ(std::u16string(StaveInstrument[0]), std::u16string(base));
  EXPECT_EQ(InvisibleStave[0], 1);
  EXPECT_EQ(StaveNumLines[1], 5);
  EXPECT_EQ(PageList[0].globalId, ScanList[0].globalId);
  // Each stave slot holds the page's two systems, then the page's and the
  // score's ends.
  const std::vector<uint8_t> slot1 = Slot(1);
  ASSERT_GE(slot1.size(), 2u);
  EXPECT_EQ(slot1[slot1.size() - 2], 0x88);
  EXPECT_EQ(slot1.back(), 0x90);
  EXPECT_GT(StaveSize, 0);
  EXPECT_GT(DocPageSizeX, 0);
  EXPECT_TRUE(BackupExists());
}

TEST_F(ReadingTask, ThreeMarkedScansAreReadInTurnIntoThreePagesAllInTheBackup) {
  for (int staves : {1, 2, 3}) StorePage(staves);
  // Only the first scan is asked for. The other two follow because StorePage marked them to be
  // read next, and StopReading was not set in between.
  ReadManuscript(0, false);
  RunMainLoop();
  ASSERT_EQ(NumPages, 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(PageList[p].globalId, ScanList[p].globalId) << p;
    EXPECT_EQ(ScanList[p].status, SCAN_READ) << p;
  }
  // The backup written as the last page came in holds all three, in order.
  const int32_t ids[] = {PageList[0].globalId, PageList[1].globalId, PageList[2].globalId};
  EmptyManuscriptStore();
  ASSERT_EQ(NumPages, 0);
  outputSaved = true;  // nothing of the emptied score to keep
  ASSERT_TRUE(loadBackup());
  ASSERT_EQ(NumPages, 3);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(PageList[p].globalId, ids[p]) << p;
  // Each of the six systems ends its bar: a barline item stands before each
  // end of a system in slot 1 (the time-signature placeholder that follows
  // every barline opens no bar).
  int systems = 0, closed = 0;
  bool lastWasBarline = false;
  const int version = CurrentScoreVersion.load();
  for (int32_t o = 0; o < manuscriptPtr[1];) {
    const uint8_t b = manuscriptArea[1][o];
    // The marker 0x80 ends a system, so the test of lastWasBarline must come before the update
    // below. The marker itself then sets it to false, as structure markers share the barline's
    // item kind and are excluded, and the next system has to supply a barline of its own.
    if (b == 0x80) {
      ++systems;
      closed += lastWasBarline;
    }
    if (ItemKindOf(b) != kItemTimeSig) lastWasBarline = ItemKindOf(b) == kItemBarline && !IsStructureMarker(b);
    const int len = ItemLengthAt(manuscriptArea[1], manuscriptPtr[1], o, version);
    // A length of zero would leave the offset where it is and the walk would never end.
    ASSERT_GT(len, 0);
    o += len;
  }
  EXPECT_EQ(systems, 6);
  EXPECT_EQ(closed, 6);
}

TEST_F(ReadingTask, ASystemOfTablatureAloneIsWrittenToTheScoresTablatureStave) {
  // A five-line stave and a tablature stave joined at both ends, then the
  // tablature stave alone: three score staves, and the lone stave is the
  // second of them.
  auto lines = [](int y, int top, int count) {
    for (int k = 0; k < count; ++k)
      if (y >= top + k * 20 && y < top + k * 20 + 3) return true;
    return false;
  };
  // The bars at columns 100, 600 and 1096 run unbroken from row 120 to 422, through the five-line
  // stave and the six-line one below it, and join them into one system. The third stave has bars
  // of its own over rows 720 to 822 and so stands alone.
  openScanImage.image = pagestoretest::MakePage(1200, 1000, [&](int x, int y) {
    if (x < 100 || x >= 1100) return false;
    const bool bar = x < 104 || x >= 1096 || (x >= 600 && x < 604);
    if (lines(y, 120, 5) || lines(y, 320, 6) || lines(y, 720, 6)) return true;
    return bar && ((y >= 120 && y < 423) || (y >= 720 && y < 823));
  });
  openScan.dpi = 300;
  ASSERT_TRUE(storeScanned(true));
  ScanList[nScans - 1].flags |= SCANFLAG_READ_NEXT;
  FreeScanImage(&openScanImage);
  static std::vector<int> g_scoreStaves;
  g_scoreStaves.clear();
  g_ReadWatch = [](const char* stage, const stave* staves, int n, const PageArrays&, int) {
    // Heads is reported for each system, but the full stave list is passed every time. Only the
    // first report is kept, giving one entry for each of the three staves.
    if (std::string(stage) == "heads" && g_scoreStaves.empty())
      for (int i = 0; i < n; ++i) g_scoreStaves.push_back(staves[i].ingroup);
    return false;
  };
  ReadManuscript(0, false);
  RunMainLoop();
  ASSERT_EQ(NumPages, 1);
  EXPECT_EQ(g_scoreStaves, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(openScan.nScoreStaves, 3);
  EXPECT_EQ(StaveNumLines[1], 5);
  EXPECT_EQ(StaveNumLines[2], 6);
  EXPECT_EQ(TabStave[2], 1);
  // The tablature slot holds the bars of both systems, the five-line slot
  // those of the first only.
  auto bars = [](int slot) {
    int count = 0;
    const int version = CurrentScoreVersion.load();
    for (int32_t o = 0; o < manuscriptPtr[slot];) {
      const uint8_t b = manuscriptArea[slot][o];
      count += ItemKindOf(b) == kItemBarline && !IsStructureMarker(b);
      const int len = ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], o, version);
      // The lambda returns a value, so ASSERT cannot be used in it; a bad length ends the count
      // instead of looping for ever.
      if (len <= 0) break;
      o += len;
    }
    return count;
  };
  EXPECT_GT(bars(1), 0);
  // Both systems are drawn with the same bars, so a tablature slot holding both systems has twice
  // the bars of the five-line slot, which has those of the first system only.
  EXPECT_EQ(bars(2), 2 * bars(1));
}

TEST_F(ReadingTask, TheHandwrittenModeReadsWithoutTheEngineAndWarnsFirst) {
  static int g_warned;
  g_warned = 0;
  g_ReaderHooks.ShowHandwrittenWarningModalDlg = [] { ++g_warned; };
  // The warning shows once in a run of the program, so an earlier test could have used it up; the
  // reset makes the count of 1 independent of test order.
  ResetHandwrittenWarningForTesting();
  ShowHandwrittenWarning = true;
  g_ReadUsingHNP.store(true);
  StorePage(2);
  ReadManuscript(0, false);
  RunMainLoop();
  g_ReadUsingHNP.store(false);
  EXPECT_EQ(g_warned, 1);
  EXPECT_EQ(g_events, (std::vector<int>{2, 1}));
  ASSERT_EQ(NumPages, 1);
  EXPECT_EQ(readScan.nStaves, 2);
}

TEST_F(ReadingTask, APageOfFourteenStavesIsReadWithItsFirstThirteen) {
  StorePage(14, 140);
  ReadManuscript(0, false);
  RunMainLoop();
  ASSERT_EQ(NumPages, 1);
  EXPECT_EQ(readScan.nStaves, 13);
  // The thirteenth stave starts at 120 + 12 * 140 = 1800 and the fourteenth at 1940, so a
  // tolerance of one row tells them apart.
  EXPECT_NEAR(readScan.staves[12].top, 120 + 12 * 140, 1);  // the thirteenth, not the last
}

TEST_F(ReadingTask, AStopInAnyPhaseLeavesTheScoreAndThePageStoreAsTheyWere) {
  for (const char* stage : {"staves", "heads", "symbols", "group"}) {
    EmptyManuscriptStore();
    // The scan count goes back to 0 so that each round's page is again ScanList[0]. The snapshot
    // of the files is taken after the page is stored, because that file is meant to stay.
    nScans = 0;
    StorePage(1);
    const auto before = StoreFiles();
    static std::string g_stage;
    g_stage = stage;
    // Returning true asks the read to stop, here at the first report of the chosen stage.
    g_ReadWatch = [](const char* s, const stave*, int, const PageArrays&, int) { return g_stage == s; };
    g_events.clear();
    ReadManuscript(0, false);
    RunMainLoop();
    EXPECT_EQ(g_events, (std::vector<int>{1})) << stage;
    EXPECT_EQ(NumPages, 0) << stage;
    for (int s = 0; s < kMaxScoreSlots; ++s) EXPECT_EQ(manuscriptPtr[s], 0) << stage;
    EXPECT_EQ(StoreFiles(), before) << stage;
    EXPECT_EQ(nScans, 1);
    EXPECT_LT(ScanList[0].status, SCAN_LINKED) << stage;
    EXPECT_NE(ScanList[0].flags & SCANFLAG_READ_NEXT, 0u) << stage;
    g_ReadWatch = nullptr;
  }
}

// While the engine is still reading, past its first report: a stop ends the
// read as a stop after it does; a fatal check unwinds the engine, shows its
// message and leaves no read going, so that the next read runs.
TEST_F(ReadingTask, AStopOrAFatalCheckWhileTheEngineRunsChangesNothing) {
  static int g_reports;
  static bool g_fatal;
  for (bool fatal : {false, true}) {
    SCOPED_TRACE(fatal ? "fatal check" : "stop");
    EmptyManuscriptStore();
    nScans = 0;
    StorePage(2);
    const auto before = StoreFiles();
    g_reports = 0;
    g_fatal = fatal;
    g_ReadWatch = [](const char* stage, const stave*, int, const PageArrays&, int) {
      // Other stages neither count nor stop, and the first engine report passes, so the break
      // happens while the engine is in the middle of its work. In the fatal round tm_insist
      // unwinds out of the watch and the return below is not reached.
      if (std::string(stage) != "engine" || ++g_reports < 2) return false;
      if (g_fatal) tm_insist(false);
      return true;
    };
    g_events.clear();
    ReadManuscript(0, false);
    RunMainLoop();
    EXPECT_GE(g_reports, 2);
    EXPECT_EQ(g_events, (std::vector<int>{fatal ? 5 : 1}));
    EXPECT_EQ(Shown(1244), fatal);
    EXPECT_EQ(ReadingThread.load(), 0u);
    EXPECT_EQ(NumPages, 0);
    for (int s = 0; s < kMaxScoreSlots; ++s) EXPECT_EQ(manuscriptPtr[s], 0);
    EXPECT_EQ(StoreFiles(), before);
    EXPECT_LT(ScanList[0].status, SCAN_LINKED);
    g_ReadWatch = nullptr;
    // The program goes on: the page reads now.
    StopReading.store(false);
    g_events.clear();
    ReadManuscript(0, false);
    RunMainLoop();
    EXPECT_EQ(NumPages, 1);
    EXPECT_EQ(g_events, (std::vector<int>{2, 1}));
  }
}

TEST_F(ReadingTask, TextOutlinesFailingStopTheReadWithNothingChanged) {
  StorePage(1);
  const auto before = StoreFiles();
  g_TextRegionSearch = [](const char*, int, int, int, int, int) { return false; };
  ReadManuscript(0, false);
  RunMainLoop();
  // The search function is a global pointer and is put back at once, before any check, so that
  // later reads find text regions again.
  g_TextRegionSearch = findcharsb;
  EXPECT_EQ(g_events, (std::vector<int>{1}));
  EXPECT_TRUE(StopReading.load());
  EXPECT_EQ(ReadingThread.load(), 0u);
  EXPECT_EQ(NumPages, 0);
  for (int s = 0; s < kMaxScoreSlots; ++s) EXPECT_EQ(manuscriptPtr[s], 0);
  EXPECT_EQ(StoreFiles(), before);
  EXPECT_LT(ScanList[0].status, SCAN_LINKED);
}

TEST_F(ReadingTask, TheEnginesFatalCheckClearsTheReadAndShowsItsMessage) {
  ReadingThread.store(1);
  FindingStaves.store(1);
  EXPECT_EQ(environ_protect([] { tm_insist(false); }), ENVIRON_FATAL);
  // Both flags are already clear when environ_protect returns, before the queue is drained. The
  // event and its message are posted to the main loop and appear only after the drain.
  EXPECT_EQ(ReadingThread.load(), 0u);
  EXPECT_EQ(FindingStaves.load(), 0);
  host::DrainMainQueue();
  EXPECT_EQ(g_events, (std::vector<int>{5}));
  EXPECT_TRUE(Shown(1244));
  EXPECT_EQ(HandleReaderEvent(6), kEventNotHandled);
}

// The copy into the score.

class CopyPage : public ReadingTask {
 protected:
  // Builds by hand the state a finished read leaves, so that CopyReadPageToOutput can be called
  // directly on the test's thread. The scan is being read and carries two flags, whose fate the
  // tests check.
  void SetUp() override {
    ReadingTask::SetUp();
    AddRecord(3);
    ScanList[0].status = SCAN_BEING_READ;
    ScanList[0].flags = SCANFLAG_READ_NEXT | SCANFLAG_SELECTED;
    ReadingPage = 0;
    readsome = true;
    readScan.dpi = 300;
    // Converts pixels to units of 0.2 mm: 300 dots to 25.4 mm makes one pixel 0.4233 units. The
    // stave height of 80 becomes 33 after truncation and the page width of 2480 becomes 1049.
    impixtomm0_2 = 254.0 / 300 * 0.5;
    readScan.nStaves = 1;
    readScan.staves[0] = StaveData{};
    readScan.staves[0].left = 100, readScan.staves[0].right = 1100;
    readScan.staves[0].top = 100, readScan.staves[0].bottom = 180, readScan.staves[0].lines = 5;
    readScan.nScoreStaves = 2;
    std::memset(readScan.smallStaveThreshold, 0, sizeof readScan.smallStaveThreshold);
    readScanImage.imageInfo.width = 2480;
    readScanImage.imageInfo.height = 3508;
    g_MadeStaveDataInRead = false;
  }
  // A score of `pages` pages whose page p holds the byte p in every slot.
  void Score(int pages) {
    // Each page takes three bytes in a slot, its own byte and the markers 0x80 and 0x88, so page p
    // starts at offset 3 * p. One 0x90 closes the whole slot, which is the extra byte asked for in
    // the room.
    for (int s = 0; s < kMaxScoreSlots; ++s) {
      ASSERT_TRUE(MoreManMem(s, 3 * pages + 1));
      int32_t& len = manuscriptPtr[s];
      for (int p = 0; p < pages; ++p) {
        PagePtr[p][s] = len;
        manuscriptArea[s][len++] = uint8_t(0x40 + p);  // stands for a page's items
        manuscriptArea[s][len++] = 0x80;
        manuscriptArea[s][len++] = 0x88;
      }
      manuscriptArea[s][len++] = 0x90;
    }
    NumPages = pages;
    for (int p = 0; p < pages; ++p) PageList[p].globalId = 50 + p;
  }
};

TEST_F(CopyPage, IntoAnEmptyScore) {
  PageStreams({0x10, 0x80});
  readPage = 1;
  CopyReadPageToOutput();
  EXPECT_EQ(ReadingThread.load(), 0u);
  ASSERT_EQ(NumPages, 1);
  // The copy adds the page end 0x88 and the score end 0x90 to the page's stream. Slot 0 had no
  // stream, so it gets the two markers alone and stays in step with the other slots.
  EXPECT_EQ(Slot(1), (std::vector<uint8_t>{0x10, 0x80, 0x88, 0x90}));
  EXPECT_EQ(Slot(0), (std::vector<uint8_t>{0x88, 0x90}));
  EXPECT_EQ(StaveSize, int(80 * impixtomm0_2));
  EXPECT_EQ(StaveWidth, int(1000 * impixtomm0_2));
  EXPECT_EQ(DocPageSizeX, int(2480 * impixtomm0_2));
  EXPECT_EQ(DocPageSizeY, int(3508 * impixtomm0_2));
  EXPECT_EQ(openScan.nScoreStaves, 2);
  EXPECT_EQ(ScanList[0].status, SCAN_READ);
  EXPECT_EQ(ScanList[0].flags, uint32_t(SCANFLAG_NOT_EDITED));
  EXPECT_EQ(PageList[0].globalId, ScanList[0].globalId);
  EXPECT_EQ(pageids[0], -1);
  host::DrainMainQueue();
  EXPECT_EQ(g_events, (std::vector<int>{1}));
}

TEST_F(CopyPage, AtTheFrontOfAThreePageScore) {
  Score(3);
  CurrentPage = 2;
  PageStreams({0x10, 0x80});
  // The target page is carried in the scan's flags, its number from bit 16 up. After the copy the
  // request has been met, and the mask 0x00FF0080 checks that it is gone.
  ScanList[0].flags |= SCANFLAG_TARGET_PAGE | (1u << 16);
  readPage = 1;
  CopyReadPageToOutput();
  ASSERT_EQ(NumPages, 4);
  EXPECT_EQ(Slot(2), (std::vector<uint8_t>{0x10, 0x80, 0x88, 0x40, 0x80, 0x88, 0x41, 0x80, 0x88, 0x42, 0x80, 0x88, 0x90}));
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    EXPECT_EQ(PagePtr[0][s], 0);
    // The old first page now begins after the new one: three bytes on in most slots, but one byte
    // on in slot 0, where the new page is only its end marker. The old pages keep their length of
    // three bytes each.
    EXPECT_EQ(PagePtr[1][s], s == 0 ? 1 : 3);
    EXPECT_EQ(PagePtr[3][s], PagePtr[2][s] + 3);
  }
  EXPECT_EQ(PageList[0].globalId, ScanList[0].globalId);
  EXPECT_EQ(PageList[1].globalId, 50);
  EXPECT_EQ(PageList[3].globalId, 52);
  EXPECT_EQ(ScanList[0].flags & 0x00FF0080u, 0u);
  host::DrainMainQueue();  // FinishedRead: the page shown keeps showing
  // Page 2 was on show and a page went in before it, so the same music is now page 3.
  EXPECT_EQ(CurrentPage, 3);
}

TEST_F(CopyPage, NothingWrittenOrAStopLeavesTheScoreAndResetsTheScan) {
  Score(1);
  const std::vector<uint8_t> before = Slot(1);
  PageStreams({0x10, 0x80});
  readsome = false;
  CopyReadPageToOutput();
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(Slot(1), before);
  EXPECT_EQ(ScanList[0].status, SCAN_NOT_READ);
  // When nothing was written both flags go, while after a stop the scan stays selected. In either
  // case the scan returns to unread and the score's bytes are untouched.
  EXPECT_EQ(ScanList[0].flags, 0u);  // neither read next nor selected
  host::DrainMainQueue();

  ScanList[0].status = SCAN_BEING_READ;
  ScanList[0].flags = SCANFLAG_READ_NEXT | SCANFLAG_SELECTED;
  readsome = true;
  StopReading.store(true);
  PageStreams({0x10, 0x80});
  CopyReadPageToOutput();
  EXPECT_EQ(NumPages, 1);
  EXPECT_EQ(Slot(1), before);
  EXPECT_EQ(ScanList[0].status, SCAN_NOT_READ);
  EXPECT_EQ(ScanList[0].flags, uint32_t(SCANFLAG_SELECTED));
  for (int s = 0; s < kMaxScoreSlots; ++s) EXPECT_EQ(manuscriptPtrT[s], 0);
}

// Memory running out at any request for room while the page goes in: the
// score is whole, either with the page or as it was, and a page left out
// resets its scan and stops the read.
TEST_F(CopyPage, MemoryRunningOutAtAnyPointOfTheCopyChangesNothingOrCopiesAll) {
  bool copiedOnce = false;
  int refused = 0;
  for (int room = 0; !copiedOnce && room < 200; ++room) {
    SCOPED_TRACE(room);
    EmptyManuscriptStore();
    Score(1);
    std::vector<std::vector<uint8_t>> before;
    for (int s = 0; s < kMaxScoreSlots; ++s) before.push_back(Slot(s));
    PageStreams({0x10, 0x80});
    ScanList[0].status = SCAN_BEING_READ;
    ScanList[0].flags = SCANFLAG_READ_NEXT;
    readsome = true;
    readPage = 2;
    StopReading.store(false);
    // The limit is set only after the score and the streams are built, so a refusal can hit
    // nothing but the copy. It rises by one each round until the copy succeeds, and -1 lifts it
    // before the checks.
    ManStore_FailGrowthsForTesting(room);
    CopyReadPageToOutput();
    ManStore_FailGrowthsForTesting(-1);
    host::DrainMainQueue();
    if (NumPages == 2) {
      copiedOnce = true;
      EXPECT_EQ(Slot(1), (std::vector<uint8_t>{0x40, 0x80, 0x88, 0x10, 0x80, 0x88, 0x90}));
      EXPECT_EQ(ScanList[0].status, SCAN_READ);
      continue;
    }
    ASSERT_EQ(NumPages, 1);
    for (int s = 0; s < kMaxScoreSlots; ++s) EXPECT_EQ(Slot(s), before[size_t(s)]) << s;
    EXPECT_EQ(PagePtr[0][1], 0);
    EXPECT_TRUE(StopReading.load());
    EXPECT_EQ(ScanList[0].status, SCAN_NOT_READ);
    ++refused;
  }
  EXPECT_TRUE(copiedOnce);
  // At least two rounds must have been refused, which shows that the copy was interrupted at more
  // than one point and restored each time.
  EXPECT_GT(refused, 1);
}

TEST_F(CopyPage, SmallStavesTakeTheStaveSizeFromTheirSpacing) {
  readScan.smallStaveThreshold[5] = 100;  // the page's stave counts as small
  PageStreams({0x10, 0x80});
  readPage = 1;
  CopyReadPageToOutput();
  // For a small stave the size is four times the spacing instead of the measured height. It is
  // truncated once in pixels and again after the conversion, and both truncations are needed to
  // match.
  EXPECT_EQ(StaveSize, int(int(4 * calcStaveGapDbl(readScan.staves, 1, 0)) * impixtomm0_2));
}

TEST_F(CopyPage, AThirdOfBarsOfBadTimingWarnsOfTheAccuracy) {
  static int g_bad;
  static int g_calls;
  g_CopyPageHooks.reportBadTiming = [](int, int* bars, int* bad, bool* time) {
    ++g_calls;
    *bars = 10;
    *bad = g_bad;
    *time = true;
    return true;
  };
  // Of 10 bars, 3 bad ones raise the warning and 2 do not. With the preference off the timing
  // report is not even asked for, which the call count of 0 shows.
  const struct { bool preference; int bad; bool warned; } cases[] = {{true, 3, true}, {true, 2, false}, {false, 9, false}};
  for (const auto& c : cases) {
    ShowAccuracyWarning = c.preference;
    g_bad = c.bad;
    g_calls = 0;
    ScanList[0].flags = 0;
    isExcessiveErrors();
    EXPECT_EQ((ScanList[0].flags & SCANFLAG_ACCURACY_WARNING) != 0, c.warned) << c.bad;
    EXPECT_EQ(g_calls, c.preference ? 1 : 0);
  }
}

}  // namespace

namespace {

int g_warnings = 0;

TEST(ReadingWarning, TheHandwrittenWarningShowsOnceARunAndNeverWithThePreferenceOff) {
  g_ReaderHooks = ReaderHooks();
  g_ReaderHooks.ShowHandwrittenWarningModalDlg = [] { ++g_warnings; };
  ResetHandwrittenWarningForTesting();
  ShowHandwrittenWarning = false;
  // The call with the preference off must not use up the one showing of the run: the warning still
  // appears once it is switched on, and the second call after that adds nothing.
  ShowHandwrittenWarningMessage();
  EXPECT_EQ(g_warnings, 0);
  ShowHandwrittenWarning = true;
  ShowHandwrittenWarningMessage();
  ShowHandwrittenWarningMessage();
  EXPECT_EQ(g_warnings, 1);
  g_ReaderHooks = ReaderHooks();
}

}  // namespace
