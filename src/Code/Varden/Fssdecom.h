// fssdecom: the ways of cutting a small cluster of atoms into symbols.
//
// For n <= 8 atoms and their neighbour graph (row i, column j non-zero when
// atoms i and j are neighbours), every connected subgraph as a bit mask
// (bit i = atom i), ordered by size and then by mask value, and every
// decomposition: a cut of the whole cluster into connected subgraphs,
// listed as increasing subgraph indices, met in lexicographic order of those
// lists. Only the first `most` decompositions are kept (the count returned
// is the number kept).
//
// The arrays are the module's and stay valid until the next call; n or most
// out of range (0 < n <= 8, 0 < most <= 2,000) is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FSSDECOM_H
#define TALLOWMERE_CODE_VARDEN_FSSDECOM_H

#include <cstdint>

enum {
  FSSDECOM_MAXATOMS = 8,
  FSSDECOM_MAXSUBGRAPHS = 512,
  FSSDECOM_MAXDECOMPOSITIONS = 2000,
};

struct fssdecomposition {
  int32_t nofsubgraphs;                 // 1 to 8
  int32_t subgraph[FSSDECOM_MAXATOMS];  // indices into the masks, increasing
};

struct fssdecomresult {
  int32_t nofsubgraphs;
  const int32_t* subgraphs;  // masks
  int32_t nofdecompositions;
  const fssdecomposition* decompositions;
  int32_t best;  // -1 until a caller chooses
};

fssdecomresult fssdecom_dograph(const unsigned char adjacency[][FSSDECOM_MAXATOMS], int n, int most);
void fssdecom_tidyup();

#endif
