// The point index against a plain search of every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

struct Point {
  int type, index, row, column;
  bool gone;
};

class LnheadptTest : public VardenTest {
 protected:
  PageBits page{700, 500};
  void SetUp() override {
    VardenTest::SetUp();
    page.set(10, 10);
    page.set(11, 10);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(page.data(), page.w, page.h, 0), nullptr);
    lnheadpt_init();
  }
  static std::vector<int> search(int type, int l, int t, int r, int b) {
    int32_t* list = nullptr;
    int n = lnheadpt_search(type, l, t, r, b, &list);
    std::vector<int> out(list, list + n);
    heapmem_free(&list);
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(LnheadptTest, AgreesWithAPlainSearch) {
  std::vector<Point> all;
  uint64_t seed = 7;
  auto next = [&](int n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return int((seed >> 33) % uint64_t(n));
  };
  // More than the first room of 2,000, removals in between, repeated keys.
  for (int i = 0; i < 4500; ++i) {
    Point p{next(12), next(900), next(500), next(700), false};
    all.push_back(p);
    lnheadpt_insert(p.type, p.index, p.row, p.column);
    if (i % 7 == 3) {
      Point& q = all[size_t(next(int(all.size())))];
      // The index takes out one live point of the key.
      for (Point& r : all)
        if (!r.gone && r.type == q.type && r.index == q.index) {
          r.gone = true;
          break;
        }
      lnheadpt_remove(q.type, q.index);
    }
  }
  EXPECT_EQ(lnheadpt_nofpoints(), 4500);
  for (int k = 0; k < 300; ++k) {
    int type = next(12), l = next(760) - 30, t = next(560) - 30;
    int r = l + next(300), b = t + next(300);
    std::vector<int> want;
    for (const Point& p : all)
      if (!p.gone && p.type == type && p.column >= l && p.column < r && p.row >= t && p.row < b) want.push_back(p.index);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(search(type, l, t, r, b), want) << k;
  }
}

TEST_F(LnheadptTest, EdgesOfThePageAndOfTheBox) {
  lnheadpt_insert(8, 1, 499, 699);  // last row and column
  lnheadpt_insert(4, 2, 100, 200);
  EXPECT_TRUE(FailsCheck([] { lnheadpt_insert(8, 3, 500, 10); }));
  EXPECT_TRUE(FailsCheck([] { lnheadpt_insert(8, 3, 10, 700); }));
  EXPECT_TRUE(FailsCheck([] { lnheadpt_insert(8, 3, -1, 10); }));
  EXPECT_EQ(search(8, 0, 0, 700, 500), std::vector<int>{1});
  EXPECT_EQ(search(4, 200, 0, 300, 500), std::vector<int>{2});  // left edge takes it
  EXPECT_EQ(search(4, 100, 0, 200, 500), std::vector<int>{});   // right edge does not
  EXPECT_EQ(search(5, 0, 0, 700, 500), std::vector<int>{});     // the other side's type
  // Twice, and one never entered: nothing changes.
  lnheadpt_remove(4, 2);
  lnheadpt_remove(4, 2);
  lnheadpt_remove(9, 77);
  EXPECT_EQ(search(4, 0, 0, 700, 500), std::vector<int>{});
  EXPECT_EQ(search(8, 0, 0, 700, 500), std::vector<int>{1});
  // A removal after a new insertion finds the new point too.
  lnheadpt_insert(4, 5, 30, 30);
  lnheadpt_remove(4, 5);
  EXPECT_EQ(search(4, 0, 0, 700, 500), std::vector<int>{});
  lnheadpt_tidyup();
  lnheadpt_init();
  EXPECT_EQ(search(8, 0, 0, 700, 500), std::vector<int>{});
}
