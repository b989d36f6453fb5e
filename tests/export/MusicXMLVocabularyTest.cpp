// MusicXML units, note-type names and the string table's agreement with the
// MusicXML 1.0 DTD.
#include <gtest/gtest.h>

#include "support/score/SharedDtds.h"

#include <fstream>
#include <sstream>
#include <string>

#include "document/NiffWriterError.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"
#include "support/core/Files.h"

namespace {

// Checks the turning of stave coordinates, beat fractions and note values into MusicXML numbers
// and text, then compares table strings with the DTD files on disk. The unit set through
// SetMXMLUnits is static state shared by later conversions, so a test sets it before relying on
// it. Narrowing the table's texts to bytes lets them be searched for in the DTD text.
std::string Utf8(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);  // the table is ASCII
  return out;
}

std::string ReadDTD(const char* name) {
  return testsupport::ReadFileText(std::string(TM_SHARED_DIR) + "/musicxml-1.0/" + name);
}

}  // namespace

TEST(MusicXMLUnits, PositionStrings) {
  struct Case {
    int32_t staveSize;
    long x, y;
    const char16_t* text;
  } cases[] = {
      {100, 10, 40, u"relative-y=\"0\" relative-x=\"5\""},
      {100, 0, 0, u"relative-y=\"-20\" relative-x=\"0\""},
      {100, -3, 1, u"relative-y=\"-19\" relative-x=\"-1\""},  // cut towards zero
      {50, 7, 100, u"relative-y=\"80\" relative-x=\"7\""},
      {1, 2000000000, -2000000000,
       u"relative-y=\"-2147483648\" relative-x=\"2147483647\""},  // kept in 32 bits
  };
  for (const Case& c : cases) {
    // Sizes 100 and 50 give units 0.5 and 1. x is scaled by the unit, and y is scaled and then
    // lowered by 20: at size 100, y = 40 gives 20 - 20 = 0, and y = 1 gives -19.5, cut to -19.
    CMusicXMLWriter::SetMXMLUnits(GetMXMLUnits(c.staveSize));
    char16_t buffer[kMXMLPositionStringUnits];
    CMusicXMLWriter::CompilePositionString(buffer, c.x, c.y);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.text));
  }
  EXPECT_DOUBLE_EQ(GetMXMLUnits(100), 0.5);
  // A stave size of zero gets a fixed unit instead of an infinite one.
  EXPECT_DOUBLE_EQ(GetMXMLUnits(0), 0.1);
  CMusicXMLWriter::SetMXMLUnits(0.5);
  EXPECT_DOUBLE_EQ(ToMXMLUnits(12), 6);
}

TEST(MusicXMLUnits, RestDurations) {
  // The result is the fraction times four quarters times the divisions per quarter: 3/8 * 4 * 2 =
  // 3. For 1/12 with 2 divisions it would be 2/3, hence the error below.
  EXPECT_EQ(GetRestDurationInMXMLUnits(CBeatCounter(3, 8), 2), 3);
  EXPECT_EQ(GetRestDurationInMXMLUnits(CBeatCounter(1, 1), 1), 4);
  EXPECT_EQ(GetRestDurationInMXMLUnits(CBeatCounter(1, 12), 3), 1);
  // A triplet eighth has no whole number of eighths of a quarter.
  EXPECT_THROW(GetRestDurationInMXMLUnits(CBeatCounter(1, 12), 2), CNiffWriterError);
}

TEST(MusicXMLUnits, NoteTypeNames) {
  // The index is a power of two counted in 128ths: index 5 is 32/128, a quarter.
  const char16_t* byValue[] = {u"128th", u"64th", u"32nd", u"16th", u"eighth",
                               u"quarter", u"half", u"whole", u"breve"};
  for (int v = 0; v <= 8; ++v)
    EXPECT_EQ(std::u16string(GetNoteTypeStringFromValue(v)), byValue[v]);
  // Out of range gives an empty string, not null, so callers can build a string from it.
  EXPECT_EQ(std::u16string(GetNoteTypeStringFromValue(9)), u"");
  struct Case {
    long denominator;
    const char16_t* name;
  } cases[] = {{1, u"whole"}, {2, u"half"}, {4, u"quarter"}, {8, u"eighth"},
               {16, u"16th"}, {32, u"32nd"}, {64, u"64th"},  {128, u"128th"},
               {12, u""},     {0, u""}};
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(GetNoteTypeStringFromDenominator(c.denominator)), c.name);
}

// The clef sign and accidental values must be the DTD's own spellings.
TEST(MusicXMLStrings, SpellingsOfTheDTD) {
  TM_REQUIRE_MUSICXML_DTDS("1.0");
  std::string attributes = ReadDTD("attributes.dtd"), note = ReadDTD("note.dtd");
  // Stops here if a file could not be read, before the searches blame the spellings.
  ASSERT_FALSE(attributes.empty());
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(Utf8(MXMLSTR_SIGN_PERCUSSION), "percussion");
  // The line break and tab belong to the searched text, because the DTD wraps its list there.
  EXPECT_NE(attributes.find("Sign values include G, F, C,\n\tpercussion, TAB"),
            std::string::npos);
  EXPECT_EQ(Utf8(MXMLSTR_DOUBLEFLAT), "flat-flat");
  EXPECT_NE(note.find("sharp-sharp, flat-flat"), std::string::npos);
  for (const char16_t* value : {MXMLSTR_SHARP, MXMLSTR_FLAT, MXMLSTR_NATURAL,
                                MXMLSTR_DOUBLESHARP, MXMLSTR_DOUBLEFLAT})
    EXPECT_NE(note.find(Utf8(value)), std::string::npos) << Utf8(value);
  EXPECT_EQ(std::u16string(MXMLSTR_DRUM[0]), u"Acoustic Bass Drum");
  // Drum names are indexed by MIDI key less the first key, so this checks the far end for a
  // shifted or missing entry.
  EXPECT_EQ(std::u16string(MXMLSTR_DRUM[81 - kMXMLFirstDrumKey]), u"Open Triangle");
}
