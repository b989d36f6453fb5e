// The engine-score subcommand: a score text file read, resaved and
// appended to itself, and the tags of refused files and broken models.
#include <gtest/gtest.h>

#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kData = std::string(TM_TEST_DATA) + "/mro/";

class EngineScoreCommand : public ::testing::Test {
 protected:
  testsupport::TempFolder dir{"tm-enginescore"};
};

TEST_F(EngineScoreCommand, ReadsResavesAndAppends) {
  const std::string in = kData + "every-value.mro";
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", in, "--resave", dir.Path("out.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"ok\":true,\"title\":\"Every value\",\"preedit\":true,\"counts\":{\"pages\":2,"
                       "\"systems\":3,\"staves\":4,\"bars\":9,\"chords\":3,\"notes\":16,\"slurs\":1,"
                       "\"lyrics\":1,\"texts\":2,\"dynamics\":19,\"flow\":6,\"floating\":8}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"curves\":[[[-20,100],"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"kind\":\"key\",\"key\":-3}"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFileText(dir.Path("out.mro")), testsupport::ReadFileText(in));

  r = testsupport::RunProgram(TM_TOOL, {"engine-score", in, "--append", in, "--resave", dir.Path("twice.mro")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"preedit\":true,\"appendedpreedit\":true,\"counts\":{\"pages\":4,"), std::string::npos)
      << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"engine-score", dir.Path("twice.mro")});
  EXPECT_NE(r.out.find("\"pages\":4,\"systems\":6,"), std::string::npos) << r.out;
}

TEST_F(EngineScoreCommand, RefusedFilesAndBrokenModelsAnswerTheirTags) {
  const struct {
    std::string file, tag;
  } cases[] = {
      {kData + "bad/Xmsversion.mro", "Xmsversion"},
      {kData + "missing.mro", "Xmsopenr"},
      {kData + "slur-backwards.mro", "Xfatal"},
  };
  for (const auto& c : cases) {
    auto r = testsupport::RunProgram(TM_TOOL, {"engine-score", c.file});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, "{\"ok\":false,\"error\":\"" + c.tag + "\"}\n") << c.file;
  }
}

}  // namespace
