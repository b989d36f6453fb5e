#include "recognition/TabNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "host/Alert.h"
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

TEST_F(TabNumbers, NumbersAboveThirtyOneAreDiscarded) {
  TabPage p;
  p.Text("35", 3, 200, 18, true);
  p.Lend();
  const TabPage::Read r = p.At(3, 199);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.certainty, 0);
}

// (Against the templates of "x" alone: which template wins a glyph is the
// character reader's business.)
TEST_F(TabNumbers, ACrossReadsAsTwoHundredAndFiftySix) {
  const std::vector<CharTemplate> kept(NewChars, NewChars + nNewChars);
  std::vector<CharTemplate> crosses;
  for (const CharTemplate& t : kept)
    if (t.character == 'x') crosses.push_back(t);
  ASSERT_FALSE(crosses.empty());
  std::copy(crosses.begin(), crosses.end(), NewChars);
  nNewChars = uint32_t(crosses.size());
  for (bool whiteout : {false, true}) {
    TabPage p;
    p.Text("x", 4, 200, 27, whiteout);  // an x as tall as the digits
    p.Lend();
    const TabPage::Read r = p.At(4, 199);
    EXPECT_EQ(r.value, kTabCross) << whiteout;
    EXPECT_EQ(r.certainty, 100) << whiteout;
  }
  std::copy(kept.begin(), kept.end(), NewChars);
  nNewChars = uint32_t(kept.size());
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
