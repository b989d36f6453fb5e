// The output preparation on perfect models (tools/engrave/truth-to-mro
// --marks) of held-out scores of the evaluation set's generator, laid out
// four bars a system without engraving them: every slur, tie, syllable,
// dynamic and hairpin on the chords the score puts them on, and every
// note's sounding pitch (tools/eval/attach.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const char kMakeTruths[] = R"(
import json, os, sys
sys.path.insert(0, os.path.join(sys.argv[1], "tools", "engrave"))
import evalscores
for kind in ("figures", "lyrics2", "marks", "piano"):
    score = evalscores.make(kind, 2)
    n = len(score.staves[0].bars)
    systems = [(a, min(a + 3, n - 1)) for a in range(0, n, 4)]
    with open(os.path.join(sys.argv[2], "made-%s2-p1-300.json" % kind), "w") as f:
        json.dump(evalscores.page_truth(score, systems), f)
)";

double Share(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "_share\": ");
  if (at == std::string::npos) return -1;
  return std::stod(line.substr(at + key.size() + 10));
}

TEST(AttachMeasure, PerfectModelsAttachAndPitchAsTheScoreHasIt) {
  testsupport::TempFolder dir{"tm-attachmeasure"};
  std::filesystem::create_directories(dir.Path("set/pages"));
  auto r = testsupport::RunProgram("/usr/bin/python3", {"-c", kMakeTruths, TM_SOURCE_DIR, dir.Path("set/pages")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::RunProgram("/usr/bin/python3", {TM_SOURCE_DIR "/tools/eval/attach.py", TM_TOOL, dir.Path("set"),
                                                   "--split", "held", "--list", dir.Path("misses.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.out.find("\"kind\": \"all\"");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string all = r.out.substr(r.out.rfind('\n', at) + 1);
  EXPECT_NE(all.find("\"failed\": 0"), std::string::npos) << all;
  EXPECT_NE(all.find("\"pages\": 4"), std::string::npos) << all;
  for (const char* kind : {"slurs", "ties", "syllables", "dynamics", "hairpins"})
    EXPECT_GE(Share(all, kind), 0.98) << kind << ": " << all;
  EXPECT_GE(Share(all, "notes"), 0.995) << all;
}

}  // namespace
