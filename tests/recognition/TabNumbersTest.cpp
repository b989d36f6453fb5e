#include "recognition/TabNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "platform/ReadingState.h"
#include "pagegen/lib/Bitmap.h"
#include "pagegen/lib/Glyphs.h"
#include "support/core/Files.h"
#include "text/TextTemplates.h"

namespace {

constexpr int kGap = 24;  // string spacing: H = 12
constexpr int kThick = 3;
constexpr int kTop = 60;  // first row of the top line
constexpr int kLeft = 20, kRight = 580;

// A page with one six-line tablature stave, lent to readScan while it lives.
class TabPage {
 public:
  TabPage() : page(600, 260), saved(currScan) {
    for (int k = 0; k < 6; ++k) page.fill(kTop + k * kGap, kLeft, kTop + k * kGap + kThick, kRight);
    st = stave{};
    st.xst = kLeft;
    st.xen = kRight;
    st.y1 = kTop + 1;
    st.y2 = int16_t(kTop + 1 + 5 * kGap);
    st.nlines = 6;
    st.thick = kThick;
    st.kind = 1;
    st.ingroup = 1;
    st.xmid = (kLeft + kRight) / 2;
    st.ymid = st.yend = st.y1;
    st.splitxen = st.splitxst = -1;
  }
  ~TabPage() {
    SetPageBits(&readScan, PageBits{});
    currScan = saved;
  }
  // Lends the page once it is drawn (the line tables are traced from it).
  void Lend() {
    SetPageBits(&readScan, View());
    readScan.dpi = 300;
    for (auto& f : readScan.hasLineTable) f = 0;
    currScan = 0;
  }
  PageBits View() const {
    return PageBits{page.data(), page.words * 4, page.words * 32, page.height};
  }
  int LineRow(int line) const { return kTop + 1 + line * kGap; }
  // Draws `text` in Nimbus Sans, its digits `capheight` tall and centred on
  // string line `line`, from column x; with `whiteout` the line is cleared
  // around it as engravers do. Answers the ink's right edge.
  int Text(const std::string& text, int line, int x, int capheight = 18, bool whiteout = false) {
    pagegen::GlyphSource glyphs;
    const int L = LineRow(line);
    std::vector<pagegen::GreyImage> drawn(text.size());
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      std::string error;
      EXPECT_TRUE(glyphs.DrawChar("NimbusSans-Regular.otf", static_cast<unsigned char>(text[i]), capheight / 0.72, 0,
                                  &drawn[i], &error))
          << error;
      width += drawn[i].width + 2;
    }
    if (whiteout)
      for (int c = x - 3; c < x + width + 3; ++c)
        for (int r = L - 1; r <= L + 1; ++r) page.set(r, c, 0);
    int col = x;
    for (const pagegen::GreyImage& g : drawn) {
      int box[4];
      EXPECT_TRUE(pagegen::InkGlyph(g, L + capheight / 2.0, col, &page, box));
      col = box[2] + 2;
    }
    return col - 2;
  }
  // A bar `width` wide from row top to row bottom (excluded).
  void Bar(int x, int width, int top, int bottom) { page.fill(top, x, bottom, x + width); }

  struct Read {
    int value = -1, certainty = -1, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  Read At(int line, int x, bool noteMode = false) const {
    Read r;
    const float H = kGap / 2.0f;
    const int L = LineRow(line);
    r.value = ReadTabNumber(View(), x, int(L - H), int(L + H), H, &st, 1, 0, line, 1, &r.y1, &r.y2, &r.x1, &r.x2,
                            &r.certainty, 1, noteMode);
    return r;
  }

  pagegen::Bitmap page;
  stave st;

 private:
  int saved;
};

class TabNumbers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(std::string(TM_RESOURCES) + "/TextChrs");
    const char16_t* message = nullptr;
    ASSERT_TRUE(TextTemplatesFromBytes(bytes.data(), bytes.size(), &message));
  }
};

TEST_F(TabNumbers, ReadsTheNumberOnAStringLine) {
  struct Case {
    const char* text;
    bool whiteout;
    int value;
  };
  const Case cases[] = {{"12", false, 12}, {"12", true, 12}, {"0", false, 0}, {"0", true, 0},   {"7", false, 7},
                        {"23", true, 23},   {"31", false, 31}, {"45", false, 4}, {"45", true, 4}};
  for (const Case& c : cases) {
    TabPage p;
    const int right = p.Text(c.text, 2, 200, 18, c.whiteout);
    p.Lend();
    const TabPage::Read r = p.At(2, 199);
    EXPECT_EQ(r.value, c.value) << c.text << (c.whiteout ? " (line cleared)" : "");
    EXPECT_EQ(r.certainty, 100) << c.text;
    EXPECT_NEAR(r.x1, 200, 2) << c.text;
    if (c.value >= 10) {
      EXPECT_NEAR(r.x2, right + 1, 2) << c.text;  // one box for both digits
    }
    EXPECT_LT(r.y1, p.LineRow(2) - 6) << c.text;
    EXPECT_GT(r.y2, p.LineRow(2) + 6) << c.text;
  }
}

// What the glyph watch was handed, on the page's own coordinates.
struct Watched {
  char character;
  int score, line, left, top, right, bottom;
  bool erased;
};
std::vector<Watched> g_watched;

void Watch(const TabGlyph& g) {
  g_watched.push_back({g.character, g.score, g.line, g.pageColumn + g.left, g.pageRow + g.top, g.pageColumn + g.right,
                       g.pageRow + g.bottom, g.erased});
}

TEST_F(TabNumbers, TheGlyphWatchSeesEachDigitAsTheReaderDoes) {
  TabPage p;
  const int right = p.Text("12", 2, 200);
  p.Lend();
  g_watched.clear();
  g_TabGlyphWatch = Watch;
  const TabPage::Read twelve = p.At(2, 199);
  const TabPage::Read none = p.At(0, 199);
  g_TabGlyphWatch = nullptr;
  EXPECT_EQ(twelve.value, 12);
  EXPECT_EQ(none.certainty, 0);
  // The two digits, each with the line erased through it; the empty line
  // hands over nothing.
  ASSERT_EQ(g_watched.size(), 2u);
  EXPECT_TRUE(g_watched[0].character == '1' || g_watched[0].character == 'I') << g_watched[0].character;
  EXPECT_EQ(g_watched[1].character, '2');
  for (const Watched& w : g_watched) {
    EXPECT_GT(w.score, 89);
    EXPECT_EQ(w.line, 2);
    EXPECT_TRUE(w.erased);
    EXPECT_LT(w.top, p.LineRow(2) - 6);
    EXPECT_GT(w.bottom, p.LineRow(2) + 6);
  }
  EXPECT_NEAR(g_watched[0].left, 200, 2);
  EXPECT_NEAR(g_watched[1].right, right + 1, 2);
  EXPECT_LE(g_watched[0].right, g_watched[1].left);
}

TEST_F(TabNumbers, AFourIsReadAloneAndTheFiveAfterIt) {
  TabPage p;
  p.Text("45", 1, 200, 18, true);
  p.Lend();
  const TabPage::Read four = p.At(1, 199);
  ASSERT_EQ(four.value, 4);
  const TabPage::Read five = p.At(1, four.x2 + 1);
  EXPECT_EQ(five.value, 5);
  EXPECT_EQ(five.certainty, 100);
  EXPECT_GT(five.x1, four.x2 - 1);
}

// A small serif 4 as a 200-dpi scan gives it: its diagonal a hairline in
// steps of one pixel, so that the space inside the triangle is only a few
// pixels wide; the line is cleared around it.
TEST_F(TabNumbers, AFourWithAHairlineDiagonalIsRead) {
  static const char* const kFour[] = {
      ".........#..", "........###.", "........###.", ".......####.", "......#.###.", "......#.###.",
      ".....#..###.", "....#...###.", "...#....###.", "...#....###.", "..#.....###.", ".###########",
      "..##########", "........###.", "........###.", "........###.", "........###.",
  };
  TabPage p;
  const int L = p.LineRow(2), x = 200;
  for (int c = x - 6; c < x + 18; ++c)
    for (int r = L - 1; r <= L + 1; ++r) p.page.set(r, c, 0);
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 12; ++c)
      if (kFour[r][c] == '#') p.page.set(L - 8 + r, x + c, 1);
  p.Lend();
  const TabPage::Read r = p.At(2, x - 4);
  EXPECT_EQ(r.value, 4);
  EXPECT_EQ(r.certainty, 100);
}

TEST_F(TabNumbers, NumbersAboveThirtyOneAreDiscarded) {
  TabPage p;
  p.Text("35", 3, 200, 18, true);
  p.Lend();
  const TabPage::Read r = p.At(3, 199);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.certainty, 0);
}

TEST_F(TabNumbers, ACrossReadsAsTwoHundredAndFiftySix) {
  for (bool whiteout : {false, true}) {
    TabPage p;
    p.Text("x", 4, 200, 27, whiteout);  // an x as tall as the digits
    p.Lend();
    const TabPage::Read r = p.At(4, 199);
    EXPECT_EQ(r.value, kTabCross) << whiteout;
    EXPECT_EQ(r.certainty, 100) << whiteout;
  }
}

// A stroke through the line reads as "I": a short one is a 1, one running
// on past the band (a stem, a barline) is no number.
TEST_F(TabNumbers, ShortBarsAreOnesAndTallOnesAreNothing) {
  struct Case {
    int above, below;  // rows the bar reaches from the line
    int certainty, value;
  };
  const Case cases[] = {{9, 9, 100, 1}, {40, 40, 0, 0}};
  for (const Case& c : cases) {
    TabPage p;
    const int L = p.LineRow(2);
    p.Bar(200, 3, L - c.above, L + c.below + 1);
    p.Lend();
    const TabPage::Read r = p.At(2, 199);
    EXPECT_EQ(r.certainty, c.certainty) << c.above;
    EXPECT_EQ(r.value, c.value) << c.above;
  }
}

// Glyphs no taller than 1.25 H, or not reaching 0.5 H beyond the line on
// both sides, are not numbers.
TEST_F(TabNumbers, SmallOrOneSidedGlyphsAreNotNumbers) {
  struct Case {
    int above, below;
  };
  const Case cases[] = {{6, 7}, {11, 4}, {4, 11}};
  for (const Case& c : cases) {
    TabPage p;
    const int L = p.LineRow(2);
    p.Bar(200, 3, L - c.above, L + c.below + 1);
    p.Lend();
    EXPECT_EQ(p.At(2, 199).certainty, 0) << c.above << " " << c.below;
  }
}

// Characters that are not digits, "I" or "x" (the TAB clef's letters may
// read so) give no number.
TEST_F(TabNumbers, OtherCharactersGiveNothing) {
  const std::vector<CharTemplate> kept(NewChars, NewChars + nNewChars);
  for (uint32_t i = 0; i < nNewChars; ++i)
    if (NewChars[i].character == 'I') NewChars[i].character = 'T';
  TabPage p;
  const int L = p.LineRow(2);
  p.Bar(200, 3, L - 9, L + 10);
  p.Lend();
  const TabPage::Read r = p.At(2, 199);
  std::copy(kept.begin(), kept.end(), NewChars);
  EXPECT_EQ(r.certainty, 0);
  EXPECT_EQ(r.value, 0);
}

TEST_F(TabNumbers, NoGlyphBlockEndsTheNumber) {
  TabPage p;
  p.Text("3", 2, 200);
  p.Lend();
  std::string shown;
  host::SetAlertObserver([&](const host::AlertRequest& a, int) { shown += a.text; });
  g_FailTabGlyphBlock = true;
  const TabPage::Read r = p.At(2, 199);
  g_FailTabGlyphBlock = false;
  host::SetAlertObserver(nullptr);
  EXPECT_NE(shown.find("not enough working memory"), std::string::npos) << shown;
  EXPECT_EQ(r.certainty, 0);
  EXPECT_EQ(r.value, 0);
}

}  // namespace

namespace {

TEST_F(TabNumbers, EveryNumberOfTheStaveBecomesAFretNote) {
  TabPage p;
  p.Text("12", 2, 150, 18, true);
  p.Text("x", 4, 250, 27, true);
  p.Text("0", 5, 350, 18, true);
  p.Text("7", 0, 450, 18, false);
  p.Lend();
  std::vector<note> notes(kNoteCapacity);
  int count = 0, staves = 1;
  char* image = const_cast<char*>(reinterpret_cast<const char*>(p.page.data()));
  ASSERT_TRUE(FindTabNumbers(image, p.page.words - 1, p.page.height - 1, &p.st, &staves, 0, notes.data(), &count, 3, 0));
  ASSERT_EQ(count, 3);
  struct Want {
    int fret, string, left;
  };
  const Want want[] = {{7, 5, 450}, {12, 3, 150}, {0, 0, 350}};  // line by line from the top
  for (int i = 0; i < 3; ++i) {
    const note& n = notes[size_t(i)];
    EXPECT_EQ(n.fret, want[i].fret) << i;
    EXPECT_EQ(n.pos, want[i].string) << i;
    EXPECT_NEAR(n.x1, want[i].left, 2) << i;
    EXPECT_EQ(n.type, kFretNumberType);
    EXPECT_EQ(n.stave, 3);
    EXPECT_EQ(n.layer, 2);
    EXPECT_EQ(n.bonus, 6);
    EXPECT_EQ(n.certainty, 100);
    EXPECT_EQ(n.gap, kGap);
    EXPECT_EQ(n.staveY, p.st.y1);
    EXPECT_EQ(n.dodgy, 0);
  }
}

TEST_F(TabNumbers, AFullListKeepsItsRecordsAndAStopEndsTheRead) {
  TabPage p;
  p.Text("3", 1, 150, 18, true);
  p.Text("5", 1, 250, 18, true);
  p.Lend();
  std::vector<note> notes(kNoteCapacity);
  notes[kNoteLimit].x1 = 99;
  int count = kNoteLimit - 1, staves = 1;
  char* image = const_cast<char*>(reinterpret_cast<const char*>(p.page.data()));
  ASSERT_TRUE(FindTabNumbers(image, p.page.words - 1, p.page.height - 1, &p.st, &staves, 0, notes.data(), &count, 0, 0));
  EXPECT_EQ(count, kNoteLimit);
  EXPECT_EQ(notes[kNoteLimit - 1].fret, 3);
  EXPECT_EQ(notes[kNoteLimit].x1, 99);  // nothing written past the list

  count = 0;
  StopReading.store(true);
  EXPECT_FALSE(FindTabNumbers(image, p.page.words - 1, p.page.height - 1, &p.st, &staves, 0, notes.data(), &count, 0, 0));
  StopReading.store(false);
  EXPECT_EQ(count, 0);
}

// A group of a five-line stave (score stave 1), a tablature stave (2) and,
// where asked, a five-line stave under it (3).
struct Group {
  explicit Group(bool third = false) {
    for (int i = 0; i < (third ? 3 : 2); ++i) {
      stave s{};
      s.xst = 10;
      s.xen = 1000;
      s.y1 = int16_t(100 + 200 * i);
      s.nlines = i == 1 ? 6 : 5;
      s.y2 = int16_t(s.y1 + (i == 1 ? 100 : 80));
      s.thick = 2;
      s.kind = i == 1 ? 1 : 0;
      s.ingroup = int16_t(i + 1);
      s.splitxen = s.splitxst = -1;
      staves.push_back(s);
    }
  }
  note& Add(int stave, int x1, int x2, int type) {
    note n{};
    n.stave = int16_t(stave);
    n.x1 = int16_t(x1);
    n.x2 = int16_t(x2);
    n.type = type;
    notes.push_back(n);
    return notes.back();
  }
  symbol& Rest(int stave, int x1, int x2, int code) {
    symbol s{};
    s.stave = int16_t(stave);
    s.x1 = int16_t(x1);
    s.x2 = int16_t(x2);
    s.code = int16_t(code);
    s.certainty = 100;
    symbols.push_back(s);
    return symbols.back();
  }
  void Durations() { calcGuitarNoteDurations(staves.data(), int(staves.size()), notes.data(), int(notes.size()), 0); }
  void Rests(int g = 0) {
    int count = int(symbols.size());
    symbols.resize(kSymbolCapacity);
    insertGuitarRests(staves.data(), int(staves.size()), notes.data(), int(notes.size()), symbols.data(), &count, g);
    symbols.resize(size_t(count));
  }
  std::vector<stave> staves;
  std::vector<note> notes;
  std::vector<symbol> symbols;
};

TEST(TabDurations, FretNumbersTakeTheValueOfTheNoteOverThem) {
  Group gr(true);
  note& above = gr.Add(0, 100, 120, 6);
  above.dots = 1;
  above.beamed = 1;
  above.tailDown = 1;
  above.tailRight = 1;
  gr.Add(2, 100, 120, 3);             // as near below: the upper stave wins
  gr.Add(1, 105, 115, kFretNumberType);  // under both
  gr.Add(1, 300, 310, kFretNumberType);  // under nothing
  gr.Add(0, 300, 320, 5).dodgy = 6;      // dead
  gr.Add(2, 500, 520, 2);
  gr.Add(1, 505, 512, kFretNumberType);  // only below
  gr.Add(0, 690, 708, 6);                // two over one number: the one
  gr.Add(0, 702, 720, 3);                // more squarely over it wins
  gr.Add(1, 704, 718, kFretNumberType);
  gr.Durations();
  const note& under = gr.notes[2];
  EXPECT_EQ(under.type, 6);
  EXPECT_EQ(under.dots, 1);
  EXPECT_EQ(under.beamed, 1);
  EXPECT_EQ(under.tailRight, 1);
  EXPECT_EQ(under.tailDown, 0);
  const note& lone = gr.notes[3];
  EXPECT_EQ(lone.type, 4);  // a quaver
  EXPECT_EQ(lone.beamRight, 1);
  EXPECT_EQ(lone.beamed, 0);
  EXPECT_EQ(gr.notes[6].type, 2);
  EXPECT_EQ(gr.notes[9].type, 3);
  EXPECT_EQ(gr.notes[0].type, 6);  // the notes above keep theirs
}

TEST(TabRests, TheStaveAboveLendsItsRestsAndItsLoneNotes) {
  Group gr;
  gr.Rest(0, 50, 60, 69);   // a crotchet rest above: copied
  gr.Rest(0, 200, 210, 68);  // a quaver rest over a fret number: not
  gr.Add(1, 203, 212, kFretNumberType);
  note& lone = gr.Add(0, 400, 412, 5);  // no fret under it: a rest
  lone.dots = 1;
  gr.Add(0, 600, 612, 6);  // a fret under it: none
  gr.Add(1, 601, 610, kFretNumberType);
  gr.Add(1, 450, 460, kFretNumberType);  // the next fret after the lone note
  gr.Rests();
  std::vector<const symbol*> added;
  for (const symbol& s : gr.symbols)
    if (s.stave == 1) added.push_back(&s);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->code, 69);
  EXPECT_EQ(added[0]->x1, 50);
  EXPECT_EQ(added[1]->code, 64 + 5);
  EXPECT_EQ(added[1]->value, 1);
  EXPECT_EQ(added[1]->x1, 400);
  EXPECT_EQ(added[1]->x2, 412);
  EXPECT_EQ(added[1]->dubiousness, -5);
  EXPECT_EQ(added[1]->topPos, 6);
  EXPECT_EQ(added[1]->bottomPos, 10);
  EXPECT_EQ(added[1]->gap, 20);
  EXPECT_EQ(gr.notes[4].beamRight, 1);
  EXPECT_EQ(gr.notes[3].beamRight, 0);
  for (size_t i = 1; i < gr.symbols.size(); ++i)  // sorted by stave, then column
    EXPECT_TRUE(gr.symbols[i - 1].stave < gr.symbols[i].stave ||
                (gr.symbols[i - 1].stave == gr.symbols[i].stave && gr.symbols[i - 1].x1 <= gr.symbols[i].x1));
}

TEST(TabRests, NoneAtTheTopOfAGroupOrWhereTheStaveHasRests) {
  {
    Group gr;
    gr.Rest(0, 50, 60, 69);
    gr.Add(0, 400, 412, 5);
    gr.Rests(1);  // the tablature stave begins its group
    EXPECT_EQ(gr.symbols.size(), 1u);
  }
  {
    Group gr;
    gr.Rest(0, 50, 60, 69);
    gr.Rest(1, 700, 710, 70);  // a rest of its own
    gr.Add(0, 400, 412, 5);
    gr.Rests();
    EXPECT_EQ(gr.symbols.size(), 2u);
  }
}

}  // namespace

namespace {

// Note mode: a cross head on the middle line of a five-line stave (the
// reader is given the position above it).
TEST_F(TabNumbers, NoteModeReadsACrossHead) {
  constexpr int gap = 20, top = 60;
  pagegen::Bitmap page(300, 200);
  for (int k = 0; k < 5; ++k) page.fill(top + k * gap, 10, top + k * gap + 2, 290);
  pagegen::GlyphSource glyphs;
  pagegen::GreyImage x;
  std::string error;
  ASSERT_TRUE(glyphs.DrawChar("NimbusSans-Regular.otf", 'x', 30, 0, &x, &error)) << error;
  int box[4];
  const int middle = top + 2 * gap;
  ASSERT_TRUE(pagegen::InkGlyph(x, middle + 7, 150, &page, box));  // centred on the line
  stave st{};
  st.xst = 10;
  st.xen = 290;
  st.y1 = top;
  st.y2 = top + 4 * gap;
  st.nlines = 5;
  st.thick = 2;
  st.kind = 0;
  st.ingroup = 1;
  st.xmid = 150;
  st.ymid = st.yend = st.y1;
  st.splitxen = st.splitxst = -1;
  const int saved = currScan;
  const PageBits view{page.data(), page.words * 4, page.words * 32, page.height};
  SetPageBits(&readScan, view);
  readScan.dpi = 300;
  for (auto& f : readScan.hasLineTable) f = 0;
  currScan = 0;
  int y1 = 0, y2 = 0, x1 = 0, x2 = 0, certainty = 0;
  const int above = GetNHStaveYL(&st, 1, 0, 150, 14, &readScan), below = GetNHStaveYL(&st, 1, 0, 150, 16, &readScan);
  const int value = ReadTabNumber(view, box[0] - 1, above, below, gap / 2.0f, &st, 1, 0, 14, 1, &y1, &y2, &x1, &x2,
                                  &certainty, 1, true);
  SetPageBits(&readScan, PageBits{});
  currScan = saved;
  EXPECT_EQ(value, kTabCross);
  EXPECT_EQ(certainty, 100);
  EXPECT_NEAR(x1, box[0], 1);
  EXPECT_NEAR(x2, box[2], 1);
}

}  // namespace
