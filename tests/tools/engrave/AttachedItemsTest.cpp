// Accidentals and augmentation dots attached by a whole read of the small
// engraved set at 300 dpi (records --until appenditures, scored by
// tools/eval/matchers/records_items.py), summed over its pages.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kDir = std::string(TM_ENGRAVED_CORPUS) + "/";

TEST(EngravedCorpusItems, AccidentalsAndDotsOfTheRead) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  std::map<std::string, double> sum;
  for (const char* score : {"ledgers-p1-300", "piano-p1-300"}) {
    const std::string page = kDir + score;
    const auto r = testsupport::RunProgram(TM_TOOL, {"records", page + ".tif", "--until", "appenditures"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ofstream(dir.Path("records.json")) << r.out;
    const auto m = testsupport::RunProgram(
        "/usr/bin/python3",
        {TM_SOURCE_DIR "/tools/eval/matchers/records_items.py", page + ".json", dir.Path("records.json")});
    ASSERT_EQ(m.status, 0) << m.err;
    std::printf("%s %s", score, m.out.c_str());
    pagegen::JsonValue j;
    std::string error;
    ASSERT_TRUE(pagegen::ParseJson(m.out, &j, &error)) << error;
    for (const char* kind : {"accidentals", "note_dots", "rest_dots"})
      for (const char* f : {"truth", "found", "matched"}) sum[std::string(kind) + "." + f] += j[kind].num(f);
  }
  auto ratio = [&](const std::string& kind, const char* of) {
    const double d = sum[kind + "." + of];
    return d > 0 ? sum[kind + ".matched"] / d : 1.0;
  };
  // The figures reached, a little below: two accidentals of the ledger page
  // stand before heads the read does not find, and one dotted note stands
  // above the fourth ledger line, where no dot is looked for.
  EXPECT_GE(ratio("accidentals", "truth"), 0.85);
  EXPECT_GE(ratio("accidentals", "found"), 0.9);
  EXPECT_GE(ratio("note_dots", "truth"), 0.85);
  EXPECT_GE(ratio("note_dots", "found"), 0.95);
  EXPECT_GE(ratio("rest_dots", "truth"), 0.95);
  EXPECT_GE(ratio("rest_dots", "found"), 0.95);
}

}  // namespace
