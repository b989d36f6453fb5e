// The music font: its symbol table, size selection, drawing of one symbol
// (variants, the plotted dot, culling) and the placement of every glyph,
// measured on renders of one symbol at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "rendering/MusicFont.h"
#include "rendering/MusicFontSupport.h"
#include "rendering/SymbolSheet.h"

namespace {

using rendertest::MusicFontTest;

TEST(MusicFontTable, BuildsOnceAndAgainAfterDeleting) {
  CMusicFont::DeleteSymbols();
  EXPECT_EQ(CMusicFont::FindSymbol("chead"), nullptr);
  CMusicFont::InitSymbols();
  const CMusicSymbol* first = CMusicFont::m_arraySymbol;
  ASSERT_EQ(CMusicFont::SymbolCount(), 87);
  CMusicFont::InitSymbols();
  EXPECT_EQ(CMusicFont::m_arraySymbol, first);
  EXPECT_EQ(CMusicFont::SymbolCount(), 87);
  CMusicFont::DeleteSymbols();
  EXPECT_EQ(CMusicFont::SymbolCount(), 0);
  EXPECT_EQ(CMusicFont::FindSymbol("dot"), nullptr);
  CMusicFont::InitSymbols();
  ASSERT_NE(CMusicFont::FindSymbol("dot"), nullptr);
}

TEST(MusicFontTable, NamesGiveTheirCodes) {
  CMusicFont::InitSymbols();
  const struct {
    const char* name;
    int code;  // -1: not in the table
  } cases[] = {
      {"dot", 46},        {"rdot", 46},      {"staccato", 46}, {"Dot", -1},
      {"timecount0", 90}, {"timecount8", 82}, {"ts0", 54},     {"ts9", 63},
      {"ts+", 64},        {"chead", 65},      {"flagd1", 97},  {"flagu5", 106},
      {"segno", 177},     {"", -1},           {"chead ", -1},  {nullptr, -1},
  };
  for (const auto& c : cases) {
    const CMusicSymbol* s = CMusicFont::FindSymbol(c.name);
    if (c.code < 0) {
      EXPECT_EQ(s, nullptr) << (c.name ? c.name : "null");
    } else {
      ASSERT_NE(s, nullptr) << c.name;
      EXPECT_EQ(s->Code(), c.code) << c.name;
    }
  }
  for (int d = 0; d <= 9; d++) {
    const std::string name = "ts" + std::to_string(d);
    EXPECT_EQ(CMusicFont::FindSymbol(name.c_str())->Code(), 54 + d);
  }
  // "dot" is the first of the three names of code 46.
  EXPECT_STREQ(CMusicFont::FindSymbol("staccato")->Name(), "staccato");
}

TEST_F(MusicFontTest, SelectsThePointSizeOfTheIndexAndZoom) {
  const struct {
    int size;
    bool unscaled;
    double zoom;
    int points;
  } cases[] = {
      {0, false, 1.33, 120},  // 72 * 24/19 * 1.33 = 120.96
      {1, false, 1.33, 80},   // 48 * 24/19 * 1.33
      {2, false, 1.0, 40},    // 32 * 24/19
      {1, false, 2.0, 121},
      {20, true, 1.33, 25},   // a point size, not scaled by the zoom
      {20, true, 4.0, 25},
      {7, false, 1.0, 40},    // held to index 2
      {-4, false, 1.0, 90},   // held to index 0
  };
  for (const auto& c : cases) {
    SetZoom(c.zoom);
    CMusicFont::SelectFont(c.size, c.unscaled);
    EXPECT_EQ(CMusicFont::SelectedPointSize(), c.points) << c.size << " at " << c.zoom;
  }
}

TEST_F(MusicFontTest, DrawsTheNamedCharacterOrItsVariant) {
  SetZoom(2.0);
  SSpriteOp("flagd1", 50, -50, 8, nullptr, true, 0);   // 97 + 1: the up flag
  SSpriteOp("chead", 50, -50, 8, nullptr, false, 0);
  SSpriteOp("chead", 50, -50, 8, nullptr, true, 0);    // the right-anchored head
  SSpriteOp("ts+", 50, -50, 8, nullptr, false, 0);
  SSpriteOp("nosuch", 50, -50, 8, nullptr, false, 0);  // nothing, silently
  EXPECT_EQ(Characters(), "bAB@");
  const std::vector<host::DrawCall> calls = Symbols();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].coords, (std::vector<int>{100, 400}));  // anchor pixel at zoom 2
  EXPECT_EQ(calls[0].size, 181);
}

TEST_F(MusicFontTest, DrawsUnscaledAtThePortPositionInTheSelectedFont) {
  SetZoom(2.0);
  CMusicFont::SelectFont(120, true);  // as the symbol list of the symbol dialog does
  CMusicFont::FindSymbol("tclef")->DrawUnscaled(&port_, 30, 140);
  const std::vector<host::DrawCall> calls = Symbols();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "]");
  EXPECT_EQ(calls[0].coords, (std::vector<int>{30, 140}));
  EXPECT_EQ(calls[0].size, 151);  // int(120 * 24/19), whatever the zoom
}

TEST_F(MusicFontTest, SmallDotIsAPointOnTheScreenUpToZoomOneAndAHalf) {
  const struct {
    const char* name;
    double zoom;
    bool printing;
    bool glyph;
  } cases[] = {
      {"dot", 1.0, false, false}, {"dot", 1.5, false, false}, {"dot", 1.51, false, true},
      {"dot", 1.0, true, true},   {"rdot", 1.0, false, true},  {"staccato", 1.33, false, true},
  };
  for (const auto& c : cases) {
    recorder_.Clear();
    SetZoom(c.zoom);
    CScoreRenderer::SetIsPrinting(c.printing);
    SSpriteOp(c.name, 40, -40, 8, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
    EXPECT_EQ(Characters(), c.glyph ? "." : "") << c.name << " at " << c.zoom;
    EXPECT_EQ(recorder_.Calls().empty(), false) << c.name << ": a point or a glyph";
    CScoreRenderer::SetIsPrinting(false);
  }
}

TEST_F(MusicFontTest, SpritesWhoseAnchorLiesOutsideTheWidenedRegionAreSkipped) {
  SetZoom(1.0);
  host::PortRect r;  // port pixels 100..200 across, 100..200 down
  r.left = r.top = 100;
  r.right = r.bottom = 200;
  CScoreRenderer::SetRedrawRegion(r);
  // Document x of pixel 100 is 100, so the region runs 75 < x < 220; the
  // rows 100..200 are document y 200..100 (row 300 is y 0), widened to
  // 58 < y < 217.
  const struct {
    double x, y;
    bool printing;
    bool drawn;
  } cases[] = {
      {150, 150, false, true},  {76, 150, false, true},   {75, 150, false, false},
      {219, 150, false, true},  {220, 150, false, false}, {150, 216, false, true},
      {150, 217, false, false}, {150, 58, false, false},  {150, 59, false, true},
      {150, 58.9, false, false},  // the anchor is truncated first
      {0, 0, true, true},
  };
  for (const auto& c : cases) {
    recorder_.Clear();
    CScoreRenderer::SetIsPrinting(c.printing);
    CScoreRenderer::DrawSprite("sharp", c.x, c.y, 8, nullptr, false, 0);
    EXPECT_EQ(Characters(), c.drawn ? "#" : "") << c.x << "," << c.y;
    CScoreRenderer::SetIsPrinting(false);
  }
}

TEST_F(MusicFontTest, MissingFontGivesOneMessageAndDrawsNothing) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CMusicFont::RegisterFont("/nonexistent/TallowmereExtra.otf"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("\"Tallowmere Extra\" is missing"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  SetZoom(2.0);
  testing::internal::CaptureStderr();
  for (const char* name : {"chead", "tclef", "dot"}) SSpriteOp(name, 50, -50, 8, nullptr, false, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Characters(), "");
  EXPECT_FALSE(CMusicFont::HasGlyph(65));
  // A file that is not the music font is refused the same way.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CMusicFont::RegisterFont(std::string(TM_SOURCE_DIR) + "/README.md"));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(CMusicFont::RegisterFont());
  EXPECT_TRUE(CMusicFont::HasGlyph(65));
}

// The ink box of each glyph about its anchor, in staff spaces, as the
// generator placed it.
std::map<std::string, SymbolInk> ExpectedInk() {
  std::ifstream in(std::string(TM_BINARY_DIR) + "/resources/fonts/anchors.tsv");
  std::map<std::string, SymbolInk> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.compare(0, 4, "code") == 0) continue;
    std::istringstream cells(line);
    int code;
    std::string name, rx, ry;
    SymbolInk ink;
    cells >> code >> name >> rx >> ry >> ink.left >> ink.bottom >> ink.right >> ink.top;
    ink.any = true;
    out[name] = ink;
  }
  return out;
}

std::string ManifestName(const SheetSymbol& s) {
  return std::string(s.name) + (s.variant ? ".up" : "");
}

class MusicFontGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::ResetRenderer();
    CMusicFont::InitSymbols();
    ASSERT_TRUE(CMusicFont::RegisterFont());
  }
};

TEST_F(MusicFontGlyphs, EveryInkBoxKeepsItsAnchorRuleAndTheCullingMargins) {
  const std::map<std::string, SymbolInk> expected = ExpectedInk();
  ASSERT_FALSE(expected.empty());
  const double zoom = 4.0;
  // One staff space at size 0 and zoom 4, in document units: the font is
  // drawn at int(72 * 24/19 * 4) points, 65.97 units of 1000 a space.
  const double space = 65.97 / 1000 * int(72.0 * 24 / 19 * zoom) / zoom;
  const double tolerance = std::max(0.1 * space, 1 / zoom) + 1 / zoom;  // and the pixel grid
  for (const SheetSymbol& s : SheetSymbols()) {
    const std::string name = ManifestName(s);
    if (name == "rdot" || name == "staccato") continue;  // code 46, measured as "dot"
    const SymbolInk ink = MeasureSymbolInk(s, 0, zoom);
    ASSERT_TRUE(ink.any) << name;
    EXPECT_TRUE(WithinCulling(ink)) << name << " reaches " << ink.left << ".." << ink.right
                                    << " across, " << ink.bottom << ".." << ink.top << " up";
    auto e = expected.find(name);
    ASSERT_NE(e, expected.end()) << name;
    EXPECT_NEAR(ink.left, e->second.left * space, tolerance) << name;
    EXPECT_NEAR(ink.right, e->second.right * space, tolerance) << name;
    EXPECT_NEAR(ink.bottom, e->second.bottom * space, tolerance) << name;
    EXPECT_NEAR(ink.top, e->second.top * space, tolerance) << name;
  }
}

TEST_F(MusicFontGlyphs, AnchorRulesOfHeadsRestsClefsAndDigits) {
  const double zoom = 4.0, space = 6.0, tolerance = 0.1 * space + 1 / zoom;
  auto ink = [&](const char* name, bool variant = false) {
    return MeasureSymbolInk(SheetSymbol{name, variant, 0}, 0, zoom);
  };
  for (const char* head : {"chead", "mhead", "xhead"}) {
    EXPECT_NEAR(ink(head).left, 0, tolerance) << head << ": left on the anchor, stem down";
    EXPECT_NEAR(ink(head, true).right, 0, tolerance) << head << ": right on the anchor, stem up";
    EXPECT_NEAR(ink(head).top + ink(head).bottom, 0, 2 * tolerance) << head << ": centred";
  }
  for (const char* rest : {"xrest", "brest", "sbrest", "mrest", "crest", "qrest", "sqrest",
                           "dsqrest", "hdsqrest", "shdsqrest"}) {
    const SymbolInk r = ink(rest);
    EXPECT_LE(r.bottom, tolerance) << rest << " reaches the middle line";
    EXPECT_GE(r.top, -tolerance) << rest << " reaches the middle line";
  }
  // The C clef is centred on its line; the G clef's curl and the F clef's
  // dots lie about their lines, the G clef reaching further above.
  const SymbolInk c = ink("aclef"), g = ink("tclef"), f = ink("bclef");
  EXPECT_NEAR(c.top + c.bottom, 0, 2 * tolerance);
  EXPECT_NEAR(c.top, 2 * space, tolerance);
  EXPECT_GT(g.top, 4 * space);
  EXPECT_LT(g.bottom, -2 * space);
  EXPECT_NEAR(f.top, 1 * space, 2 * tolerance);
  for (int d = 0; d <= 9; d++) {
    const std::string name = "ts" + std::to_string(d);
    const SymbolInk t = ink(name.c_str());
    EXPECT_NEAR(t.bottom, 0, tolerance) << name << " stands on the anchor";
    EXPECT_NEAR(t.top, 2 * space, tolerance) << name << " is two spaces high";
    EXPECT_NEAR(t.left, 0, tolerance) << name;
  }
}

TEST_F(MusicFontGlyphs, CrotchetHeadIsOneSpaceAtEverySize) {
  const double spaces[3] = {6, 4, 8.0 / 3};
  for (int size = 0; size < 3; size++) {
    const SymbolInk h = MeasureSymbolInk(SheetSymbol{"chead", false, 0}, size, 4.0);
    EXPECT_NEAR(h.top - h.bottom, spaces[size], 0.1 * spaces[size]) << "size " << size;
    EXPECT_NEAR((h.top + h.bottom) / 2, 0, 0.1 * spaces[size]) << "size " << size;
  }
}

}  // namespace
