// Atoms of the symbol recogniser, their pairs, and the ways of cutting a
// cluster of atoms into connected groups.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssdecom.h"
#include "VardenFixture.h"

namespace {

class Fssatoms : public VardenTest {};

using Adjacency = unsigned char[FSSDECOM_MAXATOMS][FSSDECOM_MAXATOMS];

// A mask has bit i set when atom i is in the group, so 6 is atoms 1 and 2.
std::vector<int> Masks(const fssdecomresult& r) { return {r.subgraphs, r.subgraphs + r.nofsubgraphs}; }

// Each decomposition as the masks of its groups.
std::vector<std::vector<int>> Cuts(const fssdecomresult& r) {
  // A decomposition stores indexes into r.subgraphs, not masks. They are looked up here so that
  // the expected values can be written as masks.
  std::vector<std::vector<int>> out;
  for (int i = 0; i < r.nofdecompositions; ++i) {
    std::vector<int> masks;
    for (int k = 0; k < r.decompositions[i].nofsubgraphs; ++k)
      masks.push_back(r.subgraphs[r.decompositions[i].subgraph[k]]);
    out.push_back(masks);
  }
  return out;
}

// In each cut the masks share no bit and together cover all n atoms. Three in a row has no mask 5,
// since atoms 0 and 2 meet only through atom 1; the triangle adds that group and with it the cut
// {2, 5}. Groups follow the order of the mask list, which is why {4, 3} has the single atom first.
// The lists are compared in order, so a changed search order fails too.
TEST_F(Fssatoms, SubgraphsAndDecompositions) {
  struct Case {
    const char* what;
    int n;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> masks;
    std::vector<std::vector<int>> cuts;
  } cases[] = {
      {"one atom", 1, {}, {1}, {{1}}},
      {"two apart", 2, {}, {1, 2}, {{1, 2}}},
      {"three in a row", 3, {{0, 1}, {1, 2}}, {1, 2, 4, 3, 6, 7}, {{1, 2, 4}, {1, 6}, {4, 3}, {7}}},
      {"a triangle", 3, {{0, 1}, {1, 2}, {0, 2}}, {1, 2, 4, 3, 5, 6, 7},
       {{1, 2, 4}, {1, 6}, {2, 5}, {4, 3}, {7}}},
  };
  for (const Case& c : cases) {
    Adjacency a = {};
    // Neighbourhood is entered both ways, giving a symmetric matrix with an empty diagonal.
    for (auto e : c.edges) a[e.first][e.second] = a[e.second][e.first] = 1;
    const fssdecomresult r = fssdecom_dograph(a, c.n, 2000);
    EXPECT_EQ(Masks(r), c.masks) << c.what;
    EXPECT_EQ(Cuts(r), c.cuts) << c.what;
    EXPECT_EQ(r.best, -1);
  }
}

TEST_F(Fssatoms, EightMutualNeighboursKeepTheFirstDecompositions) {
  Adjacency a = {};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = i != j;
  fssdecomresult r = fssdecom_dograph(a, 8, 2000);
  // Every non-empty set of mutual neighbours is connected, which gives 2^8 - 1 = 255 groups.
  EXPECT_EQ(r.nofsubgraphs, 255);
  EXPECT_EQ(r.nofdecompositions, 2000);  // of 4,140
  // The first in search order is every atom alone, then the first pair.
  EXPECT_EQ(Cuts(r)[0], (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128}));
  // 192 is 64 + 128, the last two atoms joined; the first six still stand alone.
  EXPECT_EQ(Cuts(r)[1], (std::vector<int>{1, 2, 4, 8, 16, 32, 192}));
  // Sizes ascending, then masks.
  for (int i = 1; i < r.nofsubgraphs; ++i) {
    // The bit count is the number of atoms in the group.
    const int a0 = __builtin_popcount(r.subgraphs[i - 1]), a1 = __builtin_popcount(r.subgraphs[i]);
    EXPECT_TRUE(a0 < a1 || (a0 == a1 && r.subgraphs[i - 1] < r.subgraphs[i])) << i;
  }
  // Fewer asked, fewer kept; a chain of 8 has 2^7 cuts.
  EXPECT_EQ(fssdecom_dograph(a, 8, 10).nofdecompositions, 10);
  Adjacency chain = {};
  for (int i = 0; i + 1 < 8; ++i) chain[i][i + 1] = chain[i + 1][i] = 1;
  r = fssdecom_dograph(chain, 8, 2000);
  // The connected groups of a chain are its unbroken runs, 8 * 9 / 2 = 36.
  EXPECT_EQ(r.nofsubgraphs, 36);
  EXPECT_EQ(r.nofdecompositions, 128);
}

TEST_F(Fssatoms, OutOfRangeIsAFailedCheck) {
  Adjacency a = {};
  // Pairs of atom count and limit, each just outside what is accepted: 0 and 9 atoms, then limits
  // of 0 and 2001. The test above uses 8 atoms and a limit of 2000.
  for (const auto& c : std::vector<std::pair<int, int>>{{0, 10}, {9, 10}, {3, 0}, {3, 2001}}) {
    const int n = c.first, most = c.second;
    EXPECT_TRUE(FailsCheck([&] { fssdecom_dograph(a, n, most); })) << n << " " << most;
  }
  // No atom has been made in this test, so even index 0 is out of range.
  EXPECT_TRUE(FailsCheck([] { fssatoms_getatom(0); }));
  EXPECT_TRUE(FailsCheck([] { fssatoms_getbbox(-1); }));
}

TEST_F(Fssatoms, AtomsAndPairs) {
  // More than one store's room, every image owned by the store.
  for (int i = 0; i < 1500; ++i) {
    // The second tag repeats the index, so a record that moved or was mixed up when the store grew
    // would show.
    shaperecord s = {10 + i, 20, 3, 4, nullptr, 2, i};
    getmemforimage(&s);
    const int kind = i % 3;
    // The return value is the new atom's index, counted from 0 in order of making.
    EXPECT_EQ(fssatoms_makefromlnhbss(s.top, s.left, s.height, s.width, s.image, 2, i, kind == 2 ? 50000 : 700,
                                      kind),
              i);
  }
  EXPECT_EQ(fssatoms_nofatoms(), 1500);
  const fssatom a = fssatoms_getatom(1201);
  EXPECT_EQ(a.top, 1211);
  EXPECT_EQ(a.tag2, 1201);
  EXPECT_EQ(a.index, 1201);
  EXPECT_EQ(a.kind, 1);
  // Right and bottom are exclusive: 20 + 4 = 24 and 1211 + 3 = 1214.
  const geometry_box b = fssatoms_getbbox(1201);
  EXPECT_EQ(b.left, 20);
  EXPECT_EQ(b.right, 24);
  EXPECT_EQ(b.bottom, 1214);
  // Kinds cycle through 0, 1 and 2 with the index, so atom 1 has kind 1 and atom 2 has kind 2.
  EXPECT_TRUE(fssatoms_issinglelnh(1));
  EXPECT_FALSE(fssatoms_issinglelnh(2));
  EXPECT_EQ(fssatoms_getshape(7).index, 7);

  // Pair (i + 10, i) costs i, so any cost can be told from its indexes: (1100, 1090) costs 1090.
  for (int i = 0; i < 1200; ++i) fssatoms_addlnhpair(i + 10, i, i);
  fssatoms_addlnhpair(5, 9, 321);
  EXPECT_TRUE(fssatoms_islnhpair(5, 9));
  // Pairs are ordered. The reverse of a stored pair is absent, and asking for its cost is a failed
  // check, so callers must test with fssatoms_islnhpair first.
  EXPECT_FALSE(fssatoms_islnhpair(9, 5));
  EXPECT_EQ(fssatoms_getlnhpaircost(5, 9), 321);
  EXPECT_EQ(fssatoms_getlnhpaircost(1100, 1090), 1090);
  EXPECT_TRUE(FailsCheck([] { fssatoms_getlnhpaircost(9, 5); }));
  // A later addition is found too (the table is sorted again).
  fssatoms_addlnhpair(0, 1, 5);
  EXPECT_EQ(fssatoms_getlnhpaircost(0, 1), 5);
  fssatoms_tidyup();
  EXPECT_EQ(fssatoms_nofatoms(), 0);
  // Tidying empties the pair table along with the atoms, and a lookup in the empty table simply
  // answers no.
  EXPECT_FALSE(fssatoms_islnhpair(5, 9));
}

}  // namespace
