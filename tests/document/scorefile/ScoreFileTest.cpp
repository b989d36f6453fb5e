// The score document: round trips, the version conversions, the attribute
// words, and the refusal of damaged documents without touching the score.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ScoreDocFixture.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "document/ScoreFile.h"
#include "support/score/StreamBuilder.h"
#include "support/core/Files.h"

namespace scoredoc {
namespace {

using testsupport::ScoreBuilder;

class ScoreFileTest : public ScoreDocTest {
 protected:
  // Version 0 asks for no particular version: the score is then written in the version it has.
  bool Save(const std::string& path, unsigned version = 0) {
    return SaveManscrptFile(Prog(path).c_str(), false, 0, false, false, version);
  }
  bool Open(const std::string& path, bool backup = false) {
    return LoadManscrptFile(Prog(path).c_str(), false, backup);
  }
  // A one-page score of two slots holding a stave whose rest is in `voice`.
  void InstallSmall(int version = 5, int voice = 0) {
    ScoreBuilder s(2, version);
    s.Slot(0).AbsoluteText(kMiscTitle, 10, 10, u"T");
    s.Slot(1).StavePosition(5, 50).Clef(1).Rest(5, voice).Barline(0);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    StaveNumLines[1] = 5;
    TabStave[1] = SmallStave[1] = InvisibleStave[1] = 0;
    CurlyBracketId[1] = ThickSqBracketId[1] = ThinSqBracketId[1] = 0;
    std::memset(StaveInstrument, 0, sizeof StaveInstrument);
    // The one letter beyond ASCII shows whether an 8-bit document converts names through the right
    // code page.
    std::u16string n = u"Fl\u00fbte";
    std::copy(n.begin(), n.end(), StaveInstrument[1]);
  }
};

// The second save must equal the first byte for byte, so whatever the reader loses or alters shows
// even where no field check below names it.
TEST_F(ScoreFileTest, FullScoreRoundTripsByteForByte) {
  InstallFullScore();
  const ScoreState before = CaptureScore();
  ASSERT_EQ(NumPages, 3);
  outputSaved = false;
  ASSERT_TRUE(Save(File("a.opt")));
  EXPECT_TRUE(outputSaved);
  EXPECT_EQ(std::u16string(ManFileChecked), Prog(File("a.opt")));
  EXPECT_EQ(std::u16string(manscrptPath), u"a");
  const std::vector<uint8_t> first = testsupport::ReadFileBytes(File("a.opt"));
  ASSERT_GT(first.size(), 100u);
  // The magic with its zero takes 9 bytes and the creator text with its zero 26, so the version is
  // byte 35.
  EXPECT_EQ(std::memcmp(first.data(), "Manscrpt\0Morvantic Tallowmere Wisp\0\x05", 36), 0);

  // Another score in between, and no working page data left.
  InstallSmall();
  deleteTempData();
  ASSERT_TRUE(Open(File("a.opt")));
  EXPECT_TRUE(TakeAlerts().empty());

  EXPECT_EQ(NumPages, 3);
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_EQ(openScan.nScoreStaves, 6);
  EXPECT_EQ(DocPageSizeX, 1050);
  EXPECT_EQ(StaveWidth, 900);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(testsupport::SlotBytes(k), before.streams[k]) << k;
  // Unused slots carry slot 1's structure.
  EXPECT_EQ(testsupport::SlotBytes(7), testsupport::SlotBytes(12));
  // 0x80 ends a system, 0x88 a page and 0x90 the score. Pages of 1, 2 and 1 systems give 80 88,
  // then 80 80 88, then 80 88, and 90 closes the score.
  EXPECT_EQ(testsupport::SlotBytes(7),
            (std::vector<uint8_t>{0x80, 0x88, 0x80, 0x80, 0x88, 0x80, 0x88, 0x90}));
  EXPECT_EQ(TabStave[3], 1);
  EXPECT_EQ(StaveNumLines[3], 6);
  EXPECT_EQ(SmallStave[2], 1);
  EXPECT_EQ(InvisibleStave[4], 1);
  EXPECT_EQ(StaveNumLines[4], 1);
  EXPECT_EQ(ThickSqBracketId[5], 31);
  EXPECT_EQ(std::u16string(StaveInstrument[5]), u"Horn in F");
  EXPECT_FALSE(g_PrintGuitarTabRhythm);  // a tablature stave turns it off
  const int scans[3] = {3, 4, 40};
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(PageList[p].scanId, scans[p]);
    EXPECT_EQ(PageList[p].globalId, 1001 + p);
    EXPECT_EQ(pageids[p], 1001 + p);
    EXPECT_EQ(ScoreId[p], 70 + p);
  }
  // File names carry the scan id in hexadecimal: 40 is 0028.
  EXPECT_EQ(testsupport::ReadFileBytes(Store() + "/TDir0001/Data0028"), PageDataOf(2));
  EXPECT_EQ(testsupport::ReadFileBytes(Store() + "/TDir0000/Data0003"), PageDataOf(0));

  // Saved again (with rhythm printing now off, as a read tablature score
  // has it, so the same attribute bit 17 as the first save needs it on).
  g_PrintGuitarTabRhythm = true;
  // The attribute word has bit 17 set when rhythm printing is off. The first save had printing on,
  // so with the flag left off the tablature slot would differ in that bit.
  ASSERT_TRUE(Save(File("b.opt")));
  EXPECT_EQ(testsupport::ReadFileBytes(File("b.opt")), first);
}

TEST_F(ScoreFileTest, AttributeWords) {
  // The word holds the curly, thick and thin bracket ids in five bits each from bits 0, 5 and 10,
  // the line count from bit 18 and tablature in bit 23; bit 17 says that tablature rhythm is not
  // printed. Ids 1, 2 and 31 with five lines give 0x140000 + 1 + 0x40 + 0x7C00 = 0x147C41. In the
  // rows for versions 2 and 3, three, four and six lines are stored as 5 while zero stays 0, and
  // the version 2 tablature row leaves bit 17 clear.
  struct Case {
    int lines;
    bool tab, small, invisible;
    int curly, thick, thin;
    bool rhythm;
    int version;
    uint32_t word;
  } cases[] = {
      {5, false, false, false, 0, 0, 0, true, 5, 0x140000},
      {6, true, false, false, 0, 0, 0, false, 5, 0x800000 | (6u << 18) | (1u << 17)},
      {6, true, false, false, 0, 0, 0, true, 5, 0x800000 | (6u << 18)},
      {6, true, false, false, 0, 0, 0, false, 2, 0x800000 | (5u << 18)},
      {3, false, false, false, 0, 0, 0, true, 3, 5u << 18},
      {3, false, false, false, 0, 0, 0, true, 4, 3u << 18},
      {1, false, true, true, 0, 0, 0, true, 5, (1u << 18) | (1u << 21) | (1u << 22)},
      {4, false, false, false, 0, 0, 0, true, 2, 5u << 18},
      {0, false, false, false, 0, 0, 0, true, 2, 0},
      {5, false, false, false, 1, 2, 31, true, 5, 0x140000 | 1 | (2 << 5) | (31 << 10)},
  };
  // PackSlotFlags takes the attributes from the global arrays, so each case sets all of them and
  // inherits nothing from the one before.
  for (const Case& c : cases) {
    StaveNumLines[1] = c.lines;
    TabStave[1] = c.tab;
    SmallStave[1] = c.small;
    InvisibleStave[1] = c.invisible;
    CurlyBracketId[1] = static_cast<int16_t>(c.curly);
    ThickSqBracketId[1] = static_cast<int16_t>(c.thick);
    ThinSqBracketId[1] = static_cast<int16_t>(c.thin);
    g_PrintGuitarTabRhythm = c.rhythm;
    EXPECT_EQ(PackSlotFlags(1, c.version), c.word) << c.lines << " lines, version " << c.version;
  }
}

TEST_F(ScoreFileTest, ItemsWrittenForOlderVersions) {
  // The low three bits of the first byte give the item's kind. Version 3 has no voice 3, so it
  // becomes 2: a chord's 0x38 turns into 0x30 and a rest's 0xE1 into 0x81, which also drops the
  // hidden bit 0x20. Version 4 keeps the voice and gives 0xC1. Each row keeps its length: the
  // ending loses the byte before its text and gets a zero at the end, so ten bytes stay ten.
  struct Case {
    const char* what;
    std::vector<uint8_t> item;
    int version;
    std::vector<uint8_t> written;
  } cases[] = {
      {"start-of-system line", {0x48}, 4, {0x00}},
      {"start-of-system line kept", {0x48}, 5, {0x48}},
      {"structure markers untouched", {0x80, 0x88, 0x90}, 3, {0x80, 0x88, 0x90}},
      {"percussion clef", {0x51, 0x02}, 3, {0x09, 0x02}},
      {"percussion clef in 4", {0x51, 0x02}, 4, {0x51, 0x02}},
      {"hidden key", {0x92}, 4, {0x12}},
      {"hidden no key", {0x82}, 3, {0x02}},
      {"chord voice 3 with stem bit", {0x0C, 0x10, 0x1C, 0x00, 0x38, 0x0E}, 3,
       {0x0C, 0x10, 0x00, 0x00, 0x30, 0x0E}},
      {"chord in 4 keeps voice 3", {0x0C, 0x10, 0x1C, 0x00, 0x38, 0x0E}, 4,
       {0x0C, 0x10, 0x00, 0x00, 0x38, 0x0E}},
      {"hidden rest voice 3", {0x55, 0xE1}, 3, {0x55, 0x81}},
      {"hidden rest in 4", {0x55, 0xE1}, 4, {0x55, 0xC1}},
      {"multi-bar rest keeps its count", {0xFD, 0xFF}, 4, {0xFD, 0xFF}},
      {"multi-bar rest voice 3", {0xFD, 0xFF}, 3, {0xFD, 0xBF}},
      {"pedal", {0xD6, 0x80, 0x00, 0x01, 0x00}, 4, {0xFE, 0x80, 0x00, 0x01, 0x00}},
      {"ornament", {0xE6, 0x20, 0x00, 0x03, 0x00}, 4, {0xFE, 0x20, 0x00, 0x03, 0x00}},
      {"slur voice 3", {0x8E, 0x40, 0xC0, 0x40, 0x10}, 3, {0x8E, 0x40, 0x80, 0x40, 0x10}},
      {"segno", {0x57, 0x02, 0x00, 0x00, 0x0A}, 4, {0x07, 0x02, 0x00, 0x00, 0x0A}},
      {"coda", {0x4F, 0x02, 0x00, 0x00, 0x0A}, 4, {0x07, 0x02, 0x00, 0x00, 0x0A}},
      {"ending", {0x67, 0x07, 0x00, 0x01, 0x0C, 0x01, '1', 0, '.', 0}, 4,
       {0x07, 0x07, 0x00, 0x01, 0x0C, '1', 0, '.', 0, 0}},
      {"ending kept in 5", {0x67, 0x07, 0x00, 0x01, 0x0C, 0x01, '1', 0, '.', 0}, 5,
       {0x67, 0x07, 0x00, 0x01, 0x0C, 0x01, '1', 0, '.', 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertStreamForVersion(c.item.data(), static_cast<int32_t>(c.item.size()), 5,
                                      c.version),
              c.written)
        << c.what;
  }
}

TEST_F(ScoreFileTest, OlderVersionSavedAndOpenedAgain) {
  InstallFullScore();
  ASSERT_TRUE(Save(File("v3.opt"), 3));
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(File("v3.opt"));
  ASSERT_GT(bytes.size(), 36u);
  EXPECT_EQ(bytes[35], 3);
  // The streams in memory keep their version-5 items.
  EXPECT_EQ(manuscriptArea[4][7], 0x51);
  StaveNumLines[5] = 3;
  ASSERT_TRUE(Save(File("v3.opt"), 3));
  ASSERT_TRUE(Open(File("v3.opt")));
  EXPECT_EQ(StaveNumLines[5], 5);  // three lines are stored as five
  EXPECT_EQ(CurrentScoreVersion.load(), 5);  // taken on as the current version
  // The percussion clef came back a treble clef, voice 3 as voice 2 and then
  // the reader's voice 0.
  EXPECT_EQ(manuscriptArea[4][7], 0x09);
  int32_t len = manuscriptPtr[1];
  for (int32_t off = 0; off < len;) {
    const uint8_t* it = manuscriptArea[1] + off;
    if ((it[0] & 7) == kItemChord) {
      // Bits 3 and 4 of a chord's fifth byte are its voice; a rest has its voice in the top two
      // bits of its second byte.
      EXPECT_LT((it[4] >> 3) & 3, 2);
    }
    if ((it[0] & 7) == kItemRest) {
      EXPECT_LT(it[1] >> 6, 2);
    }
    // The walk goes from item to item by their lengths. A length of 0 or less would hold the loop
    // in place or move it back, so the assertion ends the test first.
    int n = ItemLengthAt(manuscriptArea[1], len, off, 5);
    ASSERT_GT(n, 0);
    off += n;
  }
}

TEST_F(ScoreFileTest, VersionThreeRestInVoiceTwoOpensInVoiceZero) {
  // Voice 3 is written to version 3 as 2, so 2 is a value that version holds; it is the reader
  // that turns it into 0.
  InstallSmall(5, 2);
  ASSERT_TRUE(Save(File("r.opt"), 3));
  ASSERT_TRUE(Open(File("r.opt")));
  // Slot 1: stave position (7 bytes), clef (2), then the rest.
  EXPECT_EQ(manuscriptArea[1][9], 0x55);
  EXPECT_EQ(manuscriptArea[1][10] >> 6, 0);
}

TEST_F(ScoreFileTest, EightBitDocumentsKeepTheirVersion) {
  // A score of version 1 or 2 is written in its own version whether none or 4 is asked for.
  // Opening it keeps that version too, where a version 3 document is taken on as 5.
  for (int version : {1, 2}) {
    InstallSmall(version);
    // These links show what each version carries: version 2 brings both back, version 1 has
    // neither and leaves -1.
    pageids[0] = 55;
    PageList[0].scanId = 7;
    for (unsigned asked : {0u, 4u}) {
      ASSERT_TRUE(Save(File("old.opt"), asked));
      std::vector<uint8_t> bytes = testsupport::ReadFileBytes(File("old.opt"));
      ASSERT_GT(bytes.size(), 36u);
      EXPECT_EQ(bytes[35], version) << "asked for " << asked;
      // 8-bit names are in the Mac's Roman code page, where u-circumflex is 0x9E.
      const uint8_t name[] = {'F', 'l', 0x9E, 't', 'e', 0};
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), name, name + sizeof name), bytes.end());
    }
    ASSERT_TRUE(Open(File("old.opt")));
    EXPECT_EQ(CurrentScoreVersion.load(), version);
    EXPECT_EQ(std::u16string(StaveInstrument[1]), u"Fl\u00fbte");
    EXPECT_EQ(pageids[0], version == 1 ? -1 : 55);
    EXPECT_EQ(PageList[0].scanId, version == 1 ? -1 : 7);
  }
}

TEST_F(ScoreFileTest, BackupFormAndMagicChecks) {
  InstallFullScore();
  ASSERT_TRUE(Save(File("n.opt")));
  ASSERT_TRUE(SaveManscrptFile(Prog(File("b.bak")).c_str(), true, 0, true, false, 0));
  std::vector<uint8_t> normal = testsupport::ReadFileBytes(File("n.opt")), backup = testsupport::ReadFileBytes(File("b.bak"));
  // The backup's magic with its zero is 7 bytes against 9, which is the 2 taken off; the other 13
  // are bytes that the backup form adds.
  EXPECT_EQ(backup.size(), normal.size() + 13 - 2);
  EXPECT_EQ(std::memcmp(backup.data(), "Backup\0Morvantic", 16), 0);

  const ScoreState before = CaptureScore();
  // Each form is refused with message 486 when the other is expected. Shown empties the list
  // between the two tries, so the second check cannot be met by the first alert.
  EXPECT_FALSE(Open(File("b.bak"), false));
  EXPECT_TRUE(Shown(486));
  EXPECT_FALSE(Open(File("n.opt"), true));
  EXPECT_TRUE(Shown(486));
  EXPECT_TRUE(CaptureScore() == before);
  ASSERT_TRUE(Open(File("b.bak"), true));
  EXPECT_EQ(testsupport::SlotBytes(1), before.streams[1]);
}

TEST_F(ScoreFileTest, PageTableStopsAtTwentyPages) {
  ScoreBuilder s(2);
  for (int p = 0; p < 22; ++p) {
    s.Slot(1).Rest(5);
    s.EndSystem().EndPage();
  }
  s.EndScore();
  s.Install();
  setPageStats();
  EXPECT_EQ(NumPages, 20);
  EXPECT_TRUE(Shown(610));
  // Each page of slot 1 is a two-byte rest, a system end and a page end, four bytes in all, so the
  // last page, index 19, starts at 76.
  EXPECT_EQ(PagePtr[19][1], 19 * 4);
  // Saved and opened, the document holds what the table holds.
  ASSERT_TRUE(Save(File("many.opt")));
  ASSERT_TRUE(Open(File("many.opt")));
  EXPECT_EQ(NumPages, 20);
}

// --- Damaged documents ---------------------------------------------------

// Writes a version-5 document field by field, so that a case can lie in
// any one of them.
struct DocFields {
  // The defaults describe a document that opens. A case changes one part and leaves the rest, so
  // its refusal has one cause.
  std::string magic = "Manscrpt";
  int version = 5;
  int slotCount = -1;  // -1: the slots' number
  // The flags go out as three bytes. The length is kept apart from the stream so that the number
  // written can disagree with the bytes that follow it.
  struct Slot {
    uint32_t flags = 0x140000;
    std::u16string name = u"Oboe";
    bool terminated = true;
    std::vector<uint8_t> stream = {0x80, 0x88, 0x90};
    int64_t length = -1;  // -1: the stream's
  };
  std::vector<Slot> slots = {Slot{0, u"", true, {0x88, 0x90}}, Slot{}};
  std::vector<uint8_t> markers = {0x80, 0x88, 0x90};
  int64_t markerCount = -1;
  bool ids = true;
  int32_t pageCount = 1;
  // The eight bytes are the scan id (2), the dpi (2) and the global id (4).
  int entrySize = 8;
  int16_t scanId = 5;
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  int64_t dataLength = -1;
  // Numbers go out low byte first, in the order the reader takes them: version, page and stave
  // sizes, slots, markers, ids, page entry and page data. Where a part is to be missing, the bytes
  // end there. One page entry is written for a pageCount of 1 and for larger ones alike.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(magic.begin(), magic.end());
    b.push_back(0);
    const char creator[] = "Morvantic Tallowmere Wisp";
    b.insert(b.end(), creator, creator + sizeof creator);
    auto u16 = [&b](uint32_t v) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    b.push_back(uint8_t(version));
    u16(1050);
    u16(1485);
    b.push_back(7);
    u16(900);
    b.push_back(uint8_t(slotCount < 0 ? slots.size() : size_t(slotCount)));
    for (const Slot& s : slots) {
      u16(s.flags & 0xFFFF);
      b.push_back(uint8_t(s.flags >> 16));
      for (char16_t c : s.name) u16(c);
      // The bytes end in the middle of the slot, so the reader meets the end of the document
      // before a zero.
      if (!s.terminated) return b;
      u16(0);
      u16(0);  // abbreviation
      // The cast keeps the low 32 bits, so 0xFFFFFFF0 goes out as it is and would be -16 if read
      // as signed.
      u32(uint32_t(s.length < 0 ? int64_t(s.stream.size()) : s.length));
      b.insert(b.end(), s.stream.begin(), s.stream.end());
    }
    u32(uint32_t(markerCount < 0 ? int64_t(markers.size()) : markerCount));
    b.insert(b.end(), markers.begin(), markers.end());
    if (!ids) return b;
    u32(77);   // page id
    u32(9);    // score id
    u32(uint32_t(pageCount));
    if (pageCount <= 0) return b;
    u16(uint32_t(entrySize));
    u16(uint16_t(scanId));
    u16(300);
    u32(77);
    // At most four further bytes: a larger entry size then runs past the end.
    for (int i = 8; i < entrySize && i < 12; ++i) b.push_back(0xEE);
    u32(uint32_t(dataLength < 0 ? int64_t(data.size()) : dataLength));
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

TEST_F(ScoreFileTest, WellFormedDocumentOpens) {
  DocFields doc;
  doc.entrySize = 12;  // four further bytes are skipped
  testsupport::WriteFileBytes(File("ok.opt"), doc.Bytes());
  ASSERT_TRUE(Open(File("ok.opt")));
  EXPECT_EQ(openScan.nScoreStaves, 2);
  EXPECT_EQ(std::u16string(StaveInstrument[1]), u"Oboe");
  EXPECT_EQ(PageList[0].scanId, 5);
  EXPECT_EQ(PageList[0].dpi, 300);
  EXPECT_EQ(PageList[0].globalId, 77);
  EXPECT_EQ(testsupport::ReadFileBytes(Store() + "/TDir0000/Data0005"), doc.data);
  // Slots 2 to 12 are given the markers.
  EXPECT_EQ(testsupport::SlotBytes(12), doc.markers);

  // A name longer than the 31 units kept is cut.
  doc.slots[1].name = std::u16string(40, u'x');
  testsupport::WriteFileBytes(File("long.opt"), doc.Bytes());
  ASSERT_TRUE(Open(File("long.opt")));
  EXPECT_EQ(std::u16string(StaveInstrument[1]), std::u16string(31, u'x'));
}

TEST_F(ScoreFileTest, SavedPathIsKeptAsWritten) {
  InstallSmall();
  const std::string decomposed = File("Cafe\xCC\x81.opt");  // e and a combining acute
  ASSERT_TRUE(Save(decomposed));
  // A path turned into the composed form, with a single accented letter, would not equal this one.
  EXPECT_EQ(std::u16string(ManFileChecked), Prog(decomposed));
  EXPECT_TRUE(Exists(decomposed));
}

TEST_F(ScoreFileTest, DamagedDocumentsAreRefusedWithoutTouchingTheScore) {
  struct Case {
    const char* what;
    // Edits a document that would otherwise open. The message beside it is the alert expected: 486
    // when the magic or version is refused, 667 when a later field is.
    std::function<void(DocFields&)> damage;
    int message;
  } cases[] = {
      {"wrong magic", [](DocFields& d) { d.magic = "Manuscript"; }, 486},
      {"version 0", [](DocFields& d) { d.version = 0; }, 486},
      {"version 6", [](DocFields& d) { d.version = 6; }, 486},
      {"fourteen slots",
       [](DocFields& d) {
         while (d.slots.size() < 14) d.slots.push_back(DocFields::Slot{});
       },
       667},
      {"stream length past the end", [](DocFields& d) { d.slots[1].length = 1000; }, 667},
      {"huge stream length", [](DocFields& d) { d.slots[1].length = 0xFFFFFFF0; }, 667},
      {"name without terminator", [](DocFields& d) { d.slots[1].terminated = false; }, 667},
      {"marker count past the end", [](DocFields& d) { d.markerCount = 0x7FFFFFFF; }, 667},
      {"ids missing", [](DocFields& d) { d.ids = false; }, 667},
      {"entry size below 8", [](DocFields& d) { d.entrySize = 7; }, 667},
      {"entry size 0", [](DocFields& d) { d.entrySize = 0; }, 667},
      {"entry size past the end", [](DocFields& d) { d.entrySize = 60000; }, 667},
      {"foreign scan id", [](DocFields& d) { d.scanId = -7; }, 667},
      {"data length past the end", [](DocFields& d) { d.dataLength = 13; }, 667},
  };
  InstallFullScore();
  const ScoreState before = CaptureScore();
  for (const Case& c : cases) {
    DocFields doc;
    c.damage(doc);
    testsupport::WriteFileBytes(File("bad.opt"), doc.Bytes());
    ASSERT_FALSE(Open(File("bad.opt"))) << c.what;
    EXPECT_TRUE(Shown(c.message)) << c.what;
    EXPECT_TRUE(CaptureScore() == before) << c.what;
    // The full score uses scans 3, 4 and 40, so a file for scan 5 could only have come from the
    // refused document.
    EXPECT_FALSE(Exists(Store() + "/TDir0000/Data0005")) << c.what;
  }
}

TEST_F(ScoreFileTest, DocumentCutShortAtEveryLength) {
  InstallFullScore();
  ASSERT_TRUE(Save(File("full.opt")));
  const std::vector<uint8_t> whole = testsupport::ReadFileBytes(File("full.opt"));
  // A different score is in place while the cut documents are tried, so streams taken over from
  // one of them would show.
  InstallSmall();
  const ScoreState before = CaptureScore();
  const std::string wrong = MessageText(486), damaged = MessageText(667);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    testsupport::WriteFileBytes(File("cut.opt"), std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    ASSERT_FALSE(Open(File("cut.opt"))) << "cut at " << cut;
    std::vector<std::string> alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "cut at " << cut;
    // Nine bytes are the magic and its zero. A shorter file is not recognised as a score document
    // at all; from 9 on it is recognised but damaged.
    EXPECT_TRUE(alerts[0] == (cut < 9 ? wrong : damaged)) << "cut at " << cut << ": " << alerts[0];
    ASSERT_TRUE(CaptureScore() == before) << "cut at " << cut;
  }
  // The uncut document opens, so the refusals above come from the cutting alone.
  testsupport::WriteFileBytes(File("cut.opt"), whole);
  EXPECT_TRUE(Open(File("cut.opt")));
}

// --- Saving safely -----------------------------------------------------

TEST_F(ScoreFileTest, StopAtBadTimingWritesNothing) {
  InstallSmall();
  testsupport::WriteFileBytes(File("old.opt"), {1, 2, 3});
  // A false answer from this hook stops the save before anything is written: the old file keeps
  // its three bytes and the new one is not made.
  g_ScoreDocHooks.reportBadTiming = [] { return false; };
  outputSaved = false;
  EXPECT_FALSE(Save(File("old.opt")));
  EXPECT_FALSE(Save(File("new.opt")));
  EXPECT_EQ(testsupport::ReadFileBytes(File("old.opt")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(Exists(File("new.opt")));
  EXPECT_FALSE(outputSaved);
}

TEST_F(ScoreFileTest, FullDiscKeepsTheOldFile) {
  InstallFullScore();
  ASSERT_TRUE(Save(File("keep.opt")));
  const std::vector<uint8_t> old = testsupport::ReadFileBytes(File("keep.opt"));
  outputSaved = false;
  // The file-size limit stands in for a full disc: writes past it fail.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal ignored
  // the write fails with an error instead, which the save can report.
  sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool wrote = Save(File("keep.opt"));
  // Restored before the checks, which may themselves write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(outputSaved);
  EXPECT_TRUE(Shown(664));
  EXPECT_EQ(testsupport::ReadFileBytes(File("keep.opt")), old);
  int files = 0;
  // The store is a folder and is not counted, so the kept document is the one regular file.
  for (const auto& e : std::filesystem::directory_iterator(Dir())) {
    if (e.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST_F(ScoreFileTest, OpeningAfterAFailedSaveKeepsTheScore) {
  InstallFullScore();
  ASSERT_TRUE(Save(File("other.opt")));
  InstallSmall();
  struct Case {
    const char* what;
    int answer;            // alert 131: 1 Save, 2 Cancel, 3 Don't Save
    int (*save)(int);      // FileSave
    void (*saveAs)(int);   // FileSaveAs
    bool opens;
  } cases[] = {
      {"cancel", 2, nullptr, nullptr, false},
      {"save fails, save-as cancelled", 1, [](int) { return 0; }, [](int) {}, false},
      {"save succeeds",
       1,
       [](int) {
         // This hook reports success both ways, by its result and by outputSaved. In the failing
         // case above it returns 0 and the save-as leaves the flag false, so the open is given up.
         outputSaved = true;
         return 1;
       },
       nullptr, true},
      {"don't save", 3, nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    // A case that opens replaces the score, so the small one is installed again each time.
    InstallSmall();
    const ScoreState before = CaptureScore();
    outputSaved = false;
    host::SetScriptedAnswers({c.answer});
    g_ScoreDocHooks.FileSave = c.save;
    g_ScoreDocHooks.FileSaveAs = c.saveAs;
    EXPECT_EQ(Open(File("other.opt")), c.opens) << c.what;
    if (!c.opens) {
      EXPECT_TRUE(CaptureScore() == before) << c.what;
    }
    if (c.opens) {
      // The opened document has three pages and the small score one, so the count tells which is
      // in place.
      EXPECT_EQ(NumPages, 3) << c.what;
    }
  }
}

}  // namespace
}  // namespace scoredoc
