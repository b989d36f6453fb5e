// merger: the clustering, over the range grid and the merge queue.
#include "Code/Varden/Merger.h"

#include <climits>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"

namespace {

// Pointers added to the record table at each growth.
constexpr int kRecordStep = 5000;
// Entries in nbrsout, which merger_init allocates at 4 bytes each. A box search that finds more is
// cut to this many, and the rest are not costed.
constexpr int kNeighbourBuffer = 3000;

void** infofieldsFM = nullptr;  // plain allocator
int nofinfofields = 0;
int nofinfofieldstheresroomfor = 0;
int freeinfofields = 0;
bool underway = false;

// One node per record, and a cluster is known by the index of its first item. A merged-away node
// stays in place with its record, linked through next into the survivor's chain.
mergernode* clustersinmge = nullptr;
int nofclustersinmgearray = 0;
int nofclusters = 0;
uint32_t* mergergp = nullptr;
int* nbrsout = nullptr;
merger_positionfn clusterpositionfunc = nullptr;
int costbound = INT_MAX;  // the least cost found so far in findnbrforcluster

uint64_t gridpoint(int cluster) { return clusterpositionfunc(&clustersinmge[cluster]); }

// In a live cluster, last is the index of the final item of its chain. Merging, weeding and
// deleting set it to -1.
bool islive(int i) { return clustersinmge[i].last >= 0; }

void addrecord(void* record) {
  tm_insist(underway);
  if (nofinfofields == nofinfofieldstheresroomfor) {
    int room = nofinfofieldstheresroomfor + kRecordStep;
    // Keeps the byte count on the next line within an int.
    tm_insist(room < INT_MAX / 8);
    if (!sheapmem_extend(&infofieldsFM, room * static_cast<int>(sizeof(void*)))) return;
    std::memset(infofieldsFM + nofinfofieldstheresroomfor, 0, kRecordStep * sizeof(void*));
    nofinfofieldstheresroomfor = room;
  }
  infofieldsFM[nofinfofields++] = record;
}

// Costs each cluster the grid finds in a's box and keeps the cheapest. With equal costs the first
// one found wins, and with no usable neighbour the result is -1 at INT_MAX.
void findnbrforcluster(int a, merger_costfn cost, merger_boxfn box, int* neighbour, int* best) {
  *neighbour = -1;
  *best = INT_MAX;
  if (mergergp == nullptr) return;
  merger_box b = box(&clustersinmge[a]);
  int found = grange_search(&mergergp, b.x0, b.y0, b.x1, b.y1, nbrsout, kNeighbourBuffer);
  if (found > kNeighbourBuffer) found = kNeighbourBuffer;
  costbound = INT_MAX;
  for (int i = 0; i < found; ++i) {
    int n = nbrsout[i];
    if (n == a) continue;
    int c = cost(&clustersinmge[a], &clustersinmge[n]);
    if (c != INT_MAX && c < *best) {
      *best = c;
      *neighbour = n;
      // From here a cost function that reads merger_costbound may stop once its sum reaches c,
      // since only a strictly smaller cost is taken.
      costbound = c;
    }
  }
  costbound = INT_MAX;
}

// Joins n's item chain to c's.
void joinchains(int c, int n, merger_orderfn order) {
  mergernode* nodes = clustersinmge;
  // Without an order, n's chain is hung on c's tail in one step.
  if (order == nullptr) {
    nodes[nodes[c].last].next = n;
    nodes[c].last = nodes[n].last;
    return;
  }
  // The first item's index names the cluster, so nothing may need to go before it. The merge
  // callback has already run, so the order sees the records as it left them.
  tm_insist(order(nodes[c].record, nodes[n].record) <= 0);
  // c's first item stays first; every item of n's chain goes before the
  // first later item that does not compare strictly less than it.
  int p = c;
  // p only moves forward, so n's chain must itself be in order. With keys 1, 4, 6 in c and 2, 4, 5
  // in n the result is 1, 2, 4, 4, 5, 6, n's 4 coming before c's.
  int m = n;
  while (m >= 0) {
    // Saved because relinking m overwrites its next.
    int following = nodes[m].next;
    while (nodes[p].next >= 0 && order(nodes[nodes[p].next].record, nodes[m].record) < 0) p = nodes[p].next;
    nodes[m].next = nodes[p].next;
    nodes[p].next = m;
    p = m;
    m = following;
  }
  int tail = c;
  while (nodes[tail].next >= 0) tail = nodes[tail].next;
  nodes[c].last = tail;
}

}  // namespace

int merger_costbound() { return costbound; }

// Must come before records are added; a second run needs merger_tidyup first.
int merger_init() {
  tm_insist(!underway);
  underway = true;
  nofinfofields = 0;
  nofinfofieldstheresroomfor = kRecordStep;
  sheapmem_alloc(&infofieldsFM, kRecordStep * static_cast<int>(sizeof(void*)));
  std::memset(infofieldsFM, 0, kRecordStep * sizeof(void*));
  heapmem_zalloc(&nbrsout, kNeighbourBuffer * 4);
  return 1;
}

// The record is zeroed and owned here, and merger_tidyup frees it. The ownership flag covers the
// whole table, so one run should not mix this with merger_addcluster.
void* merger_addblankcluster(int size) {
  void* record = nullptr;
  heapmem_zalloc(&record, size);
  freeinfofields = 1;
  addrecord(record);
  return record;
}

// The record stays the caller's to free.
void merger_addcluster(void* record) {
  freeinfofields = 0;
  addrecord(record);
}

// Turns each record into a cluster of one item, builds the grid over their positions and queues
// each cluster with its cheapest neighbour.
void merger_full(merger_costfn cost, merger_positionfn position, merger_boxfn box, int cellwidth, int cellheight) {
  tm_insist(underway && clustersinmge == nullptr);
  tm_insist(cost != nullptr && position != nullptr && box != nullptr && cellwidth > 0 && cellheight > 0);
  int n = nofinfofields;
  clusterpositionfunc = position;
  if (n > 0) {
    tm_insist(n < INT_MAX / static_cast<int>(sizeof(mergernode)));
    heapmem_zalloc(&clustersinmge, n * static_cast<int>(sizeof(mergernode)));
  }
  for (int i = 0; i < n; ++i) clustersinmge[i] = {infofieldsFM[i], -1, i};
  nofclustersinmgearray = nofclusters = n;
  sheapmem_free(&infofieldsFM);
  nofinfofieldstheresroomfor = 0;
  if (n > 0) {
    int maxx = 0, maxy = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t p = position(&clustersinmge[i]);
      // A position packs x in the low 32 bits and y in the high ones: x 5, y 2 arrives as 2 * 2^32
      // + 5.
      int x = static_cast<int32_t>(p & 0xFFFFFFFFu), y = static_cast<int32_t>(p >> 32);
      tm_insist(x >= 0 && y >= 0 && x < INT_MAX && y < INT_MAX);
      if (x > maxx) maxx = x;
      if (y > maxy) maxy = y;
    }
    grange_init(&mergergp, gridpoint, cellwidth, cellheight, maxx + 1, maxy + 1);
    grange_build(&mergergp, n);
  }
  mergerec_init(n);
  for (int i = 0; i < n; ++i) {
    int nb, c;
    findnbrforcluster(i, cost, box, &nb, &c);
    mergerec_insert(i, nb, c);
  }
}

// Merges the cheapest queued pair while its cost is below limit, so a pair costing exactly limit
// stays apart. The score that stopped the loop is returned.
int merger_iterate(merger_costfn cost, merger_mergefn merge, merger_boxfn box, merger_orderfn order, int limit) {
  tm_insist(cost != nullptr && merge != nullptr && box != nullptr);
  while (mergerec_score() < limit) {
    int c, n, ignored;
    int* owners = nullptr;
    mergerec_remove(&c, &n, &ignored, &owners);
    tm_insist(n >= 0 && islive(c) && islive(n));
    // Both leave the grid before merge can change c's record, from which gridpoint takes the
    // position; c goes back in afterwards at its new place.
    grange_remove(&mergergp, c);
    grange_remove(&mergergp, n);
    merge(&clustersinmge[c], &clustersinmge[n]);
    joinchains(c, n, order);
    clustersinmge[n].last = -1;
    --nofclusters;
    grange_insert(&mergergp, c);
    int nb, best;
    findnbrforcluster(c, cost, box, &nb, &best);
    mergerec_insert(c, nb, best);
    mergerec_delete(n);
    // The owners list ends at a negative entry. Its clusters need a new search because c has
    // changed and n is gone; c itself was requeued above.
    for (int i = 0; owners[i] >= 0; ++i) {
      int f = owners[i];
      if (f == c || f == n || !islive(f) || !mergerec_queued(f)) continue;
      findnbrforcluster(f, cost, box, &nb, &best);
      mergerec_change(f, nb, best);
    }
    mergerec_freeowners(&owners);
  }
  return mergerec_score();
}

int merger_merge(merger_costfn cost, merger_mergefn merge, merger_positionfn position, merger_boxfn box,
                 merger_orderfn order, int cellwidth, int cellheight, int limit) {
  merger_full(cost, position, box, cellwidth, cellheight);
  return merger_iterate(cost, merge, box, order, limit);
}

// Searches again for every live cluster, so that merging can go on with another cost or box over
// the same grid.
void merger_rejig(merger_costfn cost, merger_boxfn box) {
  tm_insist(cost != nullptr && box != nullptr);
  for (int i = 0; i < nofclustersinmgearray; ++i) {
    if (!islive(i)) continue;
    int nb, best;
    findnbrforcluster(i, cost, box, &nb, &best);
    if (mergerec_queued(i))
      mergerec_change(i, nb, best);
    else
      mergerec_insert(i, nb, best);
  }
}

void merger_visitclusters(void (*visit)(mergernode*)) {
  tm_insist(visit != nullptr);
  for (int i = 0; i < nofclustersinmgearray; ++i)
    if (islive(i)) visit(&clustersinmge[i]);
}

// A weeded cluster keeps its slot and record, so other indices stay valid and merger_tidyup still
// reaches the record.
void merger_weedclusters(int (*keep)(const mergernode*)) {
  tm_insist(keep != nullptr);
  for (int i = 0; i < nofclustersinmgearray; ++i)
    if (islive(i) && keep(&clustersinmge[i]) == 0) {
      clustersinmge[i].last = -1;
      --nofclusters;
    }
}

int merger_getnofclusters() {
  int found = 0;
  for (int i = 0; i < nofclustersinmgearray; ++i) found += islive(i) ? 1 : 0;
  tm_insist(found == nofclusters);
  return found;
}

// out needs room for merger_getnofclusters() entries, filled in ascending order.
void merger_getclusterindices(int* out) {
  tm_insist(out != nullptr || nofclusters == 0);
  int k = 0;
  for (int i = 0; i < nofclustersinmgearray; ++i)
    if (islive(i)) out[k++] = i;
}

mergernode* merger_clusterfromindex(int index) {
  tm_insist(index >= 0 && index < nofclustersinmgearray);
  return &clustersinmge[index];
}

void merger_deletecluster(int index) {
  tm_insist(index >= 0 && index < nofclustersinmgearray && islive(index));
  clustersinmge[index].last = -1;
  --nofclusters;
}

// Counts from the given node to the chain's end, so pass a cluster's first item to get its full
// size.
int merger_getclustersize(const mergernode* first) {
  tm_insist(first != nullptr);
  int n = 1;
  for (int i = first->next; i >= 0; i = clustersinmge[i].next) ++n;
  return n;
}

void merger_tidyup() {
  mergerec_tidyup();
  if (freeinfofields) {
    // Merged-away nodes still hold their records, so this covers dead clusters too and must run
    // before the node array is freed.
    for (int i = 0; i < nofclustersinmgearray; ++i) heapmem_free(&clustersinmge[i].record);
    // Without a merger_full call the records are still only in this table.
    if (infofieldsFM != nullptr)
      for (int i = 0; i < nofinfofields; ++i) heapmem_free(&infofieldsFM[i]);
  }
  heapmem_free(&clustersinmge);
  heapmem_free(&nbrsout);
  sheapmem_free(&infofieldsFM);
  grange_destroy(&mergergp);
  nofinfofields = nofinfofieldstheresroomfor = 0;
  nofclustersinmgearray = nofclusters = 0;
  freeinfofields = 0;
  underway = false;
  clusterpositionfunc = nullptr;
}
