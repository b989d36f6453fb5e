/*
 * Runs FindStaves against a fake engine, so that what it makes of the engine's staves can be
 * checked apart from any real recognition. A test fills g_fake, draws just enough ink for the case
 * and calls Find, which lends the bitmap to readScan; the results are then read from the stave
 * records, the line tables, the flags of scan 0 and the list of dodgy pages. That state is global,
 * so the fixture resets it around each test, and tests that loop reset the flags themselves. The
 * last two tests need no engine and pass hand-made records straight to the resolution advice and
 * the one-line spacing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bitmap.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "reading/StaveFinding.h"

using readingtest::Bitmap;

namespace {

// An engine whose staves are given: straight lines `gap` apart.
struct FakeStave {
  // Line k lies at row top + k * gap over the whole width. {5, 0, 100, 900, 100, 20} is thus five
  // lines of system 0 on columns 100 to 900, at rows 100, 120, 140, 160 and 180.
  int lines, system, left, right, top, gap;
};
std::vector<FakeStave> g_fake;
int g_inits = 0;
int g_initResult = 0;
// Stays -1 until the engine is handed a page, which tells "not called" from a plain 0.
int g_dotted = -1;
int g_findResult = 0;

// The entries are matched by position, so their order must follow StaveFinderEngine. The lambdas
// capture nothing, as they must to become plain function pointers, and so work on the globals
// above. The constants 2048 and 512 are 2 px and half a pixel in units of 1/1024, from which the
// thickness of 3 checked below comes.
const StaveFinderEngine kFake = {
    [] { return ++g_inits, g_initResult; },
    [](const unsigned char*, int, int, int dotted) -> const char* { return g_dotted = dotted, nullptr; },
    [](int, void (*)(int), int (*)(int)) { return g_findResult; },
    [] { return int(g_fake.size()); },
    [](int s) { return g_fake[size_t(s)].lines; },
    [](int s) { return g_fake[size_t(s)].system; },
    [](int s) { return g_fake[size_t(s)].left; },
    [](int s) { return g_fake[size_t(s)].right; },
    [](int s, int line, int) { return g_fake[size_t(s)].top + line * g_fake[size_t(s)].gap; },
    [](int) { return 2048; },
    [](int) { return 512; },
    [] {},
};

class StaveFinding : public ::testing::Test {
 protected:
  // Sets up a single selected scan at index 0 as the page being read, at 300 dpi. Clearing its
  // record also clears the message flag and the reason that Pending and Reason look at.
  void SetUp() override {
    SetStaveFinderEngine(&kFake);
    g_fake.clear();
    g_inits = 0;
    g_initResult = 0;
    g_findResult = 0;
    nScans = 1;
    ScanList[0] = ScanRecord{};
    ScanList[0].flags = SCANFLAG_SELECTED;
    ReadingPage = 0;
    nDodgyPages = 0;
    readScan.dpi = 300;
  }
  // The bitmap is a local of the test body and is gone by now, so readScan must not keep pointing
  // at its bits.
  void TearDown() override {
    SetStaveFinderEngine(nullptr);
    SetPageBits(&readScan, PageBits{});
    nScans = 0;
  }
  // FindStaves takes the width in 32-bit words and the height in rows, both less one: a bitmap 100
  // rows high is passed as 99. The bitmap must outlive any later use of readScan in the test.
  bool Find(const Bitmap& b, stave* st, int* n) {
    SetPageBits(&readScan, b.View());
    return FindStaves(reinterpret_cast<const char*>(b.bits.data()), b.rowBytes / 4 - 1, b.height - 1, st, n,
                      &readScan);
  }
  // The reason is a number in bits 8 to 15 of the scan's flags, apart from the bit that says a
  // message is waiting.
  static int Reason() { return int((ScanList[0].flags >> 8) & 0xFF); }
  static bool Pending() { return (ScanList[0].flags & SCANFLAG_STAVE_MESSAGE) != 0; }
};

TEST_F(StaveFinding, BlankPageLeavesTheEngineAlone) {
  Bitmap b(200, 100);
  stave st[13];
  // Starts at a wrong count, so that the 0 below shows FindStaves wrote it even when it gave up
  // early.
  int n = 5;
  EXPECT_FALSE(Find(b, st, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(g_inits, 0);
  EXPECT_FALSE(Pending());
}

TEST_F(StaveFinding, EngineSetUpFailureFindsNothing) {
  Bitmap b(200, 100);
  // One pixel of ink gets past the blank-page exit, and the stave queued below makes sure that a
  // count of 0 comes from the failed set-up.
  b.Set(10, 10);
  g_initResult = 1;
  g_fake.push_back({5, 0, 0, 100, 10, 12});
  stave st[13];
  int n = 5;
  EXPECT_FALSE(Find(b, st, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(g_inits, 1);
}

TEST_F(StaveFinding, AFinderEndingWithoutStavesMarksThePageAndAStoppedOneDoesNot) {
  // A page of ink without staves (text, a picture): the finder's finishing
  // step fails, and the scan carries the no-staves message.
  const struct { int result; bool pending; } cases[] = {{kFinderFinishFailed, true}, {1, false}};
  for (const auto& c : cases) {
    Bitmap b(200, 100);
    b.Set(10, 10);
    ScanList[0].flags = SCANFLAG_SELECTED;
    nDodgyPages = 0;
    g_findResult = c.result;
    stave st[13];
    int n = 5;
    EXPECT_FALSE(Find(b, st, &n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Pending(), c.pending) << c.result;
    // The reason is recorded in both cases; only the failed finishing step also raises the message
    // and lists the page as dodgy.
    EXPECT_EQ(Reason(), kReasonNoStaves) << c.result;
    EXPECT_EQ(nDodgyPages, c.pending ? 1 : 0) << c.result;
  }
}

TEST_F(StaveFinding, AtMostThirteenStavesEachASystemWithoutJoiningInk) {
  // 13 fit; with 15 the last two are not read and the scan says so.
  for (int found : {13, 15}) {
    Bitmap b(1000, 3000);
    b.Set(500, 5);
    g_fake.clear();
    for (int i = 0; i < found; ++i) g_fake.push_back({5, i, 100, 900, 100 + i * 180, 20});
    ScanList[0].flags = SCANFLAG_SELECTED;
    nDodgyPages = 0;
    stave st[13];
    int n = 0;
    EXPECT_TRUE(Find(b, st, &n));
    ASSERT_EQ(n, 13);
    for (int i = 0; i < 13; ++i) {
      EXPECT_EQ(st[i].group, i);
      EXPECT_EQ(st[i].y1, 100 + i * 180);
      EXPECT_EQ(st[i].y2, 180 + i * 180);
      EXPECT_EQ(st[i].thick, 3);  // 2 px and half a pixel of edge spread, rounded up
      EXPECT_EQ(st[i].splitxen, -1);
      EXPECT_TRUE(readScan.hasLineTable[i]);
    }
    EXPECT_EQ(readScan.lineTables[12][4][1023], 80);
    EXPECT_EQ(Pending(), found > 13) << found;
    EXPECT_EQ(Reason(), found > 13 ? kReasonTooManyStaves : 0) << found;
    EXPECT_EQ(nDodgyPages, found > 13 ? 1 : 0);
  }
}

TEST_F(StaveFinding, SystemsNeedInkAcrossNineTenthsOfTheGap) {
  // Stave 0's bottom line at row 180; stave 1's top at 240: 60 rows.
  for (int rows : {55, 53}) {
    Bitmap b(1000, 600);
    // The ink runs down the staves' left end from just under stave 0. Nine tenths of 60 rows is
    // 54, so 55 rows join the two staves and 53 do not.
    for (int y = 181; y < 181 + rows; ++y) b.Set(100, y);
    g_fake = {{5, 0, 100, 900, 100, 20}, {5, 0, 100, 900, 240, 20}};
    stave st[13];
    int n = 0;
    ASSERT_TRUE(Find(b, st, &n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(st[1].group, rows == 55 ? 0 : 1) << rows;
    // The engine put both staves in its system 0, which is stored as 1; the ink decides only the
    // group.
    EXPECT_EQ(st[1].ingroup, 1);  // as the engine numbered its systems
  }
}

TEST_F(StaveFinding, TouchingStavesOpenASystemAndDottedLinesReachTheEngine) {
  Bitmap b(1000, 600);
  b.Box(100, 100, 101, 400);  // ink all the way down the left ends
  g_fake = {{5, 0, 100, 900, 100, 20}, {5, 0, 100, 900, 180, 20}};  // stave 1 starts on stave 0's bottom
  // The fixture does not reset this switch, so the test turns it off again after the call.
  g_ReadingDottedStavelinePaper = true;
  stave st[13];
  int n = 0;
  ASSERT_TRUE(Find(b, st, &n));
  g_ReadingDottedStavelinePaper = false;
  ASSERT_EQ(n, 2);
  // From row 180 to row 180 there is no gap to measure ink in, so stave 1 opens a system of its
  // own despite the unbroken ink.
  EXPECT_EQ(st[1].group, 1);
  EXPECT_EQ(g_dotted, 1);
}

TEST_F(StaveFinding, HalvesOfAStaveBecomeOneRecord) {
  Bitmap b(1000, 400);
  b.Set(10, 10);
  // The halves lie side by side and two rows apart, at 100 to 180 and 98 to 178. The joined record
  // spans 98 to 180, and the split fields keep the inner ends, 480 and 520.
  g_fake = {{5, 0, 100, 480, 100, 20}, {5, 0, 520, 900, 98, 20}};
  stave st[13];
  int n = 0;
  ASSERT_TRUE(Find(b, st, &n));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(st[0].xst, 100);
  EXPECT_EQ(st[0].xen, 900);
  EXPECT_EQ(st[0].y1, 98);
  EXPECT_EQ(st[0].y2, 180);
  EXPECT_EQ(st[0].splitxen, 480);
  EXPECT_EQ(st[0].splitxst, 520);
  EXPECT_LT(st[0].splitxen, st[0].splitxst);
  EXPECT_EQ(readScan.lineTables[0][0][0], 2);     // the left half
  EXPECT_EQ(readScan.lineTables[0][0][1000], 0);  // the right half
}

TEST_F(StaveFinding, StavesOfFewLinesGoWithTheirTables) {
  Bitmap b(1000, 1000);
  b.Set(10, 10);
  g_fake = {{5, 0, 100, 900, 100, 20}, {1, 1, 100, 900, 300, 20}, {5, 2, 100, 900, 500, 25}};
  stave st[13];
  int n = 0;
  ASSERT_TRUE(Find(b, st, &n));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(st[1].y1, 500);
  // The third stave moved up to index 1 and its table with it: 4 * 25 = 100, where a table left
  // behind would not fit.
  EXPECT_EQ(readScan.lineTables[1][4][500], 100);
  EXPECT_TRUE(Pending());
  EXPECT_EQ(Reason(), kReasonStavesRemoved);
  EXPECT_EQ(nDodgyPages, 0);

  g_fake = {{1, 0, 100, 900, 300, 20}};
  // Finding staves and then dropping them all still returns true with a count of 0, so callers
  // have to look at the count as well. Only now does the page become a dodgy one.
  ASSERT_TRUE(Find(b, st, &n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(Pending());
  EXPECT_EQ(nDodgyPages, 1);
}

TEST_F(StaveFinding, SmallStavesMarkTheScanForResolution) {
  Bitmap b(1000, 1000);
  b.Set(10, 10);
  g_fake = {{5, 0, 100, 900, 100, 9}, {5, 1, 100, 900, 400, 9}};
  stave st[13];
  int n = 0;
  ASSERT_TRUE(Find(b, st, &n));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Reason(), kReasonResolution);
  EXPECT_EQ(nDodgyPages, 1);
  EXPECT_EQ(DodgyPage[0], 0);
}

// The expected advice is put together from the same message table, so the test fixes which
// messages appear and in what order, not their wording.
std::u16string Text(int msg) {
  char16_t buf[512];
  Msgs_Lookup(int16_t(msg), buf, 512);
  return buf;
}

// Five-line records that differ only in height; all other fields are zero.
std::vector<stave> Heights(const std::vector<int>& hs) {
  std::vector<stave> v;
  for (int h : hs) {
    stave s{};
    s.nlines = 5;
    s.y1 = 100;
    s.y2 = int16_t(100 + h);
    v.push_back(s);
  }
  return v;
}

TEST(ResolutionCheck, AdviceNamesTheStavesAndTheResolution) {
  justscanned = true;
  char16_t text[400];
  const auto tall = Heights({80, 80});
  EXPECT_TRUE(checkResolution(text, 400, tall.data(), 2, 300));
  EXPECT_TRUE(checkResolution(text, 400, nullptr, 0, 300));

  const auto all = Heights({39, 39});
  EXPECT_FALSE(checkResolution(text, 400, all.data(), 2, 300));
  // When every stave is too small no stave numbers are listed. The middle message changes with the
  // scan's dpi: 503 at 300, 501 at 150.
  EXPECT_EQ(std::u16string(text), Text(498) + u" " + Text(503) + u" " + Text(508));

  const auto lowDpi = Heights({30});
  EXPECT_FALSE(checkResolution(text, 400, lowDpi.data(), 1, 150));
  EXPECT_EQ(std::u16string(text), Text(498) + u" " + Text(501) + u" " + Text(508));

  // Indices 1, 2, 3 and 6 are under the limit. Counted from one and with runs joined, they read
  // "2-4, 7".
  const auto some = Heights({80, 35, 36, 38, 80, 80, 37});
  EXPECT_FALSE(checkResolution(text, 400, some.data(), 7, 200));
  EXPECT_EQ(std::u16string(text),
            Text(505) + u" 2-4, 7 " + Text(499) + u" " + Text(502) + u" " + Text(508));
  const auto one = Heights({80, 35});
  EXPECT_FALSE(checkResolution(text, 400, one.data(), 2, 72));  // c = 82: 100 dpi
  EXPECT_EQ(std::u16string(text), Text(506) + u" 2 " + Text(500) + u" " + Text(504) + u"100 " + Text(507));
  // Without a buffer the call still gives its verdict.
  EXPECT_FALSE(checkResolution(nullptr, 0, some.data(), 7, 200));

  // A short buffer is filled to its end and no further.
  char16_t small[12];
  // A size of 11 leaves room for ten characters and the terminator at index 10, so this mark at
  // index 11 must survive.
  small[11] = u'#';
  EXPECT_FALSE(checkResolution(small, 11, some.data(), 7, 200));
  EXPECT_EQ(std::u16string(small).size(), 10u);
  EXPECT_EQ(small[11], u'#');

  // 400 dpi already: nothing to propose.
  EXPECT_FALSE(checkResolution(text, 400, lowDpi.data(), 1, 400));
  EXPECT_EQ(std::u16string(text), u"");
}

TEST(OneLineStaves, SpacingFromDpiOrTheEnginesHeads) {
  auto st = Heights({0, 0});
  st[0].nlines = st[1].nlines = 1;
  st[0].thick = 3;
  SetStaveGapForOneLineStaves(st.data(), 2, 300, 0, 0);
  EXPECT_DOUBLE_EQ(st[0].gap1, 25.0);
  SetStaveGapForOneLineStaves(st.data(), 2, 300, 60, 3);  // 20-px heads on 3-px lines
  EXPECT_DOUBLE_EQ(st[0].gap1, 22.0);
  // The spacing goes into the first stave alone; the second keeps its 0.
  EXPECT_DOUBLE_EQ(st[1].gap1, 0.0);
  auto mixed = Heights({80, 0});
  mixed[1].nlines = 1;
  SetStaveGapForOneLineStaves(mixed.data(), 2, 300, 0, 0);
  // One five-line stave on the page is enough for the one-line stave to be given no gap1.
  EXPECT_DOUBLE_EQ(mixed[1].gap1, 0.0);
}

}  // namespace
