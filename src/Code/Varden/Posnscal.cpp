// posnscal: capital height, en width and text levels of a line.
#include "Code/Varden/Posnscal.h"

#include <climits>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Ocrmisc.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"

namespace {

// The levels that apply at one letter, as page rows, each with a reliability from 0 (a default was
// used) to 1000, and the letter's own centre and width.
struct psrlrec {
  int base, baserel, xline, xlinerel, capline, caplinerel, centre, width;
};

// Non-zero from the end of posnscal_weedout until posnscal_linedone; the getters check it.
int posnscale_setup = 0;
const segpath* segpathp = nullptr;
int nofclists = 0;
int textscale = 4;
int lineleft = 0, lineright = 0;
int nofgeomcells = 0;
int aBht = 0, aBhtrel = 0;
int enwd = 0, enwdrel = 0;
psrlrec* psrlforline = nullptr;
int64_t* geomlevellogsums = nullptr;  // 60 bins a cell
int64_t* levellogshistos = nullptr;   // 60 bins a letter

// measure sizes its arrays by NBINS, so no bin count passed to it may exceed that.
enum { NBINS = 60, NENBINS = 45 };

// Shares in 1024ths: p for each candidate, and even for the part spread over all the bins.
struct probs {
  int p[CANDLIST_MAXCANDS];
  int even;
};

int sizeofline(const candlistrec* l) { return l->bottom - l->top; }

// Each candidate's share of the letter's probability; the rest is spread.
probs getletterprobs(const candlistrec* list) {
  probs out{};
  if (list == nullptr || list->count == 0) {
    // A letter without candidates is wholly even, so it favours no bin.
    out.even = 1024;
    return out;
  }
  int P = candlist_probfromdist(candlist_getrel(list, 0));
  if (spell_charcouldbegraphic(list->letter[0])) P /= 2;
  tm_insist(P <= 1024);
  // Distances are taken relative to the first candidate's, so it has weight intnegexp(0), and a
  // nearer candidate is clamped to that same weight. With P = 800 and weights 3 to 1 the shares
  // are 600 and 200, leaving 224 for even.
  const int d0 = list->rawdist[0] + list->adjustment[0] - list->mindist[0];
  uint32_t e[CANDLIST_MAXCANDS];
  uint64_t sum = 0;
  for (int i = 0; i < list->count; ++i) {
    int d = list->rawdist[i] + list->adjustment[i] - list->mindist[i] - d0;
    if (d < 0) d = 0;
    const int64_t a = int64_t(candlist_rawtorel(d)) * 1024;
    e[i] = intnegexp(uint32_t(a > 0xFFFFFFFLL ? 0xFFFFFFFLL : a));
    sum += e[i];
  }
  int given = 0;
  for (int i = 0; i < list->count; ++i) {
    out.p[i] = sum > 0 ? int(uint64_t(P) * e[i] / sum) : 0;
    // A lone candidate with P = 1024 would take everything; the cap leaves 1 for the even part.
    if (out.p[i] > 1023) out.p[i] = 1023;
    given += out.p[i];
  }
  out.even = 1024 - given;
  return out;
}

// An empty bin counts as 1, since zero has no logarithm.
int safelog(int v) { return intlog(uint32_t(v < 1 ? 1 : v)); }

// Turns a log sum back into a likelihood relative to the best bin, whose difference is 0. The
// difference is capped before it is narrowed to 32 bits.
uint32_t likelihood(int64_t max, int64_t v) {
  const int64_t d = max - v;
  return intnegexp(uint32_t(d > 0xFFFFFFFLL ? 0xFFFFFFFLL : d < 0 ? 0 : d));
}

// Sums the likelihood of the other bins, weighted by their distance from the best one up to n / 8
// bins (7 of 60, 5 of 45), so a second peak far away hurts more than a broad top. With lb = 1024
// and S / 1024 = 64 the result is (1024 - 256) * 1000 / 1024 = 750; it falls to 0 once the spread
// reaches a quarter of lb.
int findreliability(const uint32_t* lik, int first, int end, int best) {
  const int n = end - first;
  int64_t S = 0;
  for (int b = first; b < end; ++b) {
    if (b == best) continue;
    int d = b > best ? b - best : best - b;
    if (d > n / 8) d = n / 8;
    S += int64_t(d) * lik[b] / n;
  }
  const int64_t lb = lik[best] / 1024;
  if (S / 1024 >= lb) return 0;
  int64_t r = lb - 4 * (S / 1024);
  if (r < 0) r = 0;
  r = r * 1000 / 1024;
  tm_insist(r <= 1000);
  return int(r);
}

// One measure over the letters: each candidate predicts the measure from
// the letter's size and its class's ratio; the log histograms are summed.
void measure(int nbins, int offset, bool widths, int* value, int* rel) {
  int histo[NBINS];
  int64_t sums[NBINS] = {};
  for (int l = 0; l < nofclists; ++l) {
    const candlistrec* list = candlist_search(segpathp, l);
    std::memset(histo, 0, sizeof histo);
    probs pr = getletterprobs(list);
    if (list != nullptr) {
      const int size = widths ? list->right - list->left : sizeofline(list);
      for (int i = 0; i < list->count; ++i) {
        int m = 0, s = 0, am = 0, as = 0;
        const int c = ascii_to_class(list->letter[i]);
        if (widths)
          read_enwdDIVwd_ref(c, &m, &s, &am, &as);
        else
          read_aBhtDIVht_ref(c, &m, &s, &am, &as);
        const int64_t den = int64_t(textscale) * 1024;
        // Bins are 80ths of textscale, shifted by offset. A size of 20 with ratio m = 1024 and
        // textscale 40 gives 40 - 20 = bin 20, and the last line of this function turns that back
        // into (20 + 20) * 40 / 80 = 20.
        const int centre = int(int64_t(size) * m * 80 / den) - offset;
        int width = int(int64_t(size) * s * 80 / den);
        if (width < 1) width = 1;
        // A prediction outside the bins joins the even part, so the letter still hands out its
        // full 1024.
        if (centre < 0 || centre >= nbins)
          pr.even += pr.p[i];
        else
          addbump(histo, centre, width, pr.p[i], nbins);
      }
    }
    adduniform(histo, pr.even, nbins);
    // Adding logarithms multiplies the letters' likelihoods, so the winning bin is the one that
    // suits all the letters together.
    for (int b = 0; b < nbins; ++b) sums[b] += safelog(histo[b]);
  }
  int best = 0;
  // Strict comparison: on a tie the lowest bin wins.
  for (int b = 1; b < nbins; ++b)
    if (sums[b] > sums[best]) best = b;
  uint32_t lik[NBINS];
  for (int b = 0; b < nbins; ++b) lik[b] = likelihood(sums[best], sums[b]);
  *rel = findreliability(lik, 0, nbins, best);
  *value = (best + offset) * textscale / 80;
}

void removeif(candlistrec* list, const int* keep) {
  // Runs from the end so that a removal can't shift the candidates still to be tested away from
  // their keep flags.
  for (int j = list->count - 1; j >= 0; --j)
    if (!keep[j]) tclassif_removecand(list, j);
}

// Sets each candidate's adjustment from how well its class fits the letter's size (slots 3 and 4;
// the position slots have weight 0) and drops those at 1000 or more. Adjustments of 300, 1200 and
// 900 lose the middle one, but 1100 and 1200 both stay: a list is never emptied here.
void weedoutusingscales() {
  for (int l = 0; l < nofclists; ++l) {
    candlistrec* list = candlist_search(segpathp, l);
    if (list == nullptr || list->count == 0) continue;
    int values[5] = {}, weights[5] = {};
    values[3] = textfeat_atnaBhtDIVht(sizeofline(list), aBht);
    values[4] = textfeat_atnenwdDIVwd(list->right - list->left, enwd);
    weights[3] = aBhtrel;
    weights[4] = enwdrel;
    bool any = false;
    for (int i = 0; i < list->count; ++i) {
      list->adjustment[i] = textlref_posndist(ascii_to_class(list->letter[i]), values, weights);
      if (list->adjustment[i] < 1000) any = true;
    }
    if (!any) continue;
    int keep[CANDLIST_MAXCANDS];
    for (int i = 0; i < list->count; ++i) keep[i] = list->adjustment[i] < 1000;
    removeif(list, keep);
  }
}

// Adds the distance for the letter's place against the three levels (slots 0 to 2) to the
// adjustment already there, hence the higher limit of 2000 on the sum. If no candidate is below
// it, all are kept.
void positiondistances(candlistrec* list, const psrlrec& r) {
  const int h = sizeofline(list);
  int values[5] = {}, weights[5] = {};
  values[0] = textfeat_atnbot_abot(list->bottom, r.base, h);
  values[1] = textfeat_atntop_atop(list->top, r.xline, h);
  values[2] = textfeat_atntop_Btop(list->top, r.capline, h);
  weights[0] = r.baserel;
  weights[1] = r.xlinerel;
  weights[2] = r.caplinerel;
  bool any = false;
  for (int i = 0; i < list->count; ++i) {
    list->adjustment[i] += textlref_posndist(ascii_to_class(list->letter[i]), values, weights);
    if (list->adjustment[i] < 2000) any = true;
  }
  if (!any) return;
  int keep[CANDLIST_MAXCANDS];
  for (int i = 0; i < list->count; ++i) keep[i] = list->adjustment[i] < 2000;
  removeif(list, keep);
}

// Cells are 256 pixels wide from lineleft: a centre 600 to the right is in cell 2. Centres up to
// 255 to the left truncate to cell 0, and those beyond the right end share the last cell.
int cellof(int centre) {
  tm_insist(centre - lineleft > -256);
  int c = (centre - lineleft) / 256;
  if (c < 0) c = 0;
  if (c >= nofgeomcells) c = nofgeomcells - 1;
  return c;
}

// Finds base line, x line and capital line in three passes. In each, every letter votes for the
// level's row, the votes are summed in the cell around its centre, neighbouring cells are blended,
// and each letter then reads its level back from its own cell, so the levels can drift along the
// line.
void findlevels() {
  int64_t bottoms = 0;
  for (int l = 0; l < nofclists; ++l) {
    const candlistrec* list = candlist_search(segpathp, l);
    if (list != nullptr) {
      psrlforline[l].centre = (list->left + list->right) / 2;
      psrlforline[l].width = list->right - list->left;
      bottoms += list->bottom;
    }
  }
  const int a = nofclists > 0 ? int(bottoms / nofclists) : 0;
  // The bin standing for row a itself. Base lines may lie on both sides of a, from -25 to 34
  // sixtieths of textscale; the x line and capital line must lie above it, so their zero is past
  // the last bin.
  const int offsets[3] = {25, 60, 70};
  for (int level = 0; level < 3; ++level) {
    std::memset(geomlevellogsums, 0, sizeof(int64_t) * NBINS * size_t(nofgeomcells));
    int histo[NBINS];
    for (int l = 0; l < nofclists; ++l) {
      const candlistrec* list = candlist_search(segpathp, l);
      std::memset(histo, 0, sizeof histo);
      probs pr = getletterprobs(list);
      if (list != nullptr) {
        const int h = sizeofline(list);
        for (int i = 0; i < list->count; ++i) {
          int m = 0, s = 0, am = 0, as = 0;
          const int c = ascii_to_class(list->letter[i]);
          int edge = list->top;
          if (level == 0) {
            read_bot_abot_ref(c, &m, &s, &am, &as);
            edge = list->bottom;
          } else if (level == 1) {
            read_top_atop_ref(c, &m, &s, &am, &as);
          } else {
            read_top_Btop_ref(c, &m, &s, &am, &as);
          }
          // The level is placed by the class's ratio of the letter's height. A bottom of 130, h =
          // 20 and m = 256 give 130 - 5 = 125; with a = 128 and textscale 60 that is bin -3 + 25 =
          // 22, and 128 + (22 - 25) gives 125 again below.
          const int64_t predicted = edge - int64_t(h) * m / 1024;
          const int bin = int((predicted - a) * 60 / textscale) + offsets[level];
          int width = int(int64_t(h) * s * 60 / (int64_t(textscale) * 1024));
          if (width < 1) width = 1;
          if (bin >= 0 && bin < NBINS) addbump(histo, bin, width, pr.p[i], NBINS);
        }
      }
      adduniform(histo, pr.even, NBINS);
      int64_t* logs = levellogshistos + size_t(l) * NBINS;
      for (int b = 0; b < NBINS; ++b) logs[b] = safelog(histo[b]);
      if (list == nullptr) continue;
      int64_t* cell = geomlevellogsums + size_t(cellof(psrlforline[l].centre)) * NBINS;
      for (int b = 0; b < NBINS; ++b) cell[b] += logs[b];
    }
    // Must follow the last letter's vote and come before any cell is read.
    posnscal_smoothcells(geomlevellogsums, nofgeomcells, NBINS);
    for (int l = 0; l < nofclists; ++l) {
      const int64_t* cell = geomlevellogsums + size_t(cellof(psrlforline[l].centre)) * NBINS;
      int best = 0;
      for (int b = 1; b < NBINS; ++b)
        if (cell[b] > cell[best]) best = b;
      uint32_t lik[NBINS];
      for (int b = 0; b < NBINS; ++b) lik[b] = likelihood(cell[best], cell[b]);
      const int rel = findreliability(lik, 0, NBINS, best);
      // Used when the votes settle nothing. With a = 200 and textscale 40 these are rows 196, 182
      // and 174.
      const int defaults[3] = {a - textscale / 10, a - textscale * 45 / 100, a - textscale * 65 / 100};
      const int v = rel == 0 ? defaults[level] : a + (best - offsets[level]) * textscale / 60;
      psrlrec& r = psrlforline[l];
      if (level == 0) {
        r.base = v;
        r.baserel = rel;
      } else if (level == 1) {
        r.xline = v;
        r.xlinerel = rel;
      } else {
        r.capline = v;
        r.caplinerel = rel;
      }
    }
  }
}

// One badness for the final weeding: the clamped raw distance converted by candlist_rawtorel, plus
// nine times the adjustment, so 1000 of adjustment alone equals the 9000 margin used below.
int valueof(const candlistrec* list, int j) {
  int d = list->rawdist[j] - list->mindist[j];
  if (d < 0) d = 0;
  if (d > 3072) d = 3072;
  return candlist_rawtorel(d) + 9 * list->adjustment[j];
}

// Sorts the candidates by raw distance plus adjustment, then drops the poor ones. The five arrays
// are parallel, so each exchange has to move all of them.
void weedoutclist(candlistrec* list) {
  if (list == nullptr || list->count == 0) return;
  for (int i = 0; i + 1 < list->count; ++i) {
    int best = i;
    for (int j = i + 1; j < list->count; ++j)
      if (list->rawdist[j] + list->adjustment[j] < list->rawdist[best] + list->adjustment[best]) best = j;
    if (best == i) continue;
    std::swap(list->rawdist[i], list->rawdist[best]);
    std::swap(list->adjustment[i], list->adjustment[best]);
    std::swap(list->mindist[i], list->mindist[best]);
    std::swap(list->letter[i], list->letter[best]);
    std::swap(list->stylebits[i], list->stylebits[best]);
  }
  const int best = valueof(list, 0);
  int keep[CANDLIST_MAXCANDS];
  for (int j = 0; j < list->count; ++j) {
    const int v = valueof(list, j);
    // The nearer limit decides: with best = 2000 anything above 11000 goes, with best = 18000
    // anything above 25000.
    keep[j] = !(v > 25000 || v - best > 9000);
  }
  // The first candidate stays even when it is above 25000 itself, so the list doesn't become
  // empty.
  keep[0] = 1;
  removeif(list, keep);
}

}  // namespace

// Blends each cell with its neighbours, 1:2:1 inside and 2:1 at the ends: 4, 8, 0 become 5, 5, 2.
// The results go to a separate buffer because the next cell still needs the old values. A lone
// cell takes the first branch for ends and keeps two thirds of its sums.
void posnscal_smoothcells(int64_t* sums, int ncells, int nbins) {
  int64_t* smoothed = nullptr;
  heapmem_zalloc(&smoothed, int(sizeof(int64_t)) * nbins * ncells);
  for (int c = 0; c < ncells; ++c)
    for (int b = 0; b < nbins; ++b) {
      const int64_t own = sums[size_t(c) * nbins + b];
      const int64_t left = c > 0 ? sums[size_t(c - 1) * nbins + b] : 0;
      const int64_t right = c + 1 < ncells ? sums[size_t(c + 1) * nbins + b] : 0;
      int64_t v;
      if (c > 0 && c + 1 < ncells)
        v = (left + 2 * own + right) / 4;
      else if (c == 0)
        v = (2 * own + right) / 3;
      else
        v = (2 * own + left) / 3;
      smoothed[size_t(c) * nbins + b] = v;
    }
  std::memcpy(sums, smoothed, sizeof(int64_t) * size_t(nbins) * size_t(ncells));
  heapmem_free(&smoothed);
}

// Works through a whole line: sizes first, then weeding by size, so that the levels are voted on
// by the better candidates, then the position distances and the final weeding. The candidate lists
// of path are changed in place.
void posnscal_weedout(const segpath* path, int T) {
  posnscal_linedone();
  tm_insist(path != nullptr && path->nofspans > 0);
  segpathp = path;
  nofclists = path->nofspans;
  textscale = T < 4 ? 4 : T;
  const candlistrec* first = candlist_search(path, 0);
  const candlistrec* last = candlist_search(path, nofclists - 1);
  lineleft = first != nullptr ? first->left : 0;
  lineright = last != nullptr ? last->right : lineleft;
  // One cell more than the whole 256s in the line: 700 pixels give 3 cells, and an empty line
  // still has 1.
  nofgeomcells = (lineright > lineleft ? lineright - lineleft : 0) / 256 + 1;
  heapmem_zalloc(&psrlforline, int(sizeof(psrlrec)) * nofclists);
  heapmem_zalloc(&geomlevellogsums, int(sizeof(int64_t)) * NBINS * nofgeomcells);
  heapmem_zalloc(&levellogshistos, int(sizeof(int64_t)) * NBINS * nofclists);
  measure(NBINS, 20, false, &aBht, &aBhtrel);
  if (aBhtrel == 0) aBht = textscale * 55 / 100;
  measure(NENBINS, 15, true, &enwd, &enwdrel);
  if (enwdrel == 0) enwd = textscale * 45 / 100;
  // Small scales can round to nothing: width bin 0 at textscale 4 gives 15 * 4 / 80 = 0.
  if (aBht < 1) aBht = 1;
  if (enwd < 1) enwd = 1;
  weedoutusingscales();
  findlevels();
  for (int l = 0; l < nofclists; ++l) {
    candlistrec* list = candlist_search(path, l);
    if (list != nullptr && list->count > 0) positiondistances(list, psrlforline[l]);
  }
  for (int l = 0; l < nofclists; ++l) weedoutclist(candlist_search(path, l));
  // Only the histograms are scratch; psrlforline stays for posnscal_getabot and
  // posnscal_addpdists.
  heapmem_free(&geomlevellogsums);
  heapmem_free(&levellogshistos);
  posnscale_setup = 1;
}

int posnscal_setupforline() { return posnscale_setup; }

int posnscal_getaBht() {
  tm_insist(posnscale_setup);
  return aBht;
}
int posnscal_aBhtreliability() {
  tm_insist(posnscale_setup);
  return aBhtrel;
}
int posnscal_enwidth() {
  tm_insist(posnscale_setup);
  return enwd;
}
int posnscal_enwidthreliability() {
  tm_insist(posnscale_setup);
  return enwdrel;
}

// Gives the base line of the first letter whose centre is at or right of the column, or of the
// last letter when there is none. This relies on the letters running from left to right.
int posnscal_getabot(int column) {
  tm_insist(posnscale_setup && nofclists > 0);
  for (int l = 0; l < nofclists; ++l)
    if (psrlforline[l].centre >= column) return psrlforline[l].base;
  return psrlforline[nofclists - 1].base;
}

// Judges a list by the levels of the first letter at or right of its centre, then sorts and weeds
// it. The distances are added to its adjustments, so a second call on the same list counts them
// twice.
void posnscal_addpdists(candlistrec* list) {
  tm_insist(posnscale_setup && list != nullptr);
  if (list->count == 0) return;
  const int centre = (list->left + list->right) / 2;
  int l = 0;
  while (l < nofclists && psrlforline[l].centre < centre) ++l;
  if (l == nofclists) l = nofclists - 1;
  positiondistances(list, psrlforline[l]);
  weedoutclist(list);
}

void posnscal_weedoutclist(candlistrec* list) { weedoutclist(list); }

// Also run at the start of posnscal_weedout, so the arrays of one line are released before the
// next allocates its own.
void posnscal_linedone() {
  heapmem_free(&psrlforline);
  heapmem_free(&geomlevellogsums);
  heapmem_free(&levellogshistos);
  posnscale_setup = 0;
}

void posnscal_tidyup() {
  posnscal_linedone();
  segpathp = nullptr;
  nofclists = 0;
  aBht = aBhtrel = enwd = enwdrel = 0;
}
