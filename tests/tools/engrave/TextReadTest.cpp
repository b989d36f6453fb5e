// The texts of two held-out engraved pages (tools/engrave/corpus/words-d.ly
// and words-f.ly: title, subtitle, composer, lyricist, copyright, a tempo
// mark, dynamics, expression and technique words, two verses) read with
// read-text and scored against the scores by tools/eval/text_read.py. The
// floors are the level reached; raise them as the reading gets better.
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"

namespace {

constexpr double kLyricCharFloor = 0.95;  // words-d: 1.0 now
constexpr double kLyricCharFloorBoth = 0.94;  // both pages: 0.946 now

TEST(TextRead, CreditsLyricsAndDirectionsOfEngravedPages) {
  // words-d's figures under "held", words-f's under "tune".
  const auto r = testsupport::RunProgram(
      "/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/text_read.py", TM_TOOL, TM_WORDS_CORPUS, "--held", "d"});
  ASSERT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue v;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << "\n" << r.out;
  const pagegen::JsonValue& all = v["all"];
  ASSERT_EQ(v.num("pages"), 2) << r.out;
  // Every credit exact and of its type, on both pages.
  for (const char* field : {"title", "subtitle", "composer", "poet", "copyright"})
    EXPECT_EQ(all["credits"][field].num("typed"), 2) << field << "\n" << r.out;
  EXPECT_EQ(all["credits"].num("pagesPassed"), 2) << r.out;
  EXPECT_GE(v["held"]["lyrics"].num("charAccuracy"), kLyricCharFloor) << r.out;
  EXPECT_GE(all["lyrics"].num("charAccuracy"), kLyricCharFloorBoth) << r.out;
  EXPECT_EQ(all["lyrics"].num("syllables"), 69);
  EXPECT_EQ(all["lyrics"].num("onNote"), all["lyrics"].num("attached")) << r.out;
  // Every direction found and rightly typed.
  for (const char* kind : {"tempo", "expression", "technique", "dynamic"}) {
    EXPECT_EQ(all["directions"][kind].num("found"), all["directions"][kind].num("truth")) << kind << "\n" << r.out;
    EXPECT_EQ(all["directions"][kind].num("typed"), all["directions"][kind].num("truth")) << kind << "\n" << r.out;
  }
  EXPECT_EQ(all["directions"]["tempo"].num("exact"), 2);
  EXPECT_EQ(all["directions"]["dynamic"].num("exact"), 5);
}

}  // namespace
