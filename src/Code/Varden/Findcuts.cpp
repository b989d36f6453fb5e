// findcuts: cuts between letters and the fragments of a line.
#include "Code/Varden/Findcuts.h"

#include <climits>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Lineim.h"
#include "Code/Varden/Ocrmisc.h"

namespace {

// Turns a line image, held as vertical black runs sorted by column, into a list of fragments in
// reading order. findcuts_findfrags drives the stages in a fixed order: measure the columns,
// propose, price and weed the cuts, flood fill between them, link fragments across a cut, absorb
// small ones, order the rest, price the boundaries and measure the white gaps. The stages talk
// through the file-level arrays and through the frag and cut fields of the runs, so none works out
// of turn. Scratch arrays are lent from stage to stage. Fragments and cuts stay readable until
// findcuts_tidyup, which also opens the next cutting.
struct cutrec {
  // A cut lies along the left side of one run: column, top and end are copied from it and run is
  // its index in the line image.
  int column, top, end, cost, flags, run;
};
// TAKEN marks a cut already placed in a chain by weedoutinsequences, DEAD one that its chain voted
// out. MULTI means the run touches two or more runs on its left; such a cut can start a chain but
// never continue one.
enum { CUT_TAKEN = 1, CUT_DEAD = 2, CUT_MULTI = 4 };

// One end of a link between two fragments. other is an index into fragments as findfragments
// numbered them, so links lose their meaning once findcutcoststoprev has reordered the records.
struct joinrec {
  int other, weight;
};

fragrec fragments[FINDCUTS_MAXFRAGS];
int noffrags = 0;
joinrec* fragjoins = nullptr;  // 20 slots a fragment
// Ink around the boundary before a column: 512 times the black pixels of the column and of the one
// to its left, which is 1024 times their mean. Columns with 2 and 6 black pixels give 4096.
int* horizproj = nullptr;
int* smoothedhorizproj = nullptr;
int* colfirstrun = nullptr;  // first run of each column, width + 1 entries
cutrec* thecuts = nullptr;
int nofcuts = 0;
int maxcutsperline = 0;
// Position to fragment index; sortfragments puts the live fragments first and the merged ones
// behind them.
int* fragorder = nullptr;
// Scratch that serves in turn as cut index by column, flood fill stack, position table and list of
// group starts. No two of these uses overlap in time.
int* worklist = nullptr;
int* profiles = nullptr;  // four edge profiles, one int a row each
int workw = 0, workh = 0;
int textscale = 4;
int totalblack = 0;
int nofnonwhitecols = 0;

lineimrec* li() { return readline_lineim(); }

// Rows shared by two half-open ranges. [2, 6) and [5, 9) share one row; [2, 5) and [5, 9) merely
// touch and give 0.
int overlap(int t0, int e0, int t1, int e1) {
  const int t = t0 > t1 ? t0 : t1, e = e0 < e1 ? e0 : e1;
  return e > t ? e - t : 0;
}

// Most of these arrays are already released at the end of a cutting; thecuts lives on for the cost
// and column queries until this runs.
void freework() {
  heapmem_free(&fragjoins);
  heapmem_free(&horizproj);
  heapmem_free(&smoothedhorizproj);
  heapmem_free(&colfirstrun);
  heapmem_free(&thecuts);
  heapmem_free(&fragorder);
  heapmem_free(&worklist);
  heapmem_free(&profiles);
}

// Column extents, projections and the text scale.
void formhproj_findscale() {
  const lineimrec* l = li();
  int maxextent = 0;
  int* extent = smoothedhorizproj;  // borrowed until the smoothing
  nofnonwhitecols = 0;
  totalblack = 0;
  for (int c = 0; c < workw; ++c) {
    const int a = colfirstrun[c], b = colfirstrun[c + 1];
    extent[c] = 0;
    if (a == b) continue;
    int k = 0;
    for (int r = a; r < b; ++r) k += l->runs[r].end - l->runs[r].top;
    // The extent runs from the first top to the last end, white between included, so it relies on
    // the runs of a column being ordered from top to bottom.
    extent[c] = l->runs[b - 1].end - l->runs[a].top;
    // Half the weight goes to this column and half to the next, so that an entry describes the
    // boundary between two columns, where a cut would lie.
    horizproj[c] += 512 * k;
    if (c + 1 < workw) horizproj[c + 1] += 512 * k;
    ++nofnonwhitecols;
    totalblack += k;
    if (extent[c] > maxextent) maxextent = extent[c];
  }
  // Twice the mean extent of the columns at least a quarter as tall as the tallest. Extents 40, 36
  // and 5 drop the 5, average 38 and give a scale of 76.
  int64_t sum = 0;
  int n = 0;
  for (int c = 0; c < workw; ++c)
    if (extent[c] > 0 && extent[c] >= maxextent / 4) {
      sum += extent[c];
      ++n;
    }
  textscale = n > 0 ? int(2 * sum / n) : 4;
  // Later stages divide by the scale, and the floor also keeps it from being zero on a line of
  // specks.
  if (textscale < 4) textscale = 4;
}

// Proposes a cut before each run that has little contact with the column on its left. Walking the
// runs in order leaves thecuts sorted by run and so by column, which weedoutinsequences needs for
// its column index.
void findposscuts() {
  const lineimrec* l = li();
  const int c = nofnonwhitecols > 0 ? nofnonwhitecols : 1;
  int big = 300 * (totalblack / c);
  if (200 * textscale > big) big = 200 * textscale;
  // The contact allowed, in rows, from the larger of mean ink per column and text scale. With 20
  // black rows a column and a scale of 40, 6000 and 8000 compete and 8000 / 1024 allows 7 rows.
  const int depth = big < 1024 ? 1 : big / 1024;
  // Keeps cuts off both ends of the line. Being at least 1, it also guarantees that a cut has a
  // column to its left.
  const int margin = textscale / 16 > 1 ? textscale / 16 : 1;
  nofcuts = 0;
  for (int r = 0; r < l->nofruns; ++r) {
    const linerun& run = l->runs[r];
    int h = 0, n = 0;
    if (run.column > 0)
      for (int q = colfirstrun[run.column - 1]; q < colfirstrun[run.column]; ++q) {
        const int o = overlap(run.top, run.end, l->runs[q].top, l->runs[q].end);
        if (o > 0) {
          h += o;
          ++n;
        }
      }
    // A run with no contact at all passes too, with a starting cost of 0. Once the array is full,
    // runs further right get no cut.
    if (h <= depth && run.column >= margin && run.column <= workw - margin - 1 && nofcuts < maxcutsperline) {
      cutrec& k = thecuts[nofcuts++];
      k.column = run.column;
      k.top = run.top;
      k.end = run.end;
      k.cost = 1024 * h;
      k.flags = n >= 2 ? CUT_MULTI : 0;
      k.run = r;
    }
  }
}

// Smallest top and largest end of the runs of a column overlapping rows
// [top, end): how far the stroke is hollowed above and below the cut.
void columnextentscore(int column, int top, int end, int* above, int* below) {
  const lineimrec* l = li();
  // A column without an overlapping run counts as hollow over the full height of the cut.
  // Otherwise a result is negative where the ink reaches past the cut: rows [10, 16) against a run
  // [12, 20) give 2 above and -4 below.
  int mintop = INT_MAX, maxend = INT_MIN;
  for (int q = colfirstrun[column]; q < colfirstrun[column + 1]; ++q)
    if (overlap(top, end, l->runs[q].top, l->runs[q].end) > 0) {
      if (l->runs[q].top < mintop) mintop = l->runs[q].top;
      if (l->runs[q].end > maxend) maxend = l->runs[q].end;
    }
  *above = mintop == INT_MAX ? end - top : mintop - top;
  *below = maxend == INT_MIN ? end - top : end - maxend;
}

// Compares the columns one step outside the pair that the cut separates, column - 2 and column +
// 1. A notch counts only if both sides show it, and then with the shallower depth: 3 on the left
// and 5 on the right add 3. Beside the image border the result is 0.
int concavityatcut(const cutrec& k) {
  int al = 0, bl = 0, ar = 0, br = 0;
  bool left = false, right = false;
  if (k.column - 2 >= 0) {
    columnextentscore(k.column - 2, k.top, k.end, &al, &bl);
    left = true;
  }
  if (k.column + 1 < workw) {
    columnextentscore(k.column + 1, k.top, k.end, &ar, &br);
    right = true;
  }
  int conc = 0;
  if (left && right) {
    if (al > 0 && ar > 0) conc += al < ar ? al : ar;
    if (bl > 0 && br > 0) conc += bl < br ? bl : br;
  }
  return conc;
}

// Adds the smoothed ink around the cut to its cost, then takes two discounts, one for a dip in the
// projection and one for a notch in the outline. The order matters, since the limit on each
// discount is worked out from the cost reached so far.
void addcolumncosts() {
  for (int i = 0; i < nofcuts; ++i) {
    cutrec& k = thecuts[i];
    const int x = k.column;
    k.cost += smoothedhorizproj[x] / 16;
    const int hl = x > 0 ? horizproj[x - 1] : 0, hr = x + 1 < workw ? horizproj[x + 1] : 0;
    if (horizproj[x] <= hl && horizproj[x] <= hr) {
      // The depth of the dip against both neighbours. Values 6144, 2048 and 8192 give (14336 -
      // 4096) / 16 = 640.
      const int d = (hl + hr - 2 * horizproj[x]) / 16;
      // A discount removes at most three quarters of the cost, so a good place gets cheap but the
      // cost never turns negative.
      const int cap = 3 * k.cost / 4;
      k.cost -= d < cap ? d : cap;
    }
    const int64_t c400 = 400LL * concavityatcut(k);
    const int cap = 3 * k.cost / 4;
    k.cost -= c400 < cap ? int(c400) : cap;
  }
}

// Keeps the local minima. The test reads the original costs, so dropping one entry does not rescue
// its neighbour. A flat stretch keeps its two ends: 5 3 3 3 8 gives 0 1 0 1 0. A single cost
// survives.
void weedsequence(const int* costs, int n, int* keep) {
  for (int i = 0; i < n; ++i) {
    const bool hasl = i > 0, hasr = i + 1 < n;
    bool dead = (hasl && costs[i - 1] < costs[i]) || (hasr && costs[i + 1] < costs[i]);
    if (hasl && hasr && costs[i - 1] == costs[i] && costs[i + 1] == costs[i]) dead = true;
    keep[i] = !dead;
  }
}

// Along a thin stroke nearly every column offers a cut. This chains cuts of successive columns
// whose runs meet and lets weedsequence keep the cheapest places of each chain.
void weedoutinsequences() {
  int* colfirstcut = worklist;  // width + 1 entries, borrowed
  for (int c = 0, i = 0; c <= workw; ++c) {
    while (i < nofcuts && thecuts[i].column < c) ++i;
    colfirstcut[c] = i;
  }
  // A chain stops at 200 cuts; the cut after it is still untaken and starts a chain of its own
  // later in the loop.
  int seq[200], costs[200], keep[200];
  for (int i = 0; i < nofcuts; ++i) {
    if (thecuts[i].flags & CUT_TAKEN) continue;
    int n = 0;
    seq[n++] = i;
    thecuts[i].flags |= CUT_TAKEN;
    while (n < 200) {
      const cutrec& last = thecuts[seq[n - 1]];
      const int c = last.column + 1;
      if (c >= workw) break;
      int next = -1;
      for (int q = colfirstcut[c]; q < colfirstcut[c + 1]; ++q) {
        const cutrec& k = thecuts[q];
        // Runs that merely touch end to end are chained as well, unlike in overlap, which asks for
        // a shared row.
        if (k.end >= last.top && last.end >= k.top && !(k.flags & CUT_MULTI)) {
          next = q;
          break;
        }
      }
      // The first fitting cut of the next column decides. If it already belongs to a chain, this
      // one ends here, so no cut is judged twice.
      if (next < 0 || (thecuts[next].flags & CUT_TAKEN)) break;
      thecuts[next].flags |= CUT_TAKEN;
      seq[n++] = next;
    }
    for (int j = 0; j < n; ++j) costs[j] = thecuts[seq[j]].cost;
    weedsequence(costs, n, keep);
    for (int j = 0; j < n; ++j)
      if (!keep[j]) thecuts[seq[j]].flags |= CUT_DEAD;
  }
  // Closing the gaps in place keeps the survivors in run order.
  int m = 0;
  for (int i = 0; i < nofcuts; ++i)
    if (!(thecuts[i].flags & CUT_DEAD)) thecuts[m++] = thecuts[i];
  nofcuts = m;
}

// Limits the number of cuts by dropping the dearest, then finishes the costs and marks the runs.
// The marks must wait until the selection is final, because the flood fill reads them.
void weedouttoomanycuts() {
  // Twenty cuts per text scale of inked columns: 400 columns at scale 40 allow 200.
  const int most = 20 * nofnonwhitecols / textscale;
  if (nofcuts > most) {
    // Insertion sort by cost keeps equal costs in run order.
    for (int i = 1; i < nofcuts; ++i) {
      const cutrec k = thecuts[i];
      int j = i - 1;
      while (j >= 0 && thecuts[j].cost > k.cost) {
        thecuts[j + 1] = thecuts[j];
        --j;
      }
      thecuts[j + 1] = k;
    }
    nofcuts = most;
    // Back into run order for the joins.
    for (int i = 1; i < nofcuts; ++i) {
      const cutrec k = thecuts[i];
      int j = i - 1;
      while (j >= 0 && thecuts[j].run > k.run) {
        thecuts[j + 1] = thecuts[j];
        --j;
      }
      thecuts[j + 1] = k;
    }
  }
  for (int i = 0; i < nofcuts; ++i) {
    // Brings costs to what they would be at a scale of 24, so that they compare between text
    // sizes. A cost of 4000 at scale 48 becomes 2000.
    thecuts[i].cost = int(int64_t(thecuts[i].cost) * 24 / textscale);
    li()->runs[thecuts[i].run].cut = 1;
  }
}

// Collects the runs connected to start without crossing a cut and builds the record from them. The
// range firstrun to endrun can also contain runs of other fragments, so whoever walks it must
// check the label.
void fillfromseg(int start, int number) {
  lineimrec* l = li();
  fragrec& f = fragments[number - 1];
  f.number = number;
  f.firstrun = start;
  f.endrun = start + 1;
  f.top = INT_MAX;
  f.bottom = INT_MIN;
  f.left = INT_MAX;
  f.right = INT_MIN;
  int n = 0;
  worklist[n++] = start;
  // Labelling at the moment of pushing puts each run on the stack at most once, which is why
  // worklist needs no more room than there are runs.
  l->runs[start].frag = number;
  while (n > 0) {
    const int r = worklist[--n];
    const linerun& run = l->runs[r];
    if (r < f.firstrun) f.firstrun = r;
    if (r + 1 > f.endrun) f.endrun = r + 1;
    if (run.top < f.top) f.top = run.top;
    if (run.end > f.bottom) f.bottom = run.end;
    if (run.column < f.left) f.left = run.column;
    if (run.column + 1 > f.right) f.right = run.column + 1;
    // A cut closes the left side of its own run, so this run's flag decides about going left.
    if (!run.cut && run.column > 0)
      for (int q = colfirstrun[run.column - 1]; q < colfirstrun[run.column]; ++q)
        if (l->runs[q].frag == 0 && overlap(run.top, run.end, l->runs[q].top, l->runs[q].end) > 0) {
          l->runs[q].frag = number;
          worklist[n++] = q;
        }
    // Going right, the flag of the neighbour decides, since the cut lies on the neighbour's left
    // side.
    if (run.column + 1 < workw)
      for (int q = colfirstrun[run.column + 1]; q < colfirstrun[run.column + 2]; ++q)
        if (l->runs[q].frag == 0 && !l->runs[q].cut &&
            overlap(run.top, run.end, l->runs[q].top, l->runs[q].end) > 0) {
          l->runs[q].frag = number;
          worklist[n++] = q;
        }
  }
}

// Label is index plus one, and 0 means not yet reached. When the limit is hit, the remaining runs
// keep label 0 and belong to no fragment.
void findfragments(int limit) {
  lineimrec* l = li();
  noffrags = 0;
  for (int r = 0; r < l->nofruns && noffrags < limit; ++r)
    if (l->runs[r].frag == 0) {
      ++noffrags;
      fillfromseg(r, noffrags);
    }
  for (int i = 0; i < noffrags; ++i) {
    fragments[i].njoins = 0;
    fragments[i].firstjoin = i * FINDCUTS_MAXJOINS;
  }
}

// Stores one direction of a link, so the caller enters both. A repeated pair adds to the existing
// weight, and a new link is dropped when the 20 slots are full.
void addfragjoin(int a, int b, int weight) {
  if (a == b) return;
  fragrec& f = fragments[a];
  for (int j = 0; j < f.njoins; ++j)
    if (fragjoins[f.firstjoin + j].other == b) {
      fragjoins[f.firstjoin + j].weight += weight;
      return;
    }
  if (f.njoins >= FINDCUTS_MAXJOINS) return;
  fragjoins[f.firstjoin + f.njoins++] = {b, weight};
}

// Links the fragment right of each cut to those left of it, sharing the cost by contact. A cost of
// 1000 over contacts of 2 and 6 rows gives weights 250 and 750.
void findfragmentjoins() {
  const lineimrec* l = li();
  for (int i = 0; i < nofcuts; ++i) {
    const cutrec& k = thecuts[i];
    const int a = l->runs[k.run].frag - 1;
    if (a < 0 || k.column == 0) continue;
    int total = 0;
    for (int q = colfirstrun[k.column - 1]; q < colfirstrun[k.column]; ++q)
      total += overlap(k.top, k.end, l->runs[q].top, l->runs[q].end);
    // Without contact nothing was severed, and the share below would divide by zero.
    if (total == 0) continue;
    for (int q = colfirstrun[k.column - 1]; q < colfirstrun[k.column]; ++q) {
      const int o = overlap(k.top, k.end, l->runs[q].top, l->runs[q].end);
      const int b = l->runs[q].frag - 1;
      if (o == 0 || b < 0 || b == a) continue;
      const int w = int(int64_t(k.cost) * o / total);
      addfragjoin(a, b, w);
      addfragjoin(b, a, w);
    }
  }
}

void relabel(int from, int to) {
  lineimrec* l = li();
  const fragrec& f = fragments[from];
  for (int r = f.firstrun; r < f.endrun; ++r)
    if (l->runs[r].frag == f.number) l->runs[r].frag = fragments[to].number;
}

void unitebox(fragrec& into, const fragrec& f) {
  if (f.firstrun < into.firstrun) into.firstrun = f.firstrun;
  if (f.endrun > into.endrun) into.endrun = f.endrun;
  if (f.top < into.top) into.top = f.top;
  if (f.bottom > into.bottom) into.bottom = f.bottom;
  if (f.left < into.left) into.left = f.left;
  if (f.right > into.right) into.right = f.right;
}

// Absorbs small fragments linked to exactly one other into that neighbour. It repeats until
// nothing changes, as a merge can leave the neighbour itself with a single link. At scale 64 small
// means at most 25 rows by 6 columns.
void graphmerge1nbrfragments() {
  const int hmax = 400 * textscale / 1024, wmax = 100 * textscale / 1024;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < noffrags; ++i) {
      fragrec& f = fragments[i];
      if (f.njoins != 1 || f.bottom - f.top > hmax || f.right - f.left > wmax) continue;
      const int n = fragjoins[f.firstjoin].other;
      fragrec& g = fragments[n];
      relabel(i, n);
      unitebox(g, f);
      // The link back to the absorbed fragment has to go, or the neighbour's count would hide that
      // it now has one link fewer.
      for (int j = 0; j < g.njoins; ++j)
        if (fragjoins[g.firstjoin + j].other == i) {
          for (int k = j; k + 1 < g.njoins; ++k) fragjoins[g.firstjoin + k] = fragjoins[g.firstjoin + k + 1];
          --g.njoins;
          break;
        }
      // Takes the record out of later passes; its slot remains, because links refer to fragments
      // by index.
      f.njoins = -1;
      changed = true;
    }
  }
}

// How unsuitable b is as successor of a; the smallest value wins. Steps to the right weigh seven
// times as much as steps down, and links to the ten latest placed fragments pull b forward.
int64_t geomtopoldist(int a, int b, int pos) {
  const fragrec& A = fragments[a];
  const fragrec& B = fragments[b];
  // The sums of box edges are doubled centres. A centre 10 columns to the right and 4 rows lower
  // gives 128 * (140 + 8) = 18944.
  int64_t d = 128 * (7 * int64_t((B.left + B.right) - (A.left + A.right)) + (B.top + B.bottom) - (A.top + A.bottom));
  int64_t w = 0;
  for (int p = pos - 9 < 0 ? 0 : pos - 9; p <= pos; ++p)
    for (int j = 0; j < B.njoins; ++j)
      if (fragjoins[B.firstjoin + j].other == fragorder[p]) w += fragjoins[B.firstjoin + j].weight;
  // The factor is a whole number, 6 at scale 64; at scale 10 or below it is 0 and links have no
  // say.
  return d - int64_t(textscale) * 100 / 1024 * w;
}

// Builds the order greedily: from the fragment at j, the best of the next 19 becomes its
// successor. On equal distance the earlier one stays ahead.
int sortfragments() {
  int n = 0;
  for (int i = 0; i < noffrags; ++i)
    if (fragments[i].njoins >= 0) fragorder[n++] = i;
  const int live = n;
  for (int i = 0; i < noffrags; ++i)
    if (fragments[i].njoins < 0) fragorder[n++] = i;
  for (int j = 0; j + 1 < live; ++j) {
    int best = j + 1;
    int64_t bestd = geomtopoldist(fragorder[j], fragorder[j + 1], j);
    for (int q = j + 2; q < live && q <= j + 19; ++q) {
      const int64_t d = geomtopoldist(fragorder[j], fragorder[q], j);
      if (d < bestd) {
        bestd = d;
        best = q;
      }
    }
    const int moved = fragorder[best];
    // Shifting instead of swapping preserves the order of the candidates passed over.
    for (int q = best; q > j + 1; --q) fragorder[q] = fragorder[q - 1];
    fragorder[j + 1] = moved;
  }
  return live;
}

// Prices a break before each fragment by the links it would sever, then rewrites the records in
// reading order.
void findcutcoststoprev(int live) {
  int* pos = worklist;  // fragment -> position, borrowed
  for (int i = 0; i < noffrags; ++i) pos[i] = -1;
  for (int p = 0; p < live; ++p) pos[fragorder[p]] = p;
  for (int i = 0; i < noffrags; ++i) fragments[i].cutcosttoprev = 0;
  int* add = profiles;  // per position, borrowed (noffrags entries fit)
  for (int p = 0; p < live; ++p) add[p] = 0;
  for (int p = 0; p < live; ++p) {
    const fragrec& f = fragments[fragorder[p]];
    for (int j = 0; j < f.njoins; ++j) {
      const int q = pos[fragjoins[f.firstjoin + j].other];
      // A link is stored at both ends; taking it from the later end counts it once.
      if (q < 0 || q >= p) continue;
      // Breaking anywhere between the two ends severs the link. One from position 2 to 5 with
      // weight 300 adds 300 at 3, 4 and 5.
      for (int k = q + 1; k <= p; ++k) add[k] += fragjoins[f.firstjoin + j].weight;
    }
  }
  for (int p = 0; p < live; ++p) fragments[fragorder[p]].cutcosttoprev = add[p];
  // The records in reading order, merged ones dropped.
  fragrec* tmp = nullptr;
  heapmem_alloc(&tmp, int(sizeof(fragrec)) * (live > 0 ? live : 1));
  // Records move but keep their number, so the labels in the runs still match.
  for (int p = 0; p < live; ++p) tmp[p] = fragments[fragorder[p]];
  std::memcpy(fragments, tmp, sizeof(fragrec) * size_t(live));
  heapmem_free(&tmp);
  noffrags = live;
}

// Closeness of fragment j to j - 1, so j must be at least 1. Shared columns raise it, while
// sideways distance and a vertical gap lower it. At scale 40, 3 shared columns, a gap of 2 rows
// and a cost of 100 give 128 + 20 = 148.
int fragnearnesstoprev(int j) {
  const fragrec& a = fragments[j - 1];
  const fragrec& b = fragments[j];
  int v = (a.top > b.bottom ? a.top - b.bottom : b.top > a.bottom ? b.top - a.bottom : 0);
  int u = (a.right < b.right ? a.right : b.right) - (a.left > b.left ? a.left : b.left);
  const int wa = a.right - a.left, wb = b.right - b.left;
  if (wa < u) u = wa;
  if (wb < u) u = wb;
  const int64_t n = int64_t(4 * u - v) * 1024 / (2 * textscale) + b.cutcosttoprev / 5;
  return n > 0 ? int(n > INT_MAX ? INT_MAX : n) : 0;
}

void mergefragments(int a) {  // fragment a + 1 into a
  relabel(a + 1, a);
  unitebox(fragments[a], fragments[a + 1]);
  // The united record keeps its own cutcosttoprev, and the following fragments keep theirs, so the
  // remaining boundaries stay priced.
  for (int k = a + 1; k + 1 < noffrags; ++k) fragments[k] = fragments[k + 1];
  --noffrags;
}

// Merges small fragments into the nearer neighbour in reading order. The first pass runs whatever
// the count; further passes raise the size limits until the target is met or thin reaches an
// eighth of the scale.
void mergetoomanyfragments(int limit) {
  int target = 10 * nofnonwhitecols / textscale;
  if (limit < target) target = limit;
  int thin = 80 * textscale / 1024, shrt = 400 * textscale / 1024;
  for (;;) {
    for (int j = 0; j < noffrags;) {
      const fragrec& f = fragments[j];
      const int h = f.bottom - f.top, w = f.right - f.left;
      if (noffrags < 2 || h > shrt || w > thin) {
        ++j;
        continue;
      }
      // -1 stands for a missing neighbour, which cannot be confused with a real closeness because
      // that is never negative.
      const int c = j > 0 ? fragnearnesstoprev(j) : -1;
      const int b = j + 1 < noffrags ? fragnearnesstoprev(j + 1) : -1;
      // The larger the piece, the closer its neighbour must be. At scale 40 a piece of 6 rows by 1
      // column gives 281; with closeness 100 before and 400 after, 281 + 50 < 400 merges it
      // forward.
      const int64_t g = int64_t(h + 5 * w) * 1024 / textscale;
      bool next = c < 0 ? true : b < 0 ? false : c < b;
      if (next && b >= 0 && g + c / 2 < b) {
        mergefragments(j);
      } else if (!next && c >= 0 && g + b / 2 < c) {
        mergefragments(j - 1);
        // Stepping back makes the united fragment the next one examined.
        --j;
      } else {
        ++j;
      }
    }
    if (noffrags <= target) break;
    ++thin;
    shrt += 4;
    if (thin >= textscale / 8) break;
  }
}

// The white gap before each group of fragments (a group starts at a
// fragment nothing joins to the one before): from the facing edge profiles
// of the fragments either side, spread diagonally into the rows without ink.
int gapsizebetweengroups(int lfirst, int lend, int rfirst, int rend) {
  const lineimrec* l = li();
  const int H = workh;
  int* R = profiles;          // right edge of the left side
  int* L = profiles + H;      // left edge of the right side
  int* FR = profiles + 2 * H;
  int* FL = profiles + 3 * H;
  // Fallbacks for rows that no ink influences: the far edges of both sides, so the gap cannot
  // exceed their joint span.
  const int rdefault = fragments[lfirst].left, ldefault = fragments[rend - 1].right;
  for (int y = 0; y < H; ++y) {
    R[y] = INT_MIN;
    L[y] = INT_MAX;
  }
  for (int f = lfirst; f < lend; ++f)
    for (int r = fragments[f].firstrun; r < fragments[f].endrun; ++r) {
      const linerun& run = l->runs[r];
      if (run.frag != fragments[f].number) continue;
      for (int y = run.top; y < run.end; ++y)
        if (run.column > R[y]) R[y] = run.column;
    }
  for (int f = rfirst; f < rend; ++f)
    for (int r = fragments[f].firstrun; r < fragments[f].endrun; ++r) {
      const linerun& run = l->runs[r];
      if (run.frag != fragments[f].number) continue;
      for (int y = run.top; y < run.end; ++y)
        if (run.column < L[y]) L[y] = run.column;
    }
  for (int y = 0; y < H; ++y) {
    int fr = rdefault, fl = ldefault;
    for (int z = 0; z < H; ++z) {
      if (R[z] != INT_MIN) {
        // Ink weakens with row distance, at different rates upward and downward and mirrored for
        // the other side. An edge at column 50 in row 10 counts as 48 in row 16 and as 49 in row
        // 6.
        const int v = R[z] - (y > z ? (y - z) / 3 : (z - y) / 4);
        if (v > fr) fr = v;
      }
      if (L[z] != INT_MAX) {
        const int v = L[z] + (y > z ? (y - z) / 4 : (z - y) / 3);
        if (v < fl) fl = v;
      }
    }
    FR[y] = fr;
    FL[y] = fl;
  }
  int gmin = ldefault - rdefault;
  int64_t sum = 0;
  for (int y = 0; y < H; ++y) {
    const int d = FL[y] - FR[y];
    if (d < gmin) gmin = d;
    sum += d;
  }
  if (gmin < 0) gmin = 0;
  int64_t gmean = sum / (H > 0 ? H : 1) - textscale / 10;
  if (gmean < 0) gmean = 0;
  // Twice a weighted mean in which the narrowest place has fifteen parts and the average one. A
  // minimum of 8 and a mean of 24 give 18.
  return int((15 * int64_t(gmin) + gmean) / 8);
}

// Fills gapbefore for fragments whose cost to the previous one is 0, so it must come after the
// last merge. The first fragment of the line keeps 0.
void addgapsizes() {
  int* starts = worklist;
  int n = 0;
  for (int i = 0; i < noffrags; ++i) {
    fragments[i].gapbefore = 0;
    if (fragments[i].cutcosttoprev == 0) starts[n++] = i;
  }
  for (int g = 0; g < n; ++g) {
    const int i = starts[g];
    if (i == 0) continue;
    const int a = g > 0 ? starts[g - 1] : 0;
    const int j = g + 1 < n ? starts[g + 1] : noffrags;
    // Looks back to the start of the previous group or five fragments, whichever is further, and
    // forward likewise. A group at 12 after one at 10 uses fragments from 7 on.
    const int lfirst = a < (i - 5 > 0 ? i - 5 : 0) ? a : (i - 5 > 0 ? i - 5 : 0);
    int rend = j > (i + 5 < noffrags - 1 ? i + 5 : noffrags - 1) ? j : (i + 5 < noffrags - 1 ? i + 5 : noffrags - 1);
    if (rend <= i) rend = i + 1;
    fragments[i].gapbefore = gapsizebetweengroups(lfirst, i, i, rend);
  }
}

}  // namespace

// The limit must lie within the fixed fragment table. A line without runs or without area returns
// no fragments and scale 4.
fraglineinfo findcuts_findfrags(int limit) {
  tm_insist(limit > 0 && limit <= FINDCUTS_MAXFRAGS);
  findcuts_tidyup();
  std::memset(fragments, 0, sizeof(fragrec) * size_t(limit));
  lineimrec* l = li();
  workw = l->width;
  workh = l->height;
  fraglineinfo info{0, 0, 0, 4};
  if (l->nofruns == 0 || workw <= 0 || workh <= 0) {
    textscale = 4;
    return info;
  }
  for (int r = 0; r < l->nofruns; ++r) {
    l->runs[r].frag = 0;
    l->runs[r].cut = 0;
  }
  heapmem_zalloc(&horizproj, 4 * workw);
  heapmem_zalloc(&smoothedhorizproj, 4 * workw);
  heapmem_zalloc(&colfirstrun, 4 * (workw + 2));
  maxcutsperline = 2 * workw;
  heapmem_zalloc(&thecuts, int(sizeof(cutrec)) * maxcutsperline);
  // Sized for the largest of its uses: a stack of all runs, an index over the columns or a table
  // over all fragments.
  const int worksize = l->nofruns > workw + 2 ? l->nofruns : workw + 2;
  heapmem_zalloc(&worklist, 4 * (worksize > FINDCUTS_MAXFRAGS ? worksize : FINDCUTS_MAXFRAGS));
  heapmem_zalloc(&fragorder, 4 * FINDCUTS_MAXFRAGS);
  const int prof = 4 * workh > FINDCUTS_MAXFRAGS ? 4 * workh : FINDCUTS_MAXFRAGS;
  heapmem_zalloc(&profiles, 4 * prof);
  heapmem_zalloc(&fragjoins, int(sizeof(joinrec)) * FINDCUTS_MAXJOINS * FINDCUTS_MAXFRAGS);
  // Needs runs sorted by column. Entries go past the last column, so the end of a column can be
  // read as the start of the next.
  for (int c = 0, r = 0; c <= workw + 1; ++c) {
    while (r < l->nofruns && l->runs[r].column < c) ++r;
    colfirstrun[c] = r;
  }
  formhproj_findscale();
  environ_mtask();
  // Comes after the scale is known, as the smoothing depends on it, and overwrites the extents
  // parked in this array.
  smooth1dim19point(horizproj, smoothedhorizproj, workw, 32 * textscale);
  findposscuts();
  addcolumncosts();
  environ_mtask();
  weedoutinsequences();
  weedouttoomanycuts();
  environ_mtask();
  findfragments(limit);
  findfragmentjoins();
  graphmerge1nbrfragments();
  environ_mtask();
  const int live = sortfragments();
  findcutcoststoprev(live);
  mergetoomanyfragments(limit);
  addgapsizes();
  environ_mtask();
  info.noffrags = noffrags;
  info.black = totalblack;
  info.nonwhitecols = nofnonwhitecols;
  info.textscale = textscale;
  heapmem_free(&horizproj);
  heapmem_free(&smoothedhorizproj);
  heapmem_free(&colfirstrun);
  heapmem_free(&fragorder);
  heapmem_free(&worklist);
  heapmem_free(&profiles);
  heapmem_free(&fragjoins);
  return info;
}

int findcuts_noffrags() { return noffrags; }

// The pointer leads into the shared table, so a new cutting or findcuts_redocutcostsformono
// changes what it shows.
const fragrec* findcuts_frag(int i) {
  tm_insist(i >= 0 && i < noffrags);
  return &fragments[i];
}

int findcuts_textscale() { return textscale; }
int findcuts_nofcuts() { return nofcuts; }
int findcuts_cutcost(int i) {
  tm_insist(thecuts != nullptr && i >= 0 && i < nofcuts);
  return thecuts[i].cost;
}
int findcuts_cutcolumn(int i) {
  tm_insist(thecuts != nullptr && i >= 0 && i < nofcuts);
  return thecuts[i].column;
}

void findcuts_weedsequence(const int* costs, int n, int* keep) { weedsequence(costs, n, keep); }

// Works on the fragments of the last cutting and the same line image, and changes nothing but
// cutcosttoprev.
void findcuts_redocutcostsformono() {
  const lineimrec* l = li();
  if (noffrags < 2 || l->width <= 0) return;
  int* p = nullptr;
  heapmem_zalloc(&p, 4 * l->width);
  for (int r = 0; r < l->nofruns; ++r) p[l->runs[r].column] += l->runs[r].end - l->runs[r].top;
  int64_t sum = 0;
  for (int c = 0; c < l->width; ++c) sum += p[c];
  // Extent too: first top to last end in the column.
  for (int c = 0, r = 0; c < l->width; ++c) {
    int top = -1, end = -1;
    while (r < l->nofruns && l->runs[r].column == c) {
      if (top < 0) top = l->runs[r].top;
      end = l->runs[r].end;
      ++r;
    }
    if (top >= 0) {
      p[c] += end - top;
      sum += end - top;
    }
  }
  int a = int(sum / l->width);
  if (a < 1) a = 1;
  for (int i = 1; i < noffrags; ++i) {
    const int c0 = fragments[i - 1].right, c1 = fragments[i].left;
    // Boxes that meet or overlap leave no column between them, and such a boundary keeps its old
    // cost.
    if (c1 <= c0) continue;
    int v = INT_MAX;
    for (int c = c0; c < c1 && c < l->width; ++c)
      if (p[c] < v) v = p[c];
    if (v == INT_MAX) continue;
    v -= a / 2;
    // Averages the old cost with one from the emptiest column between the boxes. With a mean of 20
    // and a minimum of 14, v is 4 and gives 1024; an old cost of 200 becomes 612.
    if (v > 0) fragments[i].cutcosttoprev = int((int64_t(fragments[i].cutcosttoprev) + 5120LL * v / a) / 2);
  }
  heapmem_free(&p);
}

void findcuts_tidyup() {
  freework();
  nofcuts = 0;
  noffrags = 0;
  textscale = 4;
  totalblack = 0;
  nofnonwhitecols = 0;
}
