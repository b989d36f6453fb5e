// Barlines of whole systems through the whole road: on the corpus sample
// at 300 dpi every system's staves hold the same barlines, and they are
// the printed ones (tools/eval/records_barlines.py on the records as they
// are written).
#include <gtest/gtest.h>

#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kCorpus = std::string(TM_ENGRAVED_CORPUS) + "/";

pagegen::JsonValue Parse(const std::string& text) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(text, &v, &error)) << error << "\n" << text;
  return v;
}

TEST(GroupBarlines, EverySystemOfTheSampleAgreesAcrossItsStavesAndWithThePage) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  for (const std::string page : {"piano-p1-300", "ledgers-p1-300"}) {
    auto r = testsupport::RunProgram(
        TM_TOOL, {"read", kCorpus + page + ".tif", dir.Path(page + ".opt"), "--records", dir.Path(page + ".json")});
    ASSERT_EQ(r.status, 0) << page << r.err << r.out;
    const auto read = Parse(r.out);
    const auto& agree = read["pages"].items.at(0)["barlinesAgree"].items;
    ASSERT_FALSE(agree.empty()) << page;
    for (const auto& a : agree) EXPECT_TRUE(a.boolean) << page;
    r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/records_barlines.py",
                                                     kCorpus + page + ".json", dir.Path(page + ".json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bars = Parse(r.out);
    EXPECT_EQ(bars["bars"].num("right"), bars["bars"].num("truth")) << page << r.out;
    EXPECT_GT(bars["bars"].num("truth"), 0) << page;
    EXPECT_EQ(bars["places"].num("found"), bars["places"].num("truth")) << page << r.out;
  }
}

}  // namespace
