/*
 * Checks that FreeBytes gives a positive size for a real folder and -1 for a missing one, and that
 * a test source replaces it until cleared.
 */
#include "host/FreeSpace.h"

#include <gtest/gtest.h>

namespace {

TEST(FreeSpace, MeasuresTheFolderOrTheTestSource) {
  EXPECT_GT(host::FreeBytes("/tmp"), 0);
  EXPECT_EQ(host::FreeBytes("/no/such/folder"), -1);
  host::SetFreeSpaceForTesting([](const std::string&) { return int64_t(0x3FFFFF); });
  EXPECT_EQ(host::FreeBytes("/tmp"), 0x3FFFFF);
  host::SetFreeSpaceForTesting(nullptr);
  EXPECT_GT(host::FreeBytes("/tmp"), 0);
}

}  // namespace
