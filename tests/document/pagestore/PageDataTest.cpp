// Page-data files: sizes, every version read, limits, and the load rules of
// the shown page.
#include "document/PageData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "platform/Helpers.h"
#include "platform/ReadingState.h"
#include "StoreFixture.h"
#include "support/core/Files.h"

using namespace pagestoretest;
using Bytes = std::vector<uint8_t>;

namespace {

// The values follow from i, so a test can name the stave it expects: i = 2 gives top 500 and i =
// 12 gives left 112. Members not set here, such as gapStart and gapEnd, keep the defaults of
// StaveData.
StaveData Stave(int i, int lines) {
  StaveData s;
  s.left = int16_t(100 + i);
  s.top = int16_t(200 + 150 * i);
  s.right = int16_t(2300 - i);
  s.bottom = int16_t(s.top + 80);
  s.system = int16_t(i / 2);
  s.lines = int16_t(lines);
  s.thickness = 3;
  s.midX = 1200;
  s.midTop = int16_t(s.top + 2);
  s.rightTop = int16_t(s.top + 4);
  s.kind = lines == 5 ? 0 : 1;
  s.lineGap = 0;
  return s;
}

// A page of `n` staves of five lines, every one with a line table.
void FillRecord(readscanattr* r, int n, int rects) {
  // Nothing here checks the counts, so n and rects must fit the arrays of the record.
  r->nStaves = n;
  for (int i = 0; i < n; ++i) {
    r->staves[i] = Stave(i, 5);
    r->hasLineTable[i] = 1;
    r->irregular[i] = uint8_t(i % 2);
    // Stave 1 has 300 taken off its samples, so its first one is 0 + 0 - 3 - 300 = -303. That
    // shows whether the sign survives the 16-bit storage.
    for (int l = 0; l < 5; ++l)
      for (int k = 0; k < kLineTableSamples; ++k)
        r->lineTables[i][l][k] = int16_t(l * 20 + (k % 7) - 3 - (i == 1 ? 300 : 0));
  }
  // Rectangle 0 has y1 = -5 to cover negative coordinates. Confidence rises by 0.25 a rectangle,
  // so rectangle 9 has x1 = 90 and confidence 2.25.
  r->nObjRects = int16_t(rects);
  for (int i = 0; i < rects; ++i) {
    r->objRects[i] = ObjRect{int16_t(10 * i), int16_t(10 * i + 8), int16_t(-5 + i), int16_t(40)};
    r->objConfidence[i] = 0.25f * float(i);
  }
  r->pageWidth = 1050;
  r->pageHeight = 1485;
}

// Page data as an older version wrote it (the writer of the tests).
Bytes OldFile(int version, const std::vector<StaveData>& staves, bool tables, int rects,
              int32_t scoreId) {
  // The bytes are put together by hand instead of through EncodePageData, so the decoder is
  // checked against a second description of the format. Words are four bytes, low byte first.
  Bytes b;
  auto w = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  // The stave count sits in the low byte and the version in the next one: 14 staves in version 6
  // start with 0E 06 00 00.
  w(uint32_t(staves.size()) + uint32_t(version) * 256);
  for (const StaveData& s : staves) {
    // The file keeps left, right, top, bottom, which is not the order Stave() fills them in. The
    // cast through int32_t carries the sign into the four-byte word, and the eleven values take 44
    // bytes.
    for (int16_t v : {s.left, s.right, s.top, s.bottom, s.spare, s.system, s.lines, s.thickness,
                      s.midX, s.midTop, s.rightTop})
      w(uint32_t(int32_t(v)));
    if (version >= 1) w(uint32_t(s.kind));
    if (version >= 3) {
      // The gap goes out as the raw bits of a double, low word first. It is fixed at 25.0 whatever
      // s.lineGap holds, so a reader that skips the field is noticed.
      uint64_t bits;
      const double gap = 25.0;
      std::memcpy(&bits, &gap, 8);
      w(uint32_t(bits));
      w(uint32_t(bits >> 32));
    }
    if (version >= 4) {
      // A flag is one byte in versions 4 and 5 and a whole word from version 6. Reading the wrong
      // width would put everything after it out of step.
      auto flag = [&](uint32_t v) {
        if (version >= 6) w(v);
        else b.push_back(uint8_t(v));
      };
      flag(tables ? 1 : 0);
      if (tables) {
        // The second flag, for an irregular stave, is present only when a line table follows.
        flag(1);
        // Version 4 has 256 samples a line, later ones 1,024. Samples are two bytes, high byte
        // first, unlike the words around them. A five-line stave of version 6 thus takes 44 + 4 +
        // 8 + 4 + 4 + 10,240 + 8 = 10,312 bytes.
        const int samples = version == 4 ? 256 : 1024;
        for (int l = 0; l < s.lines; ++l)
          for (int k = 0; k < samples; ++k) {
            b.push_back(0);
            b.push_back(uint8_t(k % 200));
          }
      }
    }
    if (version >= 6) {
      w(uint32_t(int32_t(s.gapStart)));
      w(uint32_t(int32_t(s.gapEnd)));
    }
  }
  w(uint32_t(rects));
  for (int i = 0; i < rects; ++i)
    for (int v : {i, i + 5, 7, 9}) w(uint32_t(v));
  w(uint32_t(scoreId));
  // Confidences are kept in thousandths, so 1500 reads back as 1.5. They come after the score id,
  // not beside their rectangles, and are followed by page width, page height and the origin, here
  // 10 and -5.
  if (version >= 2) {
    for (int i = 0; i < rects; ++i) w(1500);
    for (uint32_t v : {1000u, 1400u, 10u, uint32_t(-5)}) w(v);
  }
  return b;
}

// A refused file gives a null pointer, so one assertion on the result tells refusal from success.
std::unique_ptr<PageDataIn> Decode(const Bytes& b, bool stavesOnly = false) {
  auto in = std::make_unique<PageDataIn>();
  if (!DecodePageData(b.data(), b.size(), stavesOnly, in.get())) return nullptr;
  return in;
}

}  // namespace

// The expected size is 4 for the header, 3 * 10,312 for the staves, 4 + 10 * 16 for the
// rectangles, 4 for the score id, 10 * 4 for the confidences and 16 for page size and origin:
// 31,164 bytes.
TEST(PageDataBytes, SizesAreThoseOfTheFormat) {
  auto r = std::make_unique<readscanattr>();
  FillRecord(r.get(), 3, 10);
  PageDataOut out;
  out.staves = r->staves;
  out.nStaves = 3;
  out.hasLineTable = r->hasLineTable;
  out.irregular = r->irregular;
  out.lineTables = r->lineTables;
  out.rects = r->objRects;
  out.confidence = r->objConfidence;
  out.nRects = 10;
  Bytes bytes;
  ASSERT_TRUE(EncodePageData(out, &bytes));
  EXPECT_EQ(bytes.size(), 31164u);

  // With no staves and no rectangles, 28 bytes remain: header, rectangle count, score id and the
  // four closing words. The 6 in the second byte is the version.
  PageDataOut empty;
  empty.scoreId = 77;
  ASSERT_TRUE(EncodePageData(empty, &bytes));
  EXPECT_EQ(bytes, (Bytes{0, 6, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0}));
}

TEST(PageDataBytes, Version6RoundTrips) {
  auto r = std::make_unique<readscanattr>();
  FillRecord(r.get(), 3, 10);
  r->staves[2].lineGap = 12.5;
  r->staves[2].gapStart = 800;
  r->staves[2].gapEnd = 900;
  // A stave without a table ahead of two that have one makes the reader go by the flag, since the
  // staves now differ in length.
  r->hasLineTable[0] = 0;
  r->objConfidence[3] = -2.0f;  // clamped to 0
  PageDataOut out;
  out.staves = r->staves;
  out.nStaves = 3;
  out.hasLineTable = r->hasLineTable;
  out.irregular = r->irregular;
  out.lineTables = r->lineTables;
  out.rects = r->objRects;
  out.confidence = r->objConfidence;
  out.nRects = 10;
  out.scoreId = -123456;
  out.pageWidth = 1050;
  out.pageHeight = 1485;
  out.originX = 10;
  out.originY = -5;
  Bytes bytes;
  ASSERT_TRUE(EncodePageData(out, &bytes));
  auto in = Decode(bytes);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->version, 6);
  ASSERT_EQ(in->nStaves, 3);
  for (int i = 0; i < 3; ++i) {
    // This compares 24 bytes from left onwards in one go, so it relies on the 16-bit members lying
    // together there. The gap members lie outside that range and are compared one by one.
    EXPECT_EQ(std::memcmp(&in->staves[i].left, &r->staves[i].left, 24), 0) << i;
    EXPECT_EQ(in->staves[i].lineGap, r->staves[i].lineGap);
    EXPECT_EQ(in->staves[i].gapStart, r->staves[i].gapStart);
    EXPECT_EQ(in->staves[i].gapEnd, r->staves[i].gapEnd);
    EXPECT_EQ(in->hasLineTable[i], r->hasLineTable[i]);
  }
  EXPECT_EQ(in->irregular[1], 1);
  EXPECT_EQ(std::memcmp(in->lineTables[1], r->lineTables[1], 5 * 1024 * 2), 0);
  ASSERT_EQ(in->nRects, 10);
  EXPECT_EQ(in->rects[9].x1, 90);
  EXPECT_EQ(in->rects[0].y1, -5);
  EXPECT_FLOAT_EQ(in->confidence[9], 2.25f);
  EXPECT_FLOAT_EQ(in->confidence[3], 0.0f);
  EXPECT_EQ(in->scoreId, -123456);
  EXPECT_EQ(in->originY, -5);
  EXPECT_EQ(in->pageHeight, 1485);
}

// One stave goes through all seven versions, and a field that a version lacks must come back as
// its default: kind 0 before version 1, gap 0.0 before 3, no line table before 4.
TEST(PageDataBytes, EveryOlderVersionIsRead) {
  StaveData s = Stave(0, 5);
  s.kind = 2;
  for (int version = 0; version <= 6; ++version) {
    auto in = Decode(OldFile(version, {s}, true, 2, 99));
    ASSERT_TRUE(in) << version;
    ASSERT_EQ(in->nStaves, 1);
    const StaveData& got = in->staves[0];
    EXPECT_EQ(got.left, s.left);
    EXPECT_EQ(got.rightTop, s.rightTop);
    EXPECT_EQ(got.kind, version >= 1 ? 2 : 0) << version;
    EXPECT_EQ(got.lineGap, version >= 3 ? 25.0 : 0.0) << version;
    EXPECT_EQ(in->hasLineTable[0], version >= 4 ? 1 : 0) << version;
    EXPECT_EQ(got.gapStart, -1);
    EXPECT_EQ(got.gapEnd, -1);
    EXPECT_EQ(in->samplesRead, version == 4 ? 256 : version >= 5 ? 1024 : 0);
    if (version >= 4) {
      // Sample 255 of the last line holds 255 % 200 = 55. It is the very last sample of a version
      // 4 table, so it is right only if all five lines were read at 256 samples each.
      EXPECT_EQ(in->lineTables[0][4][255], 55);
    }
    EXPECT_EQ(in->nRects, 2);
    EXPECT_EQ(in->scoreId, 99);
    EXPECT_EQ(in->hasPageSize, version >= 2);
    EXPECT_FLOAT_EQ(in->confidence[1], version >= 2 ? 1.5f : 0.0f);
  }
}

TEST(PageDataBytes, StavesPastThe13thAndRectanglesPast4096AreDropped) {
  std::vector<StaveData> staves;
  // The 14th stave has six lines, so it is longer than the others. It is dropped, but the reader
  // must still skip it by its own line count to find the rectangles.
  for (int i = 0; i < 14; ++i) staves.push_back(Stave(i, i == 13 ? 6 : 5));
  auto in = Decode(OldFile(6, staves, true, 5000, 31));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->fileStaves, 14);
  EXPECT_EQ(in->nStaves, 13);
  EXPECT_EQ(in->staves[12].left, 112);
  EXPECT_EQ(in->fileRects, 5000);
  EXPECT_EQ(in->nRects, 4096);
  EXPECT_EQ(in->rects[4095].x1, 4095);
  EXPECT_EQ(in->scoreId, 31) << "read in step after the dropped rectangles";
  // The origin lies behind the confidences, so this value is right only if all 5,000 of them were
  // passed over, not just the 4,096 that are kept.
  EXPECT_EQ(in->originX, 10);
}

TEST(PageDataBytes, DamagedFilesAreRefused) {
  const StaveData five = Stave(0, 5);
  StaveData seven = five;
  seven.lines = 7;
  StaveData negative = five;
  negative.lines = -1;
  const Bytes good = OldFile(6, {five}, true, 3, 1);
  Bytes hugeCount = OldFile(6, {five}, true, 0, 1);
  // With no rectangles the file ends in the count (4), the score id (4) and the closing words
  // (16), which places the count 24 bytes from the end.
  const size_t at = hugeCount.size() - 4 - 4 - 16;  // the rectangle count
  // The count becomes 0x40000000. Times 16 bytes that is 2^34, which is 0 in 32 bits, so a size
  // check done in 32-bit arithmetic would let it through.
  hugeCount[at + 3] = 0x40;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a stave of 7 lines", OldFile(6, {seven}, true, 0, 1)},
      {"a negative line count", OldFile(6, {negative}, false, 0, 1)},
      {"an unknown version", OldFile(7, {five}, false, 0, 1)},
      {"cut inside a line table", Bytes(good.begin(), good.begin() + 2000)},
      {"cut before the origin", Bytes(good.begin(), good.end() - 3)},
      {"a rectangle count past the end", hugeCount},
      {"empty", {}},
  };
  // The file with seven lines carries all seven tables in full, so it is the line limit that
  // refuses it and not a lack of bytes.
  for (const auto& c : cases) EXPECT_FALSE(Decode(c.file)) << c.what;

  auto r = std::make_unique<readscanattr>();
  FillRecord(r.get(), 1, 0);
  r->staves[0].lines = 7;
  PageDataOut out;
  out.staves = r->staves;
  out.nStaves = 1;
  Bytes bytes;
  EXPECT_FALSE(EncodePageData(out, &bytes));
  out.staves = nullptr;
  out.nStaves = 0;
  // rects is still null here, so the limit of 4,096 has to be checked before a rectangle is read.
  out.nRects = 4097;
  EXPECT_FALSE(EncodePageData(out, &bytes));
}

// The fixture has one scan with store number 37. Folders take 32 numbers each and names are in
// hexadecimal: 37 / 32 = 1 gives Dir0001, and 37 = 0x25 gives Data0025. The TDir folder holds the
// working copy of the same data.
struct PageDataFileTest : StoreTest {
  void SetUp() override {
    StoreTest::SetUp();
    AddRecord(37);
    currScan = 0;
  }
  fs::path Stored() { return Store() / "Dir0001" / "Data0025"; }
  fs::path Working() { return Store() / "TDir0001" / "Data0025"; }
  // The open score's page 1 read from the scan.
  void LinkPage() {
    // Page 1 is entry 0 in these arrays. The page and the scan are tied by the store number and
    // the global id, and the score id 555 is what the page data must match for the page to be
    // editable.
    NumPages = 1;
    CurrentPage = 1;
    PageList[0] = PageListEntry{37, 300, ScanList[0].globalId};
    pageids[0] = ScanList[0].globalId;
    ScoreId[0] = 555;
    StaveSize = 20;
  }
};

TEST_F(PageDataFileTest, TheStavesOfAScanAreStoredAndLoadedBack) {
  FillRecord(&openScan, 3, 0);
  storeStaveData(false, nullptr);
  EXPECT_EQ(fs::file_size(Stored()), 4u + 3 * 10312 + 4 + 4 + 16);
  // Clearing the count first proves that the staves below come from the file and not from memory.
  openScan.nStaves = 0;
  int index = 0;
  loadStaveData(nullptr, &index);
  EXPECT_EQ(openScan.nStaves, 3);
  EXPECT_EQ(openScan.staves[2].top, 500);
}

TEST_F(PageDataFileTest, StoringTheScansStavesDropsAStaleWorkingCopy) {
  testsupport::WriteFileBytes(Working(), {0, 6, 0, 0});
  FillRecord(&openScan, 1, 0);
  LinkPage();
  storeStaveData(false, nullptr);
  EXPECT_TRUE(fs::exists(Working())) << "the working copy of the page on show stays";
  // With no pages open, the scan no longer belongs to a page on show, so the same call now removes
  // the working copy.
  NumPages = 0;
  storeStaveData(false, nullptr);
  EXPECT_FALSE(fs::exists(Working()));
}

TEST_F(PageDataFileTest, TheOpenPageIsEditableOnlyWithItsOwnScoreId) {
  LinkPage();
  FillRecord(&openScan, 2, 10);
  for (int i = 0; i < 2; ++i) pagestaves[i] = openScan.staves[i];
  pagenstaves = 2;
  storePageData(false, true, nullptr);
  ASSERT_TRUE(fs::exists(Working()));

  openScan.nObjRects = 0;
  loadPageData(false, false);
  EXPECT_FALSE(ShownPage().uneditable);
  EXPECT_EQ(openScan.nObjRects, 10);
  EXPECT_EQ(pagenstaves, 2);
  EXPECT_EQ(openScan.pageWidth, 1050);
  // 300 dots per inch is 300 / 254 dots per tenth of a millimetre. Times the stave size 20 that is
  // about 23.62, and 1200 / 23.62 gives a zoom of 50.8.
  EXPECT_DOUBLE_EQ(ShownPage().outimageZoom, 1200.0 / (300.0 / 254.0 * 20));

  // The file still holds 555. Object rectangles belong to one particular score, so a different id
  // must leave them out and drop the selection, which is set to 4 first to make the reset visible.
  ScoreId[0] = 556;
  ShownPage().selrectn = 4;
  loadPageData(false, false);
  EXPECT_EQ(openScan.nStaves, 2) << "the staves still load";
  EXPECT_EQ(openScan.nObjRects, 0);
  EXPECT_TRUE(ShownPage().uneditable);
  EXPECT_EQ(ShownPage().selrectn, -1);
}

// The windows keep the shown page's state: once they hand theirs over, the
// page store works on it and leaves the headless state alone.
TEST_F(PageDataFileTest, TheWindowsShownPageStateTakesEffect) {
  // The object is static so that the hook below can return its address without a capture. Since it
  // outlives the test, the next line resets it for repeated runs.
  static ShownPageState windows;
  windows = ShownPageState();
  windows.selrectn = 7;
  ShownPage().selrectn = 3;
  LinkPage();
  FillRecord(&openScan, 1, 4);
  pagestaves[0] = openScan.staves[0];
  pagenstaves = 1;
  storePageData(false, true, nullptr);
  ScoreId[0] = 556;  // not the page data's id: the page is shown uneditable
  g_PageStoreHooks.ShownPage = [] { return &windows; };
  loadPageData(false, false);
  EXPECT_TRUE(windows.uneditable);
  EXPECT_EQ(windows.selrectn, -1);
  EXPECT_EQ(windows.dispWinSizeY, -1);
  EXPECT_EQ(&ShownPage(), &windows);
  // The hook has to come off before the checks below, because ShownPage() returns the windows'
  // object while it is set.
  g_PageStoreHooks.ShownPage = nullptr;
  EXPECT_FALSE(ShownPage().uneditable);
  EXPECT_EQ(ShownPage().selrectn, 3) << "the headless state was not touched";
}

TEST_F(PageDataFileTest, NewIdsTakeEffectWithTheFile) {
  LinkPage();
  FillRecord(&openScan, 1, 3);
  pagestaves[0] = openScan.staves[0];
  pagenstaves = 1;
  // The page starts with no matching global id. Storing with new ids must give it that of its
  // scan, and the new score id must be the same in memory and in the file, or the next load would
  // make the page uneditable.
  pageids[0] = -1;
  storePageData(true, true, nullptr);
  EXPECT_NE(ScoreId[0], 555);
  EXPECT_EQ(pageids[0], ScanList[0].globalId);
  auto in = std::make_unique<PageDataIn>();
  ASSERT_EQ(ReadPageDataFile(37, false, in.get()), 1);
  EXPECT_EQ(in->scoreId, ScoreId[0]);
}

// The origin is added on loading: left 100 + 10 = 110 and top 200 - 5 = 195. rightTop is expected
// to stay at 204.
TEST_F(PageDataFileTest, TheStoredOriginMovesTheStaves) {
  PageDataOut out;
  StaveData s = Stave(0, 5);
  s.left = 100;
  s.top = 200;
  s.rightTop = 204;
  out.staves = &s;
  out.nStaves = 1;
  out.originX = 10;
  out.originY = -5;
  Bytes bytes;
  ASSERT_TRUE(EncodePageData(out, &bytes));
  testsupport::WriteFileBytes(Stored(), bytes);
  int index = 0;
  loadStaveData(nullptr, &index);
  EXPECT_EQ(openScan.staves[0].left, 110);
  EXPECT_EQ(openScan.staves[0].top, 195);
  EXPECT_EQ(openScan.staves[0].rightTop, 204);
}

TEST_F(PageDataFileTest, NoFileMeansNoStavesAndAnUneditablePage) {
  LinkPage();
  FillRecord(&openScan, 2, 5);
  pagenstaves = 2;
  loadPageData(false, false);
  EXPECT_EQ(openScan.nStaves, 0);
  EXPECT_EQ(openScan.nObjRects, 0);
  EXPECT_EQ(pagenstaves, 0);
  EXPECT_TRUE(ShownPage().uneditable);
}

TEST_F(PageDataFileTest, BadInputChangesNothing) {
  LinkPage();
  FillRecord(&openScan, 2, 5);
  // The score id is the matching 555 and no table is missing, so the nine lines are the one reason
  // to refuse this file.
  Bytes damaged = OldFile(6, {Stave(0, 9)}, false, 0, 555);
  testsupport::WriteFileBytes(Working(), damaged);
  loadPageData(false, false);
  EXPECT_TRUE(Shown(667));
  EXPECT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(openScan.nObjRects, 5);

  // A score page whose link names no scan, or a negative one, loads nothing.
  PageList[0].scanId = -7;
  // The list still holds the alert of the damaged file, which would hide whether this load shows
  // one of its own.
  alerts.clear();
  loadPageData(false, false);
  EXPECT_EQ(openScan.nStaves, 2);
  EXPECT_TRUE(alerts.empty());

  // More than 4,096 rectangles are not written; the old file stays.
  PageList[0].scanId = 37;
  openScan.nObjRects = 4100;
  storePageData(false, true, nullptr);
  EXPECT_TRUE(Shown(664));
  EXPECT_EQ(testsupport::ReadFileBytes(Working()), damaged);
}

TEST_F(PageDataFileTest, AFailedWriteKeepsTheOldFile) {
  FillRecord(&openScan, 1, 0);
  storeStaveData(false, nullptr);
  const Bytes old = testsupport::ReadFileBytes(Stored());
  FillRecord(&openScan, 3, 0);

  // By default, writing past the file size limit ends the process with SIGXFSZ. With the signal
  // ignored, the write fails with an error that the store can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // The stored file of one stave is 10,336 bytes and the new one would be 30,964, so the write
  // breaks off partway. Just the soft limit is lowered, as a process without privileges could not
  // raise the hard one again.
  small.rlim_cur = 8192;
  setrlimit(RLIMIT_FSIZE, &small);
  storeStaveData(false, nullptr);
  // The limit is restored before the checks, so that it cannot affect what they or the test
  // framework write.
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_TRUE(Shown(664));
  EXPECT_EQ(testsupport::ReadFileBytes(Stored()), old);
}

TEST_F(PageDataFileTest, StavesAreNotFoundWhileAPageIsRead) {
  FillRecord(&openScan, 2, 0);
  // While a page is being read, the staves must not be replaced by a new search. The count 4 from
  // the callback is not taken over, the two old staves are cleared and no file is written.
  ReadingThread = 1;
  makeStaveData(true, [] { return 4; });
  ReadingThread = 0;
  EXPECT_EQ(openScan.nStaves, 0);
  EXPECT_TRUE(Shown(1199));
  EXPECT_FALSE(fs::exists(Stored()));

  // The callback stands for the stave finder: it fills openScan.staves itself and returns how many
  // it found. The result is then stored without a separate call.
  makeStaveData(true, [] {
    openScan.staves[0] = Stave(0, 4);
    return 1;
  });
  EXPECT_EQ(openScan.nStaves, 1);
  auto in = std::make_unique<PageDataIn>();
  ASSERT_EQ(ReadPageDataFile(37, true, in.get()), 1);
  EXPECT_EQ(in->staves[0].lines, 4);
}
