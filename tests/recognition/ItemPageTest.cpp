// The accidental and dot searches of a stave group on a small drawn page:
// one stave whose lines are lent to the page geometry, and its line-free
// copy with Emmentaler glyphs that the searches read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Glyphs.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "recognition/Appenditures.h"
#include "recognition/Dots.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"

namespace {

constexpr int kGap = 20;
constexpr int kTop = 100;  // top line row
constexpr int kLeft = 20, kRight = 580;

class ItemPage {
 public:
  explicit ItemPage(int lines = 5) : page(600, 300), ink(600, 300), saved(currScan) {
    for (int k = 0; k < lines; ++k) page.fill(kTop + k * kGap, kLeft, kTop + k * kGap + 2, kRight);
    st.xst = kLeft;
    st.xen = kRight;
    st.y1 = kTop;
    st.y2 = int16_t(kTop + (lines - 1) * kGap);
    st.nlines = int16_t(lines);
    st.thick = 2;
    st.kind = lines == 5 ? 0 : 1;
    st.ingroup = 1;
    st.xmid = (kLeft + kRight) / 2;
    st.ymid = st.yend = st.y1;
    st.splitxen = st.splitxst = -1;
    SetPageBits(&readScan, PageBits{page.data(), page.words * 4, page.words * 32, page.height});
    readScan.dpi = 300;
    for (auto& f : readScan.hasLineTable) f = 0;
    currScan = 0;
  }
  ~ItemPage() {
    SetPageBits(&readScan, PageBits{});
    currScan = saved;
  }
  // Row of the middle of a head at `pos` (16 the middle line, larger higher).
  static int Row(int pos) { return kTop + 2 * kGap - (pos - 16) * kGap / 2 + 1; }
  // Draws glyph `name` with its origin at `row` and its ink from column x on
  // the line-free copy; answers its box.
  std::vector<int> Glyph(const std::string& name, int row, int x, double scale = 1) {
    pagegen::GreyImage g;
    std::string error;
    EXPECT_TRUE(glyphs.Draw("emmentaler-20.otf", name, 4 * kGap * scale, 0, &g, &error)) << error;
    int box[4] = {};
    EXPECT_TRUE(pagegen::InkGlyph(g, row, x, &ink, box));
    return {box[0], box[1], box[2], box[3]};
  }
  // A crotchet head at column x and position pos, as the note finder gives it.
  note Head(int x, int pos) {
    const std::vector<int> b = Glyph("noteheads.s2", Row(pos), x);
    note n{};
    n.x1 = int16_t(b[0]);
    n.x2 = int16_t(b[2] - 1);
    n.y1 = int16_t(Row(pos) - kGap / 2);
    n.y2 = int16_t(Row(pos) + kGap / 2);
    n.pos = int16_t(pos);
    n.type = 5;
    n.gap = kGap;
    n.bonus = 100;
    n.tailLen[0] = 3;  // an up stem, as the engine gives it
    return n;
  }
  bool Find(note* notes, int* count, symbol* symbols, int* symbolCount, bool handwritten = false) {
    return FindNoteAppenditures(ink.data(), ink.words - 1, &st, 1, notes, count, symbols, symbolCount, 0,
                                ink.height, handwritten);
  }

  pagegen::Bitmap page, ink;
  stave st{};
  pagegen::GlyphSource glyphs;
  int saved;
};

class ItemPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(BuildSamplingTables());
    quit = false;
    ASSERT_TRUE(loadDataFile(std::string(TM_RESOURCES) + "/XxXData"));
  }
  static void TearDownTestSuite() { FreeOMRSymbols(); }
};

TEST_F(ItemPageTest, AccidentalsBeforeAHead) {
  const struct {
    const char* glyph;
    int code;
  } cases[] = {{"accidentals.sharp", 129}, {"accidentals.flat", 130}, {"accidentals.natural", 128}};
  for (const auto& c : cases) {
    ItemPage p;
    p.Glyph(c.glyph, ItemPage::Row(16), 200);
    std::vector<note> notes(2);
    notes[0] = p.Head(200 + kGap + kGap / 3, 16);
    int count = 1, symbols = 0;
    ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
    ASSERT_EQ(notes[0].nItems, 1) << c.glyph;
    const appenditure& a = notes[0].items[0];
    EXPECT_EQ(a.code, c.code) << c.glyph;
    EXPECT_LE(a.x1, 204) << c.glyph;
    EXPECT_LT(a.dubiousness, 3) << c.glyph;
    EXPECT_EQ(notes[0].dots, 0) << c.glyph;
  }
}

TEST_F(ItemPageTest, AccidentalsBeforeASecond) {
  // The lower head left of the stem, the upper one right of it; the upper
  // note's sharp stands next to the lower head, the lower note's flat left
  // of the sharp.
  ItemPage p;
  const int x = 260;
  p.Glyph("accidentals.flat", ItemPage::Row(16), x - 2 * (kGap + kGap / 3));
  p.Glyph("accidentals.sharp", ItemPage::Row(17), x - (kGap + kGap / 3));
  std::vector<note> notes(2);
  notes[0] = p.Head(x, 16);
  notes[1] = p.Head(notes[0].x2, 17);
  notes[0].bonus = notes[1].bonus = 0;  // the application's own heads
  notes[0].tailRight = 1;
  int count = 2, symbols = 0;
  ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
  ASSERT_EQ(notes[1].nItems, 1);
  EXPECT_EQ(notes[1].items[0].code, 129);
  ASSERT_EQ(notes[0].nItems, 1);
  EXPECT_EQ(notes[0].items[0].code, 130);
  EXPECT_LT(notes[0].items[0].x2, notes[1].items[0].x1 + kGap / 2);
}

TEST_F(ItemPageTest, ASmallNoteIsSearchedAtItsOwnSize) {
  ItemPage p;
  p.Glyph("accidentals.sharp", ItemPage::Row(16), 200, 0.6);
  std::vector<note> notes(1);
  const std::vector<int> b = p.Glyph("noteheads.s2", ItemPage::Row(16), 200 + kGap * 3 / 4, 0.6);
  notes[0].x1 = int16_t(b[0]);
  notes[0].x2 = int16_t(b[2] - 1);
  notes[0].y1 = int16_t(b[1]);
  notes[0].y2 = int16_t(b[3]);
  notes[0].pos = 16;
  notes[0].type = 5;
  notes[0].small = 1;
  notes[0].gap = kGap;
  int count = 1, symbols = 0;
  ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
  ASSERT_EQ(notes[0].nItems, 1);
  EXPECT_EQ(notes[0].items[0].code, 129);
  EXPECT_EQ(notes[0].items[0].y2 - notes[0].items[0].y1, 3 * (kGap * 6 / 10));  // three small gaps
}

TEST_F(ItemPageTest, DotsAfterAHead) {
  ItemPage p;
  std::vector<note> notes(2);
  notes[0] = p.Head(200, 16);
  notes[0].dots = 2;  // the engine's count stands once a dot is found
  p.Glyph("dots.dot", ItemPage::Row(17), notes[0].x2 + 8);
  notes[1] = p.Head(300, 14);
  notes[1].dots = 1;  // a dot the page does not show is taken away
  int count = 2, symbols = 0;
  ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
  EXPECT_EQ(notes[0].dots, 2);
  ASSERT_EQ(notes[0].nItems, 1);
  EXPECT_EQ(notes[0].items[0].code, 32);
  EXPECT_EQ(notes[0].items[0].dubiousness, -5);
  EXPECT_EQ(notes[1].dots, 0);
}

TEST_F(ItemPageTest, ADotFoundAgainFromADisplacedMate) {
  // A second: the upper head stands right of the lower one; the chord's dot
  // follows the upper head in the space above the middle line.
  ItemPage p;
  std::vector<note> notes(2);
  notes[0] = p.Head(200, 16);
  notes[1] = p.Head(notes[0].x2, 17);
  p.ink.fill(127, notes[1].x2 + 6, 134, notes[1].x2 + 13);
  int count = 2, symbols = 0;
  ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
  for (const note& n : notes) {
    EXPECT_EQ(n.dots, 1);
    ASSERT_EQ(n.nItems, 1);
    EXPECT_GE(n.items[0].x1, notes[1].x2 - 4);
  }
}

TEST_F(ItemPageTest, ADottedRestGetsItsValue) {
  for (bool dotted : {true, false}) {
    ItemPage p;
    const std::vector<int> r = p.Glyph("rests.3", ItemPage::Row(16), 200);
    if (dotted) p.ink.fill(127, r[2] + 6, 134, r[2] + 13);  // in the second space
    std::vector<symbol> symbols(1);
    symbols[0].code = 68;
    symbols[0].x1 = int16_t(r[0]);
    symbols[0].x2 = int16_t(r[2] - 1);
    symbols[0].topPos = 6;
    symbols[0].bottomPos = 10;
    symbols[0].dubiousness = 0;
    symbols[0].value = 2;  // the engine's value is replaced
    int count = 0, symbolCount = 1;
    ASSERT_TRUE(p.Find(nullptr, &count, symbols.data(), &symbolCount));
    EXPECT_EQ(symbols[0].value, dotted ? 1 : 0);
  }
}

TEST_F(ItemPageTest, ADottedMinimRestOfTheApplication) {
  // The application's minim rest has its box from the top line down to the
  // middle line it sits on; its dot stands in the space above that line.
  for (bool dotted : {true, false}) {
    ItemPage p;
    const std::vector<int> r = p.Glyph("rests.1", kTop + 2 * kGap, 200);
    if (dotted) p.ink.fill(127, r[2] + 6, 134, r[2] + 13);
    std::vector<symbol> symbols(1);
    symbols[0].code = 70;
    symbols[0].x1 = int16_t(r[0]);
    symbols[0].x2 = int16_t(r[2] - 1);
    symbols[0].topPos = 4;
    symbols[0].bottomPos = 8;
    symbols[0].dubiousness = 0;
    int count = 0, symbolCount = 1;
    ASSERT_TRUE(p.Find(nullptr, &count, symbols.data(), &symbolCount));
    EXPECT_EQ(symbols[0].value, dotted ? 1 : 0);
  }
}

TEST_F(ItemPageTest, WhatGetsNoItems) {
  const struct {
    const char* what;
    int lines;
    bool handwritten, full, stop;
  } cases[] = {
      {"a six-line stave", 6, false, false, false},
      {"a four-line stave", 4, false, false, false},
      {"the handwritten mode", 5, true, false, false},
      {"a note with ten items: the dot takes the last", 5, false, true, false},
      {"a stop", 5, false, false, true},
  };
  for (const auto& c : cases) {
    ItemPage p(c.lines);
    p.Glyph("accidentals.sharp", ItemPage::Row(16), 200);
    std::vector<note> notes(1);
    notes[0] = p.Head(200 + kGap + kGap / 3, 16);
    p.Glyph("dots.dot", ItemPage::Row(17), notes[0].x2 + 8);
    if (c.full)
      for (int k = 0; k < 10; ++k) notes[0].items[notes[0].nItems++].code = 150;
    int count = 1, symbols = 0;
    StopReading.store(c.stop);
    EXPECT_EQ(p.Find(notes.data(), &count, nullptr, &symbols, c.handwritten), !c.stop) << c.what;
    StopReading.store(false);
    if (c.full) {
      EXPECT_EQ(notes[0].nItems, 10) << c.what;
      EXPECT_EQ(notes[0].items[9].code, 32) << c.what;
      EXPECT_EQ(notes[0].items[8].code, 150) << c.what;
      EXPECT_EQ(notes[0].dots, 1) << c.what;
    } else {
      EXPECT_EQ(notes[0].nItems, 0) << c.what;
      EXPECT_EQ(notes[0].dots, 0) << c.what;
    }
  }
}

}  // namespace

namespace {

TEST_F(ItemPageTest, HeadsInTheAccidentalsBox) {
  // A head a space and a half up in the sharp's columns lies in its box,
  // not in the rows the search scans.
  const struct {
    const char* what;
    int type, stem;
    bool needsAbove93;  // stored only when the sharp scores above 93
    bool refused;
  } cases[] = {
      {"a semiquaver head", 3, 3, false, true},
      {"a crotchet head with a short stem", 5, 3, true, false},
      {"a crotchet head with a long stem", 5, 4, false, true},
  };
  int alone = 0;
  {
    ItemPage p;
    p.Glyph("accidentals.sharp", ItemPage::Row(16), 200);
    std::vector<note> notes(1);
    notes[0] = p.Head(200 + kGap + kGap / 3, 16);
    int count = 1, symbols = 0;
    ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
    ASSERT_EQ(notes[0].nItems, 1);
    alone = 94 - notes[0].items[0].dubiousness;
  }
  for (const auto& c : cases) {
    ItemPage p;
    p.Glyph("accidentals.sharp", ItemPage::Row(16), 200);
    std::vector<note> notes(2);
    notes[0] = p.Head(200 + kGap + kGap / 3, 16);
    note& o = notes[1];
    o.x1 = 198;
    o.x2 = 214;
    o.y1 = int16_t(ItemPage::Row(19) - kGap / 2);
    o.y2 = int16_t(o.y1 + kGap);
    o.pos = 19;
    o.type = c.type;
    o.bonus = 100;
    o.tailLen[0] = int16_t(c.stem);
    int count = 2, symbols = 0;
    ASSERT_TRUE(p.Find(notes.data(), &count, nullptr, &symbols));
    const bool stored = !c.refused && (!c.needsAbove93 || alone > 93);
    EXPECT_EQ(notes[0].nItems, stored ? 1 : 0) << c.what << " (alone " << alone << ")";
  }
}

}  // namespace
