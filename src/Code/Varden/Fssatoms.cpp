// fssatoms: see Fssatoms.h.
#include "Code/Varden/Fssatoms.h"

#include <cstdlib>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

namespace {

// The order of first and second matters: the lookup compares them in that order, so (a, b) does
// not answer for (b, a).
struct lnhpair {
  int32_t first, second, cost;
};

// An atom's index is its position here. The array may move when it grows, so callers keep indices,
// and getatom hands out a copy of the record.
fssatom* fssatoms = nullptr;
int noffssatoms = 0;
int noffssatomstheresroomfor = 0;

lnhpair* lnhpairinfo = nullptr;
int noflnhpairs = 0;
int noflnhpairstheresroomfor = 0;
// Cleared by an append and set by the sort, so a run of additions costs one sort at the next
// lookup.
bool lnhpairinfosorted = false;

// Cost takes no part in the order, which lets the lookup search with a key of cost 0. If one pair
// is registered twice, which of its costs is found is not determined.
int comparepairs(const void* a, const void* b) {
  const lnhpair* p = static_cast<const lnhpair*>(a);
  const lnhpair* q = static_cast<const lnhpair*>(b);
  if (p->first != q->first) return p->first < q->first ? -1 : 1;
  if (p->second != q->second) return p->second < q->second ? -1 : 1;
  return 0;
}

// Null means the pair is not registered. The empty table returns early, before the sort or the
// search is handed an array that may not exist yet.
const lnhpair* getpointertolnhpair(int a, int b) {
  if (noflnhpairs == 0) return nullptr;
  if (!lnhpairinfosorted) {
    std::qsort(lnhpairinfo, static_cast<size_t>(noflnhpairs), sizeof(lnhpair), comparepairs);
    lnhpairinfosorted = true;
  }
  const lnhpair key{a, b, 0};
  return static_cast<const lnhpair*>(
      std::bsearch(&key, lnhpairinfo, static_cast<size_t>(noflnhpairs), sizeof(lnhpair), comparepairs));
}

const fssatom& atomat(int i) {
  tm_insist(i >= 0 && i < noffssatoms);
  return fssatoms[i];
}

}  // namespace

// Image pointers pass from the component array to the atoms, so the array has to be released by
// the call that leaves the images alone; freeing them there would leave the atoms pointing at
// freed memory.
void fssatoms_addconncmpts() {
  const int n = concmpts_nofshapes();
  for (int i = 0; i < n; ++i) {
    const shaperecord s = concmpts_getshape(i);
    fssatoms_makefromlnhbss(s.top, s.left, s.height, s.width, s.image, s.state, s.index, -1, FSSATOMS_COMPONENT);
  }
  concmpts_killarrayleavingimages();
}

int fssatoms_makefromlnhbss(int top, int left, int height, int width, uint32_t* image, int tag1, int tag2,
                            int cost, int kind) {
  // Room is made before the new slot is touched: the atom with index 1000 finds 1,000 places full
  // and raises the room to 2,000.
  if (noffssatoms == noffssatomstheresroomfor) {
    const int room = noffssatomstheresroomfor + FSSATOMS_GROWTH;
    if (fssatoms == nullptr)
      heapmem_zalloc(&fssatoms, room * static_cast<int>(sizeof(fssatom)));
    else
      heapmem_extendarray(&fssatoms, static_cast<int>(sizeof(fssatom)), noffssatomstheresroomfor, room);
    noffssatomstheresroomfor = room;
  }
  // The reference is taken after the growth step, because growing may move the array.
  fssatom& a = fssatoms[noffssatoms];
  a = {top, left, height, width, image, tag1, tag2, cost, kind, noffssatoms};
  return noffssatoms++;
}

void fssatoms_addlnhpair(int first, int second, int cost) {
  if (noflnhpairs == noflnhpairstheresroomfor) {
    const int room = noflnhpairstheresroomfor + FSSATOMS_GROWTH;
    if (lnhpairinfo == nullptr)
      heapmem_zalloc(&lnhpairinfo, room * static_cast<int>(sizeof(lnhpair)));
    else
      heapmem_extendarray(&lnhpairinfo, static_cast<int>(sizeof(lnhpair)), noflnhpairstheresroomfor, room);
    noflnhpairstheresroomfor = room;
  }
  lnhpairinfo[noflnhpairs++] = {first, second, cost};
  // The new pair goes to the end, out of order, so the binary search must not run again before a
  // sort.
  lnhpairinfosorted = false;
}

int fssatoms_islnhpair(int a, int b) { return getpointertolnhpair(a, b) != nullptr ? 1 : 0; }

// Asking for the cost of an unregistered pair fails the check, so callers ask fssatoms_islnhpair
// first, with the atoms in the same order.
int fssatoms_getlnhpaircost(int a, int b) {
  const lnhpair* p = getpointertolnhpair(a, b);
  tm_insist(p != nullptr);
  return p->cost;
}

int fssatoms_noflnhpairs() { return noflnhpairs; }
int fssatoms_nofatoms() { return noffssatoms; }
fssatom fssatoms_getatom(int i) { return atomat(i); }

// The record borrows the atom's image; it must not be freed through the copy, nor used after
// fssatoms_tidyup.
shaperecord fssatoms_getshape(int i) {
  const fssatom& a = atomat(i);
  return {a.top, a.left, a.height, a.width, a.image, a.tag1, a.tag2};
}

geometry_box fssatoms_getbbox(int i) {
  const fssatom& a = atomat(i);
  return {a.left, a.top, a.left + a.width, a.top + a.height};
}

int fssatoms_issinglelnh(int i) { return atomat(i).kind == FSSATOMS_SINGLELNH ? 1 : 0; }

void fssatoms_tidyup() {
  // The images are released before the array that holds the pointers to them. The temporary record
  // is there because the bit-stream free takes a shape and not a bare pointer.
  for (int i = 0; i < noffssatoms; ++i) {
    shaperecord s{};
    s.image = fssatoms[i].image;
    bitstrea_freeimage(&s);
  }
  heapmem_free(&fssatoms);
  heapmem_free(&lnhpairinfo);
  // Count and room go back to zero together with the arrays, so the next append takes the
  // first-allocation path.
  noffssatoms = noffssatomstheresroomfor = 0;
  noflnhpairs = noflnhpairstheresroomfor = 0;
  lnhpairinfosorted = false;
}
