// The text finder on the evaluation set's sample (its held-out 300-dpi
// pages: a page of two verses, and pages with a title and composer only),
// scored by tools/eval/text_words.py. The floors are the level reached;
// raise them as the finding gets better.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"

namespace {

constexpr double kLyricFloor = 0.98;  // 0.989 now
constexpr int kFalseWordsMost = 1;    // one now ("mom" for "morn")

TEST(TextWords, LyricSyllablesOnTheirStavesAndNoStrayWordsOnTheSample) {
  const auto r = testsupport::RunProgram(
      "/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/text_words.py", TM_TOOL, TM_EVAL_SAMPLE, "--split", "held"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue v;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << "\n" << r.out;
  ASSERT_GT(v["lyrics"].num("truth"), 0) << r.out;
  EXPECT_GE(v["lyrics"].num("rate"), kLyricFloor) << r.out;
  EXPECT_LE(v["false"].num("false"), kFalseWordsMost) << r.out;
  EXPECT_LE(v["false"].num("worst"), kFalseWordsMost) << r.out;
}

}  // namespace
