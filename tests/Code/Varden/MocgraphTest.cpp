// The candidate graph: vertices, twin edges, deletion, walks, searches,
// save and restore.
#include <map>
#include <utility>
#include <vector>

#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"
#include "VardenFixture.h"

namespace {

// Checks the graph of candidate objects, in which a vertex stands for a (type, index) pair and
// gets the next free number when it is added. Those numbers stay valid through sorting, deletion
// and restoring, so the tests keep them in v and use them throughout. Edges are named by objects
// when added and read by vertex number and position afterwards, from either end. A weight of -1
// marks an overlap; other weights are joints, where smaller means closer. One saved copy can be
// held at a time, and restoring uses it up.
class Mocgraph : public VardenTest {};

const int kSharp = 90, kFlat = 91, kDot = 150;

// Vertices for (type, index) pairs in the given order; their numbers.
std::vector<int> Add(std::initializer_list<MusicObjectIndex> ms) {
  std::vector<int> v;
  for (const MusicObjectIndex& m : ms) v.push_back(mocgraph_addvertex(m.type, m.index));
  return v;
}

TEST_F(Mocgraph, LookupSortsLazilyAndFindsDeletedVertices) {
  const auto v = Add({{kFlat, 2}, {kSharp, 5}, {kSharp, 1}, {2, 9}});
  EXPECT_EQ(mocgraph_vertexfrommoi(kSharp, 1), v[2]);
  mocgraph_addvertex(1, 0);  // a later addition is found too
  // The fifth vertex keeps number 4 although its object sorts before all the others; sorting
  // changes the look-up order, not the numbers.
  EXPECT_EQ(mocgraph_vertexfrommoi(1, 0), 4);
  EXPECT_EQ(mocgraph_vertexfrommoi(kFlat, 2), v[0]);
  EXPECT_EQ(mocgraph_nofvertices(), 5);
  mocgraph_deletevertex(kSharp, 5, 0);
  mocgraph_deletevertex(kSharp, 5, 0);  // twice changes nothing
  EXPECT_EQ(mocgraph_vertexfrommoi(kSharp, 5), v[1]);
  // This counts the vertices still present, while mocgraph_vertexcount also includes deleted ones.
  // The second is the one that bounds vertex numbers.
  EXPECT_EQ(mocgraph_nofvertices(), 4);
  EXPECT_EQ(mocgraph_vertexcount(), 5);
  // An unknown object gives -1 here, whereas mocgraph_vertexfrommoi treats it as a failed check.
  EXPECT_EQ(mocgraph_findvertex(kSharp, 4), -1);
}

TEST_F(Mocgraph, MisuseIsAFailedCheck) {
  const auto v = Add({{kSharp, 0}, {kSharp, 1}});
  mocgraph_addedge(kSharp, 0, 11, kSharp, 1, 11, 500);
  EXPECT_TRUE(FailsCheck([] { mocgraph_vertexfrommoi(kSharp, 7); }));  // never added
  EXPECT_TRUE(FailsCheck([] { mocgraph_addvertex(-1, 0); }));
  // The vertex has a single edge at position 0, so position 1 is already out of range.
  EXPECT_TRUE(FailsCheck([&] { mocgraph_getnbr(v[0], 1); }));
  EXPECT_TRUE(FailsCheck([&] { mocgraph_getedgeweight(v[0], -1); }));
  EXPECT_TRUE(FailsCheck([] { mocgraph_addedge(kSharp, 0, 11, kFlat, 0, 11, 500); }));
}

TEST_F(Mocgraph, EdgesAreTwinsAndTheFirstWeightStays) {
  const auto v = Add({{2, 0}, {1, 0}});
  mocgraph_addedge(2, 0, 4, 1, 0, 9, 300);
  mocgraph_addedge(2, 0, 6, 1, 0, 10, 100);  // the same pair again
  mocgraph_addedge(1, 0, 3, 2, 0, 3, 50);    // and from the other end
  ASSERT_EQ(mocgraph_vertexnofedges(v[0]), 1);
  ASSERT_EQ(mocgraph_vertexnofedges(v[1]), 1);
  EXPECT_EQ(mocgraph_getedgeweight(v[0], 0), 300);
  EXPECT_EQ(mocgraph_getedgeweight(v[1], 0), 300);
  EXPECT_EQ(mocgraph_getedgejointdirection(v[0], 0), 4);
  // Each end keeps its own direction: 4 as passed for the first object, 9 for the second. Only the
  // weight is shared.
  EXPECT_EQ(mocgraph_getreverseedgejointdirection(v[0], 0), 9);
  EXPECT_EQ(mocgraph_getnbr(v[1], 0), v[0]);
  EXPECT_EQ(mocgraph_getedgeweightbetween(v[1], v[0]), 300);
  // Naming the objects in the opposite order to the addition still removes the edge from both
  // ends.
  mocgraph_deleteedgebetweenmois(1, 0, 2, 0);
  EXPECT_EQ(mocgraph_vertexnofedges(v[0]), 0);
  EXPECT_EQ(mocgraph_getedgeweightbetween(v[0], v[1]), -1);
}

TEST_F(Mocgraph, DeletionUnlinksNeighboursAndKeepsItsOwnEdges) {
  const auto v = Add({{kSharp, 0}, {2, 0}, {2, 1}});
  mocgraph_addedge(kSharp, 0, 11, 2, 0, 11, 400);
  mocgraph_addedge(kSharp, 0, -1, 2, 1, -1, -1);
  mocgraph_addedge(2, 0, -1, 2, 1, -1, -1);
  mocgraph_deletevertex(kSharp, 0, 0);
  // The deleted vertex still lists both neighbours, but they no longer list it, so an edge read
  // from a deleted vertex need not have a twin.
  EXPECT_EQ(mocgraph_vertexnofedges(v[0]), 2);
  ASSERT_EQ(mocgraph_vertexnofedges(v[1]), 1);
  EXPECT_EQ(mocgraph_getnbr(v[1], 0), v[2]);  // the order of the rest kept
  EXPECT_EQ(mocgraph_vertexnofedges(v[2]), 1);
}

TEST_F(Mocgraph, DeletionWithTheObjectTakesItFromItsOwner) {
  const int s = fxdszsym_storeclassification(10, 10, 20, 20, kSharp, 300, 15);
  mocgraph_addvertex(kSharp, s);
  // The last argument, 1, also removes the object itself, so the vertex must carry the index under
  // which the symbol was stored.
  mocgraph_deletevertex(kSharp, s, 1);
  EXPECT_TRUE(fxdszsym_shapesisdeleted(s));
}

TEST_F(Mocgraph, NeighbourSearchesTakeJointsOnly) {
  Add({{1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0}});
  mocgraph_addedge(1, 0, 9, 2, 0, 4, -1);  // an overlap never comes out
  mocgraph_addedge(1, 0, 10, 2, 1, 4, 300);
  mocgraph_addedge(1, 0, 9, 2, 2, 6, 200);
  mocgraph_addedge(1, 0, 10, 2, 3, 6, 200);  // ties with 2: the earlier edge
  mocgraph_addedge(1, 0, 1, 3, 0, 4, 20);
  struct {
    // For type 2 the joints weigh 300, 200 and 200, so any direction gives index 2, the earlier of
    // the tie. Direction 10 leaves 300 and 200 and gives 3. Direction 9 also fits the overlap with
    // index 0, which is passed over.
    int nbrtype, direction, want;
  } rows[] = {{2, MOCGRAPH_ANYDIRECTION, 2}, {2, 10, 3}, {2, 9, 2}, {2, 11, -1}, {3, 1, 0}, {7, 999, -1}};
  for (const auto& r : rows)
    EXPECT_EQ(mocgraph_closestmatchingnbr(1, 0, r.nbrtype, r.direction), r.want) << r.nbrtype << " " << r.direction;
  int list[4] = {};
  ASSERT_EQ(mocgraph_allmatchingnbrs(1, 0, 2, MOCGRAPH_ANYDIRECTION, list, 4), 3);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(mocgraph_allmatchingnbrs(1, 0, 2, MOCGRAPH_ANYDIRECTION, list, 2), 2);  // capacity kept
  const MusicObjectIndex m = mocgraph_closestacceptablenbr(1, 0, [](int type, int, int) { return type == 2 ? 1 : 0; });
  EXPECT_EQ(m.type, 2);
  EXPECT_EQ(m.index, 2);
  // Everything is acceptable here, but this vertex has only the overlap edge, so the answer is the
  // pair -1, -1.
  const MusicObjectIndex none = mocgraph_closestacceptablenbr(2, 0, [](int, int, int) { return 1; });
  EXPECT_EQ(none.type, -1);
  EXPECT_EQ(none.index, -1);
}

struct Walk {
  std::vector<MusicObjectIndex> seen;
};

TEST_F(Mocgraph, WalksGoInOrderAndSeeAdditionsAndDeletions) {
  Add({{kSharp, 1}, {2, 4}, {kSharp, 0}, {2, 1}, {1, 0}});
  mocgraph_deletevertex(2, 1, 0);
  Walk w;
  mocgraph_visitvertices(
      [](int v, void* d) {
        auto* w = static_cast<Walk*>(d);
        const MusicObjectIndex m = mocgraph_vertexmoi(v);
        w->seen.push_back(m);
        // Safe to expect in the walk's order: type 1 comes before kSharp, so this vertex is gone
        // before its turn.
        if (m.type == 1) mocgraph_deletevertex(kSharp, 0, 0);  // not reached
        if (m.type == 2) {
          // The visit to (2, 9) adds both objects once more, yet neither the repeat nor (1, 5) is
          // visited.
          mocgraph_addvertex(2, 9);  // sorts later: visited
          mocgraph_addvertex(1, 5);  // sorts earlier: not
        }
      },
      &w);
  const MusicObjectIndex want[] = {{1, 0}, {2, 4}, {2, 9}, {kSharp, 1}};
  ASSERT_EQ(w.seen.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.seen[i].type, want[i].type);
    EXPECT_EQ(w.seen[i].index, want[i].index);
  }
}

TEST_F(Mocgraph, RestoreGivesBackTheSavedGraphWithItsFlags) {
  const auto v = Add({{1, 0}, {2, 0}, {2, 1}, {kDot, 0}});
  mocgraph_addedge(1, 0, 9, 2, 0, 4, 300);
  mocgraph_addedge(2, 0, -1, 2, 1, -1, -1);
  mocgraph_addedge(kDot, 0, 11, 2, 1, 11, 600);
  mocgraph_markunsafelnh(v[1]);
  mocgraph_markfrozen(v[3]);
  // Deleted before the save, so the copy must bring this vertex back as deleted and not revive it.
  mocgraph_deletevertex(2, 1, 0);
  mocgraph_savecopy();
  // A second save is refused while a copy is held, which keeps the first one intact.
  EXPECT_TRUE(FailsCheck([] { mocgraph_savecopy(); }));
  mocgraph_deletevertex(1, 0, 0);
  mocgraph_deletevertex(2, 0, 0);
  mocgraph_deleteedgebetweenvtcs(v[3], v[2]);
  mocgraph_marksafelnh(v[1]);
  mocgraph_unfreezeallvertices();
  mocgraph_restorecopy();
  EXPECT_FALSE(mocgraph_hassavedcopy());
  EXPECT_EQ(mocgraph_nofvertices(), 3);
  EXPECT_TRUE(mocgraph_vertexisdeleted(v[2]));
  EXPECT_TRUE(mocgraph_vertexisunsafelnh(v[1]));
  EXPECT_TRUE(mocgraph_vertexisfrozen(v[3]));
  EXPECT_EQ(mocgraph_getedgeweightbetween(v[0], v[1]), 300);
  // Read from the deleted vertex's side, whose list still had the edge when the copy was made; the
  // dot's own list had already lost it.
  EXPECT_EQ(mocgraph_getedgeweightbetween(v[2], v[3]), 600);  // its own array kept
  EXPECT_EQ(mocgraph_vertexnofedges(v[1]), 1);
  EXPECT_EQ(mocgraph_vertexfrommoi(kDot, 0), v[3]);
  mocgraph_savecopy();  // a new save after the restore is fine
  mocgraph_restorecopy();
}

TEST_F(Mocgraph, LookupsBetweenAdditionsFindWhatAFullSortWould) {
  // Additions in a scrambled order (some objects twice), a look-up of every
  // object so far after each batch, across the growth past a thousand and a
  // restore.
  std::vector<MusicObjectIndex> added;
  // A fixed start value gives the same sequence on every run, so a failure can be repeated.
  uint32_t x = 12345;
  auto check = [&] {
    std::map<std::pair<int, int>, int> first;
    // emplace leaves an existing entry alone, so an object added twice is expected under its
    // earlier vertex number.
    for (size_t k = 0; k < added.size(); ++k) first.emplace(std::make_pair(added[k].type, added[k].index), int(k));
    for (const auto& [m, v] : first) ASSERT_EQ(mocgraph_findvertex(m.first, m.second), v);
    // Types are drawn from 0 to 3, so an object of type 4 is never present.
    EXPECT_EQ(mocgraph_findvertex(4, 0), -1);
    std::vector<MusicObjectIndex> walk;
    mocgraph_visitvertices([](int v, void* d) { static_cast<std::vector<MusicObjectIndex>*>(d)->push_back(mocgraph_vertexmoi(v)); }, &walk);
    ASSERT_EQ(walk.size(), first.size()) << "each object once";
    for (size_t k = 1; k < walk.size(); ++k)
      ASSERT_LT(mocgcalc_compare(&walk[k - 1], &walk[k]), 0) << k;
  };
  for (int batch = 0; batch < 40; ++batch) {
    // Batches hold 1, 14, 27, 40 and 53 additions in turn, 135 for each five and 1,080 in all.
    // With only 4 * 300 = 1,200 possible objects, repeats turn up among them.
    for (int i = 0; i <= batch % 5 * 13; ++i) {
      x = x * 1103515245u + 12345u;
      const MusicObjectIndex m{int((x >> 16) % 4), int((x >> 8) % 300)};
      mocgraph_addvertex(m.type, m.index);
      added.push_back(m);
    }
    check();
    if (batch == 20) mocgraph_savecopy();
  }
  mocgraph_restorecopy();
  // Cuts the list back to what the copy held: after batch 20 that is 4 * 135 + 1 = 541 additions.
  added.resize(size_t(mocgraph_vertexcount()));
  check();
  mocgraph_addvertex(0, 0);
  added.push_back({0, 0});
  check();
}

TEST_F(Mocgraph, GrowsPastItsFirstThousandVertices) {
  for (int i = 2500; i > 0; --i) mocgraph_addvertex(2, i);
  for (int i = 1; i < 2500; ++i) mocgraph_addedge(2, i, 11, 2, i + 1, 11, 100);
  // Objects go in from 2500 down to 1, so object i has vertex 2500 - i and object 1 has 2499.
  EXPECT_EQ(mocgraph_vertexfrommoi(2, 1), 2499);
  // The edges form a chain, so 7 is joined to 6 and 8, across the vertices added before and after
  // the growth.
  EXPECT_EQ(mocgraph_vertexnofedges(mocgraph_vertexfrommoi(2, 7)), 2);
}

}  // namespace
