// The texts of a held-out engraved page (tools/engrave/corpus/words-d.ly:
// title, subtitle, composer, lyricist, copyright, a tempo mark, dynamics,
// an expression and a technique word, two verses) read with read-text and
// scored against the score by tools/eval/text_read.py. The floors are the
// level reached; raise them as the reading gets better.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"

namespace {

constexpr double kLyricCharFloor = 0.95;  // 1.0 now

TEST(TextRead, CreditsLyricsAndDirectionsOfAnEngravedPage) {
  const auto r = testsupport::RunProgram(
      "/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/text_read.py", TM_TOOL, TM_WORDS_CORPUS, "words-d-p1-300"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue v;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << "\n" << r.out;
  const pagegen::JsonValue& all = v["all"];
  for (const char* field : {"title", "subtitle", "composer", "poet", "copyright"})
    EXPECT_EQ(all["credits"][field].num("exact"), 1) << field << "\n" << r.out;
  EXPECT_GE(all["lyrics"].num("charAccuracy"), kLyricCharFloor) << r.out;
  EXPECT_EQ(all["lyrics"].num("syllables"), 37);
  for (const char* kind : {"tempo", "expression", "technique", "dynamic"})
    EXPECT_EQ(all["directions"][kind].num("found"), all["directions"][kind].num("truth")) << kind;
  EXPECT_EQ(all["directions"]["tempo"].num("exact"), 1);
  EXPECT_EQ(all["directions"]["dynamic"].num("exact"), 3);
}

}  // namespace
