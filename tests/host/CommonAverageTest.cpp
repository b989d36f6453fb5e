/*
 * Checks that CommonAverage averages the largest group within the tolerance: {10, 11, 12, 30} with
 * 2 gives 33 / 3 = 11.
 */
#include "host/CommonAverage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommonAverage, LargestGroupWinsFirstOnTies) {
  // Three times 2000000000 does not fit a 32-bit sum.
  struct Case {
    std::vector<int> values;
    int tolerance, expected;
  } cases[] = {
      {{10, 11, 12, 30}, 2, 11},
      {{5, 9}, 1, 5},
      {{}, 3, 0},
      {{2000000000, 2000000000, 2000000000}, 0, 2000000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommonAverage(c.values.data(), int(c.values.size()), c.tolerance), c.expected);
}

}  // namespace
