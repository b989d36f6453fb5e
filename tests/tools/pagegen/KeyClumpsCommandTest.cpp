// pagegen keyclumps and what the engine makes of its pages: key signatures
// read in sign and count, and two-voice clumps split between their stems,
// on a small fixed sample at three resolutions, every head among the
// finder's candidates; and bad options.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

pagegen::JsonValue Parse(const std::string& out) {
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(out, &v, &error)) << error << "\n" << out;
  return v;
}

TEST(KeyClumpsCommand, KeySignaturesAndClumpsOfTheSample) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  struct {
    int dpi;
    const char* chords;   // the share of voices with a second head
    double keys, clumps;  // the least shares right on this small sample
  } cases[] = {{150, "0", 0.9, 0.85}, {300, "0", 0.98, 0.95}, {600, "0", 0.9, 0.9}, {300, "0.3", 0.98, 0.8},
               {150, "0.3", 0.9, 0.9}};
  for (auto& c : cases) {
    const std::string d = std::to_string(c.dpi) + "-" + c.chords;
    const std::string page = dir.Path("p" + d + ".tif"), truth = dir.Path("t" + d + ".json");
    auto g = testsupport::RunProgram(PAGEGEN, {"keyclumps", "--seed", "41", "--dpi", std::to_string(c.dpi), "--staves", "4",
                                               "--chords", c.chords,
                                               "--out", page, "--truth", truth});
    ASSERT_EQ(g.status, 0) << g.err;
    auto r = testsupport::RunProgram(TM_TOOL, {"engine", page, "--as-is", "--objects"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string engine = dir.Path("e" + d + ".json");
    std::ofstream(engine) << r.out;
    auto k = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/keysigs.py", truth, engine});
    ASSERT_EQ(k.status, 0) << k.err;
    pagegen::JsonValue f = Parse(k.out);
    EXPECT_EQ(f.num("staves"), 4) << d;
    EXPECT_GE(f.num("rate"), c.keys) << d << " " << k.out;
    auto v = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/twovoice.py", truth, engine});
    ASSERT_EQ(v.status, 0) << v.err;
    pagegen::JsonValue t = Parse(v.out);
    EXPECT_GE(t.num("clumps"), 10) << d;
    // Every head is among the finder's candidates, open heads touching a
    // neighbour (a third on one stem, a unison or second of the other
    // voice) included.
    EXPECT_EQ(t.num("heads_found"), t.num("heads")) << d << " " << v.out;
    EXPECT_GE(t.num("rate"), c.clumps) << d << " " << v.out;
  }
}

TEST(KeyClumpsCommand, BadOptions) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(dir.Made());
  const std::string out = dir.Path("p.tif"), truth = dir.Path("t.json");
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--seed", "1", "--dpi", "50"},
           {"--seed", "1", "--chords", "2"},
           {"--seed", "1", "--staves", "0"},
           {"--seed", "1", "--bogus", "1"},
           {"--dpi", "300"},
       }) {
    std::vector<std::string> args = {"keyclumps"};
    args.insert(args.end(), bad.begin(), bad.end());
    args.insert(args.end(), {"--out", out, "--truth", truth});
    auto r = testsupport::RunProgram(PAGEGEN, args);
    EXPECT_EQ(r.status, 2) << bad[bad.size() - 2];
  }
}

}  // namespace
