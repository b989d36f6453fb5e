// The scan index "!Index" and the scan table's operations.
#include "document/ScanIndex.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "StoreFixture.h"
#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "host/Alert.h"
#include "platform/Mem.h"
#include "support/core/Files.h"
#include "host/ByteIO.h"

using namespace pagestoretest;
using Bytes = std::vector<uint8_t>;

namespace {

// Appends v low byte first, as the numbers of the index are stored.
void Put32(Bytes& b, uint32_t v) {
  host::ByteWriter w;
  w.U32LE(v);
  b.insert(b.end(), w.Get().begin(), w.Get().end());
}

// copy() writes no terminator, so the strings end correctly only because a new ScanRecord is
// zeroed and the last unit of each field is left free. The other values depend on id, so mixed-up
// entries show.
ScanRecord Record(int id, const char16_t* name, uint32_t flags) {
  ScanRecord r;
  r.scanId = int16_t(id);
  std::u16string(name).copy(r.scanName, kScanNameUnits - 1);
  r.dpi = int16_t(300 + id);
  r.status = uint8_t(id % 5);
  r.flags = flags;
  r.globalId = int32_t(0x51000000 + id);
  for (int i = 0; i < 24; ++i) r.reserved[i] = uint8_t(i * id);
  std::u16string(u":home:zoz:Sonata ").append(1, char16_t(u'0' + id)).copy(r.docPath, 129);
  r.docPage = int16_t(id + 1);
  return r;
}

// An old entry up to globalId: 97 bytes (version 2) or 57 with an 8-bit name.
void OldEntry(Bytes& b, int id, const char* name, uint32_t flags, bool eightBit) {
  // The number, the name, dpi, status, flags and global id follow each other without padding: 4 +
  // 80 + 4 + 1 + 4 + 4 = 97 bytes, or 57 when the 40 name units take one byte each.
  Put32(b, uint32_t(id));
  for (int i = 0; i < 40; ++i) {
    const uint8_t c = i < int(std::strlen(name)) ? uint8_t(name[i]) : 0;
    if (!eightBit) b.push_back(0);
    b.push_back(c);
  }
  Put32(b, 200);
  b.push_back(3);
  Put32(b, flags);
  Put32(b, 0x1234);
}

std::u16string Name(const ScanRecord& r) { return std::u16string(r.scanName); }

}  // namespace

TEST(ScanIndexBytes, Version3RoundTripsWithNamesHighByteFirst) {
  const ScanRecord scans[] = {Record(0, u"Sonata.tif", 0xFFFFFF00u), Record(7, u"Étude 3", 0x1F0),
                              Record(32, u"page", 0x8u)};
  const Bytes bytes = EncodeScanIndex(scans, 3, 0x77);
  // The header is a four-byte marker, a version byte, the scan count and the top value, 13 bytes
  // in all. An entry is the 97 bytes of the older format, 24 reserved bytes, 130 path units of two
  // bytes and a two-byte page: 97 + 24 + 260 + 2 = 383.
  ASSERT_EQ(bytes.size(), size_t(13 + 383 * 3));
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0xFE, 0xFF, 0xFF, 0x0F, 3}));
  EXPECT_EQ(bytes[13 + 4], 0);    // 'S' high byte first
  EXPECT_EQ(bytes[13 + 5], 'S');
  // The path starts at 97 + 24 = 121 within the entry. Its byte order is the opposite of the
  // name's, so the two strings cannot share one reading routine without a switch.
  EXPECT_EQ(bytes[13 + 121], ':');  // docPath low byte first
  EXPECT_EQ(bytes[13 + 122], 0);

  std::vector<ScanRecord> back;
  int32_t top = 0;
  ASSERT_TRUE(DecodeScanIndex(bytes.data(), bytes.size(), &back, &top));
  EXPECT_EQ(top, 0x77);
  ASSERT_EQ(back.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].scanId, scans[i].scanId);
    EXPECT_EQ(Name(back[i]), Name(scans[i]));
    EXPECT_EQ(back[i].dpi, scans[i].dpi);
    EXPECT_EQ(back[i].status, scans[i].status);
    EXPECT_EQ(back[i].flags, scans[i].flags & ~5u) << "read-next and selected are cleared";
    EXPECT_EQ(back[i].globalId, scans[i].globalId);
    EXPECT_EQ(std::memcmp(back[i].reserved, scans[i].reserved, 24), 0);
    EXPECT_EQ(std::u16string(back[i].docPath), std::u16string(scans[i].docPath));
    EXPECT_EQ(back[i].docPage, scans[i].docPage);
  }
}

TEST(ScanIndexBytes, TheSeedIndexIsAnEmptyVersion3Index) {
  const Bytes seed = testsupport::ReadFileBytes(fs::path(TM_RESOURCES) / "Default ZodedUrura" / "!Index");
  ASSERT_EQ(seed.size(), 13u);
  // One record and a top value of -1 go in, so the checks below also show that a successful read
  // replaces what was there.
  std::vector<ScanRecord> scans(1);
  int32_t top = -1;
  ASSERT_TRUE(DecodeScanIndex(seed.data(), seed.size(), &scans, &top));
  EXPECT_TRUE(scans.empty());
  EXPECT_EQ(top, 0);
  // The encoder must give the seed byte for byte, and with a count of 0 it must not touch the null
  // table.
  EXPECT_EQ(EncodeScanIndex(nullptr, 0, 0), seed);
}

TEST(ScanIndexBytes, OlderVersionsAreRead) {
  // The first word tells the versions apart. Version 2 starts with its own marker, version 1 has
  // none and starts with the count, and the third file has the newer marker followed by a version
  // byte of 2.
  Bytes v2;
  Put32(v2, kIndexMarkerV2);
  Put32(v2, 2);
  Put32(v2, 9);
  OldEntry(v2, 4, "Sonata.tif", 0xABCD07, false);
  OldEntry(v2, 5, "Minuet", 0x10, false);
  Bytes v1;
  Put32(v1, 1);
  Put32(v1, 9);
  OldEntry(v1, 4, "Sonata.tif", 0xABCD07, true);
  Bytes v2marked = {0xFE, 0xFF, 0xFF, 0x0F, 2};
  Put32(v2marked, 1);
  Put32(v2marked, 9);
  OldEntry(v2marked, 4, "Sonata.tif", 0xABCD07, false);

  for (const Bytes* file : {&v2, &v1, &v2marked}) {
    std::vector<ScanRecord> scans;
    int32_t top = 0;
    ASSERT_TRUE(DecodeScanIndex(file->data(), file->size(), &scans, &top));
    EXPECT_EQ(top, 9);
    ASSERT_GE(scans.size(), 1u);
    EXPECT_EQ(scans[0].scanId, 4);
    EXPECT_EQ(Name(scans[0]), u"Sonata.tif");
    EXPECT_EQ(scans[0].dpi, 200);
    EXPECT_EQ(scans[0].status, 3);
    // Flags 0xABCD07 keep the low byte 0x07, and without bits 0 and 2 that leaves 0x02.
    EXPECT_EQ(scans[0].flags, 0x02u) << "low byte only, bits 0 and 2 cleared";
    EXPECT_EQ(scans[0].globalId, 0x1234);
    EXPECT_EQ(scans[0].docPath[0], 0);
    EXPECT_EQ(scans[0].docPage, 0);
  }
}

TEST(ScanIndexBytes, DamagedIndexesAreRefused) {
  const ScanRecord one[] = {Record(1, u"a", 0), Record(2, u"b", 0)};
  const Bytes good = EncodeScanIndex(one, 2, 0);
  // The count lies at byte 5, after the marker and the version byte, low byte first.
  auto withCount = [&](int32_t n) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[5 + i] = uint8_t(uint32_t(n) >> (8 * i));
    return b;
  };
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  Bytes noPathEnd = good;
  // Each path unit gets 'x' in its low byte while the high bytes are already 0, so all 130 units
  // are filled and no terminator is left.
  for (int i = 0; i < 130; ++i) noPathEnd[13 + 121 + 2 * i] = 'x';
  Bytes v1Huge;
  Put32(v1Huge, 5000);
  Put32(v1Huge, 0);
  // Each case spoils one thing in an index that is otherwise good. The store number 65536 would
  // turn into a valid 0 if it were cut to 16 bits before the check, and the repeated one gives the
  // second entry, at 13 + 383, the number of the first.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"cut inside an entry", Bytes(good.begin(), good.end() - 1)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 9)},
      {"a count above 1,024", withCount(1025)},
      {"a negative count", withCount(-1)},
      {"a count the file does not hold", withCount(3)},
      {"a version byte below 2", patched(4, {1})},
      {"a negative store number", patched(13, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"a store number past 16 bits", patched(13, {0, 0, 1, 0})},
      {"a repeated store number", patched(13 + 383, {1, 0, 0, 0})},
      {"a version 1 count above 1,024", v1Huge},
  };
  std::vector<ScanRecord> linkless;
  int32_t top = 0;
  // An unterminated path costs the entry its link but not the index: the file is still read, and
  // the entry after it keeps its own path.
  ASSERT_TRUE(DecodeScanIndex(noPathEnd.data(), noPathEnd.size(), &linkless, &top));
  EXPECT_EQ(linkless[0].docPath[0], 0) << "a path without its end is no link";
  EXPECT_EQ(linkless[0].docPage, 0);
  EXPECT_EQ(std::u16string(linkless[1].docPath), std::u16string(one[1].docPath));
  for (const auto& c : cases) {
    // A refused index must leave the caller's table and top value as they were, so both start with
    // values that would show a partial read.
    std::vector<ScanRecord> scans = {Record(9, u"kept", 0)};
    int32_t top = 42;
    EXPECT_FALSE(DecodeScanIndex(c.file.data(), c.file.size(), &scans, &top)) << c.what;
    EXPECT_EQ(scans.size(), 1u) << c.what;
    EXPECT_EQ(top, 42) << c.what;
  }
}

struct ScanTableTest : StoreTest {
  void TearDown() override {
    // The image is released before the base fixture clears up.
    FreeScanImage(&openScanImage);
    StoreTest::TearDown();
  }
  // Puts a small page image in openScan as if it had just been opened.
  void OpenImage(const char16_t* path, int pageInFile = 0) {
    // The earlier image is freed first, so a test can open several in a row.
    FreeScanImage(&openScanImage);
    openScanImage.image = MakePage(200, 100, [](int, int y) { return y % 20 == 0; });
    openScan.dpi = 300;
    justscanned = false;
    // copy() adds no terminator and the next line puts it at the full length of the path, so paths
    // given here must stay below 260 units.
    std::u16string(path).copy(scannedFile, 259);
    scannedFile[std::u16string(path).size()] = 0;
    // The number counts from 0, while the scan name shows it from 1.
    g_ImageNumberInFile = pageInFile;
  }
  bool Exists(const std::string& rel) { return fs::exists(Store() / rel); }
};

TEST_F(ScanTableTest, AMissingIndexBecomesAnEmpty13ByteIndex) {
  setupScanned();
  EXPECT_EQ(nScans, 0);
  EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index").size(), 13u);
}

TEST_F(ScanTableTest, NewScansTakeTheSmallestFreeIdAndTheirFolder) {
  // Numbers 0, 1 and 3 leave 2 as the smallest free one. The new scan still goes to the end of the
  // table, at position 3, so a position and a store number are not interchangeable.
  for (int id : {0, 1, 3}) AddRecord(id);
  OpenImage(u":home:zoz:Sonata.tif");
  ASSERT_TRUE(storeScanned(true));
  EXPECT_EQ(nScans, 4);
  EXPECT_EQ(currScan, 3);
  EXPECT_EQ(ScanList[3].scanId, 2);
  EXPECT_TRUE(Exists("Dir0000/Scan0002"));
  EXPECT_EQ(Name(ScanList[3]), u"Sonata.tif");
  EXPECT_EQ(std::u16string(bmpPath), u"Sonata");
  EXPECT_EQ(std::u16string(tiffPath), u"Sonata");
  EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index").size(), size_t(13 + 383 * 4));

  // Emptying the table and filling numbers 0 to 31 makes the next scan number 32, the first one of
  // the second folder: 32 / 32 = 1 and 32 = 0x20 give Dir0001/Scan0020.
  nScans = 0;
  for (int id = 0; id < 32; ++id) AddRecord(id);
  OpenImage(u":home:zoz:Sonata.tif", 2);
  ASSERT_TRUE(storeScanned(true));
  EXPECT_EQ(ScanList[32].scanId, 32);
  EXPECT_TRUE(Exists("Dir0001/Scan0020"));
  // Image 2 of a file gets the suffix " 3". The extension then no longer ends the name, and the
  // output name keeps it too.
  EXPECT_EQ(Name(ScanList[32]), u"Sonata.tif 3");
  EXPECT_EQ(std::u16string(bmpPath), u"Sonata.tif 3");
}

TEST_F(ScanTableTest, ReloadingTheIndexGivesTheSameTable) {
  OpenImage(u":tmp:one.bmp");
  ASSERT_TRUE(storeScanned(true));
  OpenImage(u":tmp:two.bmp");
  ASSERT_TRUE(storeScanned(true));
  ASSERT_TRUE(setScanDocument(1, u":home:zoz:Song.opt", 2));
  ASSERT_TRUE(updateScanned());
  // Copies are taken because setupScanned() fills ScanList anew from the file.
  const ScanRecord a = ScanList[0], b = ScanList[1];
  setupScanned();
  ASSERT_EQ(nScans, 2);
  EXPECT_EQ(ScanList[0].globalId, a.globalId);
  EXPECT_NE(a.globalId, b.globalId);
  EXPECT_EQ(Name(ScanList[1]), u"two.bmp");
  EXPECT_EQ(std::u16string(ScanList[1].docPath), u":home:zoz:Song.opt");
  EXPECT_EQ(ScanList[1].docPage, 2);
}

TEST_F(ScanTableTest, The1025thScanIsRefused) {
  for (int id = 0; id < kMaxScans; ++id) AddRecord(id);
  OpenImage(u":tmp:more.bmp");
  EXPECT_FALSE(storeScanned(true));
  EXPECT_TRUE(Shown(447, 1024));
  EXPECT_EQ(nScans, kMaxScans);
  // Number 1024 would belong in folder 1024 / 32 = 32, which is 0020 in hexadecimal. Its absence
  // shows that the scan is refused before anything is created on disk.
  EXPECT_FALSE(Exists("Dir0020"));
}

TEST_F(ScanTableTest, ADamagedIndexLeavesTheTableEmptyAndIsKept) {
  // The count bytes 01 04 make 0x0401 = 1025, one more than the table holds.
  Bytes damaged = {0xFE, 0xFF, 0xFF, 0x0F, 3, 0x01, 0x04, 0, 0, 0, 0, 0, 0};  // 1025 scans
  testsupport::WriteFileBytes(Store() / "!Index", damaged);
  // A record in memory beforehand shows that a failed load empties the table instead of keeping
  // the old scans.
  AddRecord(5);
  setupScanned();
  EXPECT_EQ(nScans, 0);
  EXPECT_TRUE(Shown(667));
  // The unreadable index is kept under another name with its bytes unchanged, so writing a new
  // index does not destroy it.
  EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index.damaged"), damaged);
}

TEST_F(ScanTableTest, AFailedIndexWriteKeepsTheOldIndex) {
  for (int id = 0; id < 3; ++id) AddRecord(id);
  ASSERT_TRUE(updateScanned());
  const Bytes old = testsupport::ReadFileBytes(Store() / "!Index");
  // Three scans take 13 + 3 * 383 = 1,162 bytes and fit under the limit of 2,000 set below. Forty
  // take 15,333, so the second write fails partway.
  for (int id = 3; id < 40; ++id) AddRecord(id);

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 2000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool ok = updateScanned();
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_FALSE(ok);
  EXPECT_TRUE(Shown(664));
  EXPECT_EQ(testsupport::ReadFileBytes(Store() / "!Index"), old);
}

TEST_F(ScanTableTest, RemovingAScanMovesTheShownOneAndTheDoubtfulList) {
  for (const char16_t* n : {u":a:one", u":a:two", u":a:three"}) {
    OpenImage(n);
    ASSERT_TRUE(storeScanned(true));
  }
  int titles = 0;
  // The hook takes a lambda without captures, which can reach a static pointer but not the local
  // counter. The pointer is assigned separately so that it is right on each run.
  static int* titleCount;
  titleCount = &titles;
  g_PageStoreHooks.TitleScannedWindow = [] { ++*titleCount; };
  ASSERT_TRUE(fs::exists(Store() / "Dir0000/Scan0000"));
  testsupport::WriteFileBytes(Store() / "Dir0000/Data0000", {0, 6, 0, 0});
  testsupport::WriteFileBytes(Store() / "TDir0000/Data0000", {0, 6, 0, 0});
  currScan = 2;
  // The doubtful list holds positions in the scan table. Removing scan 0 drops its entry and moves
  // the others down by one, so 2, 0, 1 becomes 1, 0.
  nDodgyPages = 3;
  DodgyPage[0] = 2;
  DodgyPage[1] = 0;
  DodgyPage[2] = 1;

  // Answer 2 cancels and must leave the table alone. Answer 1 confirms, and the shown scan then
  // moves from position 2 to 1 while remaining the same scan.
  host::SetScriptedAnswers({2});
  EXPECT_EQ(removeScanned(0, true), 0) << "Cancel at message 514";
  EXPECT_EQ(nScans, 3);
  host::SetScriptedAnswers({1});
  EXPECT_EQ(removeScanned(0, true), 1);
  EXPECT_EQ(nScans, 2);
  EXPECT_EQ(currScan, 1);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(Name(ScanList[0]), u"two");
  EXPECT_FALSE(fs::exists(Store() / "Dir0000/Scan0000"));
  EXPECT_FALSE(fs::exists(Store() / "Dir0000/Data0000"));
  EXPECT_TRUE(fs::exists(Store() / "TDir0000/Data0000")) << "working copy stays";
  ASSERT_EQ(nDodgyPages, 2);
  EXPECT_EQ(DodgyPage[0], 1);
  EXPECT_EQ(DodgyPage[1], 0);

  ShownPage().imageexists = true;
  // This removes the scan on show itself, and without a scripted answer. No neighbour takes its
  // place: currScan becomes -1 and the open image is released.
  EXPECT_EQ(removeScanned(1, false), 1);
  EXPECT_EQ(currScan, -1);
  EXPECT_FALSE(ShownPage().imageexists);
  EXPECT_EQ(openScanImage.image, nullptr);
}

TEST_F(ScanTableTest, DocumentPathsMustFitTheirField) {
  AddRecord(0);
  // The field has 130 units, so 129 characters and the terminator are the most that fit.
  const std::u16string longest(129, u'p');
  EXPECT_TRUE(setScanDocument(0, longest.c_str(), 4));
  EXPECT_EQ(std::u16string(ScanList[0].docPath), longest);
  const std::u16string tooLong(130, u'q');
  EXPECT_FALSE(setScanDocument(0, tooLong.c_str(), 5));
  EXPECT_EQ(std::u16string(ScanList[0].docPath), longest);
  // A refused path must not change the page number either: it stays 4 and does not become 5.
  EXPECT_EQ(ScanList[0].docPage, 4);

  // A path that fills the whole field is written as no path, never cut.
  for (int i = 0; i < kDocPathUnits; ++i) ScanList[0].docPath[i] = u'q';
  const Bytes bytes = EncodeScanIndex(ScanList, 1, 0);
  std::vector<ScanRecord> back;
  int32_t top = 0;
  ASSERT_TRUE(DecodeScanIndex(bytes.data(), bytes.size(), &back, &top));
  EXPECT_EQ(back[0].docPath[0], 0);
}

TEST_F(ScanTableTest, SavingMarksThePagesScansSaved) {
  for (int id = 0; id < 3; ++id) AddRecord(id);
  NumPages = 2;
  // Pages find their scans by global id, not by position. Page 1 belongs to scan 2 and page 2 to
  // scan 0, so scan 1 must stay unread.
  pageids[0] = ScanList[2].globalId;
  pageids[1] = ScanList[0].globalId;
  setScanStatusOutputSaved();
  EXPECT_EQ(ScanList[0].status, SCAN_SAVED);
  EXPECT_EQ(ScanList[1].status, SCAN_NOT_READ);
  EXPECT_EQ(ScanList[2].status, SCAN_SAVED);
  const Bytes index = testsupport::ReadFileBytes(Store() / "!Index");
  ASSERT_EQ(index.size(), size_t(13 + 383 * 3));
  // Status follows the number (4), the name (80) and dpi (4), at byte 88 of the entry. The check
  // shows that the change also reached the file.
  EXPECT_EQ(index[13 + 88], SCAN_SAVED);
}

TEST_F(ScanTableTest, UniqueIdsAvoidEveryIdInUse) {
  const int32_t first = createUniqueGlobalScanId();
  AddRecord(0);
  // Ids in use can stand in three places: the scan table, pageids and the page list. Each gets one
  // of three consecutive values, so a generator that counts upwards would run into them if it left
  // out one of these places.
  ScanList[0].globalId = first;
  NumPages = 1;
  pageids[0] = first + 1;
  PageList[0].globalId = first + 2;
  for (int i = 0; i < 20; ++i) {
    const int32_t id = createUniqueGlobalScanId();
    EXPECT_NE(id, first);
    EXPECT_NE(id, first + 1);
    EXPECT_NE(id, first + 2);
    EXPECT_NE(id, -1);
  }
}

TEST_F(ScanTableTest, DeletingTheWorkingDataLeavesTheStoredData) {
  for (const char* f : {"TDir0000/Data0000", "TDir0000/Data0003", "TDir0001/Data0020",
                        "Dir0000/Data0000", "Transfers/Send.opt"})
    testsupport::WriteFileBytes(Store() / f, {1});
  testsupport::WriteFileBytes(Store() / "ScanData", {1});
  int resets = 0;
  static int* resetCount;
  resetCount = &resets;
  g_PageStoreHooks.resetUndoBuffer = [] { ++*resetCount; };
  // The working folders go as a whole, but the transfer folder is only emptied. The undo buffer is
  // reset once along with the data it refers to.
  deleteTempData();
  EXPECT_FALSE(fs::exists(Store() / "TDir0000"));
  EXPECT_FALSE(fs::exists(Store() / "TDir0001"));
  EXPECT_FALSE(fs::exists(Store() / "ScanData"));
  EXPECT_FALSE(fs::exists(Store() / "Transfers/Send.opt"));
  EXPECT_TRUE(fs::exists(Store() / "Transfers"));
  EXPECT_TRUE(fs::exists(Store() / "Dir0000/Data0000"));
  EXPECT_EQ(resets, 1);
}

TEST_F(ScanTableTest, AnOldIndexIsRewrittenAsVersion3) {
  Bytes v1;
  Put32(v1, 1);
  Put32(v1, 0);
  // Of flags 0x105 the low byte 0x05 remains, and clearing bits 0 and 2 leaves 0.
  OldEntry(v1, 6, "Minuet", 0x105, true);
  testsupport::WriteFileBytes(Store() / "!Index", v1);
  setupScanned();
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(ScanList[0].flags, 0u);
  ASSERT_TRUE(updateScanned());
  const Bytes now = testsupport::ReadFileBytes(Store() / "!Index");
  ASSERT_EQ(now.size(), size_t(13 + 383));
  EXPECT_EQ(now[4], 3);
  EXPECT_EQ(now[13], 6);
}

TEST_F(ScanTableTest, ARescanReplacesTheImageAndDropsTheDocumentLink) {
  OpenImage(u":a:first");
  ASSERT_TRUE(storeScanned(true));
  ASSERT_TRUE(setScanDocument(0, u":home:zoz:Song.opt", 3));
  const int32_t global = ScanList[0].globalId;
  const Bytes before = testsupport::ReadFileBytes(Store() / "Dir0000/Scan0000");

  FreeScanImage(&openScanImage);
  // The size and pattern differ from the first image, so the stored scan file cannot come out the
  // same.
  openScanImage.image = MakePage(300, 90, [](int x, int) { return x % 50 < 4; });
  rescan = true;
  // origCurrScan names the record the rescan replaces, since currScan is -1 at this point.
  // setDpi() stores the image into that record instead of adding a second one.
  origCurrScan = 0;
  currScan = -1;
  justscanned = true;
  setDpi();
  // rescan is a global flag and would otherwise carry over into later stores.
  rescan = false;
  EXPECT_EQ(nScans, 1);
  EXPECT_EQ(currScan, 0);
  // The global id survives a rescan, so pages that refer to the scan still find it. The document
  // link is dropped, as the document was made from the old image.
  EXPECT_EQ(ScanList[0].globalId, global);
  EXPECT_EQ(ScanList[0].docPath[0], 0);
  EXPECT_EQ(ScanList[0].docPage, 0);
  EXPECT_NE(testsupport::ReadFileBytes(Store() / "Dir0000/Scan0000"), before);
  // The old staves do not fit the new image. An empty record is 4 + 4 + 4 + 16 = 28 bytes: header,
  // rectangle count, score id, and page size with origin.
  EXPECT_EQ(fs::file_size(Store() / "Dir0000/Data0000"), 28u) << "an empty stave record";
}
