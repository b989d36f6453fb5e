// The letter trainer: a small run is made the same twice and is a file the
// engine takes, and the shipped learned text references read held-out
// letters (sizes and degradations never trained, and two font families left
// out of training) on a small fixed sample. The full figures come from
// bench/varden's letter_sweep.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Code/Varden/Textlref.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double Figure(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::stod(json.substr(at + key.size() + 3));
}

TEST(LetterData, ASmallRunIsTheSameTwiceAndLoads) {
  testsupport::TempFolder a("tm-letters"), b("tm-letters");
  ASSERT_TRUE(a.Made() && b.Made());
  for (const auto* f : {&a, &b}) {
    const auto r = testsupport::RunProgram(TM_LETTERDATA, {"--out", f->Path(), "--quick"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string one = ReadAll(a.Path("resources/Varden/Learned/Text"));
  ASSERT_GT(one.size(), 104u);
  EXPECT_EQ(one, ReadAll(b.Path("resources/Varden/Learned/Text")));
  ASSERT_EQ(textlref_setupfile(a.Path("resources/Varden/Learned/Text").c_str()), nullptr);
  EXPECT_GT(textlref_nofmain(), 0);
  EXPECT_LE(textlref_nofmain(), TEXTLREF_MAXREFS);
  textlref_tidyup();
}

TEST(LetterData, TheShippedReferencesReadHeldOutLetters) {
  const auto r = testsupport::RunProgram(
      TM_LETTERDATA, {"--evaluate", std::string(TM_RESOURCES) + "/Varden/Learned/Text", "--quick", "--source",
                      TM_SOURCE_DIR});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("confusions"), std::string::npos);
  // Letters read with the line's levels known, as the text levels weigh them;
  // the style is the cheapest of the twelve for words of four or more letters.
  struct {
    const char* key;
    double least;
  } const gates[] = {
      {"placed_top1", 88}, {"placed_top3", 94}, {"heldout_placed_top1", 88}, {"heldout_placed_top3", 94},
      {"top3", 92},        {"heldout_top3", 92}, {"style", 88},
  };
  for (const auto& g : gates) EXPECT_GE(Figure(r.out, g.key), g.least) << g.key << " in " << r.out;
}

}  // namespace
