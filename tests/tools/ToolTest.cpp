#include <gtest/gtest.h>

#include "support/core/RunTool.h"

namespace {

TEST(ToolTest, VersionPrintsOneJsonLine) {
  auto r = testsupport::RunProgram(TM_TOOL, {"version"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"program\":\"Tallowmere\",\"version\":\"" TM_VERSION "\"}\n");
}

TEST(ToolTest, UnknownCommandFailsWithMessage) {
  auto r = testsupport::RunProgram(TM_TOOL, {"no-such-command"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos);
  EXPECT_NE(r.err.find("unknown command"), std::string::npos);
}

}  // namespace
