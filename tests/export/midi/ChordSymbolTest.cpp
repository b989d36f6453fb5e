// Chord-symbol parsing, the recognised-text test and the display string.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "MidiTestSupport.h"
#include "export/ChordSymbol.h"
#include "support/core/Files.h"

namespace {

struct ParseCase {
  const char16_t* text;
  int value;
  int length;
};

TEST(ChordSymbol, ParsesKeysTypesAndBass) {
  const ParseCase keys[] = {
      {u"c#m", 1, 2}, {u"db", -1, 0}, {u"Db", 2, 2}, {u"Bb7", 15, 2}, {u"f", 7, 1},
      {u"F#", 8, 2},  {u"e", -1, 0},  {u"H", -1, 0}, {u"", -1, 0},
  };
  for (const ParseCase& c : keys) {
    int n = -5;
    EXPECT_EQ(isGuitarKey(c.text, &n), c.value) << UnicodeToAnsi(c.text);
    EXPECT_EQ(n, c.length) << UnicodeToAnsi(c.text);
  }
  const ParseCase types[] = {
      {u"maj7#11", 21, 7}, {u"m7b5", 19, 4}, {u"6/9", 8, 3},  {u"5(omit3)", 4, 8},
      {u"x", -1, 0},       {u"M7", 18, 2},   {u"sus4", 6, 4}, {u"dim7", 48, 4},
      {u"+", 42, 1},       {u"mmaj7", 1, 1},
  };
  for (const ParseCase& c : types) {
    int n = -5;
    EXPECT_EQ(isGuitarChordType(c.text, &n), c.value) << UnicodeToAnsi(c.text);
    EXPECT_EQ(n, c.length) << UnicodeToAnsi(c.text);
  }
  const ParseCase basses[] = {
      {u"/E", 6, 2}, {u"lG", 10, 2}, {u"G", -1, 0}, {u"|F#", 8, 3}, {u"/x", -1, 0}, {u"/", -1, 0},
  };
  for (const ParseCase& c : basses) {
    int n = -5;
    EXPECT_EQ(isGuitarBassValue(c.text, &n), c.value) << UnicodeToAnsi(c.text);
    EXPECT_EQ(n, c.length) << UnicodeToAnsi(c.text);
  }
}

TEST(ChordSymbol, RecognisedTextTest) {
  struct Case {
    const char16_t* text;
    bool accepted;
    const char16_t* cleaned;  // when accepted
  } cases[] = {
      {u"Am7", true, u"Am7"},
      {u"Cmaj7/G", true, u"Cmaj7/G"},
      {u"8b", true, u"Bb"},             // 8 read as B
      {u"P#m", true, u"F#m"},           // P read as F
      {u"O", true, u"D"},
      {u"G7(b9)", true, u"G7b9"},
      {u"E\\,", true, u"Eb"},           // backslash-comma is a flat
      {u"A \x0D" u"m", true, u"Am"},    // spaces and control codes dropped
      {u"Hello", false, nullptr},       // no key
      {u"Gxyz", false, nullptr},        // neither type nor bass after the key
      {u"Cmaj7 and more", false, nullptr},  // a short match in a long text
      {u"0123456789abcdef", false, nullptr},  // 16 characters
  };
  for (const Case& c : cases) {
    char16_t out[16] = {u'?'};
    EXPECT_EQ(couldBeGChordText(c.text, 0, 0, 0, 0, out), c.accepted) << UnicodeToAnsi(c.text);
    if (c.accepted) {
      EXPECT_EQ(std::u16string(out), c.cleaned) << UnicodeToAnsi(c.text);
    }
  }
  // The longest text taken, 15 characters, fits the caller's 16 units.
  char16_t out[16];
  EXPECT_TRUE(couldBeGChordText(u"C..............", 0, 0, 0, 0, out));
  EXPECT_EQ(std::u16string(out), u"C");
  EXPECT_TRUE(couldBeGChordText(u"C7.............", 0, 0, 0, 0, out));
  EXPECT_EQ(std::u16string(out), u"C7");
}

TEST(ChordSymbol, DisplayStringFromResources) {
  // The key names and suffixes are string resources; give them here.
  std::string old = ResStrings_Folder();
  std::string folder = miditest::ScratchFolder() + "/chordres";
  mkdir(folder.c_str(), 0755);
  ASSERT_TRUE(testsupport::WriteFileText(folder + "/strings.tsv",
                                         testsupport::ReadFileText(old + "/strings.tsv") +
                                             "\n1040\tC\n1047\tF\n1106\t\n1124\tm7\n"));
  ResStrings_UseFolder(folder);
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(7, 18, 0)), u"Fm7/C");
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(7, 18, 7)), u"Fm7");
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(0, 0, 0)), u"C");
  // Numbers outside the tables give whatever the resources hold: nothing.
  EXPECT_EQ(std::u16string(constructGuitarChordSymbol(40, 200, 40)), u"");
  ResStrings_UseFolder(old);
}

TEST(ChordSymbol, Alphanumeric) {
  EXPECT_TRUE(alphanumeric(u'a'));
  EXPECT_TRUE(alphanumeric(u'7'));
  EXPECT_TRUE(alphanumeric(0x00E9));   // e acute
  EXPECT_TRUE(alphanumeric(0x4E2D));   // a CJK ideograph
  EXPECT_FALSE(alphanumeric(u' '));
  EXPECT_FALSE(alphanumeric(u'-'));
  EXPECT_FALSE(alphanumeric(0x00D7));  // multiplication sign
}

}  // namespace
