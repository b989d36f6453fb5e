// Models of engraved pages as a perfect reader would make them
// (tools/engrave/truth-to-mro), timed by the engine and compared with the
// engraving bar by bar (tools/eval/timevoices.py), on a small grand staff:
// two voices over a semibreve, then a printed triplet over a whole rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kTruth = std::string(TM_TEST_DATA) + "/timevoices/grand-staff-truth.json";

TEST(TimeVoices, APerfectModelIsTimedAsEngraved) {
  testsupport::TempFolder dir{"tm-timevoices"};
  auto r = testsupport::RunProgram("/usr/bin/python3",
                                   {TM_SOURCE_DIR "/tools/engrave/truth-to-mro", kTruth, dir.Path("page.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", dir.Path("page.mro"), "--until", "timevoices"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The upper stave's triplet keeps its printed 2/3.
  EXPECT_NE(r.out.find("\"time\":\"1/12\",\"basicduration\":\"1/8\",\"voiceID\":0,\"timeindex\":1,"
                       "\"tupletID\":0,\"tuplettransform\":\"2/3\""),
            std::string::npos)
      << r.out;

  // The comparison over a set of that one page.
  std::filesystem::create_directories(dir.Path("set/pages"));
  std::filesystem::copy_file(kTruth, dir.Path("set/pages/grand-p1-300.json"));
  std::ofstream(dir.Path("set/index.json"))
      << R"({"entries":[{"page":"grand-p1-300","kind":"piano","engraver":"lilypond","variant":"300","split":"held"}]})";
  r = testsupport::RunProgram("/usr/bin/python3",
                              {TM_SOURCE_DIR "/tools/eval/timevoices.py", TM_TOOL, dir.Path("set"), "--list",
                               dir.Path("diff.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"totals\": {\"piano\": {\"bars\": 4, \"onsets\": 1.0, \"split\": 1.0, \"barok\": 1.0, "
                       "\"empty\": 0}}}"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("diff.jsonl")), "");
}

}  // namespace
