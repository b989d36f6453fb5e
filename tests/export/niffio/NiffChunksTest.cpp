// Chunk, tag and list layouts: exact bytes of the cases that matter, and a
// form holding every chunk and tag type, walked by the structure checker
// and read back by the library's own readers.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "NiffTestSupport.h"
#include "export/niffio/NIFFIOChunks.h"

using namespace nifftest;

namespace {

// Tests write through the current storage and then compare the bytes in ms. The chunk and tag
// functions take no file argument, so SetUp has to make this storage current before they are
// called.
class ChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pnf = NewMemFile(&ms);
    store = NIFFIOStorageNew();
    NIFFIOStorageInit(store, pnf);
    NIFFIOStorageSetCurrent(store);
  }
  void TearDown() override {
    NIFFIOStorageDelete(store);
    NIFFIOFileDelete(pnf);
  }
  // The bytes after the form header.
  std::vector<uint8_t> Contents() const { return {ms.bytes.begin() + 12, ms.bytes.end()}; }

  MemStream ms;
  NIFFIOFile* pnf = nullptr;
  NIFFIOStorage* store = nullptr;
  ErrorLog log;
};

TEST_F(ChunkTest, NoteWithVoiceAndGraceTags) {
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOchunkNotehead(5, -3, NIFFIOMakeRATIONAL(1, 4)));
  ASSERT_TRUE(NIFFIOtagVoiceID(2));
  ASSERT_TRUE(NIFFIOtagGraceNote(NIFFIOMakeRATIONAL(0, 1)));
  ASSERT_TRUE(NIFFIOchunkStem());  // finalises the tag, then the note
  ASSERT_TRUE(NIFFIOEndNiff());
  std::vector<uint8_t> want = Bytes("note");
  Append(want, Be32(16));
  // Six fixed bytes, with -3 as 0xFD and 1/4 as two shorts, then tag 47 with size 2 and tag 14
  // with size 4. That gives 6 + 4 + 6 = 16, the chunk size above.
  Append(want, {5, 0xFD, 0, 1, 0, 4, 47, 2, 0, 2, 14, 4, 0, 0, 0, 1});
  Append(want, Bytes("stem"));
  Append(want, Be32(0));
  EXPECT_EQ(Contents(), want);
  EXPECT_EQ(ms.bytes[7], 4 + 24 + 8) << "form size";
}

TEST_F(ChunkTest, NiffInfoVersionIsEightZeroPaddedBytes) {
  struct Case {
    const char* version;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"6b", {'6', 'b', 0, 0, 0, 0, 0, 0}},
      {"6b-longer-text", {'6', 'b', '-', 'l', 'o', 'n', 'g', 'e'}},
      {nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // pnf holds the address of ms, so assigning a fresh stream empties the bytes and rewinds the
    // position while the file and storage stay in use.
    ms = MemStream();
    ASSERT_TRUE(NIFFIOStartNiff());
    ASSERT_TRUE(NIFFIOchunkNiffInfo(c.version, 2, 1, 100, -1));
    ASSERT_TRUE(NIFFIOEndNiff());
    std::vector<uint8_t> want = Bytes("nnfo");
    Append(want, Be32(14));
    Append(want, c.bytes);
    Append(want, {2, 1, 0, 100, 0xFF, 0xFF});
    EXPECT_EQ(Contents(), want) << (c.version ? c.version : "null");
  }
}

TEST_F(ChunkTest, OddTagDataIsPaddedAndItsSizeSaysThree) {
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOchunkStem());
  ASSERT_TRUE(NIFFIOtagLogicalPlacement(0, 2, 0));
  ASSERT_TRUE(NIFFIOtagSmallSize());
  ASSERT_TRUE(NIFFIOEndNiff());
  std::vector<uint8_t> want = Bytes("stem");
  Append(want, Be32(8));
  // The first tag is an id, size 3, three data bytes and a pad; the second is an id with size 0.
  // The chunk size does count the pad: 6 + 2 = 8.
  Append(want, {22, 3, 0, 2, 0, 0, 38, 0});
  EXPECT_EQ(Contents(), want);
}

// --- Every record round trip -------------------------------------------------------

template <typename T>
T Val(int k);
template <>
BYTE Val<BYTE>(int k) { return static_cast<BYTE>(0x80 + k); }
template <>
SIGNEDBYTE Val<SIGNEDBYTE>(int k) { return static_cast<SIGNEDBYTE>(-k); }
// For k = 1 this is -257, bytes FE FF. The two bytes differ, so a reader and a writer that
// disagree on byte order fail.
template <>
SHORT Val<SHORT>(int k) { return static_cast<SHORT>(-0x0101 * k); }
template <>
LONG Val<LONG>(int k) { return 0x0101 * k; }  // also string offsets: within kStblSize
// LONG values serve as string offsets too, so each k that fills a LONG has to stay below 400: k =
// 399 gives 102543, still inside the 102800 bytes.
const long kStblSize = 0x0101 * 400;
template <>
FOURCC Val<FOURCC>(int k) { return RIFFIOMakeFOURCC('a', 'b', 'c', static_cast<char>('a' + k % 26)); }
template <>
RATIONAL Val<RATIONAL>(int k) { return NIFFIOMakeRATIONAL(static_cast<SHORT>(k), static_cast<SHORT>(-k - 1)); }

template <typename T>
bool Same(T a, T b) { return a == b; }
bool Same(RATIONAL a, RATIONAL b) { return a.numerator == b.numerator && a.denominator == b.denominator; }

// One record to write and later check. readAndCompare expects the file at the start of the
// record's data; it is null for a record without fields to compare.
struct Case {
  std::string name;
  FOURCC chunk;  // 0 for a tag
  BYTE tag;
  std::function<bool()> write;
  std::function<void(NIFFIOFile*)> readAndCompare;
};

// This macro and the next three are passed to the NIFFIO_FIELDS_ macros, which expand them for the
// fields. They rely on r, k, got and label being in scope there.
#define FILL_(type, name) r.name = Val<type>(k++);
#define ARG1_(type, name) r.name
#define ARG_(type, name) , r.name
#define SAME_(type, name) EXPECT_TRUE(Same(got.name, r.name)) << label << "." #name;
// Fills one record with fresh values and queues a writer and a reader for it. Both lambdas copy r,
// which goes out of scope at the end of the block, long before the cases run. An ASSERT inside the
// reader returns from that lambda alone.
#define RECORD_CASE_(Name, starter, chunkId, tagId)                                   \
  {                                                                                   \
    niff##Name r;                                                                     \
    NIFFIO_FIELDS_##Name(FILL_, FILL_) std::string label = #Name;                     \
    cases.push_back({label, chunkId, tagId,                                           \
                     [r] { return starter##Name(NIFFIO_FIELDS_##Name(ARG1_, ARG_)); }, \
                     [r, label](NIFFIOFile* f) {                                      \
                       niff##Name got;                                                \
                       ASSERT_TRUE(NIFFIOReadniff##Name(f, &got)) << label;           \
                       NIFFIO_FIELDS_##Name(SAME_, SAME_)                             \
                     }});                                                             \
  }
#define CHUNK_CASE_(Name, id) RECORD_CASE_(Name, NIFFIOchunk, RIFFIOFCC(id), 0)
#define TAG_CASE_(Name, id) RECORD_CASE_(Name, NIFFIOtag, 0, id)
#define BARE_CHUNK_CASE_(Name, id) cases.push_back({#Name, RIFFIOFCC(id), 0, [] { return NIFFIOchunk##Name(); }, nullptr});
#define BARE_TAG_CASE_(Name, id) cases.push_back({#Name, 0, id, [] { return NIFFIOtag##Name(); }, nullptr});

// The order matters: the test writes the cases in this order and ReadList expects them in it. A
// tag belongs to the chunk written before it, so the tags come after the StaffHeader that carries
// them.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  // Counts on through all the filled records, so neighbouring fields get different values and a
  // mix-up between them shows.
  int k = 1;
  NIFFIO_CHUNKS_WITH_FIELDS(CHUNK_CASE_)
  // The chunks without fixed part whose contents are not the caller's to fill.
  BARE_CHUNK_CASE_(AugDot, "augd") BARE_CHUNK_CASE_(Glissando, "glis") BARE_CHUNK_CASE_(Portamento, "port")
  BARE_CHUNK_CASE_(Slur, "slur") BARE_CHUNK_CASE_(Stem, "stem") BARE_CHUNK_CASE_(TagActivate, "taga")
  BARE_CHUNK_CASE_(TagInactivate, "tagi") BARE_CHUNK_CASE_(Tie, "tie ") BARE_CHUNK_CASE_(Tuplet, "tupl")
  BARE_CHUNK_CASE_(EpsGraphic, "epsg") BARE_CHUNK_CASE_(PsType1Font, "pst1")
  BARE_CHUNK_CASE_(PsType3Font, "pst3")
  // Every tag, carried by one staff header.
  BARE_CHUNK_CASE_(StaffHeader, "sthd")
  NIFFIO_TAGS_WITH_FIELDS(TAG_CASE_)
  NIFFIO_TAGS_WITHOUT_FIELDS(BARE_TAG_CASE_)
  cases.push_back({"CustomFontChar", 0, NIFFIO_TAG_CustomFontChar,
                   [] { return NIFFIOtagCustomFontChar(7, "xy"); },
                   [](NIFFIOFile* f) {
                     niffCustomFontChar got;
                     ASSERT_TRUE(NIFFIOReadniffCustomFontChar(f, &got));
                     EXPECT_EQ(got.font, 7);
                     EXPECT_EQ(std::string(got.characters, 2), "xy");
                   }});
  return cases;
}

// Walks a list's children: chunks are checked against the cases in order.
void ReadList(NIFFIOFile* pnf, const RIFFIOChunk& list, const std::vector<Case>& cases, size_t* next,
              std::vector<std::string>* lists) {
  // next is shared by all levels of the recursion, so cases are counted in file order across
  // nested lists. A failed ASSERT returns from the current level only; the levels above carry on.
  while (!NIFFIOChunkDataEnd(pnf, &list)) {
    RIFFIOChunk child = {};
    ASSERT_TRUE(NIFFIOChunkDescend(pnf, &child));
    if (RIFFIOChunkIsList(&child)) {
      char type[5];
      lists->push_back(RIFFIOFOURCCToString(child.type, type));
      ReadList(pnf, child, cases, next, lists);
    } else if (child.id == RIFFIOFCC("clt ")) {
      // The table stays with the file and serves the lookups below, so it has to come before the
      // first chunk that is matched with a case.
      ASSERT_TRUE(NIFFIOFileReadCLT(pnf, &child));
      ASSERT_EQ(NIFFIOCLTCount(NIFFIOFileGetCLT(pnf)), 84);
    } else if (child.id == RIFFIOFCC("stbl")) {
      EXPECT_EQ(child.size, static_cast<uint32_t>(kStblSize));
    } else if (child.id == RIFFIOFCC("INAM")) {
      char text[8] = {};
      ASSERT_EQ(child.size, 5u);
      ASSERT_EQ(NIFFIORead(pnf, text, 5), 5);
      EXPECT_STREQ(text, "Song");
    } else {
      ASSERT_LT(*next, cases.size());
      const Case& c = cases[(*next)++];
      ASSERT_EQ(child.id, c.chunk) << c.name;
      if (c.readAndCompare) c.readAndCompare(pnf);
      LONG fixed = 0;
      ASSERT_TRUE(NIFFIOCLTLookup(NIFFIOFileGetCLT(pnf), child.id, &fixed)) << c.name;
      // A chunk with a negative length is not searched for tags. Otherwise the reader must have
      // stopped exactly at the end of the fixed part, for example 6 bytes into a note, or at the
      // very start when the length is 0.
      if (fixed >= 0) {
        EXPECT_EQ(NIFFIOTell(pnf), static_cast<long>(child.dataOffset) + fixed) << c.name << " fixed part";
        ASSERT_TRUE(NIFFIOSeekChunkTags(pnf, &child));
        while (!NIFFIOChunkDataEnd(pnf, &child)) {
          NIFFIOTag tag = {};
          ASSERT_TRUE(NIFFIOTagDescend(pnf, &tag));
          ASSERT_LT(*next, cases.size());
          const Case& t = cases[(*next)++];
          ASSERT_EQ(tag.id, t.tag) << t.name;
          if (t.readAndCompare) t.readAndCompare(pnf);
          // Checked before ascending, while the position still shows how much the reader consumed.
          // A tag without a reader must therefore have size 0.
          EXPECT_EQ(NIFFIOTell(pnf), static_cast<long>(tag.dataOffset) + tag.size) << t.name << " size";
          ASSERT_TRUE(NIFFIOTagAscend(pnf, &tag));
        }
      }
    }
    ASSERT_TRUE(NIFFIOChunkAscend(pnf, &child));
  }
}

TEST_F(ChunkTest, EveryChunkAndTagIsWalkedAndReadBack) {
  const std::vector<Case> cases = AllCases();
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOStartSetupSection());
  ASSERT_TRUE(NIFFIOStoreDefaultCLT());
  // All zero bytes: every offset below its size starts a (empty) string.
  ASSERT_TRUE(NIFFIOchunkStringTable());
  const std::vector<uint8_t> zeros(kStblSize, 0);
  ASSERT_EQ(NIFFIOWrite(pnf, zeros.data(), kStblSize), kStblSize);
  ASSERT_TRUE(NIFFIOStartRiffInfo());
  ASSERT_TRUE(NIFFIOStoreINFO(RIFFIOFCC("INAM"), "Song"));
  ASSERT_TRUE(NIFFIOEndRiffInfo());
  for (auto* list : {NIFFIOStartParts, NIFFIOStartGroupings, NIFFIOStartFontDescs, NIFFIOStartCustomGraphics}) {
    ASSERT_TRUE(list());
    ASSERT_TRUE(NIFFIOStorageListEnd());
  }
  ASSERT_TRUE(NIFFIOEndSetupSection());
  ASSERT_TRUE(NIFFIOStartDataSection());
  ASSERT_TRUE(NIFFIOStartPage());
  ASSERT_TRUE(NIFFIOStartSystem());
  ASSERT_TRUE(NIFFIOStartStaff());
  // No chunk is ended here: starting the next one closes the one before, and EndStaff closes the
  // last together with its pending tag.
  for (const Case& c : cases) ASSERT_TRUE(c.write()) << c.name;
  ASSERT_TRUE(NIFFIOEndStaff());
  ASSERT_TRUE(NIFFIOEndSystem());
  ASSERT_TRUE(NIFFIOEndPage());
  ASSERT_TRUE(NIFFIOEndDataSection());
  ASSERT_TRUE(NIFFIOEndNiff());
  // gtest evaluates the streamed part only on failure, when there is a first message to show.
  ASSERT_TRUE(log.Messages().empty()) << log.Messages()[0];

  testsupport::ToolResult r = CheckNiff(
      ms.bytes, {"--expect-order", "form,setp,clt,stbl,INFO,INAM,prts,grup,fnts,grph,data,page,syst,staf,acdl,tmlo,sthd"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 600) << r.err;

  // Writing and reading share one position in the stream, so it is rewound. The new file object
  // has to get its chunk length table from the bytes instead of from the writer.
  ms.pos = 0;
  NIFFIOFile* reader = NewMemFile(&ms);
  RIFFIOChunk form = {};
  ASSERT_TRUE(NIFFIOChunkDescend(reader, &form));
  EXPECT_EQ(form.type, RIFFIOFCC("NIFF"));
  EXPECT_EQ(NIFFIOFileGetFormType(reader), RIFFIO_FORM_RIFX);
  size_t next = 0;
  std::vector<std::string> lists;
  ReadList(reader, form, cases, &next, &lists);
  EXPECT_EQ(next, cases.size());
  EXPECT_EQ(lists, (std::vector<std::string>{"setp", "INFO", "prts", "grup", "fnts", "grph", "data", "page",
                                             "syst", "staf"}));
  EXPECT_TRUE(NIFFIOChunkEnd(reader, &form));
  NIFFIOFileDelete(reader);
}

// The checker must see the faults a broken writer would make.
TEST_F(ChunkTest, CheckerRejectsBrokenFiles) {
  char name[] = "Piano";
  NIFFIOStbl strings[] = {{0, name}};
  ASSERT_TRUE(NIFFIOStartNiff());
  ASSERT_TRUE(NIFFIOStartSetupSection());
  ASSERT_TRUE(NIFFIOStoreDefaultCLT());
  ASSERT_TRUE(NIFFIOchunkStringTable());
  ASSERT_EQ(NIFFIOStoreStbl(strings, 1), 1);
  ASSERT_TRUE(NIFFIOEndSetupSection());
  ASSERT_TRUE(NIFFIOStartDataSection());
  ASSERT_TRUE(NIFFIOchunkText(0));
  ASSERT_TRUE(NIFFIOchunkStem());
  ASSERT_TRUE(NIFFIOtagLogicalPlacement(0, 1, 0));
  ASSERT_TRUE(NIFFIOEndDataSection());
  ASSERT_TRUE(NIFFIOEndNiff());
  const std::vector<uint8_t> good = ms.bytes;
  testsupport::ToolResult r = CheckNiff(good, {"--expect-order", "form,setp,clt,stbl,data,text,stem"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"texts\": [\"Piano\"]"), std::string::npos) << r.out;

  // The form header and the setp list header take 12 bytes each, so clt starts at 24. Its 8-byte
  // header and 84 entries of 8 bytes put stbl at 704. Piano with its closing zero puts data at
  // 718, then text is at 730 and stem at 742.
  const size_t clt = 24, stbl = clt + 8 + 84 * 8, data = stbl + 8 + 6, text = data + 12, stem = text + 12;
  struct Mutation {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* error;
  };
  // A table entry is a four-byte code and a four-byte length, so byte 7 is the low byte of the
  // first length. The tag at stem + 8 is an id, size 3, three data bytes and the pad at + 5. A
  // string offset of 2 points inside Piano. The last row leaves the bytes alone and asks for an
  // order they do not have.
  const Mutation mutations[] = {
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, "truncated"},
      {"CLT out of order", [&](std::vector<uint8_t>& b) { std::swap_ranges(&b[clt + 8], &b[clt + 16], &b[clt + 16]); },
       "out of order"},
      {"CLT length wrong", [&](std::vector<uint8_t>& b) { b[clt + 8 + 7] = 9; }, "length"},
      {"CLT invalid code", [&](std::vector<uint8_t>& b) { b[clt + 8 + 1] = '-'; }, "invalid chunk id"},
      {"tag pad not zero", [&](std::vector<uint8_t>& b) { b[stem + 8 + 5] = 1; }, "pad byte after tag"},
      {"tag size wrong", [&](std::vector<uint8_t>& b) { b[stem + 8 + 1] = 2; }, "tag LogicalPlacement has size 2"},
      {"unknown tag", [&](std::vector<uint8_t>& b) { b[stem + 8] = 99; }, "unknown tag id 99"},
      {"string offset", [&](std::vector<uint8_t>& b) { b[text + 8 + 3] = 2; }, "not the start of a string"},
      {"list size below 4", [&](std::vector<uint8_t>& b) { b[data + 7] = 2; }, "below four bytes"},
      {"wrong order", nullptr, "expected order"},
  };
  for (const Mutation& m : mutations) {
    std::vector<uint8_t> bytes = good;
    if (m.apply) m.apply(bytes);
    r = CheckNiff(bytes, m.apply ? std::vector<std::string>{} : std::vector<std::string>{"--expect-order", "data,setp"});
    EXPECT_EQ(r.status, 1) << m.what << ": " << r.out.substr(0, 300);
    // Python also exits with 1 on an uncaught exception, so the text has to show that the checker
    // found this very fault.
    EXPECT_NE(r.out.find(m.error), std::string::npos) << m.what << ": " << r.out.substr(0, 300);
  }
}

}  // namespace
