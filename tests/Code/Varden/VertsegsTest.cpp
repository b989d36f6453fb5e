// Vertical segments: the runs, their order, the flags, the search and the
// carry-on callback.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "VardenFixture.h"

class VertsegsTest : public VardenTest {};

namespace {

using Seg = std::tuple<int, int, int>;

// Copies the table out through vertsegs_numberof and vertsegs_get in index order, so == also
// checks the order of the runs. The tuples are copies and stay usable after a tidy-up, which
// CarryOnCallbackCancels relies on.
std::vector<Seg> Table() {
  std::vector<Seg> out;
  for (int i = 0; i < vertsegs_numberof(); ++i) {
    const vertseg* s = vertsegs_get(i);
    out.emplace_back(s->column, s->top, s->end);
  }
  return out;
}

// The column-by-column walk, pixel by pixel.
std::vector<Seg> Walk(const PageBits& p) {
  std::vector<Seg> out;
  // Column c is bit c % 32 of word c / 32, counted from the lowest bit, in rows of p.words words.
  // Column 32 is therefore bit 0 of the second word.
  auto black = [&](int r, int c) { return (p.bits[size_t(r) * p.words + c / 32] >> (c % 32)) & 1; };
  for (int c = 0; c < p.w; ++c) {
    int r = 0;
    while (r < p.h) {
      while (r < p.h && !black(r, c)) ++r;
      if (r >= p.h) break;
      int top = r;
      while (r < p.h && black(r, c)) ++r;
      // The end is the first white row below the run. A run still black at r == p.h has no such
      // row and is dropped, which is the table's own rule.
      if (r < p.h) out.emplace_back(c, top, r);
    }
  }
  return out;
}

// The callback answers 0 on call number g_stopAt, counted from 1, so -1 lets the search run
// through. Both must be set again before a counted vertsegs_find.
int g_calls = 0, g_stopAt = -1;
int countingcarryon(int) { return ++g_calls == g_stopAt ? 0 : 1; }

}  // namespace

TEST_F(VertsegsTest, RunsOfSmallPages) {
  struct { const char* what; int w, h; std::vector<std::tuple<int, int, int>> lines; std::vector<Seg> want; } cases[] = {
      {"one black pixel at row 5", 3, 10, {{1, 5, 6}}, {{1, 5, 6}}},
      {"a line to the last row is not kept", 3, 10, {{0, 2, 10}, {2, 1, 3}}, {{2, 1, 3}}},
      {"two runs of a column, in order", 2, 12, {{1, 6, 8}, {1, 1, 3}}, {{1, 1, 3}, {1, 6, 8}}},
      {"a run from row 0", 2, 5, {{0, 0, 2}}, {{0, 0, 2}}},
      {"the last column of a padded row", 33, 4, {{32, 1, 3}}, {{32, 1, 3}}},
  };
  for (auto& c : cases) {
    PageBits p(c.w, c.h);
    for (auto [col, r0, r1] : c.lines) p.vline(col, r0, r1);
    // The setup call alone leaves the table filled, and with the table of the previous case still
    // in place it must replace it.
    ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), c.w, c.h, 0), nullptr) << c.what;
    EXPECT_EQ(Table(), c.want) << c.what;
  }
}

TEST_F(VertsegsTest, PaddingBitsAreNoPixels) {
  PageBits p(33, 4);
  // Bit 0, which is column 32, stays clear and bits 1 to 31 are set in rows 1 and 2. Row 3 is
  // white, so a padding column taken for pixels would give a run 1 to 3 that the table keeps.
  for (int r = 1; r < 3; ++r) p.bits[size_t(r) * p.words + 1] = 0xFFFFFFFEu;  // bits past column 32
  // set takes the row first, while vline takes the column first: this is row 1 of column 0, hence
  // the run {0, 1, 2}.
  p.set(1, 0);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 33, 4, 0), nullptr);
  EXPECT_EQ(Table(), (std::vector<Seg>{{0, 1, 2}}));
}

TEST_F(VertsegsTest, MatchesTheColumnWalkOnADensePage) {
  PageBits p(150, 90);
  uint32_t x = 7;
  for (int r = 0; r < p.h; ++r)
    for (int c = 0; c < p.w; ++c) {
      // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same page on every
      // run. About four pixels in ten come out black.
      x = x * 1103515245u + 12345u;
      if ((x >> 16) % 10 < 4) p.set(r, c);
    }
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, 0), nullptr);
  std::vector<Seg> want = Walk(p);
  EXPECT_EQ(Table(), want);
  for (auto [c, top, end] : want) {
    EXPECT_GE(vertsegs_containing(top, c), 0);
    EXPECT_EQ(vertsegs_containing(end - 1, c), vertsegs_containing(top, c));
    EXPECT_EQ(vertsegs_containing(end, c), -1) << "the end row is white";
  }
  // Every pixel of the page (and the columns either side): the run that
  // holds it, found by a walk over the whole table.
  for (int c = -1; c <= p.w; ++c)
    for (int r = -1; r <= p.h; ++r) {
      int expected = -1;
      // Runs of one column do not overlap, so at most one entry matches, and its position in want
      // must be the index that the search returns.
      for (size_t i = 0; i < want.size(); ++i)
        if (std::get<0>(want[i]) == c && std::get<1>(want[i]) <= r && r < std::get<2>(want[i])) expected = int(i);
      ASSERT_EQ(vertsegs_containing(r, c), expected) << r << "," << c;
    }
}

TEST_F(VertsegsTest, ContainingAndFlags) {
  PageBits p(6, 20);
  p.vline(1, 2, 5);
  p.vline(1, 8, 9);
  p.vline(4, 3, 7);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 6, 20, 0), nullptr);
  struct { int row, col, want; } cases[] = {{2, 1, 0}, {4, 1, 0}, {5, 1, -1}, {8, 1, 1}, {9, 1, -1}, {1, 1, -1},
                                            {3, 4, 2}, {6, 4, 2}, {7, 4, -1}, {5, 0, -1}, {5, 5, -1}, {5, 99, -1}};
  // The runs have index 0 for column 1 rows 2 to 4, 1 for column 1 row 8, and 2 for column 4 rows
  // 3 to 6. Row 5 of column 1 lies between two runs and gives -1.
  for (auto c : cases) EXPECT_EQ(vertsegs_containing(c.row, c.col), c.want) << c.row << "," << c.col;
  // The range runs from first up to but not including end. A column without runs gets an empty
  // range at the place where its runs would stand: column 2 gives 2, 2 because two runs lie to its
  // left.
  struct { int col, first, end; } ranges[] = {{0, 0, 0}, {1, 0, 2}, {2, 2, 2}, {4, 2, 3}, {5, 3, 3}, {-1, 0, 0}, {99, 3, 3}};
  for (auto c : ranges) {
    // -7 is no possible index, so an output left unwritten shows up.
    int first = -7, end = -7;
    vertsegs_columnrange(c.col, &first, &end);
    EXPECT_EQ(first, c.first) << c.col;
    EXPECT_EQ(end, c.end) << c.col;
  }

  // The three flags are separate for a run, and setting one must touch neither the other two nor
  // another run.
  vertsegs_setstavebottomflag(1);
  EXPECT_EQ(vertsegs_stavebottomflag(1), 1);
  EXPECT_EQ(vertsegs_stavetopflag(1), 0);
  EXPECT_EQ(vertsegs_staveflag(1), 0);
  vertsegs_setstavetopflag(2);
  vertsegs_setstaveflag(0);
  EXPECT_EQ(vertsegs_stavetopflag(2), 1);
  EXPECT_EQ(vertsegs_stavebottomflag(2), 0);
  EXPECT_EQ(vertsegs_staveflag(0), 1);

  // Found again without a tidy-up: nothing changes.
  EXPECT_EQ(vertsegs_find(nullptr), VERTSEGS_DONE);
  EXPECT_EQ(vertsegs_numberof(), 3);
  EXPECT_EQ(vertsegs_stavebottomflag(1), 1);

  vertsegs_removeallstaveflags();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(vertsegs_staveflag(i) + vertsegs_stavetopflag(i) + vertsegs_stavebottomflag(i), 0);

  // With three runs, -1 and 3 are the nearest indexes outside 0 to 2; reading and setting both
  // have to check them.
  for (int bad : {-1, 3}) {
    EXPECT_TRUE(FailsCheck([&] { vertsegs_get(bad); })) << bad;
    EXPECT_TRUE(FailsCheck([&] { vertsegs_setstaveflag(bad); })) << bad;
    EXPECT_TRUE(FailsCheck([&] { vertsegs_stavebottomflag(bad); })) << bad;
  }
}

TEST_F(VertsegsTest, WhitePageAndNoPageHaveNoTable) {
  const char* tag = nullptr;
  // No page is set up in this test. The search then answers VERTSEGS_NONE and gives its reason
  // through the second argument, and the queries below still answer as for an empty table.
  EXPECT_EQ(vertsegs_find(nullptr, &tag), VERTSEGS_NONE);
  EXPECT_STREQ(tag, "Xnovsegs");
  EXPECT_EQ(vertsegs_numberof(), 0);
  EXPECT_EQ(vertsegs_containing(0, 0), -1);
}

TEST_F(VertsegsTest, CarryOnCallbackCancels) {
  PageBits p(5, 8);
  // Column c is black from row 1 to row 2 + c. The lowest run ends at row 7 of 8, so all five are
  // kept and a run's index equals its column.
  for (int c = 0; c < 5; ++c) p.vline(c, 1, 3 + c);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 5, 8, 0), nullptr);
  std::vector<Seg> all = Table();
  ASSERT_EQ(all.size(), 5u);

  // Once per column in each pass.
  vertsegs_tidyup();
  // The tidy-up before this matters: with a table in place vertsegs_find returns VERTSEGS_DONE
  // without searching again.
  g_calls = 0;
  g_stopAt = -1;
  EXPECT_EQ(vertsegs_find(countingcarryon), VERTSEGS_DONE);
  EXPECT_EQ(g_calls, 10);
  EXPECT_EQ(Table(), all);

  // Stopped in the counting pass: no table.
  vertsegs_tidyup();
  g_calls = 0;
  g_stopAt = 1;
  EXPECT_EQ(vertsegs_find(countingcarryon), VERTSEGS_CANCELLED);
  EXPECT_EQ(vertsegs_numberof(), 0);

  // Stopped at column 3 of the filling pass: the count stays, columns 0..2
  // are filled and the rest is zero.
  vertsegs_tidyup();
  g_calls = 0;
  // The counting pass takes calls 1 to 5, so call 9 is the fourth of the filling pass, made for
  // column 3 before its run is stored.
  g_stopAt = 5 + 4;
  EXPECT_EQ(vertsegs_find(countingcarryon), VERTSEGS_CANCELLED);
  ASSERT_EQ(vertsegs_numberof(), 5);
  std::vector<Seg> partial = Table();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(partial[i], all[i]);
  for (int i = 3; i < 5; ++i) EXPECT_EQ(partial[i], Seg(0, 0, 0));
  // What is filled is still searched.
  EXPECT_EQ(vertsegs_containing(2, 1), 1);
}

TEST_F(VertsegsTest, TidyUpAnyNumberOfTimes) {
  vertsegs_tidyup();
  PageBits p(4, 4);
  p.vline(2, 1, 2);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 4, 4, 0), nullptr);
  // Blocks must be held here, or the zero at the end would prove nothing about the release.
  EXPECT_GT(heapmem_blocksheld(), 0);
  vertsegs_tidyup();
  vertsegs_tidyup();
  onebpp_tidyup();
  onebpp_tidyup();
  EXPECT_EQ(vertsegs_numberof(), 0);
  EXPECT_EQ(heapmem_blocksheld(), 0);
}
