// mocgraph: see Mocgraph.h.
#include "Code/Varden/Mocgraph.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

namespace {

// Holds the candidate graph: vertices in one growing array, each with its own array of edges,
// where a joined pair is stored as two edges, one at either end. Callers name an object by type
// and index; the order kept in sorted, brought up to date at the first look-up after an addition,
// turns that into a vertex number by binary search. Deleting a vertex marks it and keeps its slot,
// so the other numbers stay valid. Neighbour queries scan the vertex's edges and take weights
// above 0 as joints. One saved copy can be made and later put back whole.
struct edge {
  int32_t nbr;
  int16_t direction;
  int32_t weight;
};

struct vertex {
  MusicObjectIndex moi;
  edge* edges;
  int32_t nofedges;
  unsigned char unsafe;
  unsigned char frozen;
  unsigned char deleted;
};

const int kStep = 1000;

vertex* vertices = nullptr;
int nofvertices = 0;
int capacity = 0;
int32_t* sorted = nullptr;  // vertex numbers by MusicObjectIndex
int sortedcapacity = 0;
// How many vertices (the first ones) `sorted` holds: vertices are added one
// at a time between look-ups, so each look-up places the few new ones into
// the order instead of sorting every vertex again.
int nofsorted = 0;
// Changes whenever vertices are added or the graph is replaced, so that a
// walk knows when its place in `sorted` still holds.
unsigned generation = 0;
vertex* saved = nullptr;
int nofsaved = 0;
bool hassaved = false;

// Ties go to the lower vertex number, because qsort promises no order for equal items.
int comparevertices(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a);
  const int32_t y = *static_cast<const int32_t*>(b);
  const int c = mocgcalc_compare(&vertices[x].moi, &vertices[y].moi);
  if (c != 0) return c;
  return x < y ? -1 : (x > y ? 1 : 0);
}

void ensuresorted() {
  if (nofsorted == nofvertices) return;
  // The room follows the capacity of the vertex array, so sorted is not reallocated for each new
  // vertex.
  if (sortedcapacity < capacity) {
    int32_t* larger = nullptr;
    heapmem_alloc(&larger, capacity * static_cast<int>(sizeof(int32_t)));
    if (nofsorted > 0) std::memcpy(larger, sorted, static_cast<size_t>(nofsorted) * sizeof(int32_t));
    heapmem_free(&sorted);
    sorted = larger;
    sortedcapacity = capacity;
  }
  // The new vertices in order among themselves, then merged from the back
  // with those already placed. Vertex numbers break ties, so the order is
  // the one sorting them all would give.
  const int fresh = nofvertices - nofsorted;
  for (int v = nofsorted; v < nofvertices; ++v) sorted[v] = v;
  if (fresh > 1) std::qsort(sorted + nofsorted, static_cast<size_t>(fresh), sizeof(int32_t), comparevertices);
  // When the first new object sorts after the last placed one, the two runs already follow on and
  // no merge is needed.
  if (nofsorted > 0 && comparevertices(&sorted[nofsorted - 1], &sorted[nofsorted]) > 0) {
    int32_t* added = nullptr;
    heapmem_alloc(&added, fresh * static_cast<int>(sizeof(int32_t)));
    std::memcpy(added, sorted + nofsorted, static_cast<size_t>(fresh) * sizeof(int32_t));
    int i = nofsorted - 1, j = fresh - 1, k = nofvertices - 1;
    // With 1, 4, 7 placed and 5, 9 new, 9 takes the last slot, 7 the one before and 5 the middle;
    // 1 and 4 already stand right. While new ones remain k is ahead of i, so a placed number is
    // moved before its slot is overwritten.
    while (j >= 0) {
      if (i >= 0 && comparevertices(&sorted[i], &added[j]) > 0)
        sorted[k--] = sorted[i--];
      else
        sorted[k--] = added[j--];
    }
    heapmem_free(&added);
  }
  nofsorted = nofvertices;
}

// The first sorted position whose object sorts after (or, when inclusive,
// not before) m.
int lowerbound(const MusicObjectIndex* m, bool strictlyafter) {
  ensuresorted();
  int lo = 0, hi = nofvertices;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = mocgcalc_compare(&vertices[sorted[mid]].moi, m);
    // With objects A, A, B in order, looking for A gives position 0, or 2 when strictlyafter is
    // set; if nothing qualifies the result is nofvertices.
    if (c < 0 || (strictlyafter && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The reference holds until a vertex is added, which may move the array, or the graph is replaced.
vertex& at(int v) {
  tm_insist(v >= 0 && v < nofvertices);
  return vertices[v];
}

edge& edgeat(int v, int i) {
  vertex& x = at(v);
  tm_insist(i >= 0 && i < x.nofedges);
  return x.edges[i];
}

int edgeto(const vertex& x, int nbr) {
  for (int i = 0; i < x.nofedges; ++i)
    if (x.edges[i].nbr == nbr) return i;
  return -1;
}

void appendedge(int v, int nbr, int direction, int weight) {
  vertex& x = vertices[v];
  // A second edge to the same neighbour is ignored, so the first direction and weight stand.
  if (edgeto(x, nbr) >= 0) return;
  const int size = static_cast<int>(sizeof(edge));
  if (x.edges == nullptr)
    heapmem_alloc(&x.edges, size);
  else
    heapmem_extendarray(&x.edges, size, x.nofedges, x.nofedges + 1);
  x.edges[x.nofedges].nbr = nbr;
  x.edges[x.nofedges].direction = static_cast<int16_t>(direction);
  x.edges[x.nofedges].weight = weight;
  ++x.nofedges;
}

// Removes every edge of v to nbr, keeping the order of the rest.
void dropedges(int v, int nbr) {
  vertex& x = vertices[v];
  int kept = 0;
  for (int i = 0; i < x.nofedges; ++i)
    if (x.edges[i].nbr != nbr) x.edges[kept++] = x.edges[i];
  x.nofedges = kept;
  if (kept == 0) heapmem_free(&x.edges);
}

void freevertices(vertex** array, int count) {
  if (*array == nullptr) return;
  for (int v = 0; v < count; ++v) heapmem_free(&(*array)[v].edges);
  heapmem_free(array);
}

// Copies count vertices with fresh edge arrays into the empty *to.
void copyvertices(vertex** to, const vertex* from, int count, int room) {
  heapmem_zalloc(to, room * static_cast<int>(sizeof(vertex)));
  // The struct copy brings the edge pointer along, so it is cleared and a new array made;
  // otherwise both copies would own, and free, the same edges.
  for (int v = 0; v < count; ++v) {
    (*to)[v] = from[v];
    (*to)[v].edges = nullptr;
    if (from[v].nofedges > 0) {
      const int bytes = from[v].nofedges * static_cast<int>(sizeof(edge));
      heapmem_alloc(&(*to)[v].edges, bytes);
      std::memcpy((*to)[v].edges, from[v].edges, static_cast<size_t>(bytes));
    }
  }
}

// The position in v's edges of the least-weight joint that passes test;
// -1 when none.
template <class Test>
int closestjoint(int v, Test test) {
  const vertex& x = vertices[v];
  int best = -1;
  for (int i = 0; i < x.nofedges; ++i) {
    const edge& e = x.edges[i];
    if (e.weight <= 0 || !test(e)) continue;
    // On equal weights the edge stored first wins.
    if (best < 0 || e.weight < x.edges[best].weight) best = i;
  }
  return best;
}

bool matches(const edge& e, int nbrtype, int direction) {
  return vertices[e.nbr].moi.type == nbrtype && (direction == MOCGRAPH_ANYDIRECTION || e.direction == direction);
}

}  // namespace

int mocgraph_addvertex(int type, int index) {
  tm_insist(type >= 0);
  const int size = static_cast<int>(sizeof(vertex));
  if (vertices == nullptr) {
    heapmem_zalloc(&vertices, kStep * size);
    capacity = kStep;
  } else if (nofvertices == capacity) {
    heapmem_extendarray(&vertices, size, capacity, capacity + kStep);
    capacity += kStep;
  }
  vertex& x = vertices[nofvertices];
  x.moi.type = type;
  x.moi.index = index;
  x.edges = nullptr;
  x.nofedges = 0;
  x.unsafe = x.frozen = x.deleted = 0;
  ++generation;
  return nofvertices++;
}

// Finds deleted vertices too, so a caller that cares must test the mark as mocgraph_islive does.
// Of several vertices for one object it gives the lowest number.
int mocgraph_findvertex(int type, int index) {
  const MusicObjectIndex m{type, index};
  const int k = lowerbound(&m, false);
  if (k < nofvertices && mocgcalc_compare(&vertices[sorted[k]].moi, &m) == 0) return sorted[k];
  return -1;
}

int mocgraph_vertexfrommoi(int type, int index) {
  const int v = mocgraph_findvertex(type, index);
  tm_insist(v >= 0);
  return v;
}

void mocgraph_deletevertex(int type, int index, int removeobject) {
  const int v = mocgraph_vertexfrommoi(type, index);
  if (vertices[v].deleted) return;
  // The neighbours lose their edges to v, while v's own array stays as it is: the loop is reading
  // it, and dropedges changes the other vertex's array, as mocgraph_addedge refuses to join a
  // vertex to itself.
  for (int i = 0; i < vertices[v].nofedges; ++i) dropedges(vertices[v].edges[i].nbr, v);
  if (removeobject) mocgcalc_removeobject(type, index);
  vertices[v].deleted = 1;
}

int mocgraph_nofvertices() {
  int n = 0;
  for (int v = 0; v < nofvertices; ++v) n += vertices[v].deleted ? 0 : 1;
  return n;
}

// Counts deleted vertices as well, so it is the upper bound for walking vertex numbers;
// mocgraph_nofvertices leaves them out.
int mocgraph_vertexcount() { return nofvertices; }

void mocgraph_visitvertices(void (*visitor)(int vertex, void* data), void* data) {
  ensuresorted();
  int k = 0;
  for (;;) {
    if (k >= nofvertices) return;
    const int v = sorted[k];
    // A copy, because the visitor may add vertices and so move the array.
    const MusicObjectIndex last = vertices[v].moi;
    const unsigned before = generation;
    if (!vertices[v].deleted) visitor(v, data);
    // The visitor may add or delete. Deleting leaves the order as it was:
    // the next object is the next one along. After an addition it is
    // looked up again.
    if (generation == before) {
      ++k;
      while (k < nofvertices && mocgcalc_compare(&vertices[sorted[k]].moi, &last) == 0) ++k;
    } else {
      // An object added during the walk is visited if it sorts after the current one: at (2, 5), a
      // new (2, 7) is still to come and a new (1, 9) is passed by.
      k = lowerbound(&last, true);
    }
  }
}

int mocgraph_vertexisdeleted(int v) { return at(v).deleted; }
void mocgraph_markunsafelnh(int v) { at(v).unsafe = 1; }
void mocgraph_marksafelnh(int v) { at(v).unsafe = 0; }
int mocgraph_vertexisunsafelnh(int v) { return at(v).unsafe; }
void mocgraph_markfrozen(int v) { at(v).frozen = 1; }
void mocgraph_markunfrozen(int v) { at(v).frozen = 0; }
int mocgraph_vertexisfrozen(int v) { return at(v).frozen; }
void mocgraph_unfreezeallvertices() {
  for (int v = 0; v < nofvertices; ++v) vertices[v].frozen = 0;
}

MusicObjectIndex mocgraph_vertexmoi(int v) { return at(v).moi; }
int mocgraph_vertexnofedges(int v) { return at(v).nofedges; }
// i is a place in v's edge array; dropping an edge closes the gap, so later places shift down by
// one.
int mocgraph_getnbr(int v, int i) { return edgeat(v, i).nbr; }
int mocgraph_getedgeweight(int v, int i) { return edgeat(v, i).weight; }
int mocgraph_getedgejointdirection(int v, int i) { return edgeat(v, i).direction; }

int mocgraph_getreverseedgejointdirection(int v, int i) {
  const int nbr = edgeat(v, i).nbr;
  const int back = edgeto(at(nbr), v);
  tm_insist(back >= 0);
  return vertices[nbr].edges[back].direction;
}

// Gives the weight whatever its sign, so an edge of weight 0, which the joint queries pass over,
// still shows up here.
int mocgraph_getedgeweightbetween(int a, int b) {
  at(b);
  const int i = edgeto(at(a), b);
  return i < 0 ? -1 : vertices[a].edges[i].weight;
}

void mocgraph_addedge(int typea, int indexa, int directiona, int typeb, int indexb, int directionb, int weight) {
  const int a = mocgraph_vertexfrommoi(typea, indexa);
  const int b = mocgraph_vertexfrommoi(typeb, indexb);
  tm_insist(a != b);
  appendedge(a, b, directiona, weight);
  appendedge(b, a, directionb, weight);
}

void mocgraph_deleteedgebetweenvtcs(int a, int b) {
  at(a);
  at(b);
  dropedges(a, b);
  dropedges(b, a);
}

void mocgraph_deleteedgebetweenmois(int typea, int indexa, int typeb, int indexb) {
  mocgraph_deleteedgebetweenvtcs(mocgraph_vertexfrommoi(typea, indexa), mocgraph_vertexfrommoi(typeb, indexb));
}

int mocgraph_closestmatchingnbr(int type, int index, int nbrtype, int direction) {
  const int v = mocgraph_vertexfrommoi(type, index);
  const int i = closestjoint(v, [&](const edge& e) { return matches(e, nbrtype, direction); });
  return i < 0 ? -1 : vertices[vertices[v].edges[i].nbr].moi.index;
}

int mocgraph_allmatchingnbrs(int type, int index, int nbrtype, int direction, int* list, int room) {
  const int v = mocgraph_vertexfrommoi(type, index);
  int n = 0;
  for (int i = 0; i < vertices[v].nofedges && n < room; ++i) {
    const edge& e = vertices[v].edges[i];
    // Results come in stored edge order, not by weight, and the search stops once room entries are
    // filled.
    if (e.weight > 0 && matches(e, nbrtype, direction)) list[n++] = vertices[e.nbr].moi.index;
  }
  return n;
}

MusicObjectIndex mocgraph_closestacceptablenbr(int type, int index, int (*accept)(int type, int index, int direction)) {
  const int v = mocgraph_vertexfrommoi(type, index);
  // accept runs while references into the vertex and edge arrays are held, so it must not add
  // vertices or edges.
  const int i = closestjoint(v, [&](const edge& e) {
    const MusicObjectIndex& m = vertices[e.nbr].moi;
    return accept(m.type, m.index, e.direction) != 0;
  });
  if (i < 0) return MusicObjectIndex{-1, -1};
  return vertices[vertices[v].edges[i].nbr].moi;
}

int mocgraph_islive(int type, int index) {
  // Without a graph every object counts as live; once there are vertices, an object not among them
  // does not.
  if (nofvertices == 0) return 1;
  const int v = mocgraph_findvertex(type, index);
  return v >= 0 && !vertices[v].deleted ? 1 : 0;
}

void mocgraph_savecopy() {
  tm_insist(!hassaved);
  if (nofvertices > 0) copyvertices(&saved, vertices, nofvertices, nofvertices);
  nofsaved = nofvertices;
  hassaved = true;
}

void mocgraph_restorecopy() {
  tm_insist(hassaved);
  // Deleting keeps a vertex's slot, so the count does not shrink after a save and the copy fits
  // within capacity.
  tm_insist(nofsaved <= nofvertices);
  freevertices(&vertices, nofvertices);
  if (nofsaved > 0) copyvertices(&vertices, saved, nofsaved, capacity);
  if (vertices == nullptr) capacity = 0;
  nofvertices = nofsaved;
  // The old order may hold numbers past the restored count, so it is rebuilt from nothing at the
  // next look-up.
  nofsorted = 0;
  ++generation;
  freevertices(&saved, nofsaved);
  nofsaved = 0;
  hassaved = false;
}

int mocgraph_hassavedcopy() { return hassaved ? 1 : 0; }

void mocgraph_tidyup() {
  freevertices(&vertices, nofvertices);
  freevertices(&saved, nofsaved);
  heapmem_free(&sorted);
  nofvertices = capacity = nofsaved = sortedcapacity = nofsorted = 0;
  // A walk still running then looks up its place again, finds no vertices and ends.
  ++generation;
  hassaved = false;
}
