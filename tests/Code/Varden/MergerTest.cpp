// The range grid and the agglomerative merger.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "Code/Varden/Grange.h"
#include "Code/Varden/Merger.h"
#include "VardenFixture.h"

namespace {

// Exercises a grid that finds point items by area and a merger that joins clusters, cheapest pair
// first, while the cost stays below a limit. The grid tests hand over only item numbers; the grid
// reads coordinates back through a callback into g_points, so the points must be filled in before
// items go in. The merger tests place records on a line and describe them through callbacks for
// cost, joining, position and reach. The merger holds one clustering at a time: it is opened,
// given records, merged, queried and tidied up in that order.
std::vector<std::pair<int, int>> g_points;
uint64_t pointof(int item) { return grange_packpoint(g_points[item].first, g_points[item].second); }

}  // namespace

class GrangeTest : public VardenTest {
 protected:
  // Must be null before grange_init, which refuses a handle already in use.
  uint32_t* grid = nullptr;
  // Destroying the grid here covers tests that end early, as gtest runs TearDown after a failed
  // assertion too.
  void TearDown() override {
    grange_destroy(&grid);
    VardenTest::TearDown();
  }
};

TEST_F(GrangeTest, CellSizes) {
  // The shift follows neither plain rounding down nor up: 3 gives 2 (cells of 4), 6 still gives 2,
  // and 7 already gives 3 (cells of 8).
  struct { int s, shift; } cases[] = {{1, 0}, {2, 1}, {3, 2}, {5, 2}, {6, 2}, {7, 3}, {10, 3}, {16, 4}, {32, 5}, {100, 7}};
  for (auto c : cases) EXPECT_EQ(shiftfromint(c.s), c.shift) << c.s;
  g_points = {{0, 0}};
  grange_init(&grid, pointof, 32, 4, 20, 9);
  int xs, ys, cols, rows;
  grange_getlayout(&grid, &xs, &ys, &cols, &rows);
  EXPECT_EQ(xs, 3) << "32 > 20 becomes 10, cells of 8";
  // A width of 20 in cells of 8 takes 3 columns and a height of 9 in cells of 4 takes 3 rows; the
  // last ones reach past the area.
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(ys, 2);
  EXPECT_EQ(rows, 3);
  uint32_t* other = nullptr;
  EXPECT_TRUE(FailsCheck([&] { grange_init(&grid, pointof, 4, 4, 8, 8); })) << "handle not empty";
  EXPECT_TRUE(FailsCheck([&] { grange_init(&other, pointof, 0, 4, 8, 8); }));
  EXPECT_TRUE(FailsCheck([&] { grange_init(&other, pointof, 4, 4, 0, 8); }));
  // A refused init leaves the handle null, so there is nothing to destroy for it.
  EXPECT_EQ(other, nullptr);
}

TEST_F(GrangeTest, SearchInsertRemove) {
  g_points = {{1, 1}, {2, 2}, {3, 3}, {10, 10}, {15, 3}, {0, 15}};
  grange_init(&grid, pointof, 4, 4, 16, 16);
  grange_build(&grid, static_cast<int>(g_points.size()));
  int out[8];
  // The far edges x1 and y1 are exclusive: a box to 3,3 misses item 2 at (3,3). With cells of 4,
  // the whole area gives cell (0,0) with 2, 1, 0, then (0,3) with 5, (2,2) with 3 and (3,0) with
  // 4.
  struct { int x0, y0, x1, y1, max; std::vector<int> want; int result; } cases[] = {
      {0, 0, 4, 4, 8, {2, 1, 0}, 3},  // newest first within a cell
      {0, 0, 4, 4, 2, {2, 1}, 3},     // a further candidate remained
      {0, 0, 3, 3, 8, {1, 0}, 2},
      {-50, -50, 500, 500, 8, {2, 1, 0, 5, 3, 4}, 6},  // clipped to the area; cell columns, then rows
      {5, 5, 5, 9, 8, {}, 0},
      {16, 0, 20, 16, 8, {}, 0},
      {15, 3, 16, 4, 8, {4}, 1},
  };
  for (auto& c : cases) {
    int n = grange_search(&grid, c.x0, c.y0, c.x1, c.y1, out, c.max);
    EXPECT_EQ(n, c.result) << c.x0 << "," << c.y0;
    // The result can exceed max (3 for a max of 2), yet only max entries are compared, hence the
    // min.
    EXPECT_EQ(std::vector<int>(out, out + std::min(n, c.max)), c.want) << c.x0 << "," << c.y0;
  }
  grange_remove(&grid, 1);
  grange_remove(&grid, 1);  // no longer there: nothing
  EXPECT_EQ(grange_search(&grid, 0, 0, 4, 4, out, 8), 2);
  // Valid columns are 0 to 15, so 16 is the first one outside.
  g_points.push_back({16, 0});
  EXPECT_TRUE(FailsCheck([&] { grange_insert(&grid, 6); })) << "outside the area";
}

TEST_F(GrangeTest, GrowsPastItsFirstRoom) {
  g_points.assign(25000, {0, 0});
  // Positions repeat every 10,000 items, so 25,000 items put three on each point of rows 0 to 49
  // and two on each point of the other rows.
  for (int i = 0; i < 25000; ++i) g_points[i] = {i % 100, i / 100 % 100};
  grange_init(&grid, pointof, 8, 8, 100, 100);
  grange_build(&grid, 25000);
  std::vector<int> out(30000);
  EXPECT_EQ(grange_search(&grid, 0, 0, 100, 100, out.data(), 30000), 25000);
  EXPECT_EQ(grange_search(&grid, 10, 10, 11, 11, out.data(), 30000), 3);  // items 1010, 11010, 21010
}

// --- merger ---

namespace {

// The record behind each cluster: x gives its place and cost, key its order in a chain. Records
// passed to merger_addcluster are used in place, so a test can read the totals from its own vector
// afterwards, and that vector must stay put until the merger is tidied up.
struct Piece {
  int x, key;
  int count;
};

Piece* P(const mergernode* n) { return static_cast<Piece*>(n->record); }
int distancecost(const mergernode* a, const mergernode* b) { return std::abs(P(a)->x - P(b)->x); }
// With an ordered chain a cluster only takes in clusters that come after it.
int forwardcost(const mergernode* a, const mergernode* b) {
  // INT_MAX rules the pair out from this side only; the earlier cluster may still take in the
  // later one.
  return P(b)->key < P(a)->key ? INT_MAX : distancecost(a, b);
}
// The first argument is the cluster that survives, so its count ends up as the number of pieces in
// it.
void addup(mergernode* a, mergernode* b) { P(a)->count += P(b)->count; }
uint64_t atx(const mergernode* a) { return grange_packpoint(P(a)->x, 0); }
// The box excludes its far edges, so +21 makes the reach 20 on both sides; the single row matches
// the 0 that atx packs.
merger_box near(const mergernode* a) { return {P(a)->x - 20, 0, P(a)->x + 21, 1}; }
int bykey(const void* a, const void* b) { return static_cast<const Piece*>(a)->key - static_cast<const Piece*>(b)->key; }

// The visit callback takes no context argument, so what it sees goes into a global that must be
// cleared before each walk.
std::vector<int> g_visited;
void visit(mergernode* first) { g_visited.push_back(P(first)->x); }

}  // namespace

class MergerTest : public VardenTest {};

TEST_F(MergerTest, LimitDecidesWhetherAPairMerges) {
  // The pair costs 5 and merges only strictly below the limit: 6 joins it, 5 does not. What comes
  // back is the least cost left, or INT_MAX when no pair remains.
  struct { int limit, clusters, left; } cases[] = {{6, 1, INT_MAX}, {5, 2, 5}, {0, 2, 5}};
  for (auto c : cases) {
    merger_init();
    for (int x : {10, 15}) *static_cast<Piece*>(merger_addblankcluster(sizeof(Piece))) = {x, x, 1};
    EXPECT_EQ(merger_merge(distancecost, addup, atx, near, nullptr, 8, 1, c.limit), c.left) << c.limit;
    EXPECT_EQ(merger_getnofclusters(), c.clusters) << c.limit;
    merger_tidyup();  // frees the blank records it made
  }
}

TEST_F(MergerTest, ClustersOfNeighboursAndTheirChains) {
  std::vector<Piece> pieces = {{0, 0, 1}, {3, 1, 1}, {5, 2, 1}, {100, 3, 1}, {104, 4, 1}, {300, 5, 1}};
  merger_init();
  for (auto& p : pieces) merger_addcluster(&p);
  // 3 takes in 5 at cost 2, then 0 takes in 3 at cost 3; 100 takes in 104 at cost 4. 300 has
  // nobody within 20 and stays alone.
  int left = merger_merge(forwardcost, addup, atx, near, bykey, 16, 1, 10);
  EXPECT_EQ(left, INT_MAX) << "every remaining cluster has no neighbour in reach";
  ASSERT_EQ(merger_getnofclusters(), 3);
  std::vector<int> idx(3);
  merger_getclusterindices(idx.data());
  std::vector<std::vector<int>> chains;
  std::vector<int> sizes, counts;
  for (int i : idx) {
    mergernode* first = merger_clusterfromindex(i);
    std::vector<int> chain;
    // Links are indices, not pointers, and a negative one ends the chain, so the test for the end
    // comes after the node has been recorded.
    for (const mergernode* n = first;; n = merger_clusterfromindex(n->next)) {
      chain.push_back(P(n)->key);
      if (n->next < 0) break;
    }
    chains.push_back(chain);
    sizes.push_back(merger_getclustersize(first));
    counts.push_back(P(first)->count);
  }
  std::sort(chains.begin(), chains.end());
  EXPECT_EQ(chains, (std::vector<std::vector<int>>{{0, 1, 2}, {3, 4}, {5}})) << "items in key order";
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{1, 2, 3}));
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));

  g_visited.clear();
  merger_visitclusters(visit);
  EXPECT_EQ(g_visited.size(), 3u);
  // A nonzero answer keeps the cluster: those of 3 and 2 items stay and the single one goes.
  merger_weedclusters([](const mergernode* f) { return merger_getclustersize(f) > 1 ? 1 : 0; });
  EXPECT_EQ(merger_getnofclusters(), 2);
  // The indices are fetched again after weeding; only the first two entries are current now.
  merger_getclusterindices(idx.data());
  merger_deletecluster(idx[0]);
  EXPECT_EQ(merger_getnofclusters(), 1);
  EXPECT_TRUE(FailsCheck([&] { merger_deletecluster(idx[0]); })) << "already gone";
  merger_tidyup();
}

TEST_F(MergerTest, OrderedChainsMustNotStartOutOfOrder) {
  // Equal costs: the later cluster is queued first and merges the earlier
  // into itself, whose first item comes before its own.
  std::vector<Piece> pieces = {{0, 1, 1}, {3, 5, 1}};
  merger_init();
  for (auto& p : pieces) merger_addcluster(&p);
  EXPECT_TRUE(FailsCheck([&] { merger_merge(distancecost, addup, atx, near, bykey, 8, 1, 10); }));
  merger_tidyup();
}

TEST_F(MergerTest, RejigAndSecondRound) {
  std::vector<Piece> pieces = {{0, 0, 1}, {8, 1, 1}, {16, 2, 1}, {30, 3, 1}};
  merger_init();
  for (auto& p : pieces) merger_addcluster(&p);
  // The cheapest pairs cost exactly 8, which is not below the limit, so nothing merges.
  EXPECT_EQ(merger_merge(distancecost, addup, atx, near, nullptr, 8, 1, 8), 8);
  EXPECT_EQ(merger_getnofclusters(), 4);
  merger_rejig(distancecost, near);
  // Of the ties at 8 the last queued (16) goes first and takes in 8; its new
  // best (30, at 14) and 0's (16 at 16) are above the limit.
  EXPECT_EQ(merger_iterate(distancecost, addup, near, nullptr, 9), 14);
  EXPECT_EQ(merger_getnofclusters(), 3);
  // 16 takes in 30 at cost 14 and stays at 16, which leaves 0 and 16 at a cost of 16.
  EXPECT_EQ(merger_iterate(distancecost, addup, near, nullptr, 15), 16);
  EXPECT_EQ(merger_getnofclusters(), 2);
  merger_tidyup();
}

// The bound a cost function sees is the least cost taken so far among the
// cluster's candidates; answering INT_MAX at or above it changes nothing.
namespace {
std::vector<std::pair<int, int>> g_bounds;  // (cost, bound) of each call
int boundedcost(const mergernode* a, const mergernode* b) {
  const int c = distancecost(a, b), bound = merger_costbound();
  // The true cost is noted even when INT_MAX is answered, so the later check can look every bound
  // up among these costs.
  g_bounds.push_back({c, bound});
  return c >= bound ? INT_MAX : c;
}
}  // namespace

TEST_F(MergerTest, CostBoundIsTheLeastCostSoFar) {
  EXPECT_EQ(merger_costbound(), INT_MAX);
  std::vector<std::vector<int>> results;
  for (bool bounded : {false, true}) {
    // The pieces are made anew for each round because merging changes their counts.
    std::vector<Piece> pieces = {{0, 0, 1}, {7, 1, 1}, {9, 2, 1}, {12, 3, 1}, {19, 4, 1}, {40, 5, 1}, {45, 6, 1}};
    merger_init();
    for (auto& p : pieces) merger_addcluster(&p);
    g_bounds.clear();
    const int left = merger_merge(bounded ? boundedcost : distancecost, addup, atx, near, nullptr, 8, 1, 8);
    EXPECT_GE(left, 8) << "merged up to the limit";
    std::vector<int> counts = {left};
    for (const auto& p : pieces) counts.push_back(p.count);
    counts.push_back(merger_getnofclusters());
    // The cost left comes first and the number of clusters last, which is why back() is compared
    // with the 7 pieces below.
    results.push_back(counts);
    merger_tidyup();
    EXPECT_EQ(merger_costbound(), INT_MAX);
  }
  EXPECT_EQ(results[0], results[1]) << "the same clusters and the same cost left either way";
  EXPECT_LT(results[1].back(), 7) << "some pieces merged";
  // The bound falls within a search, and only to a cost taken before it.
  bool fell = false;
  for (size_t i = 0; i < g_bounds.size(); ++i) {
    const int bound = g_bounds[i].second;
    // INT_MAX means that no cost had been taken yet in that search.
    if (bound == INT_MAX) continue;
    fell = true;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = g_bounds[j].first == bound;
    EXPECT_TRUE(seen) << i;
  }
  // Without this, a bound that stayed at INT_MAX throughout would pass the loop unnoticed.
  EXPECT_TRUE(fell);
}

TEST_F(MergerTest, OneClusteringAtATimeAndTidyUpAnyNumberOfTimes) {
  merger_tidyup();
  merger_init();
  // The refused second init leaves the first clustering open, and the calls below go on using it.
  EXPECT_TRUE(FailsCheck([] { merger_init(); }));
  merger_full(distancecost, atx, near, 8, 1);  // no records
  EXPECT_EQ(merger_getnofclusters(), 0);
  EXPECT_EQ(merger_iterate(distancecost, addup, near, nullptr, 100), INT_MAX);
  merger_tidyup();
  merger_tidyup();
  merger_init();
  EXPECT_TRUE(FailsCheck([] { merger_full(nullptr, atx, near, 8, 1); }));
  EXPECT_TRUE(FailsCheck([] { merger_full(distancecost, atx, near, 0, 1); }));
  merger_tidyup();
}

TEST_F(MergerTest, ManyPiecesGrowTheRecordRoom) {
  // 12,000 pieces in pairs 3 apart, the pairs 10 apart: 6,000 clusters of two.
  merger_init();
  for (int i = 0; i < 12000; ++i)
    *static_cast<Piece*>(merger_addblankcluster(sizeof(Piece))) = {(i / 2) * 10 + (i % 2) * 3, i, 1};
  // Pieces 3 apart merge below the limit of 4; the least cost left is the gap from one pair to the
  // next, 10 - 3 = 7.
  EXPECT_EQ(merger_merge(distancecost, addup, atx, near, nullptr, 16, 1, 4), 7);
  ASSERT_EQ(merger_getnofclusters(), 6000);
  std::vector<int> idx(6000);
  merger_getclusterindices(idx.data());
  for (int i : idx) EXPECT_EQ(P(merger_clusterfromindex(i))->count, 2);
  merger_tidyup();
}
