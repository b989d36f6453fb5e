// fssrecog: see Fssrecog.h.
#include "Code/Varden/Fssrecog.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fssdecom.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Pixerase.h"

namespace {

// The grid cell is a fifth of a stave spacing, so 50 rows by 30 columns cover 10 by 6 spacings,
// the same as the largest symbol box set in fssrecog_find before its cap in pixels.
constexpr int kGridRows = 50;
constexpr int kGridColumns = 30;
constexpr int kNoGap = 7;
constexpr int kMergeLimit = 600;
constexpr int kNeighbourLimit = 599;
constexpr int kMostOverlaps = 20;
constexpr int kFarApart = 102400;  // the distance of sets with nothing near

// Largest symbol box in pixels, set by fssrecog_find before any clustering. The classifying image
// has room for exactly this many pixels, and the merging and painting steps refuse larger boxes.
int fssrecogmaxwidth = 0;
int fssrecogmaxheight = 0;
unsigned char* classifyingimage = nullptr;
int sizeofclassifyingimage = 0;
geometry_box classifyingimagebbox = {0, 0, 0, 0};
int nofclusters = 0;
int nofgroups = 0;

struct groupclass {
  geometry_box box;
  double weight;
  double editcost;
  int32_t focus;
  symbolclist list;
};
// Entry g belongs to subgraph g of the cluster in hand; the next cluster overwrites it.
groupclass subgraphclassification[FSSDECOM_MAXSUBGRAPHS];

unsigned char workingim[kGridRows][kGridColumns];

// Weight of a gap counted in grid cells, falling with its square: gap 1 gives 4194304 / 9 =
// 466033, gap 6 gives 24818, and 7 or more gives nothing.
int invsquare(int gap) {
  if (gap >= kNoGap) return 0;
  return static_cast<int>((1 << 22) / ((2 * gap + 1) * (2 * gap + 1)));
}

geometry_box unionbox(geometry_box a, geometry_box b) {
  return {imin(a.left, b.left), imin(a.top, b.top), imax(a.right, b.right), imax(a.bottom, b.bottom)};
}

// The row and column may lie outside an atom's box, since a sample point is tried against the
// whole set; the code counts on the pixel reader answering zero there.
bool anyinkat(const int* atoms, int n, int row, int column) {
  for (int i = 0; i < n; ++i) {
    const shaperecord s = fssatoms_getshape(atoms[i]);
    if (s.image != nullptr && bitstrea_readpixel(&s, row - s.top, column - s.left)) return true;
  }
  return false;
}

// The smallest gaps from a 1 to a later 2 and from a 2 to a later 1 along
// one line of cells.
template <class Cell>
void distancesforline(int length, Cell cell, int* gap12, int* gap21) {
  // Remembering just the latest 1 and the latest 2 is enough, as an earlier one could only give a
  // wider gap. The cells 1 0 0 2 1 give gap12 = 3 and gap21 = 1. The caller's minima are lowered
  // and never reset, so they gather over many lines.
  int last1 = -1, last2 = -1;
  for (int k = 0; k < length; ++k) {
    const int v = cell(k);
    if (v == 1) {
      if (last2 >= 0 && k - last2 < *gap21) *gap21 = k - last2;
      last1 = k;
    } else if (v == 2) {
      if (last1 >= 0 && k - last1 < *gap12) *gap12 = k - last1;
      last2 = k;
    }
  }
}

// ---------------------------------------------------------------- clusters

struct clusterinfo {
  // One place more than a legal cluster needs. n goes on counting when the array is full, so a
  // caller can still see that a cluster is too big.
  int atoms[FSSDECOM_MAXATOMS + 1];
  int n;
  geometry_box box;
};

int atomof(const mergernode* a) { return *static_cast<const int*>(a->record); }

// Nodes are chained by index, so a node pointer is turned into its offset from node 0 before the
// chain is walked.
int nodeindex(const mergernode* a) { return static_cast<int>(a - merger_clusterfromindex(0)); }

// Rebuilds the atom list and joint box by following next until it goes negative. Nothing is
// cached, so the answer reflects the merges made so far.
clusterinfo clusterof(const mergernode* first) {
  clusterinfo c{};
  for (int i = nodeindex(first); i >= 0; i = merger_clusterfromindex(i)->next) {
    const int atom = atomof(merger_clusterfromindex(i));
    const geometry_box b = fssatoms_getbbox(atom);
    c.box = c.n == 0 ? b : unionbox(c.box, b);
    if (c.n <= FSSDECOM_MAXATOMS) c.atoms[c.n] = atom;
    ++c.n;
  }
  return c;
}

// Price of joining two clusters, for the merger to hold against kMergeLimit; INT_MAX forbids the
// join. Size and atom count are checked before the registered-pair shortcut, so even a pair cannot
// grow past the largest symbol box.
int evalnbrbsshapeclusterfunc(const mergernode* a, const mergernode* b) {
  // Pricing a pair of clusters from one side only spares the second grid sampling, and puts the
  // lower atom first for the ordered pair lookup below.
  if (atomof(a) >= atomof(b)) return INT_MAX;
  const clusterinfo ca = clusterof(a), cb = clusterof(b);
  const geometry_box u = unionbox(ca.box, cb.box);
  const int width = u.right - u.left, height = u.bottom - u.top;
  if (width > fssrecogmaxwidth || height > fssrecogmaxheight || ca.n + cb.n > FSSDECOM_MAXATOMS) return INT_MAX;
  int penalty = 0;
  // Joins wider than half the largest width are made dearer, by up to 300 at full width. With a
  // largest width of 300 pixels, a joint box of 200 adds (200 - 150) * 600 / 300 = 100.
  if (2 * width > fssrecogmaxwidth) penalty = idiv((width - fssrecogmaxwidth / 2) * 600, fssrecogmaxwidth);
  if (ca.n == 1 && cb.n == 1 && fssatoms_islnhpair(ca.atoms[0], cb.atoms[0])) return 0;
  // Boxes 8 grid steps apart across or down have no cells within 6 of
  // each other along any line: the distance is the largest without
  // sampling the grid.
  const int64_t far = 8 * static_cast<int64_t>(idiv(findscal_getspacing(), 5));
  // A gap is negative when the boxes overlap on that axis. With a spacing of 20 pixels a grid step
  // is 4 pixels, so a gap of 33 pixels skips the sampling and one of 32 does not.
  const int gapx = imax(ca.box.left, cb.box.left) - imin(ca.box.right, cb.box.right);
  const int gapy = imax(ca.box.top, cb.box.top) - imin(ca.box.bottom, cb.box.bottom);
  if (static_cast<int64_t>(gapx) * 1024 > far || static_cast<int64_t>(gapy) * 1024 > far)
    return penalty + kFarApart;
  return penalty + findeightwaydistance(ca.atoms, ca.n, cb.atoms, cb.n, u);
}

// The merger wants a callback for joining records, but a cluster's contents are read from the node
// chain, so there is nothing to combine.
void mergenothing(mergernode*, mergernode*) {}

uint64_t clusterposition(const mergernode* a) {
  const clusterinfo c = clusterof(a);
  const int x = (c.box.left + c.box.right) / 2, y = (c.box.top + c.box.bottom) / 2;
  tm_insist(x >= 0 && y >= 0);
  return grange_packpoint(x, y);
}

// If the joint box is to fit the largest symbol, the other cluster must lie between these limits,
// and so must its centre, which is the position clusterposition reports.
merger_box clustersearchbox(const mergernode* a) {
  const clusterinfo c = clusterof(a);
  return {c.box.right - fssrecogmaxwidth, c.box.bottom - fssrecogmaxheight, c.box.left + fssrecogmaxwidth,
          c.box.top + fssrecogmaxheight};
}

// ---------------------------------------------------------------- groups

// Paints the atoms of a mask into the classifying image over their box;
// false when the box does not fit the image.
bool makeimagefromsubgraph(const clusterinfo& c, int mask, geometry_box box) {
  // The image is packed with the box's own width as row length, so only w * h bytes are cleared
  // and readers need the same box. The box must enclose the atoms of the mask, as the one from
  // boxofmask does, or the writes would fall outside it.
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0 || h <= 0 || w > fssrecogmaxwidth || h > fssrecogmaxheight) return false;
  std::memset(classifyingimage, 0, static_cast<size_t>(w) * static_cast<size_t>(h));
  classifyingimagebbox = box;
  for (int i = 0; i < c.n; ++i) {
    if (!(mask & (1 << i))) continue;
    const shaperecord s = fssatoms_getshape(c.atoms[i]);
    if (s.image == nullptr) continue;
    for (int r = 0; r < s.height; ++r)
      for (int col = 0; col < s.width; ++col)
        if (bitstrea_readpixel(&s, r, col))
          classifyingimage[static_cast<size_t>(s.top - box.top + r) * static_cast<size_t>(w) +
                           static_cast<size_t>(s.left - box.left + col)] = 1;
  }
  return true;
}

geometry_box boxofmask(const clusterinfo& c, int mask) {
  geometry_box box{0, 0, 0, 0};
  bool any = false;
  for (int i = 0; i < c.n; ++i) {
    if (!(mask & (1 << i))) continue;
    const geometry_box b = fssatoms_getbbox(c.atoms[i]);
    box = any ? unionbox(box, b) : b;
    any = true;
  }
  return box;
}

// Each round clears the lowest set bit, so the loop runs once for each atom in the mask.
int bitsof(int mask) {
  int n = 0;
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

// The mask must not be zero, or the loop finds no bit to stop at.
int lowestbit(int mask) {
  int i = 0;
  while (!(mask & (1 << i))) ++i;
  return i;
}

void classifysubgraphs(const clusterinfo& c, const fssdecomresult& d) {
  const double spacing = findscal_asdoublepercent(100);
  for (int g = 0; g < d.nofsubgraphs; ++g) {
    groupclass& k = subgraphclassification[g];
    const int mask = d.subgraphs[g];
    k = {};
    k.box = boxofmask(c, mask);
    for (int i = 0; i < c.n; ++i)
      if (mask & (1 << i)) {
        const geometry_box b = fssatoms_getbbox(c.atoms[i]);
        // An atom weighs the square root of its box area in spacings, so at a spacing of 20 pixels
        // a 20 by 20 atom and a 10 by 40 atom both weigh 1.
        k.weight += std::sqrt(static_cast<double>(b.right - b.left) * (b.bottom - b.top)) / spacing;
      }
    k.focus = (k.box.top + k.box.bottom) / 2;
    // Without staves nothing is classified and the list stays empty, which calculateeditcosts
    // prices as unexplained ink.
    if (findstav_nofstaves() > 0 && makeimagefromsubgraph(c, mask, k.box)) {
      // The hot spot goes in as the box's middle row, and whatever the classifier leaves in it
      // becomes the group's focus.
      int hotspot = k.focus;
      k.list = mclassif_image(classifyingimage, k.box.left, k.box.top, k.box.right, k.box.bottom, &hotspot);
      k.focus = hotspot;
      staveposnweedingofclist(&k.list, k.box.left, k.box.top, k.box.right, k.box.bottom);
    }
    ++nofgroups;
  }
}

// Lets a group that is exactly one line or notehead, or one registered pair, compete with the
// symbol readings. If the object is cheaper than the first candidate, or there is none, it
// replaces the whole list under code -1. It has to run after classifysubgraphs, which resets the
// entries, and before the edit costs are taken.
void addlnhclassifications(const clusterinfo& c, const fssdecomresult& d) {
  for (int g = 0; g < d.nofsubgraphs; ++g) {
    const int mask = d.subgraphs[g];
    int cost = -1;
    if (bitsof(mask) == 1) {
      const int a = c.atoms[lowestbit(mask)];
      if (fssatoms_issinglelnh(a)) cost = fssatoms_getatom(a).cost;
    } else if (bitsof(mask) == 2) {
      const int i = lowestbit(mask), j = lowestbit(mask & ~(1 << i));
      if (fssatoms_islnhpair(c.atoms[i], c.atoms[j])) cost = fssatoms_getlnhpaircost(c.atoms[i], c.atoms[j]);
    }
    if (cost < 0) continue;
    symbolclist& l = subgraphclassification[g].list;
    if (l.count == 0 || l.c[0].cost > cost) {
      l = {};
      l.count = 1;
      l.c[0] = {-1, cost};
    }
  }
}

// Turns a group's first candidate into a price for leaving its ink as read. Two atoms of weight 1
// with no reading cost 1.5 each, 3 in all; joined into a group read with probability 0.9 they cost
// 0.1 * (0.75 * 2 + 1) = 0.25, so the joined reading wins.
void calculateeditcosts(const fssdecomresult& d) {
  for (int g = 0; g < d.nofsubgraphs; ++g) {
    groupclass& k = subgraphclassification[g];
    if (k.list.count == 0) {
      k.editcost = 1.5 * k.weight;
    } else {
      const double p =
          ambigres_ptruefrombbox(k.list.c[0].cost, k.box.left, k.box.top, k.box.right, k.box.bottom);
      k.editcost = (1 - p) * (0.75 * k.weight + 1);
    }
  }
}

// The cut with the smallest sum wins, and on a tie the one listed first, because the comparison is
// strict. The answer is -1 only when there are no cuts.
int findbestdecompostion(const fssdecomresult& d) {
  int best = -1;
  double bestcost = 0;
  for (int i = 0; i < d.nofdecompositions; ++i) {
    double sum = 0;
    for (int k = 0; k < d.decompositions[i].nofsubgraphs; ++k)
      sum += subgraphclassification[d.decompositions[i].subgraph[k]].editcost;
    if (best < 0 || sum < bestcost) best = i, bestcost = sum;
  }
  return best;
}

struct overlaps {
  MusicObjectIndex object[kMostOverlaps];
  int n;
};

// Collects the lines and noteheads whose ink the group shares. The group's image must already be
// in classifyingimage, painted over this same box.
void findlnhoverlaps(const geometry_box& box, overlaps* out) {
  struct kind {
    int type, point, left, top, right, bottom;
  };
  // The margins are percentages of the spacing and widen the box separately for each kind, because
  // an object's reference point can lie well away from the ink it shares with the group.
  const kind kinds[] = {
      {MOC_NOTEHEAD, 4, -300, -100, 0, 100},
      {MOC_BARLINE, 8, -50, -400, 50, 0},
      {MOC_STEM, 6, -100, -1000, 100, 0},
      {MOC_SLUR, 10, -400, -1000, 400, 1000},
  };
  out->n = 0;
  for (const kind& k : kinds) {
    int32_t* list = nullptr;
    const int found = lnheadpt_search(k.point, box.left + findscal_percent(k.left), box.top + findscal_percent(k.top),
                                      box.right + findscal_percent(k.right),
                                      box.bottom + findscal_percent(k.bottom), &list);
    for (int i = 0; i < found && out->n < kMostOverlaps; ++i) {
      const int v = mocgraph_findvertex(k.type, list[i]);
      if (v < 0 || mocgraph_vertexisdeleted(v)) continue;
      const pixerase_overlap o = pixerase_olapwith(k.type, list[i], classifyingimage, box.left, box.top, box.right,
                                                   box.bottom);
      // More than an eighth of the total must be shared: with a total of 80, an overlap of 10 is
      // not enough and 11 is.
      if (8 * o.overlap > o.total) out->object[out->n++] = {k.type, list[i]};
    }
    // The search hands over a fresh list for each kind, so it is released inside the loop,
    // including when the store of overlaps filled up early.
    heapmem_free(&list);
  }
}

// Puts the readings of the chosen cut into the music object graph. A group's candidates exclude
// one another, as they explain the same ink, and they also exclude the lines and noteheads lying
// under them, so a later stage can choose among them.
void storeinterpretations(const clusterinfo& c, const fssdecomresult& d, int best) {
  const fssdecomposition& w = d.decompositions[best];
  for (int k = 0; k < w.nofsubgraphs; ++k) {
    const int g = w.subgraph[k];
    const groupclass& q = subgraphclassification[g];
    if (q.list.count == 0 || !fxdszsym_typeisfss(q.list.c[0].code)) continue;
    overlaps o{};
    // The group has to be painted again, since the shared image still holds whichever group was
    // painted last.
    if (makeimagefromsubgraph(c, d.subgraphs[g], q.box)) findlnhoverlaps(q.box, &o);
    int stored[MCLASSIF_MAXCANDIDATES];
    for (int j = 0; j < q.list.count; ++j) {
      const int code = q.list.c[j].code;
      stored[j] = fxdszsym_storeclassification(q.box.left, q.box.top, q.box.right, q.box.bottom, code,
                                               q.list.c[j].cost, q.focus);
      mocgraph_addvertex(code, stored[j]);
      // Linking to earlier candidates only gives one edge to each pair: three candidates get three
      // edges.
      for (int i = 0; i < j; ++i)
        mocgraph_addedge(code, stored[j], -1, q.list.c[i].code, stored[i], -1, MOCGRAPH_OVERLAP);
      for (int i = 0; i < o.n; ++i)
        mocgraph_addedge(code, stored[j], -1, o.object[i].type, o.object[i].index, -1, MOCGRAPH_OVERLAP);
    }
  }
}

void deleteobjectofatom(int atom) {
  const fssatom a = fssatoms_getatom(atom);
  if (a.kind == FSSATOMS_COMPONENT) return;
  // The two halves of a pair may name the same object, and an object may come up in several
  // groups, so one that is already gone is passed over.
  if (mocgraph_findvertex(a.tag1, a.tag2) < 0) return;
  mocgraph_deletevertex(a.tag1, a.tag2, 1);
}

// A line or notehead whose own group, single or pair, is not part of the best cut has had its ink
// explained otherwise, so its object leaves the graph. One whose group was chosen stays.
void deleteunusedlnh(const clusterinfo& c, const fssdecomresult& d, int best) {
  bool inbest[FSSDECOM_MAXSUBGRAPHS] = {};
  const fssdecomposition& w = d.decompositions[best];
  for (int k = 0; k < w.nofsubgraphs; ++k) inbest[w.subgraph[k]] = true;
  for (int g = 0; g < d.nofsubgraphs; ++g) {
    if (inbest[g]) continue;
    const int mask = d.subgraphs[g];
    if (bitsof(mask) == 1) {
      const int a = c.atoms[lowestbit(mask)];
      if (fssatoms_issinglelnh(a)) deleteobjectofatom(a);
    } else if (bitsof(mask) == 2) {
      const int i = lowestbit(mask), j = lowestbit(mask & ~(1 << i));
      if (fssatoms_islnhpair(c.atoms[i], c.atoms[j])) {
        deleteobjectofatom(c.atoms[i]);
        deleteobjectofatom(c.atoms[j]);
      }
    }
  }
}

// Handles one finished cluster from start to end. The subgraph table and the decomposition arrays
// are shared by the steps below and last only until the next cluster, so the results must reach
// the graph before this returns.
void classifycluster(mergernode* first) {
  const clusterinfo c = clusterof(first);
  tm_insist(c.n > 0 && c.n <= FSSDECOM_MAXATOMS);
  ++nofclusters;
  unsigned char adjacency[FSSDECOM_MAXATOMS][FSSDECOM_MAXATOMS] = {};
  for (int i = 0; i < c.n; ++i)
    for (int j = i + 1; j < c.n; ++j) {
      const geometry_box u = unionbox(fssatoms_getbbox(c.atoms[i]), fssatoms_getbbox(c.atoms[j]));
      // Neighbours are judged atom against atom, without the width penalty used in merging, so
      // atoms of one cluster may be linked only through others.
      const int near = findeightwaydistance(&c.atoms[i], 1, &c.atoms[j], 1, u) <= kNeighbourLimit ? 1 : 0;
      adjacency[i][j] = adjacency[j][i] = static_cast<unsigned char>(near);
    }
  fssdecomresult d = fssdecom_dograph(adjacency, c.n, FSSDECOM_MAXDECOMPOSITIONS);
  classifysubgraphs(c, d);
  addlnhclassifications(c, d);
  calculateeditcosts(d);
  d.best = findbestdecompostion(d);
  if (d.best < 0) return;
  storeinterpretations(c, d, d.best);
  deleteunusedlnh(c, d, d.best);
}

void mergeshapes() {
  merger_init();
  const int n = fssatoms_nofatoms();
  for (int i = 0; i < n; ++i) {
    const fssatom a = fssatoms_getatom(i);
    // Atoms as wide or as high as the largest symbol, or without an image, never enter a cluster
    // and so get no symbol reading.
    if (a.width >= fssrecogmaxwidth || a.height >= fssrecogmaxheight || a.image == nullptr) continue;
    *static_cast<int*>(merger_addblankcluster(static_cast<int>(sizeof(int)))) = i;
  }
  merger_merge(evalnbrbsshapeclusterfunc, mergenothing, clusterposition, clustersearchbox, nullptr, 8, 8,
               kMergeLimit);
  // Clusters are classified after merging has ended, because the merge prices depend on which
  // atoms belong together, and before the merger's nodes are released.
  merger_visitclusters(classifycluster);
  merger_tidyup();
}

// The first five line rows of stave s at column x.
int stavelines(int s, int x, int rows[5]) {
  // Capped at five to match the caller's array; a stave with fewer lines fills fewer entries, and
  // the count returned says how many are valid.
  const int n = imin(5, findstav_noflines(s));
  for (int k = 0; k < n; ++k) rows[k] = findstav_lineposn(s, k, x);
  return n;
}

bool nearsomeline(const int* rows, int n, int row, int tolerance) {
  for (int k = 0; k < n; ++k)
    if (std::abs(row - rows[k]) <= tolerance) return true;
  return false;
}

// Some line lies `from` to `to` pixels above the row.
bool lineabove(const int* rows, int n, int row, int from, int to) {
  // Both bounds are inclusive. A line below the row gives a negative difference and cannot match
  // while from is positive.
  for (int k = 0; k < n; ++k)
    if (row - rows[k] >= from && row - rows[k] <= to) return true;
  return false;
}

// Some line lies `from` to `to` pixels below the row.
bool linebelow(const int* rows, int n, int row, int from, int to) {
  for (int k = 0; k < n; ++k)
    if (rows[k] - row >= from && rows[k] - row <= to) return true;
  return false;
}

// A repeat dot must sit in one of the two spaces next to the middle line of a five-line stave.
// With a spacing of 20 pixels and the middle line at row 100, its centre must be within 4 pixels
// of row 90 or 110.
bool repeatdotfits(int left, int top, int right, int bottom) {
  const int x = (left + right) / 2, y = (top + bottom) / 2;
  const int s = findstav_neareststave(y, x);
  if (s < 0 || s >= findstav_nofstaves() || findstav_noflines(s) != 5) return false;
  const double spacing = findstav_spacingforstave(s) / 1024.0;
  // The bottom is excluded from the box, so the centre is taken between the top and the last inked
  // row: rows 86 to 94 have top 86, bottom 95 and centre 90.
  const double centre = (top + bottom - 1) / 2.0;
  const double middle = findstav_lineposn(s, 2, x);
  const double tolerance = 0.2 * spacing;
  return std::fabs(centre - (middle - spacing / 2)) <= tolerance ||
         std::fabs(centre - (middle + spacing / 2)) <= tolerance;
}

// A common or cut time sign stands on the stave, centred on its middle:
// a letter C of a title or a text above it is no time signature.
bool timesymbolfits(int left, int top, int right, int bottom) {
  const int x = (left + right) / 2, y = (top + bottom) / 2;
  const int s = findstav_neareststave(y, x);
  if (s < 0 || s >= findstav_nofstaves() || findstav_noflines(s) < 1) return false;
  const double spacing = findstav_spacingforstave(s) / 1024.0;
  const double centre = (top + bottom - 1) / 2.0;
  // Averaging the outer lines gives the middle of a stave with any number of lines, even or odd.
  const double middle = (findstav_lineposn(s, 0, x) + findstav_lineposn(s, findstav_noflines(s) - 1, x)) / 2.0;
  return std::fabs(centre - middle) <= 0.5 * spacing;
}

}  // namespace

int shapeistoosmallforfss(const shaperecord* shape) {
  tm_insist(shape != nullptr);
  int h = shape->height, w = shape->width;
  int small = findscal_percent(8);
  if (h < small || w < small) return 1;
  int large = findscal_percent(100);
  if (h > large || w > large) return 0;
  int c = findscal_percent(173);
  int d = idiv(c * c, 100);
  // Ink cannot exceed the box area, so a box below the limit settles the matter without counting
  // pixels.
  if (static_cast<int64_t>(h) * w < d) return 1;
  int64_t ink = shape->image == nullptr ? 0 : bitstrea_count(shape->image, 0, static_cast<int64_t>(h) * w);
  return ink < d ? 1 : 0;
}

// Samples both sets onto a coarse grid, finds the smallest gap from one to the other along rows,
// columns and both diagonals, in both directions, and adds up inverse squares. Closeness in
// several directions therefore gives a smaller distance than the same gap in one. A single gap of
// g cells along a row gives about 50 * (2g + 1): 550 for 5 cells, within the merge limit, and 650
// for 6, beyond it.
int findeightwaydistance(const int* a, int nofa, const int* b, int nofb, geometry_box box) {
  tm_insist(nofa >= 0 && nofa <= FSSDECOM_MAXATOMS && nofb >= 0 && nofb <= FSSDECOM_MAXATOMS);
  std::memset(workingim, 0, sizeof workingim);
  const int step = idiv(findscal_getspacing(), 5);
  tm_insist(step > 0);
  const int height = box.bottom - box.top, width = box.right - box.left;
  int maxrow = -1, maxcol = -1;
  // The sampling runs one step past the box edge, so ink on the last rows is not lost when the
  // height is no multiple of the step. The fixed grid size ends it in any case.
  for (int k = 0; k < kGridRows && (k == 0 || fxdpttoint((k - 1) * step) < height); ++k) {
    const int r1 = box.top + fxdpttoint(k * step), r2 = box.top + fxdpttoint(k * step + step / 2);
    for (int l = 0; l < kGridColumns && (l == 0 || fxdpttoint((l - 1) * step) < width); ++l) {
      const int c1 = box.left + fxdpttoint(l * step), c2 = box.left + fxdpttoint(l * step + step / 2);
      auto any = [&](const int* set, int n) {
        return anyinkat(set, n, r1, c1) || anyinkat(set, n, r1, c2) || anyinkat(set, n, r2, c1) ||
               anyinkat(set, n, r2, c2);
      };
      unsigned char v = 0;
      // A cell holding ink of both sets counts as b's alone, so overlapping sets show up through
      // the neighbouring cells.
      if (any(b, nofb))
        v = 2;
      else if (any(a, nofa))
        v = 1;
      if (v == 0) continue;
      workingim[k][l] = v;
      maxrow = imax(maxrow, k);
      maxcol = imax(maxcol, l);
    }
  }
  if (maxrow < 0) return kFarApart;
  const int rows = maxrow + 1, cols = maxcol + 1;
  int gaps[4][2];
  // Starting at kNoGap makes a direction in which the sets never meet add nothing to the sum.
  for (auto& g : gaps) g[0] = g[1] = kNoGap;
  for (int r = 0; r < rows; ++r)
    distancesforline(cols, [&](int k) { return workingim[r][k]; }, &gaps[0][0], &gaps[0][1]);
  for (int c = 0; c < cols; ++c)
    distancesforline(rows, [&](int k) { return workingim[k][c]; }, &gaps[1][0], &gaps[1][1]);
  // Down-right diagonals start on the left column or the top row; up-right
  // ones on the left column or the bottom row.
  for (int start = -(cols - 1); start < rows; ++start) {
    // Negative starts run along the top row and the others down the left column. Three rows and
    // four columns give starts -3 to 2, six diagonals in all.
    const int r0 = start < 0 ? 0 : start, c0 = start < 0 ? -start : 0;
    const int length = imin(rows - r0, cols - c0);
    distancesforline(length, [&](int k) { return workingim[r0 + k][c0 + k]; }, &gaps[2][0], &gaps[2][1]);
  }
  for (int start = 0; start < rows + cols - 1; ++start) {
    // Past the last row the start moves along the bottom row: with three rows, start 3 begins at
    // row 2, column 1.
    const int r0 = start < rows ? start : rows - 1, c0 = start < rows ? 0 : start - rows + 1;
    const int length = imin(r0 + 1, cols - c0);
    distancesforline(length, [&](int k) { return workingim[r0 - k][c0 + k]; }, &gaps[3][0], &gaps[3][1]);
  }
  // A diagonal step is longer than a straight one by the root of two, which halves its inverse
  // square.
  int sum = 0;
  for (int d = 0; d < 4; ++d)
    for (int k = 0; k < 2; ++k) sum += d < 2 ? invsquare(gaps[d][k]) : invsquare(gaps[d][k]) / 2;
  int root = intsqrt(sum);
  // With no gap under 7 cells the sum is zero; raising the root to 1 avoids a division by zero and
  // yields kFarApart.
  if (root == 0) root = 1;
  return idiv(kFarApart, root);
}

// Codes outside 40 to 42 pass untouched. The three codes are told apart by how their top and
// bottom rows meet the stave lines, so without a stave none of them can be confirmed.
int longrestmatchesstaves(int code, int left, int top, int right, int bottom) {
  if (code < 40 || code > 42) return 1;
  if (findstav_nofstaves() == 0) return 0;
  const int x = (left + right) / 2, y = (top + bottom) / 2;
  const int s = findstav_neareststave(y, x);
  if (s < 0 || s >= findstav_nofstaves()) return 0;
  int rows[5];
  const int n = stavelines(s, x, rows);
  // At a spacing of 20 pixels an edge is on a line within 3 pixels, and a free edge must end 6 to
  // 17 pixels from a line, that is, inside a space.
  const int near = findscal_forstavepercent(s, 15);
  const int from = findscal_forstavepercent(s, 30), to = findscal_forstavepercent(s, 85);
  const int last = bottom - 1;
  switch (code) {
    case 40: return nearsomeline(rows, n, top, near) && nearsomeline(rows, n, last, near);
    case 41: return nearsomeline(rows, n, top, near) && lineabove(rows, n, last, from, to);
    default: return nearsomeline(rows, n, last, near) && linebelow(rows, n, top, from, to);
  }
}

// Compacts the list in place and keeps its order, so the first survivor becomes the one that the
// edit costs are based on. Candidates with codes not tested here are kept.
void staveposnweedingofclist(symbolclist* list, int left, int top, int right, int bottom) {
  tm_insist(list != nullptr);
  int kept = 0;
  for (int i = 0; i < list->count; ++i) {
    const int code = list->c[i].code;
    bool keep = true;
    if (code >= 40 && code <= 42)
      keep = longrestmatchesstaves(code, left, top, right, bottom) != 0;
    else if (code == MOC_REPEATDOT)
      keep = repeatdotfits(left, top, right, bottom);
    else if (code == MOC_COMMONTIME || code == MOC_CUTTIME)
      keep = timesymbolfits(left, top, right, bottom);
    else if (muslref_symbolistoptimesig(code) || muslref_symbolisbottimesig(code))
      keep = false;
    if (keep) list->c[kept++] = list->c[i];
  }
  // The vacated places are cleared so that no dropped candidate lingers past the new count.
  for (int i = kept; i < list->count; ++i) list->c[i] = {0, 0};
  list->count = kept;
}

void fssrecog_find() {
  nofclusters = nofgroups = 0;
  // Both repairs work on the component array, so they must come before fssatoms_addconncmpts,
  // which turns the components into atoms and gives the array up.
  concmpts_mergetinyinside(shapeistoosmallforfss);
  concmpts_separatesharpksigs();
  fssatoms_addconncmpts();
  // The limits are 6 by 10 spacings of the biggest stave, 120 by 200 pixels at a spacing of 20.
  // The cap of 499 keeps the image buffer below 250,000 bytes at any scan size.
  fssrecogmaxwidth = imin(499, findscal_forbiggeststavepercent(600));
  fssrecogmaxheight = imin(499, findscal_forbiggeststavepercent(1000));
  if (fssrecogmaxwidth <= 0 || fssrecogmaxheight <= 0 || findscal_getspacing() <= 0) return;
  // Any buffer from an earlier run is released first, as the limits may differ from page to page.
  heapmem_free(&classifyingimage);
  sizeofclassifyingimage = fssrecogmaxwidth * fssrecogmaxheight;
  heapmem_zalloc(&classifyingimage, sizeofclassifyingimage);
  mergeshapes();
}

// The cluster and group counts are left alone and can still be read afterwards; they restart at
// the next fssrecog_find.
void fssrecog_tidyup() {
  heapmem_free(&classifyingimage);
  sizeofclassifyingimage = 0;
  classifyingimagebbox = {0, 0, 0, 0};
  fssrecogmaxwidth = fssrecogmaxheight = 0;
}

int fssrecog_nofclusters() { return nofclusters; }
int fssrecog_nofgroups() { return nofgroups; }
