// Characters drawn at other widths than their face's: the width changes the
// ink box across and leaves its height, and a sample holds each character
// once a width.
#include <gtest/gtest.h>

#include <string>

#include "GlyphRender.h"

namespace {

TEST(GlyphWidths, WidenAcrossOnly) {
  glyphrender::Spec s;
  s.character = '0';
  s.capheight = 30;
  glyphrender::Glyph plain, narrow, wide;
  std::string error;
  ASSERT_TRUE(glyphrender::Render(s, &plain, &error)) << error;
  s.width = 80;
  ASSERT_TRUE(glyphrender::Render(s, &narrow, &error)) << error;
  s.width = 125;
  ASSERT_TRUE(glyphrender::Render(s, &wide, &error)) << error;
  const int w = plain.right - plain.left, h = plain.bottom - plain.top;
  EXPECT_NEAR(narrow.right - narrow.left, w * 0.8, 2);
  EXPECT_NEAR(wide.right - wide.left, w * 1.25, 2);
  EXPECT_NEAR(narrow.bottom - narrow.top, h, 1);
  EXPECT_NEAR(wide.bottom - wide.top, h, 1);
}

TEST(GlyphWidths, SampleHasEachCharacterOnceAWidth) {
  const auto one = glyphrender::Sample(false, 20, 20, 1, 1);
  const auto three = glyphrender::Sample(false, 20, 20, 1, 1, {90, 100, 110});
  int chars = 0, drawn = 0;
  for (const glyphrender::Spec& s : one) (s.shape == glyphrender::kChar ? chars : drawn) += 1;
  EXPECT_EQ(three.size(), size_t(3 * chars + drawn));
  for (const glyphrender::Spec& s : three) {
    if (s.shape != glyphrender::kChar) {
      EXPECT_EQ(s.width, 100);
    }
  }
}

}  // namespace
