// The seed folder's empty scan index is what the page store itself writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/core/RunTool.h"
#include "support/core/Files.h"

namespace {

// Runs the tool to write an index into a scratch file, named with the process id so that parallel
// runs don't collide, then requires the committed 13-byte file to equal it byte for byte; a failed
// run stops before the comparison.
TEST(SeedIndex, CommittedSeedMatchesTheProgramsEncoder) {
  std::string out = ::testing::TempDir() + "seed-index-" + std::to_string(getpid());
  auto r = testsupport::RunProgram(TM_TOOL, {"seed-index", out});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string seed = testsupport::ReadFileText(TM_RESOURCES "/Default ZodedUrura/!Index");
  EXPECT_EQ(seed.size(), 13u);
  EXPECT_EQ(testsupport::ReadFileText(out), seed) << "remake it: tallowmere-tool seed-index 'resources/Default ZodedUrura/!Index'";
  std::remove(out.c_str());
}

}  // namespace
