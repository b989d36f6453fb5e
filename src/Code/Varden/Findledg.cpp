// findledg: see Findledg.h.
#include "Code/Varden/Findledg.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Grange.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Merger.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Pixerase.h"

namespace {

// Follows black runs parallel to a stave's outer lines and records one line for each stack of runs
// that has enough support. The find pass searches the first position on both sides of each
// five-line stave, then walks its own growing list, searching one spacing beyond each line. A
// search fills the merger with runs, joins them and hands each cluster on to be scored and stored.
// The merger callbacks read the box sizes and offset range that the find pass sets beforehand.
// Once the list is complete, list indices identify the lines in the point index, for queries and
// for erasure.
struct ledgerline {
  int32_t row;
  int32_t left;
  int32_t right;  // one past the last column
  int32_t cost;
  int32_t stave;
  int32_t pitchposn;
};

struct ledgerrun {
  int32_t offset;  // rows from the ideal row, -R to +R
  int32_t first;
  int32_t end;
  int32_t clusterfirst;  // column union of the cluster it heads
  int32_t clusterend;
  int32_t stave;
  int32_t side;  // -1 above, +1 below
  int32_t n;     // 1 next to the stave
};

constexpr int kRoom = 1000;
constexpr int kCost = 500;

ledgerline* lines = nullptr;
int noflines = 0;
int room = 0;

int halfwidth = 0;  // search box, pixels
int boxheight = 0;
int range = 0;  // R: offsets searched on either side of the ideal row

inline bool black(int r, int c) { return onebpp_getpixel(r, c) != 0; }

const ledgerrun* run(const mergernode* a) { return static_cast<const ledgerrun*>(a->record); }
const ledgerrun* lastrun(const mergernode* a) { return run(merger_clusterfromindex(a->last)); }
int middle(const ledgerrun* r) { return (r->first + r->end) / 2; }

// The row n spacings outside the stave's outer line at column x, so it follows the stave's slope:
// with a spacing of 20 pixels, n = 2 lies 40 rows out.
int idealrow(int s, int side, int n, int x) {
  int d = findscal_forstavepercent(s, n * 100);
  return side > 0 ? findstav_botlineposn(s, x) + d : findstav_toplineposn(s, x) - d;
}

// Compares b with the last run joined to a, so offsets strictly increase along a cluster. A step
// of one row costs 10 and of two rows 20, on either side of the 15 that search passes to the
// merger. The column unions must overlap or touch.
int runcost(const mergernode* a, const mergernode* b) {
  int diff = run(b)->offset - lastrun(a)->offset;
  if (diff <= 0) return INT_MAX;
  if (run(a)->clusterend < run(b)->clusterfirst || run(b)->clusterend < run(a)->clusterfirst) return INT_MAX;
  return 10 * diff;
}

// Only the head's union grows; its own first and end stay, because weightedoffset still needs each
// run's own extent.
void runmerge(mergernode* a, mergernode* b) {
  auto* ra = static_cast<ledgerrun*>(a->record);
  const ledgerrun* rb = run(b);
  ra->clusterfirst = imin(ra->clusterfirst, rb->clusterfirst);
  ra->clusterend = imax(ra->clusterend, rb->clusterend);
}

// Adding range shifts offsets from -R..R to 0..2R, so the packed coordinate is not negative;
// runbox uses the same shift.
uint64_t runposition(const mergernode* a) { return grange_packpoint(middle(run(a)), run(a)->offset + range); }

merger_box runbox(const mergernode* a) {
  const ledgerrun* l = lastrun(a);
  int m = middle(l), y = l->offset + range;
  return {imax(0, m - halfwidth), y, m + halfwidth + 1, y + boxheight + 1};
}

// Edges and isolated columns near row r over [c, d): 0 or more accepts it.
int supportscore(int s, int r, int c, int d) {
  // The cap of 12 keeps index i + 2 at 14 or less, inside the 15 entries of top and bot.
  int L = imin(findscal_forstavepercent(s, 16) + 2, 12);
  int top[15] = {0}, bot[15] = {0};
  int isolated = 0;
  for (int x = c; x < d; ++x) {
    for (int i = 0; i <= L; ++i) {
      // An edge i rows from r votes 1, 2, 1 for three neighbouring distances, so a slightly uneven
      // edge still adds up: five columns at distance 2 and five at 3 give top[3] = 10 + 5 = 15.
      if (black(r - i, x) && !black(r - i - 1, x)) {
        top[i] += 1;
        top[i + 1] += 2;
        top[i + 2] += 1;
      }
      if (black(r + i, x) && !black(r + i + 1, x)) {
        bot[i] += 1;
        bot[i + 1] += 2;
        bot[i + 2] += 1;
      }
    }
    // A column is isolated when it reads white, black, white down the window, as a thin line with
    // clear space on both sides does.
    int state = 0;  // 0 nothing yet, 1 white seen, 2 then black, 3 then white again
    for (int y = r - L; y <= r + L && state < 3; ++y) {
      bool b = black(y, x);
      if ((state == 0 || state == 2) && !b) state = state == 0 ? 1 : 3;
      else if (state == 1 && b) state = 2;
    }
    if (state == 3) ++isolated;
  }
  int besttop = 0, bestbot = 0;
  for (int i = 0; i <= L + 1; ++i) {
    besttop = imax(besttop, top[i]);
    bestbot = imax(bestbot, bot[i]);
  }
  // The smaller margin decides, so both tests must pass: isolated columns of at least 20 % of a
  // spacing, and edge votes of at least 70 %.
  return imin(2 * (isolated - findscal_forstavepercent(s, 20)), besttop + bestbot - findscal_forstavepercent(s, 70));
}

void store(const ledgerline& l) {
  if (noflines == room) {
    if (lines == nullptr)
      heapmem_alloc(reinterpret_cast<void**>(&lines), kRoom * static_cast<int>(sizeof(ledgerline)));
    else
      heapmem_extendarray(reinterpret_cast<void**>(&lines), static_cast<int>(sizeof(ledgerline)), room, room + kRoom);
    room += kRoom;
  }
  lines[noflines++] = l;
}

int weightedoffset(const mergernode* head, int w, bool leftend) {
  const ledgerrun* h = run(head);
  int64_t sum = 0, weights = 0;
  // The merger's nodes are addressed by index, so the head's index comes from its distance to node
  // 0; a negative next ends the chain.
  for (int k = static_cast<int>(head - merger_clusterfromindex(0)); k >= 0; k = merger_clusterfromindex(k)->next) {
    const ledgerrun* r = run(merger_clusterfromindex(k));
    // The weight falls from w at the cluster's edge to nothing w columns away: with w = 10, a run
    // starting 3 columns in weighs 7.
    int weight = w - (leftend ? std::abs(r->first - h->clusterfirst) : std::abs(r->end - h->clusterend));
    if (weight <= 0) continue;
    sum += static_cast<int64_t>(weight) * r->offset;
    weights += weight;
  }
  // The run that sets the cluster's edge has distance 0 and weighs w, so this holds while w is
  // positive.
  tm_insist(weights > 0);
  return nearestint(static_cast<double>(sum) / static_cast<double>(weights));
}

void clustertoline(mergernode* head) {
  const ledgerrun* h = run(head);
  int s = h->stave, c = h->clusterfirst, d = h->clusterend;
  int w = findscal_forstavepercent(s, 10);
  int lo = weightedoffset(head, w, true), ro = weightedoffset(head, w, false);
  int ideal = idealrow(s, h->side, h->n, (c + d) / 2);
  int lrow = ideal + lo, rrow = ideal + ro;
  int lscore = supportscore(s, lrow, c, d), rscore = supportscore(s, rrow, c, d);
  if (lscore < 0 && rscore < 0) return;
  // Each end proposes a row, scored over the whole width; a tie goes to the left.
  int row = lscore >= rscore ? lrow : rrow;
  if (row < 0 || row >= onebpp_getheight()) return;  // no line lies off the page
  // The outer line is 4 half spacings from the middle line and each step outward adds 2, so n = 1
  // gives 6 and n = 6 gives 16.
  int p = 2 * h->n + 4;
  store({row, c, d, kCost, s, h->side > 0 ? p : -p});
}

void search(int s, int side, int n, int first, int end) {
  int spacing = findscal_forstavepercent(s, 100);
  merger_init();
  for (int o = -range; o <= range; ++o) {
    int x = first;
    while (x < end) {
      auto any = [&](int c) {
        // Accepting black one row either side keeps a run whole where the line steps by a row
        // against the ideal curve.
        int y = idealrow(s, side, n, c) + o;
        return black(y - 1, c) || black(y, c) || black(y + 1, c);
      };
      while (x < end && !any(x)) ++x;
      if (x >= end) break;
      int start = x;
      while (x < end && any(x)) ++x;
      if (x - start < spacing) continue;
      auto* r = static_cast<ledgerrun*>(merger_addblankcluster(static_cast<int>(sizeof(ledgerrun))));
      *r = {o, start, x, start, x, s, side, n};
    }
  }
  merger_merge(runcost, runmerge, runposition, runbox, nullptr, 8, 8, 15);
  merger_visitclusters(clustertoline);
  merger_tidyup();
}

const ledgerline& line(int i) {
  tm_insist(i >= 0 && i < noflines);
  return lines[i];
}

}  // namespace

void findledg_find() {
  noflines = 0;
  halfwidth = findscal_percent(400);
  boxheight = findscal_percent(60);
  range = findscal_percent(30);
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    if (findstav_noflines(s) != 5) continue;
    search(s, 1, 1, findstav_leftposn(s), findstav_rightposn(s));
    search(s, -1, 1, findstav_leftposn(s), findstav_rightposn(s));
  }
  int w = onebpp_getwidth();
  // noflines is read afresh on each turn because search appends to the list, so new lines are
  // extended in their turn.
  for (int i = 0; i < noflines; ++i) {
    // A copy, since storing a new line may move the array.
    ledgerline l = lines[i];
    int p = std::abs(l.pitchposn);
    if (p > 14) continue;
    int e = findscal_forstavepercent(l.stave, 13);
    // Position 6 gives n = 2 and 14 gives n = 6, whose line at 16 the test above does not extend.
    search(l.stave, l.pitchposn > 0 ? 1 : -1, (p - 4) / 2 + 1, imax(0, l.left - e), imin(w, l.right + e));
  }
  for (int i = 0; i < noflines; ++i) {
    lnheadpt_insert(2, i, lines[i].row, lines[i].left);
    lnheadpt_insert(3, i, lines[i].row, imin(lines[i].right, w - 1));
  }
}

int findledg_nofllines() { return noflines; }
int findledg_count() { return noflines; }

void findledg_getllinevertposn(int i, int* row, int* stave, int* pitchposn) {
  const ledgerline& l = line(i);
  *row = l.row;
  *stave = l.stave;
  *pitchposn = l.pitchposn;
}
int findledg_getrposn(int i) { return line(i).row; }
int findledg_getleftposn(int i) { return line(i).left; }
int findledg_getrightposn(int i) { return line(i).right; }
int findledg_getcomparablecost(int i) { return line(i).cost; }

void findledg_remove(int i) {
  // Called for its index check alone.
  line(i);
  lnheadpt_remove(2, i);
  lnheadpt_remove(3, i);
}

void findledg_eraselline(int i) {
  const ledgerline l = line(i);
  int64_t full = (276LL * findscal_getspacing() + 512) / 1024;
  // The spacing is in 1/1024 pixel, so full is about 27 % of it in the same unit: a 20-pixel
  // spacing (20,480) gives 5,520, and half of that rounds to h = 3.
  int h = static_cast<int>((full / 2 + 512) >> 10);
  int height = onebpp_getheight();
  int top = imax(0, l.row - h - 3), bottom = imin(height, l.row + h + 3);
  auto erase = [](int x, int r0, int r1) {
    for (int y = r0; y < r1; ++y) pixerase_erasepoint(y, x);
  };
  auto runtop = [](int y, int x) {  // first row of the black run through (y, x)
    while (y > 0 && black(y - 1, x)) --y;
    return y;
  };
  auto runend = [height](int y, int x) {  // one past its last row
    while (y < height && black(y, x)) ++y;
    return y;
  };
  // A run that goes on further than the line's own half thickness on one
  // side belongs to something else there (a stem, a notehead) and stays.
  for (int x = l.left; x < l.right; ++x) {
    if (black(l.row, x)) {
      // Both ends are measured before anything is erased, since erasing one half would cut short
      // the measurement of the other. Each half goes or stays on its own.
      int t = runtop(l.row, x), b = runend(l.row, x);
      if (b - 1 <= l.row + h + 2) erase(x, l.row, b);
      if (l.row - t <= h + 2) erase(x, t, l.row + 1);
      continue;
    }
    // The line's row is white here, so the nearest run above and below is sought; reaching top or
    // bottom means none was found.
    int wt = l.row, wb = l.row + 1;
    while (wt > top && !black(wt - 1, x)) --wt;
    while (wb < bottom && !black(wb, x)) ++wb;
    if (wt > top) {
      int t = runtop(wt - 1, x);
      if (l.row - t <= h + 2) erase(x, t, wt);
    }
    if (wb < bottom) {
      int b = runend(wb, x);
      if (b - 1 <= l.row + h + 2) erase(x, wb, b);
    }
  }
}

void findledg_tidyup() {
  heapmem_free(reinterpret_cast<void**>(&lines));
  noflines = 0;
  room = 0;
  halfwidth = boxheight = range = 0;
}
