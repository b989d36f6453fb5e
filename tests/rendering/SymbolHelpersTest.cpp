// Clef geometry, octave marks, accidental widths, time-signature digits and
// articulation marks: what each draws (the recorded music symbols) and the
// geometry it reports.
#include <gtest/gtest.h>

#include <string>

#include "rendering/MusicFontSupport.h"
#include "rendering/SymbolHelpers.h"

namespace {

using rendertest::MusicFontTest;
using SymbolHelpersTest = MusicFontTest;

// Tests two kinds of result. Clef geometry and accidental widths come back as plain numbers and
// are compared directly. Octave marks, time signatures and articulations are drawn at zoom 2 and
// read back from recorder_ as music font characters, so an expected string such as "78" names
// glyphs, not digits. The recorder is cleared before each drawn case, because otherwise glyphs of
// earlier cases would join the string. BlankDraw is switched on after the tables have run, since
// it suppresses the drawing they look for.
TEST(ClefDefinition, SymbolLineAndOffsetByType) {
  const struct {
    int type;
    const char* symbol;
    int line, offset;
  } cases[] = {
      {0, "tclef", 4, -1}, {1, "tclef", 4, 0},  {2, "aclef", 3, -2}, {3, "aclef", 3, -1},
      {4, "aclef", 3, 0},  {5, "aclef", 3, 1},  {6, "bclef", 2, -1}, {7, "bclef", 2, 0},
      {8, "tclef", 4, 0},  {10, "tclef", 4, 0}, {15, "tclef", 4, 0},
  };
  for (const auto& c : cases) {
    const char* symbol = nullptr;
    double lx, ly, ux, uy;
    // The offset starts at 9 and the line at 0, values no case expects, so a result left unwritten
    // fails.
    int line = 0, offset = 9;
    GetClefDefinition(&symbol, &lx, &ly, &ux, &uy, &line, &offset, c.type, 100, 50, 80, 6, false);
    EXPECT_STREQ(symbol, c.symbol) << c.type;
    EXPECT_EQ(line, c.line) << c.type;
    EXPECT_EQ(offset, c.offset) << c.type;
  }
}

// Mark positions are multiples of the gap. For type 1 at normal size the lower mark's x is 100 +
// 1.4 * 6 = 108.4; a small clef scales the horizontal part by 0.666, giving 100 + 5.5944.
TEST(ClefDefinition, MarkPositionsNormalAndSmall) {
  const struct {
    int type;
    bool small;
    double lx, ly, ux, uy;  // at x 100, y 50, y2 80, gap 6
  } cases[] = {
      {1, false, 108.4, 59.6, 106, 70.7},
      {1, true, 100 + 1.4 * 0.666 * 6, 50.48, 100 + 0.666 * 6, 75.8},
      {4, false, 109, 56, 109, 80},
      // A small alto clef: the lower mark 0.8 gap above y, the upper 0.8
      // gap below y2's reference.
      {4, true, 100 + 1.5 * 0.666 * 6, 45.2, 100 + 1.5 * 0.666 * 6, 84.8},
      {7, false, 103.6, 50, 100.9, 84.8},
      {7, true, 100 + 0.6 * 0.666 * 6, 47.6, 100 + 0.15 * 0.666 * 6, 88.4},
  };
  for (const auto& c : cases) {
    const char* symbol;
    double lx, ly, ux, uy;
    int line, offset;
    GetClefDefinition(&symbol, &lx, &ly, &ux, &uy, &line, &offset, c.type, 100, 50, 80, 6, c.small);
    EXPECT_NEAR(lx, c.lx, 1e-9) << c.type << c.small;
    EXPECT_NEAR(ly, c.ly, 1e-9) << c.type << c.small;
    EXPECT_NEAR(ux, c.ux, 1e-9) << c.type << c.small;
    EXPECT_NEAR(uy, c.uy, 1e-9) << c.type << c.small;
  }
}

// Codes 1 and 3 claim room above the stave, codes 2 and 4 below it, and a small clef claims 6
// either way. Codes 0, 5 and 7 draw nothing and claim nothing.
TEST_F(SymbolHelpersTest, OctaveMarksDrawTheirSignAndReportTheirRoom) {
  SetZoom(2.0);
  const struct {
    int code;
    bool small;
    const char* drawn;
    int below, above;
  } cases[] = {
      {1, false, "N", 0, 10}, {1, true, "N", 0, 6},  {2, false, "N", 9, 0}, {2, true, "N", 6, 0},
      {3, false, "O", 0, 9},  {3, true, "O", 0, 6},  {4, false, "O", 10, 0}, {4, true, "O", 6, 0},
      {0, false, "", 0, 0},   {5, false, "", 0, 0},  {7, false, "", 0, 0},
  };
  for (const auto& c : cases) {
    recorder_.Clear();
    // Starting at -1 shows that zeros are really written, also for codes that draw nothing.
    int below = -1, above = -1;
    drawClefShift(c.code, 100, -100, 110, -60, &below, &above, nullptr, c.small);
    EXPECT_EQ(Characters(), c.drawn) << c.code;
    EXPECT_EQ(below, c.below) << c.code << c.small;
    EXPECT_EQ(above, c.above) << c.code << c.small;
  }
}

// Codes on either side of 1 to 7, such as 8 and -1, must give width 0.
TEST(AccidentalWidth, ByCode) {
  const int widths[][2] = {{0, 0}, {1, 7}, {2, 8}, {3, 7}, {4, 10}, {5, 13}, {6, 14}, {7, 14},
                           {8, 0}, {-1, 0}};
  for (const auto& w : widths) EXPECT_EQ(accwidth(w[0]), w[1]) << w[0];
}

// A digit d is drawn as the character '6' + d, so 12 becomes "78", 4 becomes ":" and 100 becomes
// "766". The step is 10 units times zoom 2, or 20 pixels, and 6 units or 12 pixels on a small
// stave.
TEST_F(SymbolHelpersTest, TimeSignatureDigitsTenUnitsApartSixOnASmallStave) {
  SetZoom(2.0);
  SmallStave[3] = 1;
  const struct {
    int number;
    int slot;
    const char* drawn;
    int step;  // pixels at zoom 2
  } cases[] = {{12, 0, "78", 20}, {12, 3, "78", 12}, {4, 0, ":", 0}, {100, 0, "766", 20}};
  for (const auto& c : cases) {
    recorder_.Clear();
    // printTimeSig is not told the slot, so the current staff has to be set before the call for
    // the small spacing to apply.
    CScoreRenderer::SetCurrentStaff(0, c.slot);
    printTimeSig(40, -60, c.number, nullptr);
    EXPECT_EQ(Characters(), c.drawn) << c.number;
    // Neighbouring glyphs are compared by their x, with one pixel of tolerance. A single digit has
    // no neighbour, so its step of 0 is not tested.
    const std::vector<host::DrawCall> calls = Symbols();
    for (size_t i = 1; i < calls.size(); i++)
      EXPECT_NEAR(calls[i].coords[0] - calls[i - 1].coords[0], c.step, 1) << c.number;
  }
  recorder_.Clear();
  BlankDraw = 1;
  printTimeSig(40, -60, 34, nullptr);
  EXPECT_EQ(recorder_.Calls().size(), 0u);
}

// The low byte holds flags and the bits above it a code. 0x0503 is code 5 with flags 3, and just
// the glyph of code 5 appears. Code 2 draws nothing.
TEST_F(SymbolHelpersTest, ArticulationsByCodeOrFlags) {
  SetZoom(2.0);  // above 1.5 the staccato dot is the font's glyph
  const struct {
    int value;
    bool below;
    const char* drawn;
  } cases[] = {
      {0x0503, false, "."},   // a code hides the flags
      {3, false, "tq"},       // accent and marcato at one point
      {3, true, "tp"},
      {0x0100, false, "v"},  {0x0100, true, "u"}, {0x0600, false, "r"}, {0x0200, false, ""},
      {4 | 8 | 16 | 32 | 64, false, "xowzy"},  // tenuto, harmonic, plus, up-bow, down-bow
      {0, false, ""},
  };
  for (const auto& c : cases) {
    recorder_.Clear();
    DrawArticulation(c.value, 60, -60, 7, c.below, nullptr);
    EXPECT_EQ(Characters(), c.drawn) << std::hex << c.value;
  }
  recorder_.Clear();
  BlankDraw = 1;
  DrawArticulation(3, 60, -60, 7, false, nullptr);
  EXPECT_EQ(recorder_.Calls().size(), 0u);
}

}  // namespace
