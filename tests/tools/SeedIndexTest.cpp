// The seed folder's empty scan index is what the page store itself writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/RunTool.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SeedIndex, CommittedSeedMatchesTheProgramsEncoder) {
  std::string out = ::testing::TempDir() + "seed-index-" + std::to_string(getpid());
  auto r = testsupport::RunProgram(TM_TOOL, {"seed-index", out});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string seed = Slurp(TM_RESOURCES "/Default ZodedUrura/!Index");
  EXPECT_EQ(seed.size(), 13u);
  EXPECT_EQ(Slurp(out), seed) << "remake it: tallowmere-tool seed-index 'resources/Default ZodedUrura/!Index'";
  std::remove(out.c_str());
}

}  // namespace
