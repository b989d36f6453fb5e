// The shipped character templates on a small fixed sample of glyphs in the
// faces they were not measured on (DejaVu Sans and TeX Gyre Heros, regular
// and bold; 10-40 px; clean, with edge noise and with an erased stave line),
// with look-alikes. The bars are what the templates reach today, a little
// below the measured figures, so that a change that makes the reader worse
// fails here; the confusion matrix is printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GlyphEval.h"
#include "GlyphRender.h"
#include "support/core/Files.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace {

void LoadShippedTemplates() {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(std::string(TM_RESOURCES) + "/TextChrs");
  const char16_t* message = nullptr;
  ASSERT_TRUE(TextTemplatesFromBytes(bytes.data(), bytes.size(), &message));
  ASSERT_GT(nNewChars, 0u);
}

TEST(HeldOutGlyphs, ReadWithTheShippedTemplates) {
  LoadShippedTemplates();
  glyphrender::Tally tally;
  for (const glyphrender::Spec& s : glyphrender::Sample(true, 10, 40, 10, 7)) {
    glyphrender::Glyph g;
    std::string error;
    ASSERT_TRUE(glyphrender::Render(s, &g, &error)) << error;
    char out[2] = {0, 0};
    const int score = ocrBlockNew(g.image.data(), g.image.words - 1, g.image.height, g.left, g.top, g.right, g.bottom,
                                  out, true, false);
    const bool digit = g.truth.size() == 1 && g.truth[0] >= '0' && g.truth[0] <= '9';
    tally.Add(g.truth, out, score, digit && !s.noise && !s.line && s.capheight >= 14);
  }
  std::printf("%s\n", tally.Json().c_str());
  ASSERT_GT(tally.glyphs, 0);
  ASSERT_GT(tally.confusers, 0);
  // Measured 79.9 % right, 1.6 % accepted as another character, 7.3 % of
  // look-alikes accepted, 87.5 % of clean digits of 14 px and up above 99.
  EXPECT_GE(tally.Accuracy(), 0.76);
  EXPECT_LE(double(tally.wrong) / tally.glyphs, 0.03);
  EXPECT_LE(double(tally.confusersAccepted) / tally.confusers, 0.08);
  EXPECT_GE(double(tally.bigCleanAbove99) / tally.bigClean, 0.84);
}

// Each template gives a glyph the same score whatever order the table is in
// (the stroke cache must not carry one template's tracing into another's).
TEST(HeldOutGlyphs, ScoresDoNotDependOnTheTemplateOrder) {
  LoadShippedTemplates();
  const uint32_t n = nNewChars;
  std::vector<CharTemplate> table(NewChars, NewChars + n);
  for (const glyphrender::Spec& s : glyphrender::Sample(true, 12, 36, 12, 3)) {
    if (s.shape != glyphrender::kChar || (s.character != '3' && s.character != '8' && s.character != 'x')) continue;
    glyphrender::Glyph g;
    std::string error;
    ASSERT_TRUE(glyphrender::Render(s, &g, &error)) << error;
    auto scores = [&]() {
      std::vector<int> out(n);
      for (uint32_t i = 0; i < n; ++i)
        out[i] = comparetextNew(g.image.data(), g.image.words - 1, g.image.height, g.left, g.top, g.right, g.bottom,
                                int(i), 0, i == 0, false);
      return out;
    };
    std::copy(table.begin(), table.end(), NewChars);
    const std::vector<int> forward = scores();
    std::reverse_copy(table.begin(), table.end(), NewChars);
    std::vector<int> backward = scores();
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward) << s.character << " at " << s.capheight;
  }
  std::copy(table.begin(), table.end(), NewChars);
}

}  // namespace
