/*
 * Checks how character templates are scored against small one-bit images and which character wins.
 * A test draws a glyph from text rows, builds templates out of very tolerant strokes, and loads
 * them into the global table NewChars with its count nNewChars. It then either reads a box against
 * the whole table or scores a single template by index. Because the strokes accept nearly any
 * trace, a score below 100 comes from the one rule under test. The table is shared by the tests,
 * so each loads its own before reading, and the count is reset afterwards. The angle test at the
 * end works on bare point lists and needs no table.
 */
#include "text/TemplateReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/TextTemplates.h"

namespace {

// A one-bit image drawn from text rows ('#' ink), one 32-bit word a row.
struct Bits {
  explicit Bits(const std::vector<std::string>& rows) : height(static_cast<int>(rows.size())) {
    // Four bytes a row limit a drawing to 32 columns. The leftmost pixel is the lowest bit of the
    // first byte: column 10 lands in byte 1 with mask 0x04.
    bytes.assign(static_cast<size_t>(height) * 4, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
        if (rows[y][x] == '#') bytes[y * 4 + x / 8] |= static_cast<uint8_t>(1 << (x % 8));
  }
  int Read(int l, int t, int r, int b, std::string* ch, bool priority = false, bool onlyX = false) const {
    // Neither mark is a terminator, so the conversion to a string below relies on the reader
    // writing one, also when it finds no character.
    char out[2] = {'?', '?'};
    const int score = ocrBlockNew(bytes.data(), 0, height, l, t, r, b, out, priority, onlyX);
    *ch = out;
    return score;
  }
  // Scores one template with no choice between characters. The box is fixed at 16 columns by the
  // full height, so glyphs used here should be 16 wide.
  int Compare(int index, bool first = true) const {
    return comparetextNew(bytes.data(), 0, height, 0, 0, 16, height, index, 0, first, false);
  }
  int height;
  std::vector<uint8_t> bytes;
};

std::vector<std::string> Solid(int w, int h) {
  return std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '#'));
}

// A U: two arms joined by a bar along the bottom (16 x 16).
std::vector<std::string> U(bool joined) {
  // The arms fill columns 2-4 and 11-13 from row 2. Joined, they run to row 14 and the bar fills
  // rows 12-14 between them; otherwise they stop at row 11 and stay separate.
  std::vector<std::string> rows(16, std::string(16, '.'));
  for (int y = 2; y <= 14; ++y)
    for (int x = 2; x <= 13; ++x)
      if ((x <= 4 || x >= 11) ? y <= (joined ? 14 : 11) : (joined && y >= 12)) rows[y][x] = '#';
  return rows;
}

// A stroke that fits any run it finds: seeded at (x, y) sixteenths, traced
// over the whole box.
TemplateStroke Loose(uint8_t x, uint8_t y, bool ink = true, uint32_t kind = STROKE_NORMAL) {
  // Equal seed pairs pin the seed to one point, and (8, 8) is the middle of the box. With ink
  // false the stroke looks for background instead. The side limits are opened to their full span,
  // so shape costs nothing.
  TemplateStroke s;
  s.seed[0] = s.seed[1] = x;
  s.seed[2] = s.seed[3] = y;
  const uint8_t whole[4] = {0, 16, 0, 16};
  std::copy(whole, whole + 4, s.rows);
  std::copy(whole, whole + 4, s.columns);
  std::copy(whole, whole + 4, s.centre);
  s.hMode = s.vMode = 1;
  for (StrokeSide& d : s.sides) {
    d.closedLow = d.closedIdealLow = 0;
    d.closedHigh = d.closedIdealHigh = 100;
    d.openLow = d.openIdealLow = 0;
    d.openHigh = d.openIdealHigh = 255;
  }
  s.colour = ink;
  s.kind = kind;
  return s;
}

CharTemplate Template(char c, std::vector<TemplateStroke> strokes, uint32_t rank = 0) {
  CharTemplate t;
  t.character = static_cast<uint8_t>(c);
  t.strokeCount = static_cast<uint32_t>(strokes.size());
  // Copies at most ten strokes, while strokeCount keeps the size of the list it was given.
  for (size_t k = 0; k < strokes.size() && k < 10; ++k) t.strokes[k] = strokes[k];
  t.tieRank = rank;
  return t;
}

// Only the first entries are overwritten; older ones stay behind them, out of reach through the
// count. The list must fit NewChars.
void Load(const std::vector<CharTemplate>& table) {
  nNewChars = static_cast<uint32_t>(table.size());
  for (size_t i = 0; i < table.size(); ++i) NewChars[i] = table[i];
}

class TemplateReaderTest : public ::testing::Test {
 protected:
  // Setting the count to zero is enough to hide the templates from whatever test runs next.
  void TearDown() override { nNewChars = 0; }
};

TEST_F(TemplateReaderTest, AspectBoundsAreInclusiveAndAZeroDenominatorSetsNoBound) {
  const Bits glyph(Solid(8, 16));  // 1 : 2
  // The glyph's ratio is 0.5. Bounds of exactly 1/2 pass on either side, while a low bound of 2/3
  // or 51/100 and a high bound of 1/3 each exclude it.
  struct Case {
    uint8_t lowNum, lowDen, highNum, highDen;
    int score;
  } cases[] = {
      {1, 2, 1, 2, 100}, {1, 2, 0, 0, 100}, {0, 0, 1, 2, 100}, {0, 0, 0, 0, 100},
      {2, 3, 0, 0, 0},   {0, 0, 1, 3, 0},   {51, 100, 1, 1, 0},
  };
  for (const Case& c : cases) {
    CharTemplate t = Template('1', {Loose(8, 8)});
    t.lowNum = c.lowNum, t.lowDen = c.lowDen, t.highNum = c.highNum, t.highDen = c.highDen;
    Load({t});
    std::string ch;
    EXPECT_EQ(glyph.Read(0, 0, 8, 16, &ch), c.score) << int(c.lowNum) << "/" << int(c.lowDen) << " "
                                                     << int(c.highNum) << "/" << int(c.highDen);
  }
}

TEST_F(TemplateReaderTest, AMissingStrokeCostsByItsKind) {
  // A solid block has no hole: the background stroke finds no seed.
  const Bits glyph(Solid(16, 16));
  // The first stroke is found and costs nothing, so the score shows the second one's penalty
  // alone: everything when required, 50 when normal, 10 when light. Kind 3 has no name here and
  // costs the same as normal.
  struct Case {
    uint32_t kind;
    int score;
  } cases[] = {{STROKE_REQUIRED, 0}, {STROKE_NORMAL, 100 - 200 / 4}, {STROKE_LIGHT, 100 - 10}, {3, 50}};
  for (const Case& c : cases) {
    Load({Template('0', {Loose(8, 8), Loose(8, 8, false, c.kind)})});
    EXPECT_EQ(glyph.Compare(0), c.score) << c.kind;
  }
}

TEST_F(TemplateReaderTest, TwoStrokesTracingTheSameRowsCost50ARow) {
  // One stroke seeded in each arm: joined, both trace the bar's three rows.
  TemplateStroke left = Loose(3, 6), right = Loose(12, 6);
  // In a 16 x 16 box sixteenths are pixels, so seeds 3 and 12 fall inside the arms, as do the
  // narrowed column ranges 3-4 and 12-13.
  left.columns[0] = 3, left.columns[1] = 4;
  right.columns[0] = 12, right.columns[1] = 13;
  Load({Template('u', {left, right})});
  // Rows 12, 13 and 14 are shared, giving 100 - 150 = -50: a single template's score is not held
  // at zero.
  EXPECT_EQ(Bits(U(true)).Compare(0), 100 - 3 * 50);
  EXPECT_EQ(Bits(U(false)).Compare(0), 100);
}

TEST_F(TemplateReaderTest, OnlyXReadsNothingButX) {
  const Bits glyph(Solid(16, 16));
  // A solid block has no background for the x template's required stroke, so x scores 0 while 1
  // scores 100. Getting x back in the second reading proves that 1 was passed over.
  Load({Template('1', {Loose(8, 8)}), Template('x', {Loose(8, 8, false, STROKE_REQUIRED)})});
  std::string ch;
  EXPECT_EQ(glyph.Read(0, 0, 16, 16, &ch), 100);
  EXPECT_EQ(ch, "1");
  EXPECT_EQ(glyph.Read(0, 0, 16, 16, &ch, false, true), 0);
  EXPECT_EQ(ch, "x");  // the tie rule at 0: a template with strokes wins over none
  Load({Template('1', {Loose(8, 8)})});
  EXPECT_EQ(glyph.Read(0, 0, 16, 16, &ch, false, true), 0);
  EXPECT_EQ(ch, "");
}

TEST_F(TemplateReaderTest, AtScoreZeroMoreStrokesOrAHigherRankWins) {
  const Bits glyph(Solid(16, 16));
  // The low bound of 2:1 shuts out the square glyph, so each template scores 0 and only the tie
  // rule decides.
  auto zero = [](char c, int strokes, uint32_t rank) {
    std::vector<TemplateStroke> s(static_cast<size_t>(strokes), Loose(8, 8));
    CharTemplate t = Template(c, s, rank);
    t.lowNum = 2, t.lowDen = 1;  // no square glyph fits
    return t;
  };
  // In the first table b replaces a by having more strokes, then c replaces b by rank 5 despite
  // having fewer. A template with no strokes and rank 0 does not beat the empty result.
  struct Case {
    std::vector<CharTemplate> table;
    std::string ch;
  } cases[] = {
      {{zero('a', 1, 0), zero('b', 2, 0), zero('c', 1, 5)}, "c"},  // rank alone is enough
      {{zero('a', 2, 0), zero('b', 1, 0)}, "a"},
      {{zero('a', 1, 3), zero('b', 1, 3)}, "a"},  // equal: the first stays
      {{zero('a', 0, 0)}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    Load(c.table);
    std::string ch;
    EXPECT_EQ(glyph.Read(0, 0, 16, 16, &ch), 0);
    EXPECT_EQ(ch, c.ch);
  }
}

TEST_F(TemplateReaderTest, APriorityTemplateScoring100EndsTheReading) {
  const Bits glyph(Solid(16, 16));
  // Both templates score 100 here and 7 comes first, so an ordinary reading keeps 7. The seeds
  // differ so that tracing both would show in the cache count.
  CharTemplate seven = Template('7', {Loose(4, 4)});
  CharTemplate one = Template('1', {Loose(8, 8)});
  one.priority = true;
  Load({seven, one});
  std::string ch;
  EXPECT_EQ(glyph.Read(0, 0, 16, 16, &ch, true), 100);
  EXPECT_EQ(ch, "1");
  EXPECT_EQ(TemplateReader_CacheEntries(), 1);  // the ordinary template was never traced
  // Without the request the priority set is not read at all.
  EXPECT_EQ(glyph.Read(0, 0, 16, 16, &ch), 100);
  EXPECT_EQ(ch, "7");
}

TEST_F(TemplateReaderTest, ScoresDoNotDependOnTheOrderOfTheTemplates) {
  TemplateStroke left = Loose(3, 6), right = Loose(12, 6), hole = Loose(8, 6, false);
  left.columns[0] = 3, left.columns[1] = 4;
  right.columns[0] = 12, right.columns[1] = 13;
  // The same strokes recur in different places and company, so a trace kept from one template is
  // met again by another.
  std::vector<CharTemplate> table = {Template('a', {left, right}), Template('b', {right, left}),
                                     Template('c', {hole, left}), Template('d', {left, hole, right}),
                                     Template('e', {right})};
  const Bits glyph(U(true));
  std::vector<int> forward, backward;
  Load(table);
  // Only the first call passes true; the later ones carry on from it, which is where an earlier
  // template could influence a later score.
  for (int i = 0; i < 5; ++i) forward.push_back(glyph.Compare(i, i == 0));
  std::reverse(table.begin(), table.end());
  Load(table);
  for (int i = 0; i < 5; ++i) backward.push_back(glyph.Compare(i, i == 0));
  // The second run scored e first and a last; turning it round lines each score up with the same
  // template in the first run.
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
}

TEST_F(TemplateReaderTest, BoxesAtOrPastTheImageEdgeReadOnlyTheImage) {
  const Bits glyph(Solid(32, 8));
  // Solid ink gives the 0 template no background stroke, so 1 should win wherever part of the box
  // lies on the image.
  Load({Template('1', {Loose(8, 8)}), Template('0', {Loose(8, 8), Loose(8, 8, false)})});
  std::string ch;
  EXPECT_EQ(glyph.Read(20, 2, 40, 20, &ch), 100);  // cut to 20..32 x 2..8
  EXPECT_EQ(glyph.Read(31, 7, 32, 8, &ch), 100);    // 1 x 1
  EXPECT_EQ(glyph.Read(32, 0, 40, 8, &ch), 0);      // wholly outside
  EXPECT_EQ(ch, "");
  EXPECT_EQ(glyph.Read(-5, -5, 0, 0, &ch), 0);
}

TEST_F(TemplateReaderTest, StrokeCountsOutsideOneToTenScoreZero) {
  const Bits glyph(Solid(16, 16));
  CharTemplate none = Template('1', {});
  CharTemplate many = Template('1', {Loose(8, 8)});
  // Claims more strokes than the ten a template is filled with. The first stroke would fit, so the
  // zero can only come from the count.
  many.strokeCount = 11;
  Load({none, many});
  EXPECT_EQ(glyph.Compare(0), 0);
  EXPECT_EQ(glyph.Compare(1), 0);
}

TEST_F(TemplateReaderTest, BestAngleIsTheMeanStepDirection) {
  // Directions are averaged per step: one step at 0 degrees and one at 90 give 45. Fewer than two
  // points leave no step, so the result is 0.
  struct Case {
    std::vector<NTLinePoint> points;
    int ok;
    double angle;
  } cases[] = {
      {{{0, 0, 0}, {1, 1, 0}}, 1, 45},
      {{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, 1, 90},
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, 45},
      {{{0, 0, 0}, {-1, 0, 0}}, 1, 180},
      {{{0, 0, 0}}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the angle is written even on failure, where 0 is expected.
    double a = -1;
    EXPECT_EQ(BestAngle(c.points.data(), static_cast<int>(c.points.size()), &a), c.ok);
    EXPECT_NEAR(a, c.angle, 1e-6);
  }
}

}  // namespace
