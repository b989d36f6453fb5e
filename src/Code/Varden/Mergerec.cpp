// mergerec: the merge queue of the merger.
#include <climits>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Merger.h"

namespace {

// Keeps clusters in a binary min-heap ordered by cost, next to a table with one record per
// cluster. Heap slot and heappos are written together by place, so a cluster is found in the heap
// without a search when it is changed or deleted. Inserting or changing a cluster that has a
// neighbour also enters it in that neighbour's owners list, which mergerec_remove hands out. The
// state is the module's own: mergerec_init comes before the first insert, and mergerec_tidyup
// before the next mergerec_init.
struct NeighbourRecord {
  int neighbour;
  int cost;
  int* owners;  // plain allocator; `nofowners` used of `roomforowners`
  int nofowners;
  int roomforowners;
  int heappos;  // -1 when not queued
};

NeighbourRecord* records = nullptr;  // n records and the sentinel
int nofrecords = 0;
int* heap = nullptr;  // heap[0] is the sentinel; 1-based
int heapsize = 0;
// The owners handed out by the last remove. Kept here, not by the caller,
// so that a run abandoned in the middle of a merge leaves nothing behind.
int* removedowners = nullptr;
int roomforremoved = 0;

int costat(int pos) { return records[heap[pos]].cost; }

void place(int pos, int cluster) {
  heap[pos] = cluster;
  records[cluster].heappos = pos;
}

// Moves dearer or equal parents down until the cluster fits, so it passes others of the same cost.
// With costs 2, 5, 3 in slots 1 to 3, a 1 put in slot 4 pushes 5 to slot 4 and 2 to slot 2, giving
// 1, 2, 3, 5.
void siftup(int pos) {
  int cluster = heap[pos];
  // The sentinel (cost INT_MIN) stops the climb at the root.
  while (pos > 1 && costat(pos / 2) >= records[cluster].cost) {
    place(pos, heap[pos / 2]);
    pos /= 2;
  }
  place(pos, cluster);
}

void siftdown(int pos) {
  int cluster = heap[pos];
  for (;;) {
    int child = 2 * pos;
    if (child > heapsize) break;
    if (child + 1 <= heapsize && costat(child + 1) < costat(child)) ++child;
    if (!(costat(child) < records[cluster].cost)) break;
    place(pos, heap[child]);
    pos = child;
  }
  place(pos, cluster);
}

void addowner(int cluster, int owner) {
  NeighbourRecord& r = records[cluster];
  if (r.nofowners == r.roomforowners) {
    int room = r.roomforowners == 0 ? 4 : r.roomforowners * 2;
    // Room goes 4, 8, 16 and so on; the bound keeps room * 4 bytes within an int.
    tm_insist(room < INT_MAX / 4);
    if (!sheapmem_extend(&r.owners, room * 4)) return;
    r.roomforowners = room;
  }
  r.owners[r.nofowners++] = owner;
}

void clearowners(NeighbourRecord& r) {
  sheapmem_free(&r.owners);
  r.nofowners = r.roomforowners = 0;
}

void checkcluster(int cluster) { tm_insist(records != nullptr && cluster >= 0 && cluster < nofrecords); }

}  // namespace

void mergerec_init(int n) {
  // A second queue cannot start over a live one, and the bound on n keeps the table's size in
  // bytes within an int.
  tm_insist(n >= 0 && records == nullptr && n < INT_MAX / 32);
  nofrecords = n;
  heapmem_zalloc(&records, (n + 1) * static_cast<int>(sizeof(NeighbourRecord)));
  heapmem_zalloc(&heap, (n + 1) * 4);
  for (int i = 0; i <= n; ++i) {
    records[i].neighbour = -1;
    records[i].heappos = -1;
  }
  records[n].cost = INT_MIN;  // the sentinel
  heap[0] = n;
  heapsize = 0;
}

void mergerec_insert(int cluster, int neighbour, int cost) {
  checkcluster(cluster);
  tm_insist(records[cluster].heappos < 0 && heapsize < nofrecords);
  records[cluster].neighbour = neighbour;
  records[cluster].cost = cost;
  if (neighbour >= 0) {
    checkcluster(neighbour);
    addowner(neighbour, cluster);
  }
  place(++heapsize, cluster);
  siftup(heapsize);
}

void mergerec_remove(int* cluster, int* neighbour, int* cost, int** owners) {
  tm_insist(heapsize > 0);
  int c = heap[1];
  NeighbourRecord& r = records[c];
  *cluster = c;
  *neighbour = r.neighbour;
  *cost = r.cost;
  int nn = r.neighbour >= 0 ? records[r.neighbour].nofowners : 0;
  int total = r.nofowners + nn;
  tm_insist(total < INT_MAX / 4 - 1);
  if (total + 1 > roomforremoved) {
    if (!sheapmem_extend(&removedowners, (total + 1) * 4)) return;
    roomforremoved = total + 1;
  }
  if (r.nofowners > 0) std::memcpy(removedowners, r.owners, static_cast<size_t>(r.nofowners) * 4);
  // This part can name the removed cluster itself, as insert and change enter it with its
  // neighbour.
  if (nn > 0) std::memcpy(removedowners + r.nofowners, records[r.neighbour].owners, static_cast<size_t>(nn) * 4);
  removedowners[total] = -1;
  *owners = removedowners;
  clearowners(r);
  r.heappos = -1;
  int lastcluster = heap[heapsize--];
  if (heapsize > 0 && lastcluster != c) {
    place(1, lastcluster);
    siftdown(1);
  }
}

void mergerec_freeowners(int** owners) { *owners = nullptr; }

void mergerec_delete(int cluster) {
  checkcluster(cluster);
  NeighbourRecord& r = records[cluster];
  if (r.heappos < 0) return;
  int pos = r.heappos;
  int removedcost = r.cost;
  int lastcluster = heap[heapsize--];
  if (lastcluster != cluster) {
    place(pos, lastcluster);
    // The last cluster may come from another branch, so it can be cheaper than the new slot's
    // parent as well as dearer than its children: in place of a 6, an 8 sinks and a 4 climbs.
    if (removedcost < records[lastcluster].cost)
      siftdown(pos);
    else
      siftup(pos);
  }
  r.neighbour = -1;
  r.cost = 0;
  clearowners(r);
  r.heappos = -1;
}

void mergerec_change(int cluster, int neighbour, int cost) {
  checkcluster(cluster);
  NeighbourRecord& r = records[cluster];
  tm_insist(r.heappos > 0);
  int old = r.cost;
  r.neighbour = neighbour;
  if (neighbour >= 0) {
    checkcluster(neighbour);
    // The old neighbour's list is not searched and still names this cluster, so an owners list can
    // hold clusters whose best neighbour has changed since.
    addowner(neighbour, cluster);
  }
  r.cost = cost;
  if (cost > old)
    siftdown(r.heappos);
  else
    siftup(r.heappos);
}

int mergerec_score() { return heapsize > 0 ? costat(1) : INT_MAX; }

int mergerec_queued(int cluster) {
  checkcluster(cluster);
  return records[cluster].heappos > 0 ? 1 : 0;
}

void mergerec_tidyup() {
  if (records != nullptr)
    for (int i = 0; i <= nofrecords; ++i) clearowners(records[i]);
  heapmem_free(&records);
  heapmem_free(&heap);
  sheapmem_free(&removedowners);
  nofrecords = heapsize = roomforremoved = 0;
}
