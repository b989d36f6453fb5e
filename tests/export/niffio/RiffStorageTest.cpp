// The storage layer: chunk and list headers, padding, byte order, tags, the
// string table, the chunk length table, failing streams and bad input.
#include <gtest/gtest.h>

#include <cstring>

#include "NiffTestSupport.h"
#include "export/niffio/NIFFIOChunks.h"

using namespace nifftest;

namespace {

// Chunk, Tag and Data put raw records into the current storage by id, without the typed functions,
// so a test can choose any id and any amount of data.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { Close(); }
  void Open() {
    pnf = NewMemFile(&ms);
    store = NIFFIOStorageNew();
    NIFFIOStorageInit(store, pnf);
    NIFFIOStorageSetCurrent(store);
  }
  void Close() {
    NIFFIOStorageDelete(store);
    NIFFIOFileDelete(pnf);
    store = nullptr;
    pnf = nullptr;
  }
  // The file is closed before ms is replaced and opened again after, which leaves an empty stream
  // and nothing pending. The error log is kept, so a loop that checks reports clears it itself.
  void Reset() {
    Close();
    ms = MemStream();
    Open();
  }
  bool Chunk(const char* id) {
    RIFFIOChunk c = {RIFFIOMakeFOURCC(id[0], id[1], id[2], id[3]), 0, 0, 0, false};
    return NIFFIOStorageChunkStart(&c);
  }
  bool Tag(BYTE id) {
    NIFFIOTag t = {id, 0, 0, false};
    return NIFFIOStorageTagStart(&t);
  }
  // True only when the stream took all n bytes, so a write cut short counts as a failure.
  bool Data(size_t n, uint8_t value = 0xAA) {
    std::vector<uint8_t> d(n, value);
    return NIFFIOWrite(pnf, d.data(), static_cast<long>(n)) == static_cast<long>(n);
  }

  MemStream ms;
  NIFFIOFile* pnf = nullptr;
  NIFFIOStorage* store = nullptr;
  ErrorLog log;
};

// The size counts the four type bytes as well as the contents: 12 bytes of contents give 16. The
// contents must already include their pad bytes.
std::vector<uint8_t> Form(const std::vector<uint8_t>& contents) {
  std::vector<uint8_t> v = Bytes("RIFX");
  Append(v, Be32(4 + static_cast<long>(contents.size())));
  Append(v, Bytes("NIFF"));
  Append(v, contents);
  return v;
}

TEST_F(StorageTest, OddDataIsPaddedAndThePadIsNotCounted) {
  for (size_t n : {0u, 1u, 2u, 3u, 255u}) {
    Reset();
    ASSERT_TRUE(NIFFIOStartNiff());
    ASSERT_TRUE(Chunk("epsg"));
    ASSERT_TRUE(Data(n));
    ASSERT_TRUE(NIFFIOEndNiff());
    std::vector<uint8_t> chunk = Bytes("epsg");
    Append(chunk, Be32(static_cast<long>(n)));
    Append(chunk, std::vector<uint8_t>(n, 0xAA));
    // For n = 3 the chunk size stays 3 while four bytes are stored. The form size does count the
    // pad: 4 + 8 + 4 = 16.
    if (n & 1) chunk.push_back(0);
    EXPECT_EQ(ms.bytes, Form(chunk)) << n << " data bytes";
    testsupport::ToolResult r = CheckNiff(ms.bytes);
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

TEST_F(StorageTest, EmptyListHasSizeFourAndEndOnEmptyStackWritesNothing) {
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOStartSetupSection());
  ASSERT_TRUE(NIFFIOEndSetupSection());
  ASSERT_TRUE(NIFFIOEndNiff());
  std::vector<uint8_t> list = Bytes("LIST");
  Append(list, Be32(4));
  Append(list, Bytes("setp"));
  EXPECT_EQ(ms.bytes, Form(list));
  EXPECT_TRUE(NIFFIOStorageListEnd());
  EXPECT_EQ(ms.bytes, Form(list));
  EXPECT_TRUE(log.Messages().empty());
}

// Ending the form with a tag and a chunk pending closes the tag, then the
// chunk, then the list; a new tag closes the previous one first.
TEST_F(StorageTest, PendingTagAndChunkCloseInOrder) {
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(Chunk("stem"));
  ASSERT_TRUE(Tag(22));
  ASSERT_TRUE(Data(3, 7));
  EXPECT_TRUE(NIFFIOStorageIsTagPending());
  ASSERT_TRUE(Tag(47));
  ASSERT_TRUE(NIFFIOWriteSHORT(pnf, 0x0102));
  ASSERT_TRUE(NIFFIOEndNiff());
  EXPECT_FALSE(NIFFIOStorageIsTagPending());
  EXPECT_FALSE(NIFFIOStorageIsChunkPending());
  EXPECT_FALSE(NIFFIOStorageIsListPending());
  std::vector<uint8_t> chunk = Bytes("stem");
  Append(chunk, Be32(10));
  // Tag 22 takes 2 + 3 bytes and a pad, written when tag 47 starts, and tag 47 takes 2 + 2: 6 + 4
  // = 10.
  Append(chunk, {22, 3, 7, 7, 7, 0, 47, 2, 1, 2});
  EXPECT_EQ(ms.bytes, Form(chunk));
  testsupport::ToolResult r = CheckNiff(ms.bytes);
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(StorageTest, ByteOrderFollowsTheForm) {
  struct Case {
    const char* form;
    std::vector<uint8_t> sizeField, shortField, longField;
  };
  const Case cases[] = {
      {"RIFX", {0, 0, 0, 6}, {0x01, 0x02}, {0x01, 0x02, 0x03, 0x04}},
      {"RIFF", {6, 0, 0, 0}, {0x02, 0x01}, {0x04, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) {
    Reset();
    RIFFIOChunk form = {RIFFIOMakeFOURCC(c.form[0], c.form[1], c.form[2], c.form[3]), RIFFIOFCC("TEST"), 0, 0,
                        false};
    ASSERT_TRUE(NIFFIOStorageListStart(&form));
    ASSERT_TRUE(Chunk("abcd"));
    ASSERT_TRUE(NIFFIOWriteSHORT(pnf, 0x0102));
    ASSERT_TRUE(NIFFIOWriteLONG(pnf, 0x01020304));
    ASSERT_TRUE(NIFFIOStorageListEnd());
    std::vector<uint8_t> want = Bytes(c.form);
    // The form size is 4 for the type, 8 for the chunk header and 6 for the short and the long, 18
    // in all. Sizes follow the form's byte order like the data does; the four-character codes read
    // the same in both.
    Append(want, c.form[3] == 'X' ? Be32(18) : std::vector<uint8_t>{18, 0, 0, 0});
    Append(want, Bytes("TESTabcd"));
    Append(want, c.sizeField);
    Append(want, c.shortField);
    Append(want, c.longField);
    EXPECT_EQ(ms.bytes, want) << c.form;
  }
}

TEST_F(StorageTest, TagDataOver255BytesIsRefused) {
  struct Case {
    size_t n;
    bool ok;
  };
  for (const Case& c : {Case{255, true}, Case{256, false}}) {
    Reset();
    log.Clear();
    ASSERT_TRUE(NIFFIOStartNiff());
    ASSERT_TRUE(Chunk("stem"));
    ASSERT_TRUE(Tag(3));
    ASSERT_TRUE(Data(c.n));
    // The refusal comes when the tag ends; writing the 256 bytes themselves succeeds.
    EXPECT_EQ(NIFFIOStorageTagEnd(), c.ok) << c.n;
    EXPECT_EQ(log.Has("NIFFIOTagFinalize:Tag 3 has 256 bytes of data, more than 255"), !c.ok);
    if (c.ok) {
      ASSERT_TRUE(NIFFIOEndNiff());
      // The form header's 12 bytes and the chunk header's 8 put the tag id at 20 and its size at
      // 21. 255 is odd, so a pad brings the data to 256 bytes.
      EXPECT_EQ(ms.bytes[21], 255) << "size byte";
      EXPECT_EQ(ms.bytes.size(), 12u + 8 + 2 + 256) << "data and one pad byte";
    }
  }
}

TEST_F(StorageTest, StringOffsetsCountFromTheTableData) {
  char piano[] = "Piano", pno[] = "Pno.", empty[] = "";
  NIFFIOStbl entries[] = {{-1, piano}, {-1, pno}, {-1, empty}};
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOchunkStringTable());
  // The offsets go in as -1 and are filled by the call. Each string takes its length and a zero:
  // Piano 6, Pno. 5 and the empty one 1. They start at 0, 6 and 11, and the table has 12 bytes.
  EXPECT_EQ(NIFFIOStoreStbl(entries, 3), 3);
  EXPECT_EQ(entries[0].offset, 0);
  EXPECT_EQ(entries[1].offset, 6);
  EXPECT_EQ(entries[2].offset, 11);
  ASSERT_TRUE(NIFFIOEndNiff());
  std::vector<uint8_t> chunk = Bytes("stbl");
  Append(chunk, Be32(12));
  Append(chunk, {'P', 'i', 'a', 'n', 'o', 0, 'P', 'n', 'o', '.', 0, 0});
  EXPECT_EQ(ms.bytes, Form(chunk));

  Reset();
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOchunkStringTable());
  // The limit covers all bytes since the stream was made, headers included, so it is set from the
  // current total. The result then counts only the strings written whole.
  ms.writeLimit = ms.written + 8;  // "Piano\0" and part of "Pno."
  EXPECT_EQ(NIFFIOStoreStbl(entries, 3), 1);
  EXPECT_TRUE(log.Has("NIFFIOStblStore:Failed to write string index 1"));
}

TEST_F(StorageTest, DefaultChunkLengthTableIsSortedAndAdopted) {
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOStoreDefaultCLT());
  ASSERT_TRUE(NIFFIOEndNiff());
  ASSERT_NE(NIFFIOFileGetCLT(pnf), nullptr);
  EXPECT_EQ(NIFFIOCLTCount(NIFFIOFileGetCLT(pnf)), 84);
  ASSERT_EQ(ms.bytes.size(), 12u + 8 + 84 * 8);
  EXPECT_EQ(Bytes("clt "), std::vector<uint8_t>(ms.bytes.begin() + 12, ms.bytes.begin() + 16));
  const uint8_t* entries = ms.bytes.data() + 20;
  EXPECT_EQ(0, memcmp(entries, "IARL\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(0, memcmp(entries + 83 * 8, "tupl\0\0\0\0", 8));
  // Strictly less, so a repeated code would fail as well. Comparing bytes puts capitals before
  // small letters, hence IARL first and tupl last.
  for (int i = 1; i < 84; ++i) EXPECT_LT(memcmp(entries + (i - 1) * 8, entries + i * 8, 4), 0) << i;
  LONG length = 0;
  EXPECT_TRUE(NIFFIOCLTLookup(NIFFIOFileGetCLT(pnf), RIFFIOFCC("note"), &length));
  // One byte, one signed byte and a RATIONAL of two shorts: 1 + 1 + 4.
  EXPECT_EQ(length, 6);
  testsupport::ToolResult r = CheckNiff(ms.bytes);
  EXPECT_EQ(r.status, 0) << r.out;
}

// Each case fails the stream at one point of: form, a 3-byte chunk, end.
TEST_F(StorageTest, FailingStreamGivesFalseAndTheReason) {
  struct Case {
    long writeLimit;
    bool failSeeksBeforeEnd;
    const char* report;
  };
  // The limits follow the layout: id in bytes 0 to 3, size in 4 to 7, type in 8 to 11. 12 + 8 + 3
  // = 23 lets everything through but the pad. In the last row the writes work and the failure
  // comes from the seek back to a size field.
  const Case cases[] = {
      {2, false, "RIFFIOChunkCreate:Failed to write chunk id"},
      {6, false, "RIFFIOChunkCreate:Failed to write chunk size"},
      {10, false, "RIFFIOChunkCreate:Failed to write chunk type"},
      {23, false, "RIFFIOChunkFinalize:Failed to write pad byte at end of chunk"},
      {-1, true, "RIFFIOChunkFinalize:Failed seek to update chunk size"},
  };
  for (const Case& c : cases) {
    Reset();
    log.Clear();
    ms.writeLimit = c.writeLimit;
    bool ok = NIFFIOStartNiff();
    // The call stands before && ok, so each step runs even after an earlier one has failed.
    ok = Chunk("abcd") && ok;
    ok = Data(3) && ok;
    ms.failSeeks = c.failSeeksBeforeEnd;
    ok = NIFFIOEndNiff() && ok;
    EXPECT_FALSE(ok) << c.report;
    EXPECT_TRUE(log.Has(c.report)) << c.report;
  }
}

TEST(StdioStorage, StreamThatCannotWriteFails) {
  FILE* full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Writes to /dev/full fail for lack of space. Without buffering the failure reaches the first
  // write instead of waiting for a flush.
  setvbuf(full, nullptr, _IONBF, 0);
  ErrorLog log;
  NIFFIOStorage* store = NIFFIOStorageNewSTDC(full);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(NIFFIOStorageGetCurrent(), store);
  EXPECT_FALSE(NIFFIOStartNiff());
  EXPECT_TRUE(log.Has("RIFFIOChunkCreate:Failed to write chunk id"));
  NIFFIOStorageDelete(store);
  // Creating the storage made it current, and deleting it clears that. The FILE is still the
  // test's own to close.
  EXPECT_EQ(NIFFIOStorageGetCurrent(), nullptr);
  EXPECT_FALSE(NIFFIOchunkStem()) << "no current storage is a failure, not a crash";
  fclose(full);
}

// Reading: each input is descended form first, then its first child, whose
// chunk length table is read when it is one.
TEST(RiffReading, BadInputIsRefusedWithItsReason) {
  auto form = [](const std::vector<uint8_t>& contents) { return Form(contents); };
  // The size is taken from the entries as given, so a table can end in the middle of an entry, as
  // partEntry does with 12 bytes.
  auto clt = [&](const std::vector<uint8_t>& entries) {
    std::vector<uint8_t> c = Bytes("clt ");
    Append(c, Be32(static_cast<long>(entries.size())));
    Append(c, entries);
    return form(c);
  };
  std::vector<uint8_t> truncated = form(Bytes("abcd"));
  Append(truncated, Be32(8));
  std::vector<uint8_t> goodEntry = Bytes("note");
  Append(goodEntry, Be32(6));
  std::vector<uint8_t> badCode = Bytes("a-b ");
  Append(badCode, Be32(6));
  std::vector<uint8_t> partEntry = goodEntry;
  Append(partEntry, Bytes("stem"));

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  std::vector<uint8_t> smallList = Bytes("RIFX");
  Append(smallList, Be32(2));
  Append(smallList, {'N', 'I'});
  std::vector<uint8_t> longForm = form({});
  // Raises the form size from 4 to 100 through its low byte, while the data still ends at 12
  // bytes.
  longForm[7] = 100;
  const Case cases[] = {
      {"short header", {'R', 'I', 'F'}, "RIFFIOChunkDescend:Failed to read chunk id"},
      {"list size below 4", smallList, "RIFFIOChunkDescend:Found list data size less than four bytes"},
      {"form past the end", longForm, "RIFFIOChunkDescend:Chunk <RIFX> of 100 bytes runs past the end of the file"},
      {"chunk past the end", truncated, "RIFFIOChunkDescend:Chunk <abcd> of 8 bytes runs past the end of the file"},
      {"invalid code in CLT", clt(badCode), "NIFFIOCLTMakeEntry:Entry has an invalid chunkName <a-b >"},
      {"entry cut short", clt(partEntry), "NIFFIOFileReadCLT:Failed to read chunk length table entry"},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    MemStream ms;
    ms.bytes = c.bytes;
    NIFFIOFile* pnf = NewMemFile(&ms);
    RIFFIOChunk formChunk = {}, child = {};
    bool ok = NIFFIOChunkDescend(pnf, &formChunk) && NIFFIOChunkDescend(pnf, &child);
    if (ok && child.id == RIFFIOFCC("clt ")) ok = NIFFIOFileReadCLT(pnf, &child);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_TRUE(log.Has(c.report)) << c.name << ": " << (log.Messages().empty() ? "" : log.Messages()[0]);
    // A table that failed part way is not kept, even when its first entry was good, as in the
    // entry cut short.
    EXPECT_EQ(NIFFIOFileGetCLT(pnf), nullptr) << c.name;
    NIFFIOFileDelete(pnf);
  }
}

TEST(FourCC, ValidityIsAlphanumericThenSpaces) {
  struct Case {
    const char* code;
    bool valid;
  };
  // Spaces may only fill the end, so four spaces pass while a leading or inner one does not. A
  // zero byte is refused too.
  const Case cases[] = {{"clt ", true}, {"    ", true}, {"IARL", true}, {"pst1", true}, {"ab  ", true},
                        {"a b ", false}, {" abc", false}, {"a-b ", false}, {"ab\0 ", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(RIFFIOFOURCCIsValid(RIFFIOMakeFOURCC(c.code[0], c.code[1], c.code[2], c.code[3])), c.valid)
        << c.code;
  }
  char text[5];
  EXPECT_STREQ(RIFFIOFOURCCToString(RIFFIOFCC("tie "), text), "tie ");
  EXPECT_LT(NIFFIOCompareFOURCC(RIFFIOFCC("ISRF"), RIFFIOFCC("acdl")), 0);
}

TEST(FourCCTable, EntriesReplaceAndKeepBucketAndChainOrder) {
  RIFFIOFCCTable* table = RIFFIOFCCTableNew();
  // Keys that differ by 251 share a bucket: 758 and 1009 both leave 5, and 1757 leaves 0.
  const FOURCC a = 251 * 3 + 5, b = a + 251, zero = 251 * 7;  // a and b share a bucket
  ASSERT_TRUE(RIFFIOFCCTableMakeEntry(table, a, 1));
  ASSERT_TRUE(RIFFIOFCCTableMakeEntry(table, b, 2));
  ASSERT_TRUE(RIFFIOFCCTableMakeEntry(table, zero, 3));
  // The second entry for a replaces its value, so the count stays at 3 and a keeps its place ahead
  // of b.
  ASSERT_TRUE(RIFFIOFCCTableMakeEntry(table, a, 4));
  EXPECT_EQ(RIFFIOFCCTableCount(table), 3);
  RIFFIOFCCValue v = 0;
  EXPECT_TRUE(RIFFIOFCCTableLookup(table, a, &v));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(RIFFIOFCCTableLookup(table, a + 1, &v));
  RIFFIOFCCTableEntry* array = RIFFIOFCCTableCreateArray(table);
  ASSERT_NE(array, nullptr);
  // The array runs through the buckets in rising order, and within a bucket in the order of entry.
  EXPECT_EQ(array[0].fcc, zero);
  EXPECT_EQ(array[1].fcc, a);
  EXPECT_EQ(array[2].fcc, b);
  // The array belongs to the caller and is released apart from the table.
  free(array);
  RIFFIOFCCTableDelete(table);
}

}  // namespace
