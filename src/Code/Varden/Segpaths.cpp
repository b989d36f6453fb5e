// segpaths: the K best covers of a row of units through a span table.
#include "Code/Varden/Segpaths.h"

#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

namespace {

// Finds the K cheapest ways to cover a row of units with consecutive spans, by dynamic programming
// over positions. Each position keeps a list of its best covers, cheapest first and closed by an
// end mark, merged from the lists of the positions one span back. The covers of the last position
// are then traced back and written as fragment boundaries. The working arrays are shared by the
// whole file and freed on entry and at the end, so calls must not overlap.
struct pathstep {
  int16_t prevrank;
  int16_t spans;
  int8_t lastspan;
  int cost;
};

pathstep* segpathsteps = nullptr;
int* prevpaths = nullptr;      // next rank of each source
int* laststepcosts = nullptr;  // combined cost of each source
int16_t* walk = nullptr;

// The cap below the end mark keeps a costly span usable, and lets a step cost and a path cost
// below the mark be added without overflowing an int.
int stepcost(const spanrec& s) {
  const int64_t c = int64_t(s.joincost) + s.widthcost + s.extracost;
  return c >= SEGPATHS_ENDMARK ? SEGPATHS_ENDMARK - 1 : int(c);
}

}  // namespace

void segpaths_setupset(pathset* set, int maxspans, int slots) {
  segpaths_freeset(set);
  set->maxspans = maxspans;
  set->nofslots = slots;
  set->nofpaths = 0;
  heapmem_zalloc(&set->paths, int(sizeof(segpath)) * slots);
  // A path of k spans has k + 1 boundaries of two bytes.
  for (int i = 0; i < slots; ++i) heapmem_zalloc(&set->paths[i].boundaries, 2 * (maxspans + 1));
}

// A zero-initialised set is accepted, which is why segpaths_setupset can call this first.
void segpaths_freeset(pathset* set) {
  if (set->paths != nullptr) {
    for (int i = 0; i < set->nofslots; ++i) heapmem_free(&set->paths[i].boundaries);
    heapmem_free(&set->paths);
  }
  set->nofslots = 0;
  set->nofpaths = 0;
  set->maxspans = 0;
}

void segpaths_find(pathset* set, const spanrec* table, int n, int L, int K, int M) {
  tm_insist(set != nullptr && set->paths != nullptr && table != nullptr && n > 0 && L > 1 && K > 0 && M > 0 &&
            set->maxspans >= M && set->nofslots >= K);
  segpaths_tidyup();
  const int stride = K + 1;
  heapmem_zalloc(&segpathsteps, int(sizeof(pathstep)) * (n + 1) * stride);
  heapmem_zalloc(&prevpaths, 4 * L);
  heapmem_zalloc(&laststepcosts, 4 * L);
  heapmem_zalloc(&walk, 2 * (n + 1));
  auto at = [&](int pos, int rank) -> pathstep& { return segpathsteps[size_t(pos) * stride + rank]; };
  at(0, 0) = {0, 0, 0, 0};
  // Position 0 has one cover, the empty one, so its list ends at rank 1.
  at(0, 1).cost = SEGPATHS_ENDMARK;
  for (int i = 1; i <= n; ++i) {
    const int s0 = i - L > 0 ? i - L : 0;
    const int nsrc = i - s0;
    for (int k = 0; k < nsrc; ++k) {
      const int s = s0 + k;
      // Row is span length less one, column is the first unit: with n = 3, units 1 and 2 are
      // record 1 * 3 + 1 = 4.
      const spanrec& span = table[size_t(i - s - 1) * n + s];
      prevpaths[k] = 0;
      const int base = at(s, 0).cost;
      laststepcosts[k] = base >= SEGPATHS_ENDMARK ? SEGPATHS_ENDMARK : stepcost(span) + base;
      if (laststepcosts[k] > SEGPATHS_ENDMARK) laststepcosts[k] = SEGPATHS_ENDMARK;
    }
    int made = 0;
    // A merge of sorted lists: take the cheapest source, then move that source on to its next
    // rank. On equal cost the earliest start wins, that is, the longest last span.
    while (made < K) {
      int best = 0;
      for (int k = 1; k < nsrc; ++k)
        if (laststepcosts[k] < laststepcosts[best]) best = k;
      if (laststepcosts[best] >= SEGPATHS_ENDMARK) break;
      const int s = s0 + best;
      const pathstep& src = at(s, prevpaths[best]);
      const int spans = src.spans + 1;
      if (spans >= M) break;
      at(i, made) = {int16_t(prevpaths[best]), int16_t(spans), int8_t(i - s), laststepcosts[best]};
      ++made;
      ++prevpaths[best];
      const int next = prevpaths[best] <= K ? at(s, prevpaths[best]).cost : SEGPATHS_ENDMARK;
      if (prevpaths[best] >= stride || next >= SEGPATHS_ENDMARK) {
        laststepcosts[best] = SEGPATHS_ENDMARK;
      } else {
        const spanrec& span = table[size_t(i - s - 1) * n + s];
        const int64_t c = int64_t(stepcost(span)) + next;
        laststepcosts[best] = c >= SEGPATHS_ENDMARK ? SEGPATHS_ENDMARK : int(c);
      }
    }
    // The spare rank in the stride leaves room for this mark even when K covers were made.
    at(i, made).cost = SEGPATHS_ENDMARK;
  }
  int found = 0;
  for (int r = 0; r < K && at(n, r).cost < SEGPATHS_ENDMARK; ++r) {
    segpath& p = set->paths[found];
    const int spans = at(n, r).spans;
    tm_insist(spans <= set->maxspans);
    // Span lengths, from the last back to position 0.
    int pos = n, rank = r, k = spans;
    // The trace runs backwards, so the lengths are stored from the end of walk and come out in
    // reading order.
    while (k > 0) {
      const pathstep& st = at(pos, rank);
      walk[--k] = int16_t(st.lastspan);
      pos -= st.lastspan;
      rank = st.prevrank;
      tm_insist(pos >= 0);
    }
    tm_insist(pos == 0 && rank == 0);
    p.nofspans = spans;
    p.cost = at(n, r).cost;
    int unit = 0;
    p.boundaries[0] = int16_t(table[0].firstfrag);
    for (int j = 0; j < spans; ++j) {
      unit += walk[j];
      // The one-unit record of the last unit in the span gives its end fragment, so boundaries are
      // in fragments even when the units are letters.
      p.boundaries[j + 1] = int16_t(table[unit - 1].endfrag);
    }
    ++found;
  }
  set->nofpaths = found;
  segpaths_tidyup();
}

void segpaths_tidyup() {
  heapmem_free(&segpathsteps);
  heapmem_free(&prevpaths);
  heapmem_free(&laststepcosts);
  heapmem_free(&walk);
}
