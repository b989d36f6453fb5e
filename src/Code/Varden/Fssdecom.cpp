// fssdecom: see Fssdecom.h.
#include "Code/Varden/Fssdecom.h"

#include <climits>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

namespace {

// Masks of one size lie together: size s occupies firstofsize[s] up to, but not including,
// firstofsize[s + 1]. Eight atoms have at most 255 non-empty masks, so the 512 places suffice.
int32_t subgraphs[FSSDECOM_MAXSUBGRAPHS];
int nofsubgraphs = 0;
int firstofsize[FSSDECOM_MAXATOMS + 2];
fssdecomposition* decompositions = nullptr;  // tracked, kept between calls
int nofdecompositions = 0;
int mostdecompositions = 0;
int fullmask = 0;
fssdecomposition current;

int compareints(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Appends every mask of one atom more that grows a mask of [from, to)
// along an edge. A mask met before is not appended again, so that
// repeats never take the room of new masks (8 mutual neighbours grow 840
// masks of four atoms, 70 of them different).
void makesubgraphsfrom(const unsigned char adjacency[][FSSDECOM_MAXATOMS], int n, int from, int to) {
  // The table has one entry for each possible mask of eight atoms. It can be local to one call
  // because a call yields masks of a single size, which no other call produces.
  bool seen[1 << FSSDECOM_MAXATOMS] = {};
  for (int k = from; k < to; ++k) {
    const int32_t m = subgraphs[k];
    for (int i = 0; i < n; ++i) {
      if (!(m & (1 << i))) continue;
      for (int j = 0; j < n; ++j) {
        // The edge is read from the atom inside the mask to the one outside, so the matrix has to
        // be symmetric for masks to grow both ways along it.
        if ((m & (1 << j)) || adjacency[i][j] == 0) continue;
        const int32_t grown = m | (1 << j);
        if (seen[grown] || nofsubgraphs >= FSSDECOM_MAXSUBGRAPHS) continue;
        seen[grown] = true;
        subgraphs[nofsubgraphs++] = grown;
      }
    }
  }
}

// Size s is grown from the finished masks of size s - 1. For a chain 0-1-2 the singles are 1, 2,
// 4, the pairs 3 and 6, and the triple 7; mask 5 is missing because atoms 0 and 2 do not touch.
void findconnectedsubgraphs(const unsigned char adjacency[][FSSDECOM_MAXATOMS], int n) {
  nofsubgraphs = 0;
  for (int i = 0; i < n; ++i) subgraphs[nofsubgraphs++] = 1 << i;
  firstofsize[0] = firstofsize[1] = 0;
  firstofsize[2] = nofsubgraphs;
  for (int s = 2; s <= n; ++s) {
    const int from = firstofsize[s - 1], to = firstofsize[s];
    makesubgraphsfrom(adjacency, n, from, to);
    int32_t* grown = subgraphs + to;
    const int added = nofsubgraphs - to;
    std::qsort(grown, static_cast<size_t>(added), sizeof(int32_t), compareints);
    // Equal neighbours are overwritten with a value above any mask, so the second sort moves them
    // to the end, where the count below stops.
    for (int k = 1; k < added; ++k)
      if (grown[k] == grown[k - 1]) grown[k - 1] = INT32_MAX;
    std::qsort(grown, static_cast<size_t>(added), sizeof(int32_t), compareints);
    int kept = 0;
    while (kept < added && grown[kept] != INT32_MAX) ++kept;
    nofsubgraphs = to + kept;
    firstofsize[s + 1] = nofsubgraphs;
  }
}

// Depth-first search over masks disjoint from what is covered. Continuing after the last index
// lists a cut once, with increasing indices. The chain 0-1-2, with masks 1, 2, 4, 3, 6, 7, gives
// the index lists (0,1,2), (0,4), (2,3) and (5).
void addsubgraphtodecomp(int depth, int after, int covered) {
  for (int k = after + 1; k < nofsubgraphs; ++k) {
    if (subgraphs[k] & covered) continue;
    current.subgraph[depth] = k;
    const int now = covered | subgraphs[k];
    if (now == fullmask) {
      // Cuts met after the limit are not stored. Eight mutual neighbours have 4,140 cuts, so even
      // the largest limit can be reached.
      if (nofdecompositions < mostdecompositions) {
        current.nofsubgraphs = depth + 1;
        fssdecomposition& d = decompositions[nofdecompositions++];
        // Cleared first so that the places past the last subgraph read as zero; the shared scratch
        // record may still hold indices from a deeper branch.
        d = {};
        d.nofsubgraphs = depth + 1;
        for (int i = 0; i <= depth; ++i) d.subgraph[i] = current.subgraph[i];
      }
    } else if (depth + 1 < FSSDECOM_MAXATOMS) {
      addsubgraphtodecomp(depth + 1, k, now);
    }
  }
}

}  // namespace

// The single atoms are subgraphs whatever the edges are, so at least one cut is always found, even
// for a graph without edges.
fssdecomresult fssdecom_dograph(const unsigned char adjacency[][FSSDECOM_MAXATOMS], int n, int most) {
  tm_insist(n > 0 && n <= FSSDECOM_MAXATOMS && most > 0 && most <= FSSDECOM_MAXDECOMPOSITIONS);
  tm_insist(adjacency != nullptr);
  // Allocated once at the largest size whatever most is, so a later call with a higher limit needs
  // no growth.
  if (decompositions == nullptr)
    heapmem_zalloc(&decompositions, FSSDECOM_MAXDECOMPOSITIONS * static_cast<int>(sizeof(fssdecomposition)));
  for (int32_t& m : subgraphs) m = 0;
  for (int& f : firstofsize) f = 0;
  current = {};
  fullmask = (1 << n) - 1;
  findconnectedsubgraphs(adjacency, n);
  nofdecompositions = 0;
  mostdecompositions = most;
  addsubgraphtodecomp(0, -1, 0);
  return {nofsubgraphs, subgraphs, nofdecompositions, decompositions, -1};
}

// Results handed out earlier point into these arrays, so they must not be used after this.
void fssdecom_tidyup() {
  heapmem_free(&decompositions);
  nofsubgraphs = nofdecompositions = 0;
}
