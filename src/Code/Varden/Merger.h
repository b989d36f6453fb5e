// merger, mergerec: agglomerative clustering of the caller's records.
//
// Every record starts as a cluster of its own; the cheapest pair of
// neighbouring clusters (found through a range grid over the clusters'
// positions) is merged again and again while its cost is below a limit.
// One clustering exists at a time (module state); merger_tidyup ends it.
//
// A cluster is a chain of nodes from its first node; callbacks get first
// nodes (order gets records). A first node whose `last` is -1 is no longer
// the first node of a live cluster.
//
//   cost(a, b)   the cost of merging b into a; lower is better; INT_MAX never.
//                Only the least cost of a's candidates matters: a cost may
//                answer INT_MAX for any pair costing merger_costbound() or
//                more (the least found so far among a's candidates)
//   merge(a, b)  combines b's record into a's (the caller's data)
//   position(a)  the cluster's point (grange_packpoint), inside the extent of
//                the first positions
//   box(a)       where a's neighbour candidates lie, upper bounds excluded
//   order(A, B)  optional: keeps each cluster's items sorted (< 0: A first)
#ifndef TALLOWMERE_CODE_VARDEN_MERGER_H
#define TALLOWMERE_CODE_VARDEN_MERGER_H

#include <cstdint>

struct mergernode {
  void* record;
  int32_t next;  // next node of the same cluster, or -1
  int32_t last;  // last node of the cluster (first nodes only); -1: not live
};

struct merger_box {
  int x0, y0, x1, y1;
};

using merger_costfn = int (*)(const mergernode* a, const mergernode* b);
using merger_mergefn = void (*)(mergernode* a, mergernode* b);
using merger_positionfn = uint64_t (*)(const mergernode* a);
using merger_boxfn = merger_box (*)(const mergernode* a);
using merger_orderfn = int (*)(const void* recorda, const void* recordb);

int merger_init();
void* merger_addblankcluster(int size);
void merger_addcluster(void* record);
int merger_merge(merger_costfn cost, merger_mergefn merge, merger_positionfn position, merger_boxfn box,
                 merger_orderfn order, int cellwidth, int cellheight, int limit);
void merger_full(merger_costfn cost, merger_positionfn position, merger_boxfn box, int cellwidth, int cellheight);
int merger_iterate(merger_costfn cost, merger_mergefn merge, merger_boxfn box, merger_orderfn order, int limit);
void merger_rejig(merger_costfn cost, merger_boxfn box);
void merger_visitclusters(void (*visit)(mergernode* first));
void merger_weedclusters(int (*keep)(const mergernode* first));
int merger_getnofclusters();
// While a cost function runs: what a pair must cost less than to be taken
// (INT_MAX outside a search for a cluster's neighbour).
int merger_costbound();
void merger_getclusterindices(int* out);
mergernode* merger_clusterfromindex(int index);
void merger_deletecluster(int index);
int merger_getclustersize(const mergernode* first);
void merger_tidyup();

// The merge queue: a binary min-heap of clusters keyed by the cost of their
// best neighbour, with the owners of every cluster (the clusters whose best
// neighbour it is).
void mergerec_init(int n);
void mergerec_insert(int cluster, int neighbour, int cost);
// Takes the cheapest cluster; *owners lists the cluster's owners then its
// neighbour's, ended by -1, valid until the next remove or
// mergerec_freeowners (which lets go of it).
void mergerec_remove(int* cluster, int* neighbour, int* cost, int** owners);
void mergerec_freeowners(int** owners);
void mergerec_delete(int cluster);
void mergerec_change(int cluster, int neighbour, int cost);
int mergerec_score();  // INT_MAX when empty
int mergerec_queued(int cluster);
void mergerec_tidyup();

#endif
