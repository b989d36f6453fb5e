/*
 * Tests the path from read text to classified records: storing it in the short or long table,
 * mending misread characters, reading shapes line by line, and attaching lyrics and directions to
 * notes. Records holds both tables and their counts, which AddTextRecord and ReadTextOutlines
 * append to. ShapeReading swaps the line reader for a fake, so its tests check lines, scaling and
 * coordinates rather than recognition. The claim tests run TT_ functions on a TextPage over such
 * records; a successful claim types the record and adds an item to a note. The last tests cut
 * words into syllables.
 */
#include "pagetext/TextReading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/PageRecord.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/LyricAlign.h"
#include "pagetext/TextClassify.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextOutlines.h"
#include "pagetext/TextTypes.h"
#include "host/ResourceFolder.h"

namespace {

// Both tables have their full size from the start because AddTextRecord gets only raw pointers and
// counts. Each added text gets the same box; tests that depend on position overwrite it
// afterwards.
struct Records {
  std::vector<text16> shorts = std::vector<text16>(kShortTextCapacity);
  std::vector<text256> longs = std::vector<text256>(kLongTextCapacity);
  int shortCount = 0, longCount = 0;
  bool Add(const std::u16string& t, uint8_t flags = 0) {
    return AddTextRecord(t, 10, 20, 30, 40, 38, flags, shorts.data(), &shortCount, longs.data(), &longCount);
  }
};

TEST(TextRecords, ShortAndLongTextsAndALineTooLongCutAtAWordSpace) {
  Records r;
  // A short record holds 15 units, so a sixteenth sends the text to the long table.
  EXPECT_TRUE(r.Add(u"fifteen units!!"));
  EXPECT_TRUE(r.Add(u"sixteen units!!!"));
  EXPECT_FALSE(r.Add(u""));
  ASSERT_EQ(r.shortCount, 1);
  ASSERT_EQ(r.longCount, 1);
  EXPECT_EQ(std::u16string(r.shorts[0].text), u"fifteen units!!");
  EXPECT_EQ(r.shorts[0].baseline, 38);
  EXPECT_EQ(r.shorts[0].type, kTextUnclassified);

  std::u16string line;
  while (line.size() < 200) line += u"word ";
  // The line is 40 times "word ", 200 units; 31 of these and a last "word" make 31 * 5 + 4 = 159,
  // the most the check allows.
  EXPECT_TRUE(r.Add(line, kTextFromEngine));
  const std::u16string kept(r.longs[1].text);
  EXPECT_LE(kept.size(), 159u);
  EXPECT_EQ(kept.back(), u'd') << "cut at the word space";
  EXPECT_EQ(r.longs[1].flags, kTextFromEngine);

  Records full;
  full.shortCount = kShortTextCapacity;
  EXPECT_FALSE(full.Add(u"no room"));
  EXPECT_EQ(full.shortCount, kShortTextCapacity);
}

TEST(TextRecords, EngineCodesBecomeUnicode) {
  // One code can become two letters, as the fi ligature does, and two codes can become one mark:
  // \x94\x8F gives a single quotation mark.
  EXPECT_EQ(EngineTextToUnicode("F\x87 m\x96n \x9E"), u"F\u266F m\u2013n fi");
  EXPECT_EQ(EngineTextToUnicode("Miller\x91s \x94\x8FSo\x95"), u"Miller's \"So\"");
  EXPECT_EQ(EngineTextToUnicode(""), u"");
  EXPECT_EQ(EngineTextToUnicode(nullptr), u"");
}

// Ones and noughts read inside a word are tried as the letters they look
// like; the first spelling the dictionary knows is taken.
TEST(TextRecords, LookAlikeDigitsInAWordBecomeTheLettersTheDictionaryKnows) {
  // The list knows "loth" and "Al", so "10th" and "A1" stay as read by rule and not for want of a
  // spelling. The pair 11 can stand for one letter or two: n in "Winter", ll in "Hill".
  static const auto known = [](const std::string& s) {
    return s == "Winter" || s == "in" || s == "Hill" || s == "Folk" || s == "loth" || s == "Al";
  };
  const struct {
    std::u16string read, kept;
  } cases[] = {
      {u"Wi11ter", u"Winter"}, {u"1n", u"in"},     {u"Hi11", u"Hill"},  {u"F0lk", u"Folk"},
      {u"Wi11tar", u"Wi11tar"},  // no spelling the dictionary knows
      {u"2024", u"2024"},        {u"Op.12", u"Op.12"}, {u"A1", u"A1"}, {u"10th", u"10th"},
  };
  for (const auto& c : cases) EXPECT_EQ(MendLookAlikeDigits(c.read, known), c.kept) << std::string(c.read.begin(), c.read.end());
  EXPECT_EQ(MendLookAlikeDigits(u"Wi11ter", nullptr), u"Wi11ter");
}

TEST(TextHandover, AnEmptyEngineModelAndNoShapesGiveNoTexts) {
  Records r;
  // Having nothing to do counts as success: the calls return true and add no record, the last one
  // even with a null image and null staves.
  EXPECT_TRUE(Varden_FindText(r.shorts.data(), &r.shortCount, r.longs.data(), &r.longCount));
  EXPECT_TRUE(Varden_AddLyricText(EngineStaveId(0, 0), EngineLyricId(0, 0), r.shorts.data(), &r.shortCount,
                                  r.longs.data(), &r.longCount, 0));
  numShapes = 0;
  EXPECT_TRUE(ReadTextOutlines(nullptr, 0, nullptr, nullptr, r.shorts.data(), &r.shortCount, r.longs.data(),
                               &r.longCount));
  EXPECT_EQ(r.shortCount + r.longCount, 0);
}

// A page of 64 x 32 words (2048 x 32 pixels): the shapes' ink, and a line
// reader that reads every line as one word per run of shapes.
class ShapeReading : public ::testing::Test {
 protected:
  void SetUp() override {
    readScan.dpi = 300;
    image.assign(size_t(kWords) * 4 * kRows, 0);
    table.assign(size_t(2 * kMaxShapes), 0);
    // The global points into the fixture's own vector, so TearDown must clear it before the vector
    // is destroyed.
    shapeCoord = table.data();
    numShapes = 0;
    g_TextLineReader = FakeReader;
    calls = 0;
    tallest = 0;
  }
  void TearDown() override {
    g_TextLineReader = saved;
    shapeCoord = nullptr;
    numShapes = 0;
  }
  // Right and bottom are inclusive here, as in the packed table, so Shape(100, 100, 120, 140) is
  // 21 by 41 pixels. Nothing is checked: the shape must lie on the page and the table must have
  // room for it.
  void Shape(int l, int t, int r, int b) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) image[size_t(y) * kWords * 4 + size_t(x / 8)] |= uint8_t(1 << (x % 8));
    table[size_t(2 * numShapes)] = uint32_t(l) | uint32_t(r) << 16;
    table[size_t(2 * numShapes + 1)] = uint32_t(t) | uint32_t(b) << 16;
    ++numShapes;
  }
  // Each word of the line image: "word" over the whole ink, italic.
  static int FakeReader(const uint32_t* bits, int wordsPerRow, int width, int height, int, ReadLineWord* words, int) {
    ++calls;
    tallest = std::max(tallest, height);
    // The bounds start inverted, so the first inked pixel sets all four, and right stays -1 when
    // there is no ink.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((bits[size_t(y) * size_t(wordsPerRow) + size_t(x / 32)] >> (x % 32)) & 1) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return 0;
    // Right and bottom are made exclusive while the baseline stays on the last inked row, which is
    // why the line test expects bottom 141 with baseline 140.
    words[0] = ReadLineWord{u"word", left, top, right + 1, bottom + 1, bottom, false, true};
    return 1;
  }
  // Each row is 64 words, 2048 pixels, and the image has 400 rows.
  static constexpr int kWords = 64, kRows = 400;
  std::vector<uint8_t> image;
  std::vector<uint32_t> table;
  // Taken when the fixture is built, before SetUp installs the fake.
  LineReader saved = g_TextLineReader;
  // Static because FakeReader has no object to keep them in; SetUp must reset them, or counts
  // would run on from test to test.
  static int calls, tallest;
};
int ShapeReading::calls = 0;
int ShapeReading::tallest = 0;

TEST_F(ShapeReading, UncoveredShapesAreReadLineByLineIntoRecords) {
  for (int i = 0; i < 6; ++i) Shape(100 + 30 * i, 100, 120 + 30 * i, 140);  // a line of six letters
  Shape(1000, 300, 1020, 340);  // covered by an engine text
  Records r;
  ASSERT_TRUE(r.Add(u"engine", kTextFromEngine));
  // The engine's box encloses the shape at 1000 to 1020 by 300 to 340, so that shape isn't read
  // again.
  r.shorts[0].left = 990, r.shorts[0].top = 290, r.shorts[0].right = 1030, r.shorts[0].bottom = 350;
  stave s{};
  ASSERT_TRUE(ReadTextOutlines(reinterpret_cast<char*>(image.data()), kWords - 1, &s, nullptr, r.shorts.data(),
                               &r.shortCount, r.longs.data(), &r.longCount));
  EXPECT_EQ(calls, 1) << "one line read; the covered shape is the engine's";
  ASSERT_EQ(r.shortCount, 2);
  EXPECT_EQ(std::u16string(r.shorts[1].text), u"\x0Fword");
  EXPECT_EQ(r.shorts[1].left, 100);
  EXPECT_EQ(r.shorts[1].top, 100);
  // The sixth letter runs from 250 to 270, so the exclusive right edge is 271.
  EXPECT_EQ(r.shorts[1].right, 271);
  EXPECT_EQ(r.shorts[1].bottom, 141);
  EXPECT_EQ(r.shorts[1].baseline, 140);
  EXPECT_EQ(r.shorts[1].flags, 0);
}

// A line taller than the reader knows letters (a title at 600 dpi) is read
// at a third of its size; its record stands in the page's pixels.
TEST_F(ShapeReading, ATallLineIsReadSmallerAndItsBoxKept) {
  for (int i = 0; i < 3; ++i) Shape(100 + 60 * i, 100, 140 + 60 * i, 300);
  Records r;
  stave s{};
  ASSERT_TRUE(ReadTextOutlines(reinterpret_cast<char*>(image.data()), kWords - 1, &s, nullptr, r.shorts.data(),
                               &r.shortCount, r.longs.data(), &r.longCount));
  EXPECT_EQ(calls, 1);
  EXPECT_LE(tallest, 110) << "301 rows with the margins, read at a third";
  ASSERT_EQ(r.shortCount, 1);
  // One pixel of the reduced line covers three of the page, so an edge can be off by that much.
  EXPECT_NEAR(r.shorts[0].left, 100, 3);
  EXPECT_NEAR(r.shorts[0].top, 100, 3);
  EXPECT_NEAR(r.shorts[0].right, 261, 3);
  EXPECT_NEAR(r.shorts[0].bottom, 301, 3);
}

TEST_F(ShapeReading, ATitleAt300DpiIsReadAtHalfItsSize) {
  // 86 rows, 129 with the margins: the reader misreads letters so tall
  // ("(~uiet" for "Quiet").
  for (int i = 0; i < 3; ++i) Shape(100 + 60 * i, 100, 140 + 60 * i, 186);
  Records r;
  stave s{};
  ASSERT_TRUE(ReadTextOutlines(reinterpret_cast<char*>(image.data()), kWords - 1, &s, nullptr, r.shorts.data(),
                               &r.shortCount, r.longs.data(), &r.longCount));
  EXPECT_EQ(calls, 1);
  // 129 rows halved and rounded up are 65.
  EXPECT_LE(tallest, 65);
}

TEST_F(ShapeReading, AFullShapeTableIsReadWithoutHarm) {
  // 6,000 shapes: 60 rows of 100 dots, leaders all.
  for (int line = 0; line < 60 && numShapes < kMaxShapes; ++line)
    for (int i = 0; i < 100; ++i) Shape(10 + 20 * i, 2 + 6 * line, 22 + 20 * i, 6 + 6 * line);
  ASSERT_EQ(numShapes, kMaxShapes);
  Records r;
  EXPECT_TRUE(ReadTextOutlines(reinterpret_cast<char*>(image.data()), kWords - 1, nullptr, nullptr, r.shorts.data(),
                               &r.shortCount, r.longs.data(), &r.longCount));
  EXPECT_EQ(r.shortCount + r.longCount, 0) << "leaders and lines too small for text";
}

// A stave with two notes, a lyric syllable under it and a tempo mark above.
TEST(TextClaims, LyricsGoToTheNoteAboveAndDirectionsToTheirNearestNote) {
  readScan.dpi = 300;
  ASSERT_TRUE(LoadDirectionWords(host::ResourceFolder("words")));
  stave st{};
  st.xst = 100, st.xen = 2000, st.y1 = 500, st.y2 = 560, st.ingroup = 1, st.group = 0;
  std::vector<note> notes(2);
  notes[0].x1 = 400, notes[0].x2 = 420, notes[0].y1 = 520, notes[0].y2 = 535;
  notes[1].x1 = 800, notes[1].x2 = 820, notes[1].y1 = 520, notes[1].y2 = 535;
  Records r;
  // The lyric flag comes with the record; TT_Lyrics turns down the tempo text below, which lacks
  // it.
  r.Add(u"ning", kTextFromEngine | kTextLyricLine);
  // Centred at x 810, as the second note is, and 40 pixels under the stave's y2.
  r.shorts[0].left = 780, r.shorts[0].top = 600, r.shorts[0].right = 840, r.shorts[0].bottom = 630;
  // The literal is split because a hex escape takes in each hex digit that follows, and the A of
  // "Allegro" is one.
  r.Add(u"\x0D" u"Allegro");
  r.shorts[1].left = 380, r.shorts[1].top = 420, r.shorts[1].right = 560, r.shorts[1].bottom = 470;
  int noteCount = 2, count = 1;
  TextPage page{r.shorts.data(), &r.shortCount, r.longs.data(), &r.longCount, &st, 1, notes.data(), &noteCount,
                nullptr, &count, 0, 300, 2400, true};
  TextRec lyric = MakeShortRec(r.shorts.data(), 0);
  EXPECT_TRUE(TT_Lyrics(lyric, page, 0));
  EXPECT_EQ(r.shorts[0].type, kTextLyric);
  ASSERT_EQ(notes[1].nItems, 1);
  // An item's value is the record's index in the short table: 0 for the lyric, 1 for the tempo
  // mark.
  EXPECT_EQ(notes[1].items[0].value, 0);
  EXPECT_EQ(notes[1].items[0].code, kAttachLyric);
  TextRec tempo = MakeShortRec(r.shorts.data(), 1);
  // The claims are tried on the same record in turn, so a refusal must leave it untyped, or
  // TT_Tempo could not take it.
  EXPECT_FALSE(TT_Lyrics(tempo, page, 0)) << "not on an engine lyric line";
  EXPECT_FALSE(TT_Expression(tempo, page)) << "not italic";
  EXPECT_TRUE(TT_Tempo(tempo, page));
  EXPECT_EQ(r.shorts[1].type, kTextTempo);
  EXPECT_EQ(std::u16string(r.shorts[1].text), u"\x0D" u"Allegro");
  ASSERT_EQ(notes[0].nItems, 1);
  EXPECT_EQ(notes[0].items[0].value, 1);
  // Being typed is what stops a second claim, so the note doesn't get the same item twice.
  EXPECT_FALSE(TT_Tempo(tempo, page)) << "typed already";

  // A misread dynamic is corrected in the record and typed 6.
  r.Add(u"\x0Frnf");
  r.shorts[2].left = 790, r.shorts[2].top = 570, r.shorts[2].right = 840, r.shorts[2].bottom = 600;
  TextRec dyn = MakeShortRec(r.shorts.data(), 2);
  EXPECT_TRUE(TT_Expression(dyn, page));
  EXPECT_EQ(std::u16string(r.shorts[2].text), u"\x0Fmf");
  EXPECT_EQ(r.shorts[2].type, kTextDynamic);
  EXPECT_EQ(notes[1].items[1].code, kAttachDynamic);
  FreeDirectionWords();
}

// A dynamic under the second system waits for that system's pass: the
// first system's pass leaves it, and it goes to the second's note.
TEST(TextClaims, DirectionWaitsForTheSystemOfItsNearestStave) {
  readScan.dpi = 300;
  ASSERT_TRUE(LoadDirectionWords(host::ResourceFolder("words")));
  stave st[2] = {};
  st[0].xst = 100, st[0].xen = 2000, st[0].y1 = 500, st[0].y2 = 560, st[0].ingroup = 1, st[0].group = 0;
  st[1].xst = 100, st[1].xen = 2000, st[1].y1 = 1000, st[1].y2 = 1060, st[1].ingroup = 1, st[1].group = 1;
  std::vector<note> notes(1);
  notes[0].x1 = 400, notes[0].x2 = 420, notes[0].y1 = 1020, notes[0].y2 = 1035;
  Records r;
  r.Add(u"\x0F" u"ff");
  r.shorts[0].left = 390, r.shorts[0].top = 1090, r.shorts[0].right = 440, r.shorts[0].bottom = 1120;
  int noteCount = 1, count = 0;
  // The record and the note carry over between the passes, so the order matters: a type set in the
  // first would block the claim in the second. The last field is true only for the second system.
  for (int first : {0, 1}) {
    TextPage page{r.shorts.data(), &r.shortCount, r.longs.data(), &r.longCount, st, 2, notes.data(), &noteCount,
                  nullptr, &count, first, 300, 2400, first == 1};
    TextRec t = MakeShortRec(r.shorts.data(), 0);
    EXPECT_EQ(TT_Expression(t, page), first == 1) << first;
    EXPECT_EQ(r.shorts[0].type, first == 1 ? unsigned(kTextDynamic) : unsigned(kTextUnclassified)) << first;
    EXPECT_EQ(notes[0].nItems, first == 1 ? 1 : 0) << first;
  }
  FreeDirectionWords();
}

// A direction word misread by a letter or two (or with "rn" for its m) is
// taken as the list word; a word further off is not.
TEST(TextClaims, MisreadDirectionWordsAreTakenAsTheNearestListWord) {
  readScan.dpi = 300;
  ASSERT_TRUE(LoadDirectionWords(host::ResourceFolder("words")));
  // A match puts the list's spelling in the record, without the stray spaces. "dolcx" is one
  // letter off. "espresswo" is two edits from "espressivo" (w to i, v added) and two from
  // "espress" (w and o dropped); the longer word wins. A rejected text stays in its record as
  // read, untyped.
  const struct {
    std::u16string read, kept;
    uint16_t type;
  } cases[] = {
      {u"\x0Frnarcato", u"\x0Fmarcato", kTextExpression},
      {u"\x0Fznore ndo", u"\x0Fmorendo", kTextExpression},
      {u"\x0F" u"esp ress tvo", u"\x0F" u"espressivo", kTextExpression},
      {u"\x0F" u"dolcx", u"\x0F" u"dolce", kTextExpression},
      {u"\x0F" u"espresswo", u"\x0F" u"espressivo", kTextExpression},  // as far from "espress"
      {u"\x0F" u"banana", u"\x0F" u"banana", kTextUnclassified},
      {u"\x0Fznorxndx", u"\x0Fznorxndx", kTextUnclassified},  // three off
  };
  for (const auto& c : cases) {
    stave st{};
    st.xst = 100, st.xen = 2000, st.y1 = 500, st.y2 = 560, st.ingroup = 1, st.group = 0;
    std::vector<note> notes(1);
    notes[0].x1 = 400, notes[0].x2 = 420, notes[0].y1 = 520, notes[0].y2 = 535;
    Records r;
    r.Add(c.read);
    r.shorts[0].left = 380, r.shorts[0].top = 420, r.shorts[0].right = 560, r.shorts[0].bottom = 470;
    int noteCount = 1, count = 0;
    TextPage page{r.shorts.data(), &r.shortCount, r.longs.data(), &r.longCount, &st, 1, notes.data(), &noteCount,
                  nullptr, &count, 0, 300, 2400, true};
    TextRec t = MakeShortRec(r.shorts.data(), 0);
    const std::string name(c.read.begin(), c.read.end());
    EXPECT_EQ(TT_Expression(t, page), c.type != kTextUnclassified) << name;
    EXPECT_EQ(r.shorts[0].type, c.type) << name;
    EXPECT_EQ(std::u16string(r.shorts[0].text), c.kept) << name;
  }
  FreeDirectionWords();
}

// Columns of ink drawn from a picture: '#' a column with ink, '.' a blank
// one, starting at column 100.
std::vector<char> Columns(const std::string& picture) {
  std::vector<char> out;
  for (char c : picture) out.push_back(c == '#');
  return out;
}

TEST(LyricSyllables, CloseSetSyllablesAreCutBetweenTheirChords) {
  // Letters 4 columns wide, 1 blank between letters, 3 between syllables.
  const std::string morning = "####.####.####.####...####.####.####";  // "morn" then "ing"
  // A cut is a blank run with its right end excluded. "morn" fills 4 * 4 + 3 = 19 columns, 100 to
  // 118, and "ing" starts at 122, hence {119, 122}. The pieces' centres, about 109 and 129, lie
  // near the chords' 108 and 131. In the second case the whole word's centre, 118, is the first
  // chord's, so it stays whole.
  struct Case {
    const char* what;
    std::string picture;
    std::vector<std::pair<int, int>> chords;
    std::vector<std::pair<int, int>> cuts;
  } cases[] = {
      {"each syllable centred under its chord", morning, {{103, 113}, {126, 136}}, {{119, 122}}},
      {"a word centred under one chord (held over a tie)", morning, {{113, 123}, {140, 150}}, {}},
      {"one chord under the word", morning, {{103, 113}}, {}},
      {"no blank run centres both pieces", morning, {{100, 106}, {130, 136}}, {}},
      {"three syllables under three chords", "####.####...####.####...####.####", {{100, 110}, {111, 121}, {124, 134}},
       {{109, 112}, {121, 124}}},
  };
  // In the fourth case the chords' centres, 103 and 133, are some 6 and 4 columns away from the
  // two pieces', too far for a cut.
  for (const Case& c : cases) EXPECT_EQ(SyllableCuts(Columns(c.picture), 100, c.chords), c.cuts) << c.what;
}

TEST(LyricSyllables, TheLinesReadingIsCutNearestThePieces) {
  // The result is the number of units that go to the first piece, chosen by likeness to the
  // pieces' own readings and not by their length: "1norn" has five units, yet "morning" is cut
  // after "morn".
  EXPECT_EQ(SplitReadingAt(u"morning", u"1norn", u"ing"), 4u);
  EXPECT_EQ(SplitReadingAt(u"wonder", u"sivon", u"der"), 3u);
  EXPECT_EQ(SplitReadingAt(u"golden", u"gold", u"en"), 4u);
  EXPECT_EQ(SplitReadingAt(u"ab", u"xyzw", u"qrst"), 0u) << "nothing near: the pieces' own readings stay";
}

}  // namespace
