// The line reader on rendered lines it was not tuned on (a small fixed
// sample of seeds; the full sweep is bench/varden's line_sweep): words
// exactly right, characters right and word boxes within 2 pixels, in the
// training fonts and in the two held-out families, and the same reading
// every time.
#ifdef TM_HAVE_LINERENDER
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Segspell.h"
#include "LineEval.h"
#include "LineRender.h"

namespace {

class LineReading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(linerender::StartReader(), nullptr); }
  void TearDown() override { linerender::StopReader(); }

  linerender::Score Sample(int kind, int heldout, int count) {
    linerender::Score total;
    for (int i = 0; i < count; ++i) {
      linerender::Line line;
      std::string error;
      EXPECT_TRUE(linerender::MakeLine(kind, heldout, uint64_t(200000 + i), &line, &error)) << error;
      std::vector<linerender::ReadWord> first, again;
      EXPECT_TRUE(linerender::ReadLine(line, linerender::KindMode(kind), &first));
      EXPECT_TRUE(linerender::ReadLine(line, linerender::KindMode(kind), &again));
      EXPECT_EQ(first.size(), again.size());
      for (size_t w = 0; w < first.size() && w < again.size(); ++w) {
        EXPECT_EQ(first[w].text, again[w].text);
        EXPECT_EQ(first[w].left, again[w].left);
        EXPECT_EQ(first[w].right, again[w].right);
      }
      total.add(linerender::ScoreLine(line, again));
    }
    return total;
  }
  static double Words(const linerender::Score& s) { return double(s.wordsright) / s.words; }
  static double Chars(const linerender::Score& s) { return double(s.charsright) / s.chars; }
  static double Boxes(const linerender::Score& s) { return double(s.boxesright) / s.boxes; }
};

// The floors are the figures of this sample: lyrics meet the goals (95 %
// of words in the training fonts, 85 % in the held-out families, 98 % of
// characters); expressions and chord names fall short of them (README).
TEST_F(LineReading, Lyrics) {
  const linerender::Score train = Sample(linerender::kLyrics, 0, 20), held = Sample(linerender::kLyrics, 1, 20);
  EXPECT_GE(Words(train), 0.95);
  EXPECT_GE(Words(held), 0.85);
  EXPECT_GE(Chars(train), 0.98);
  EXPECT_GE(Chars(held), 0.98);
  EXPECT_EQ(Boxes(train), 1.0);
  EXPECT_EQ(Boxes(held), 1.0);
}

TEST_F(LineReading, ExpressionsAndChordNames) {
  const linerender::Score expr = Sample(linerender::kExpressions, 0, 20),
                          exprheld = Sample(linerender::kExpressions, 1, 20),
                          chords = Sample(linerender::kChords, 0, 20), chordsheld = Sample(linerender::kChords, 1, 20);
  EXPECT_GE(Words(expr), 0.70);
  EXPECT_GE(Words(exprheld), 0.85);
  EXPECT_GE(Words(chords), 0.75);
  EXPECT_GE(Words(chordsheld), 0.95);
  EXPECT_GE(Chars(expr), 0.90);
  EXPECT_GE(Chars(exprheld), 0.97);
  EXPECT_GE(Chars(chords), 0.87);
  EXPECT_GE(Chars(chordsheld), 0.98);
  for (const auto* s : {&expr, &exprheld, &chords, &chordsheld}) EXPECT_EQ(Boxes(*s), 1.0);
}

TEST_F(LineReading, AWellReadWordStopsItsRetryAfterTheFirstPass) {
  // A clean, large "dolce" looks badly cut to the first reading, but the
  // first path of its retry is already good enough.
  linerender::Line line;
  std::string error;
  ASSERT_TRUE(linerender::RenderWords({"dolce"}, 0, 0, 36, 1, &line, &error)) << error;
  std::vector<linerender::ReadWord> read;
  ASSERT_TRUE(linerender::ReadLine(line, 1, &read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].text, "dolce");
  EXPECT_EQ(badwords_passes(), 1);
  EXPECT_LT(badwords_pathstried(), 10);
}

}  // namespace
#endif
