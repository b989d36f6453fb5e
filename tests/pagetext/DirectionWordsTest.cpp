/*
 * Checks how page texts are recognised as expression, tempo or technique directions from word
 * lists that are shared by the whole process. The fixture sets the scan resolution and loads the
 * lists before each of its tests, then frees them. The couldBe functions take a text with its box
 * and write the wording to keep into a caller's buffer. The last test stands outside the fixture,
 * because it needs to start without lists and then load small ones of its own from a temporary
 * folder.
 */
#include "pagetext/DirectionWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Code/Unicode/Utils/CodePages.h"
#include "support/core/TempFolder.h"
#include "document/PageRecord.h"
#include "host/ResourceFolder.h"

namespace {

// Lets results be compared with narrow literals and printed readably when a check fails.
std::string Utf8(const std::u16string& s) {
  return codepage::Encode(s.data(), s.size(), kTextEncodingUTF8, '?', nullptr);
}

// The shipped lists at 300 dpi; a direction box is 15 pixels or more.
class DirectionWordsTest : public ::testing::Test {
 protected:
  // The resolution fixes the smallest box accepted: 300 / 20 = 15 pixels. A fatal failure here
  // keeps the test body from running against missing lists.
  void SetUp() override {
    readScan.dpi = 300;
    ASSERT_TRUE(LoadDirectionWords(host::ResourceFolder("words")));
  }
  void TearDown() override { FreeDirectionWords(); }
  // Nothing clears this between calls, so its content means something only after a call that wrote
  // to it.
  char16_t out[kDirectionOutput];
};

TEST_F(DirectionWordsTest, ExpressionsCorrectLookAlikeDynamicsAndKnowTheirWords) {
  struct Case {
    std::u16string text;
    bool accepted;
    std::string output;
  };
  // The leading \x0F marks italics. Where the next letter is a hex digit, as in dolce or banana,
  // the literal must be split, or the escape would swallow that letter.
  const Case cases[] = {
      {u"\x0Frnf", true, "mf"},   // a misread mf
      {u"j", true, "f"},          // a misread f
      {u"\x0Fnif", true, "mf"},
      {u"\x0Fntf", true, "mf"},  // MuseScore's mf
      {u"fz", true, "fz"},
      {u"\x0F" u"dolce", true, "dolce"},
      {u"\x0F" u"CRESC.", true, "CRESC."},
      {u"\x0F(dim.)", true, "(dim.)"},
      {u"\x0F" u"cresc. poco a poco", true, "cresc. poco a poco"},
      {u"dolce", false, ""},          // three units or more without italics
      {u"\x0F" u"Mf", false, "Mf"},   // the dynamics keep their case
      {u"\x0F" u"banana", false, "banana"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(couldBeExpressionText(c.text.c_str(), 0, 0, 40, 20, out), c.accepted) << Utf8(c.text);
    // A refused text may still leave its wording in the buffer, as "Mf" does. Refused cases with
    // an empty output are not compared, since the buffer may hold an earlier case's text.
    if (c.accepted || !c.output.empty()) {
      EXPECT_EQ(Utf8(out), c.output) << Utf8(c.text);
    }
  }
  EXPECT_FALSE(couldBeExpressionText(u"j", 0, 0, 10, 20, out)) << "narrower than a twentieth of an inch";
}

// A text that can only be a direction: every word a word of one list.
TEST_F(DirectionWordsTest, DirectionWordsAreTextsOfListWordsAlone) {
  const struct {
    std::u16string text;
    bool direction;
  } cases[] = {
      {u"\x0F" u"legato", true},   {u"pizz.", true},       {u"Allegro moderato", true},
      {u"cresc. poco a poco", false},  // "a" is in no list
      {u"pizz. dolce", false},         // words of two lists
      {u"morn-", false},               {u"12", false},         {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDirectionWord(c.text.c_str()), c.direction) << Utf8(c.text);
  // Misread list words, as the direction tests take them.
  const struct {
    std::u16string text;
    bool near;
  } misread[] = {{u"dolee", true}, {u"espresswo", true}, {u"rnarcato", true}, {u"morning", false}, {u"dol", false}};
  for (const auto& c : misread) EXPECT_EQ(IsNearDirectionWord(c.text.c_str()), c.near) << Utf8(c.text);
  // TearDown frees the lists once more after this, so freeing twice in a row has to work.
  FreeDirectionWords();
  EXPECT_FALSE(IsDirectionWord(u"legato")) << "no lists loaded";
}

// The tempo test can rewrite the text it is given, so each text here is a modifiable string rather
// than a literal.
TEST_F(DirectionWordsTest, TempoMarksWithAMetronomeMarkAreKeptAsTheyAre) {
  std::u16string mark = u"\x04 = 120";
  ASSERT_TRUE(couldBeTempoText(&mark[0], 0, 0, 100, 30, out));
  EXPECT_EQ(std::u16string(out), u"\x04 = 120");

  std::u16string j = u"Allegro j = 96";
  ASSERT_TRUE(couldBeTempoText(&j[0], 0, 0, 200, 30, out));
  EXPECT_EQ(std::u16string(out), u"Allegro j = 96") << "the copy keeps the j";
  EXPECT_EQ(j[8], u'\x04') << "the text itself takes the note glyph";

  // One digit is no metronome mark: the words decide.
  std::u16string one = u"\x04 = 8";
  EXPECT_FALSE(couldBeTempoText(&one[0], 0, 0, 100, 30, out));
  std::u16string slow = u"\x04 = 8 Lento";
  EXPECT_TRUE(couldBeTempoText(&slow[0], 0, 0, 100, 30, out));
  // Three spaces remain: one after the note glyph, one after the equals sign and one after the 8.
  EXPECT_EQ(Utf8(out), "   Lento") << "the note glyph, = and digit dropped, spaces kept";

  std::u16string rit = u"rit.";
  EXPECT_TRUE(couldBeTempoText(&rit[0], 0, 0, 40, 20, out));
  EXPECT_EQ(Utf8(out), "rit.");
  std::u16string tiny = u"Allegro";
  EXPECT_FALSE(couldBeTempoText(&tiny[0], 0, 0, 100, 10, out));
}

TEST_F(DirectionWordsTest, TechniquesRefuseItalicTexts) {
  EXPECT_TRUE(couldBeTechniqueText(u"pizz.", 0, 0, 40, 20, out));
  EXPECT_EQ(Utf8(out), "pizz.");
  EXPECT_FALSE(couldBeTechniqueText(u"\x0Fpizz.", 0, 0, 40, 20, out));
  EXPECT_FALSE(couldBeTechniqueText(u"Allegro", 0, 0, 40, 20, out));
}

TEST_F(DirectionWordsTest, SameCapitalsFollowsTheModelAndRaisesRomanNumerals) {
  struct Case {
    std::u16string model, word, result;
  };
  // The model's capitals decide: a small-letter model turns "AlLEGRO" into "Allegro", keeping the
  // first capital. Roman numerals are raised even when the model is in small letters, so "sul iv"
  // gives "sul IV".
  const Case cases[] = {
      {u"allegro", u"allegro", u"allegro"}, {u"ALLEGRO", u"ALLEGRO", u"ALLEGRO"}, {u"ii", u"ii", u"II"},
      {u"Vi", u"Vi", u"VI"},                {u"allegro", u"AlLEGRO", u"Allegro"}, {u"DOLCE", u"dolce", u"DOLCE"},
      {u"sul", u"sul iv", u"sul IV"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::u16string(SameCapitals(c.model.c_str(), c.word.c_str())), c.result);
  // A result is cut at 255 units, here from 400.
  const std::u16string longWord(400, u'a');
  EXPECT_EQ(std::u16string(SameCapitals(longWord.c_str(), longWord.c_str())).size(), 255u);
}

TEST_F(DirectionWordsTest, AnAsianEnclosureAloneIsNeverKept) {
  EXPECT_FALSE(keepAsianString(u"\x56D7", u"xq", 0, 0, 40, 20));
  EXPECT_FALSE(keepAsianString(u"\x571E", u"xq", 0, 0, 40, 20));
  EXPECT_TRUE(keepAsianString(u"\x56D7\x4E00", u"xq", 0, 0, 40, 20));
  EXPECT_FALSE(keepAsianString(u"\x4E00", u"pizz.", 0, 0, 40, 20)) << "the Latin reading is a technique";
  EXPECT_FALSE(isAsianLanguage("Japanese"));
  EXPECT_FALSE(IsAsianLanguage(3));
  EXPECT_FALSE(asianDicFilesPresent("Japanese"));
}

TEST(DirectionWordLists, MissingListsAnswerNoWithOneMessageAndLongWordsAreSkipped) {
  testsupport::TempFolder folder;
  readScan.dpi = 300;
  char16_t out[kDirectionOutput];
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadDirectionWords(folder.Path()));
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Three lists are missing, yet a single line is reported for all of them.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  std::u16string allegro = u"Allegro";
  EXPECT_FALSE(couldBeTempoText(&allegro[0], 0, 0, 100, 30, out));
  EXPECT_FALSE(couldBeTechniqueText(u"pizz.", 0, 0, 40, 20, out));
  EXPECT_FALSE(couldBeExpressionText(u"\x0F" u"dolce", 0, 0, 40, 20, out));

  std::filesystem::create_directories(folder.Path() + "/words");
  for (const char* name : {"tempo.txt", "technique.txt", "expression.txt"}) {
    FILE* f = std::fopen((folder.Path() + "/words/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Each list gets a comment, a word of 300 letters and a word with a Windows line end.
    std::fprintf(f, "# a comment\n%s\nLento\r\n", std::string(300, 'a').c_str());
    std::fclose(f);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadDirectionWords(folder.Path()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("255"), std::string::npos);
  // Only Lento is left of the three lines. The match below also shows that the carriage return is
  // not part of the word and that case is ignored.
  EXPECT_EQ(tempotext.words.size(), 1u);
  std::u16string lento = u"LENTO";
  EXPECT_TRUE(couldBeTempoText(&lento[0], 0, 0, 100, 30, out));
  // There is no TearDown here, so the small lists would otherwise stay loaded for whatever test
  // runs next.
  FreeDirectionWords();
}

}  // namespace
