// Voices and rhythm correction on the fixed engraved sample: the reads with
// --advanced fill their bars (tools/eval/bar_fill.py) at least as well as
// now and lose no bar that fitted in a plain read, and after one reading
// error put into a bar, correct-rhythm restores the bars it restores now
// (tools/eval/inject_rhythm.py, seeds apart from the tuning and held-out
// ones). The floors are the level reached; raise them as the reading gets
// better.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kCorpus = std::string(TM_ENGRAVED_CORPUS) + "/";
const std::string kEval = TM_SOURCE_DIR "/tools/eval/";
constexpr double kFillFloor = 0.96;    // 25 of 26 bars now
constexpr double kRestoreFloor = 0.37;  // 3 of 8 errors now

pagegen::JsonValue RunEval(const std::string& script, std::vector<std::string> args) {
  args.insert(args.begin(), {kEval + script, TM_TOOL});
  const auto r = testsupport::RunProgram("/usr/bin/python3", args);
  EXPECT_EQ(r.status, 0) << r.err;
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << "\n" << r.out;
  return v;
}

TEST(RhythmFigures, AdvancedReadFillsBarsLosesNoneAndRestoresInjectedErrors) {
  testsupport::TempFolder dir;
  const auto fill = RunEval("bar_fill.py", {kCorpus + "piano-p1-300.tif", "--keep", dir.Path()});
  EXPECT_GE(fill.num("rate"), kFillFloor) << fill.num("fit") << " of " << fill.num("bars");
  EXPECT_GE(fill.num("rate"), fill.num("plainRate"));
  EXPECT_EQ(fill.num("compared"), fill.num("bars"));
  EXPECT_EQ(fill.num("lost"), 0);
  EXPECT_EQ(fill.num("toolLost"), 0);

  // The page has no tuplets to lose.
  const auto j = RunEval("inject_rhythm.py", {dir.Path() + "/piano-p1-300-adv.opt", "--seeds", "5000-5007",
                                              "--kinds", "dot-added,dot-lost,flag,stray", "--keep", dir.Path()});
  EXPECT_EQ(j.num("trials"), 8);
  EXPECT_GE(j.num("rate"), kRestoreFloor) << j.num("restored") << " of " << j.num("trials");
  EXPECT_EQ(j["kinds"]["dot-added"].num("rate"), 1.0);
}

}  // namespace
