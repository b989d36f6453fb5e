/*
 * Checks the character template table, which lives in the globals nNewChars and NewChars, along
 * both ways of filling it: parsing training text and loading the binary file. The fixture fills
 * the table with known values, the byte writer turns it into records, and the loader must bring
 * back the same bytes or keep just the whole records at the front. Alerts are caught in m_Shown,
 * so a test can tell a quiet success from a reported failure. The table outlives a single test, so
 * the fixture empties it before and after.
 */
#include "text/TextTemplates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Alert.h"
#include "host/Thread.h"
#include "support/core/Files.h"
#include "support/core/TempFolder.h"
#include "text/TemplateReader.h"

namespace {

class TextTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { m_Shown.push_back(r.text); });
    nNewChars = 0;
  }
  void TearDown() override {
    // The observer captured this, so it has to go before the fixture is destroyed; a later alert
    // would otherwise write into a dead m_Shown.
    host::SetAlertObserver(nullptr);
    nNewChars = 0;
  }
  // Writes the text by its ordinary path and imports it by its Program path. The import has to
  // return true even for cut or overlong text; those cases show in nNewChars and m_Shown instead.
  std::string Import(const std::string& text) {
    const std::string path = m_Dir.Path("train.txt");
    testsupport::WriteFileText(path, text);
    EXPECT_TRUE(createNewTextData(m_Dir.Program("train.txt").c_str()));
    return path;
  }
  // A table whose every field holds a different value.
  static void FillTable(uint32_t n) {
    nNewChars = n;
    for (uint32_t i = 0; i < n; ++i) {
      CharTemplate& t = NewChars[i];
      t = CharTemplate();
      t.character = static_cast<uint8_t>('0' + i % 10);
      t.typeface = 16 + i % 4;
      t.attribute = static_cast<uint8_t>(i);
      t.tieRank = i % 256;
      t.strokeCount = 1 + i % 10;
      t.lowNum = 1, t.lowDen = 3, t.highNum = 5, t.highDen = 4;
      t.priority = i % 2 == 0;
      // Strokes beyond strokeCount are filled too, because the byte image carries all ten stroke
      // records whatever the count.
      for (int k = 0; k < kMaxTemplateStrokes; ++k) {
        TemplateStroke& s = t.strokes[k];
        for (int j = 0; j < 4; ++j) {
          s.seed[j] = static_cast<uint8_t>(k + j);
          s.rows[j] = static_cast<uint8_t>(k + j + 1);
          s.columns[j] = static_cast<uint8_t>(k + j + 2);
          s.centre[j] = static_cast<uint8_t>(k * j);
        }
        s.minWidth = static_cast<uint8_t>(k), s.minHeight = static_cast<uint8_t>(k + 1);
        // The remainders keep values within their packed widths: two bits for a mode or kind,
        // three for a direction.
        s.hMode = k % 4, s.vMode = (k + 1) % 4;
        s.colour = k % 2 == 0;
        s.kind = k % 4;
        for (int side = 0; side < 4; ++side) {
          StrokeSide& d = s.sides[side];
          d.closedLow = 10, d.closedHigh = 90, d.closedIdealLow = 20, d.closedIdealHigh = static_cast<uint8_t>(80 + side);
          d.openLow = 1, d.openHigh = 15, d.openIdealLow = 2, d.openIdealHigh = static_cast<uint8_t>(14 - side);
          d.direction = (k + side) % 8;
          d.gap = side % 2 == 1;
        }
      }
    }
  }
  testsupport::TempFolder m_Dir;
  std::vector<std::string> m_Shown;
};

TEST_F(TextTemplatesTest, TokensAreNumbersModulo256QuotedCharactersAndCommentsSkipped) {
  const std::string path = m_Dir.Path("t.txt");
  testsupport::WriteFileText(path, "300 /a comment, with 12 in it/ 'x' ,7\n'''");
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  EXPECT_EQ(ReadDataEntry(f), 44);
  EXPECT_EQ(ReadDataEntry(f), 'x');
  EXPECT_EQ(ReadDataEntry(f), 7);
  EXPECT_EQ(ReadDataEntry(f), '\'');
  EXPECT_EQ(ReadDataEntry(f), 0);  // the end
  // Reading past the end keeps giving 0, so a caller can't tell a written zero from the end of the
  // file by the value alone.
  EXPECT_EQ(ReadDataEntry(f), 0);
  std::fclose(f);
}

TEST_F(TextTemplatesTest, RecordsAreLittleEndianFieldByFieldAndRoundTripExactly) {
  FillTable(3);
  const std::vector<uint8_t> bytes = TextTemplateBytes();
  // Four bytes of count, then 780 per template: 8 of header, ten strokes of 76 and 12 of trailer.
  ASSERT_EQ(bytes.size(), 4u + 780u * 3u);
  EXPECT_EQ(bytes[0], 3);
  const uint8_t* r = bytes.data() + 4 + 780;  // the second template
  EXPECT_EQ(r[0], '1');
  EXPECT_EQ(r[1], 17);
  EXPECT_EQ(r[4], 1);
  EXPECT_EQ(r[768], 1);  // tie rank
  EXPECT_EQ(r[769], 2);  // stroke count: all ten stroke records are there anyway
  EXPECT_EQ(r[772], 1);
  EXPECT_EQ(r[775], 4);
  EXPECT_EQ(r[776], 0);
  // Skips the 8 header bytes and one whole stroke, landing on the stroke filled with k = 1.
  const uint8_t* s = r + 8 + 76;  // its second stroke
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[12], 1);
  EXPECT_EQ(s[16], 1 | 2 << 2);           // modes
  EXPECT_EQ(s[32], 1);                    // top: class 1, no gap
  EXPECT_EQ(s[44], 2 | 8);                // bottom: class 2, gap
  // Colour is bit 0, clear because k is odd, and kind 1 starts at bit 1, giving 2.
  EXPECT_EQ(s[72], 0 | 1 << 1);           // background, required

  const char16_t* message = nullptr;
  ASSERT_TRUE(TextTemplatesFromBytes(bytes.data(), bytes.size(), &message));
  EXPECT_EQ(nNewChars, 3u);
  EXPECT_EQ(TextTemplateBytes(), bytes);

  // Through the file: save, load, save gives the same bytes.
  ASSERT_TRUE(saveNewTextDataFile(m_Dir.Program("TextChrs").c_str()));
  EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.Path("TextChrs")), bytes);
  // Emptied first, so the bytes compared below can only have come from the file.
  nNewChars = 0;
  ASSERT_TRUE(loadNewTextDataFileFrom(m_Dir.Program("TextChrs").c_str()));
  EXPECT_EQ(TextTemplateBytes(), bytes);
  EXPECT_TRUE(m_Shown.empty());
}

TEST_F(TextTemplatesTest, IgnoredBytesAndBitsChangeNothing) {
  FillTable(2);
  const std::vector<uint8_t> clean = TextTemplateBytes();
  std::vector<uint8_t> dirty = clean;
  for (size_t t = 0; t < 2; ++t) {
    uint8_t* r = dirty.data() + 4 + 780 * t;
    for (size_t i : {2, 3, 5, 6, 7, 770, 771, 777, 778, 779}) r[i] = 0xA5;
    // 0x80 must load as true and be written back as the usual set value, or the comparison with
    // clean fails.
    r[776] = r[776] ? 0x80 : 0;  // any value but 0 is set
    for (int k = 0; k < 10; ++k) {
      uint8_t* s = r + 8 + 76 * k;
      s[14] = s[15] = 0xFF;
      s[16] |= 0xF0, s[17] = s[18] = s[19] = 0xFF;
      // In a side's flag byte, bits 0 to 2 are the direction and bit 3 the gap, so only the upper
      // four may be spoiled.
      for (int w : {32, 44, 56, 68}) s[w] |= 0xF0, s[w + 1] = s[w + 2] = s[w + 3] = 0xFF;
      s[72] |= 0xF8, s[73] = s[74] = s[75] = 0xFF;
    }
  }
  const char16_t* message = nullptr;
  ASSERT_TRUE(TextTemplatesFromBytes(dirty.data(), dirty.size(), &message));
  EXPECT_EQ(TextTemplateBytes(), clean);
}

TEST_F(TextTemplatesTest, DamagedFilesKeepOnlyWholeRecordsAndSaySo) {
  FillTable(3);
  std::vector<uint8_t> bytes = TextTemplateBytes();
  const char16_t* message = nullptr;

  // An empty table loads without a word.
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_TRUE(TextTemplatesFromBytes(zero, 4, &message));
  EXPECT_EQ(nNewChars, 0u);
  EXPECT_EQ(*message, 0);

  // Cut inside the third record: two are kept.
  EXPECT_FALSE(TextTemplatesFromBytes(bytes.data(), bytes.size() - 100, &message));
  // 2344 - 100 leaves 2244 bytes; without the count that is 2240, enough for two records of 780
  // and part of a third.
  EXPECT_EQ(nNewChars, 2u);
  EXPECT_NE(*message, 0);
  // A count far above what follows.
  bytes[3] = 0x7F;
  // The count now reads 0x7F000003, yet the three records present are all kept; the false result
  // is what reports the mismatch.
  EXPECT_FALSE(TextTemplatesFromBytes(bytes.data(), bytes.size(), &message));
  EXPECT_EQ(nNewChars, 3u);
  // Shorter than the count itself.
  EXPECT_FALSE(TextTemplatesFromBytes(bytes.data(), 3, &message));
  EXPECT_EQ(nNewChars, 0u);

  // More than the table holds: 220 are kept, with the message.
  FillTable(220);
  std::vector<uint8_t> big = TextTemplateBytes();
  big[0] = 221;
  big.insert(big.end(), big.end() - 780, big.end());
  ASSERT_EQ(big.size(), 4u + 780u * 221u);
  testsupport::WriteFileBytes(m_Dir.Path("big"), big);
  EXPECT_FALSE(loadNewTextDataFileFrom(m_Dir.Program("big").c_str()));
  EXPECT_EQ(nNewChars, 220u);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_EQ(m_Shown[0], "Insufficient memory allocated to load all text definitions.");
}

TEST_F(TextTemplatesTest, MissingFileShowsItsPathAndLeavesNothingToRead) {
  FillTable(2);
  EXPECT_FALSE(loadNewTextDataFileFrom(m_Dir.Program("TextChrs").c_str()));
  EXPECT_EQ(nNewChars, 0u);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find(":TextChrs"), std::string::npos);
  std::vector<uint8_t> image(4 * 8, 0xFF);
  char out[2] = {'q', 'q'};
  // With no templates nothing can match, so the call returns 0 and the q in out[0] is overwritten
  // by the terminator.
  EXPECT_EQ(ocrBlockNew(image.data(), 0, 8, 0, 0, 8, 8, out, true, false), 0);
  EXPECT_EQ(out[0], 0);
}

TEST_F(TextTemplatesTest, ImportReadsTheTrainingTextInOrder) {
  // Character, face, strokes, tie rank, aspects, priority; then a stroke:
  // regions, minimum size, modes, centre, colour, kind, four sides.
  const std::string stroke =
      "0 16 0 16  1 15 2 14  3 13 4 12  5 6  1 2  0 16 0 16  1 2 "
      "0 100 10 90 0 16 0 16 1 0  0 100 0 100 0 16 0 16 2 1  0 100 0 100 0 16 0 16 3 0  "
      "0 100 0 100 0 16 0 16 4 1\n";
  // A template is nine tokens followed by 62 for each stroke. The closing 0 stands where the next
  // character would be and adds no third template.
  Import("/one/ '7' 0 1 3 1 2 3 1 1\n" + stroke + "/two/ 'x' 1 2 0 0 0 0 0 0\n" + stroke + stroke + "0");
  ASSERT_EQ(nNewChars, 2u);
  const CharTemplate& a = NewChars[0];
  EXPECT_EQ(a.character, '7');
  EXPECT_EQ(a.typeface, 16);
  EXPECT_EQ(a.strokeCount, 1u);
  EXPECT_EQ(a.tieRank, 3u);
  EXPECT_EQ(a.lowDen, 2);
  EXPECT_EQ(a.highNum, 3);
  EXPECT_TRUE(a.priority);
  const TemplateStroke& s = a.strokes[0];
  EXPECT_EQ(s.rows[1], 15);
  EXPECT_EQ(s.minHeight, 6);
  EXPECT_EQ(s.vMode, 2u);
  EXPECT_TRUE(s.colour);
  EXPECT_EQ(s.kind, 2u);
  EXPECT_EQ(s.sides[SIDE_TOP].closedIdealHigh, 90);
  EXPECT_EQ(s.sides[SIDE_BOTTOM].direction, 2u);
  EXPECT_TRUE(s.sides[SIDE_BOTTOM].gap);
  EXPECT_EQ(s.sides[SIDE_RIGHT].direction, 4u);
  // Face 1 is stored as 18, where face 0 above gave 16.
  EXPECT_EQ(NewChars[1].typeface, 18);
  EXPECT_EQ(NewChars[1].strokeCount, 2u);
  EXPECT_FALSE(NewChars[1].priority);
  EXPECT_TRUE(m_Shown.empty());
}

TEST_F(TextTemplatesTest, ImportDropsACutTemplateAndStopsAt220) {
  // The header announces one stroke but only three of its 62 numbers follow, so the whole template
  // is dropped.
  Import("'1' 0 1 0 0 0 0 0 0 1 2 3");
  EXPECT_EQ(nNewChars, 0u);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find("ends inside"), std::string::npos);

  m_Shown.clear();
  std::string many;
  // A stroke count of 0 makes these nine tokens a complete template, so the text holds ten more
  // than the table keeps.
  for (int i = 0; i < 230; ++i) many += "'1' 0 0 0 0 0 0 0 0\n";
  Import(many);
  EXPECT_EQ(nNewChars, 220u);
  ASSERT_EQ(m_Shown.size(), 1u);
  EXPECT_NE(m_Shown[0].find("220"), std::string::npos);

  m_Shown.clear();
  EXPECT_FALSE(createNewTextData(m_Dir.Program("none.txt").c_str()));
  // The 220 templates of the import before are gone: a file that can't be opened still empties the
  // table.
  EXPECT_EQ(nNewChars, 0u);
  EXPECT_EQ(m_Shown.size(), 1u);
}

}  // namespace
