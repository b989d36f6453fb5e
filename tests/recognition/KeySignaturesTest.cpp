#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineFreePage.h"
#include "recognition/KeySignatures.h"
#include "recognition/SymbolList.h"
#include "support/core/Files.h"
#include "../reading/Bitmap.h"

namespace {

using symboltest::LineFreePage;

constexpr int kSpace = 20;

// The 8 x 8 templates of the resource file.
std::vector<uint8_t> SmallTemplates() {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(TM_SOURCE_DIR "/resources/XxXData");
  SymbolTemplateData d;
  std::string error;
  EXPECT_TRUE(ParseSymbolTemplates(bytes, &d, &error)) << error;
  return d.sections[TemplateSectionIndex(8, 8)].records;
}

symbol Record(int code, int x1, int x2) { return readingtest::SymbolRecord(code, x1, x2, 0, 4, 12, 0, 0); }

// Draws accidentals (Emmentaler "flat" or "sharp") of a key after clef
// `clef` from column x, a step apart; `cut` erases the part above the
// band of accidental k = cut (its stem, for a flat).
void DrawKey(LineFreePage& p, const char* glyph, int clef, int count, int x, int cut = -1) {
  pagegen::GlyphSource glyphs;
  pagegen::GreyImage g;
  std::string error;
  ASSERT_TRUE(glyphs.Draw("emmentaler-20.otf", std::string("accidentals.") + glyph, 4.0 * kSpace, 0, &g, &error))
      << error;
  const bool flat = std::string(glyph) == "flat";
  for (int k = 0; k < count; ++k) {
    const int P = flat ? keysigPoses_Flat[clef - 1][k % 7] : keysigPoses_Sharp[clef - 1][k % 7];
    int box[4];
    ASSERT_TRUE(pagegen::InkGlyph(g, p.Row(P + 3), x + k * 22, &p.page, box));
    if (k == cut)
      for (int r = box[1]; r < p.Row(P + 2) - 2; ++r)
        for (int c = box[0]; c < box[2]; ++c) p.page.set(r, c, 0);
  }
}

TEST(KeySignatureReader, TriggersClefsInForceAndRows) {
  const struct {
    const char* what;
    int trigger, triggerX;  // the record after which the key is read
    int clefBefore;         // a clef record at the stave's start, 0 none
    const char* glyph;
    int drawClef, drawn, cut;
    int code, value;  // the key signature stored, code 0 none
  } cases[] = {
      {"treble, three flats", 2, 70, 0, "flat", 2, 3, -1, 16, 3},
      {"treble, four sharps", 2, 70, 0, "sharp", 2, 4, -1, 17, 4},
      {"bass, two flats", 8, 70, 0, "flat", 8, 2, -1, 16, 2},
      {"a clef beyond eight spaces", 2, 60 + 8 * kSpace + 1, 0, "flat", 2, 3, -1, 0, 0},
      {"after a single barline", 48, 500, 8, "flat", 8, 3, -1, 0, 0},
      {"after a double barline, no clef: treble", 54, 500, 0, "flat", 2, 2, -1, 16, 2},
      {"after 49, the bass clef before it", 49, 500, 8, "sharp", 8, 3, -1, 17, 3},
      {"after 56, the bass clef before it", 56, 500, 8, "sharp", 8, 3, -1, 17, 3},
      {"after a stave-start marker", 57, 500, 8, "sharp", 8, 3, -1, 17, 3},
      {"eight flats stop at seven", 2, 70, 0, "flat", 2, 8, -1, 16, 7},
      {"a flat without its stem ends the row", 2, 70, 0, "flat", 2, 3, 1, 16, 1},
  };
  std::vector<uint8_t> small = SmallTemplates();
  for (const auto& c : cases) {
    LineFreePage p(1000, 300, 60, 950, 100);
    p.LendSmall(&small);
    int count = 0;
    if (c.clefBefore) p.symbols[size_t(count++)] = Record(c.clefBefore, 64, 100);
    const int x2 = c.triggerX + (c.trigger < 16 ? 30 : 4);
    p.symbols[size_t(count++)] = Record(c.trigger, c.triggerX, x2);
    DrawKey(p, c.glyph, c.drawClef, c.drawn, x2 + 10, c.cut);
    const int before = count;
    getKeySigs(p.image(), p.rowWords(), p.rows(), p.staves, 1, 0, 0, 0, p.symbols.data(), 0, &count, p.notes.data(),
               &p.noteCount);
    if (c.code == 0) {
      EXPECT_EQ(count, before) << c.what;
      continue;
    }
    ASSERT_EQ(count, before + 1) << c.what;
    const symbol& k = p.symbols[size_t(before)];
    EXPECT_EQ(k.code, c.code) << c.what;
    EXPECT_EQ(k.value, c.value) << c.what;
    EXPECT_NEAR(k.x1, x2 + 10, 4) << c.what;
  }
}

TEST(KeySignatureReader, OrderPruningKeepsAccidentalsInTheirWrittenOrder) {
  // Treble clef: flats at topPos 5, 2, 6, 3 ...; sharps at 1, 4, 0, 3 ...
  auto key = [](int code, int x, int pos) {
    symbol s = Record(code, x, x + 8);
    s.topPos = int16_t(pos);
    return s;
  };
  std::vector<symbol> s = {Record(2, 10, 40), key(16, 45, 5), key(16, 55, 2), key(16, 65, 3), key(16, 75, 6),
                           key(17, 400, 1)};
  int count = int(s.size());
  removeDodgyKeySigsPre(s.data(), &count);
  std::vector<int> kept;
  for (int i = 0; i < count; ++i) kept.push_back(s[size_t(i)].code * 100 + s[size_t(i)].topPos);
  // The third flat is out of order; the fourth takes its place; the sharp
  // stands too far from the clef.
  EXPECT_EQ(kept, (std::vector<int>{204, 1605, 1602, 1606}));

  // With notes: a note between two accidentals ends the row.
  std::vector<symbol> t = {Record(2, 10, 40), key(16, 45, 5), key(16, 55, 2), key(16, 65, 6)};
  t[0].dubiousness = 0;
  note n{};
  n.x1 = 62, n.x2 = 66;
  count = int(t.size());
  removeDodgyKeySigs(&n, 1, t.data(), &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(t[2].topPos, 2);
}

}  // namespace
