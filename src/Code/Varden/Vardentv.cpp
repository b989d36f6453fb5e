// The rhythm analyser; see Vardentv.h.
#include "Code/Varden/Vardentv.h"

#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"

namespace {

// A reading is a way to take durations: 0 as written, 1 with likely triplets at two thirds, 2 by
// each stem's own tuplettransform. The 21 codes are seven groups of atoms times three readings.
enum { NOFREADINGS = 3, NOFCODES = 21, MAXRELABEL = 100 };

// The stems of one measure that share a beamid, timed and given a voice as one unit. A rest may be
// merged in from its own atom, which then stays in the table with no stems and has to be skipped.
struct voiceatom {
  int measureindex;
  int beamid;
  int nofstems;
  tvstem* stems[VARDENTV_ATOMSTEMS];
  // Entry i is the time from the atom's start to stem i, and the entry after the last stem is the
  // whole length, hence the one extra place.
  int runtimes[NOFREADINGS][VARDENTV_ATOMSTEMS + 1];
  unsigned char hastimes;
  int start, end;  // once it has times
  // Stays -1 until the atom is placed.
  int voice;
  unsigned char barrest, islong, hasup, hasdown;
};

// One candidate voice: the indices of its atoms, laid end to end, and their summed length. It is
// invalid when empty or when it contradicts a time a stem already has.
struct matchset {
  int nofentries;
  int atoms[VARDENTV_MAXATOMS];
  unsigned char kept[VARDENTV_MAXATOMS];
  int total;
  unsigned char invalid;
};

// Each code is group * 3 + reading: 14 is group 4 (lower measure, nothing pointing down) under
// reading 2. The groups are listed in atommatchesgroup.
struct searchorder {
  int count;
  int codes[14];
};

// The code lists tried in order, by layout and (second index) old or newer.
const searchorder onestave_1v[2] = {{3, {2, 5, 8}}, {6, {2, 1, 5, 8, 4, 7}}};
// With two voices on a stave the one-sided groups, 5 and 8, come before the whole stave, 2. The
// newer lists add the triplet reading of each group behind its plain one.
const searchorder onestave_2v[2] = {{3, {5, 8, 2}}, {6, {5, 8, 4, 7, 2, 1}}};
const searchorder twostave_2v2v[2] = {{6, {5, 14, 8, 17, 2, 11}}, {12, {5, 14, 8, 17, 4, 13, 7, 16, 2, 11, 1, 10}}};
const searchorder twostave_1v2v[2] = {{6, {2, 14, 17, 5, 8, 11}}, {12, {2, 14, 17, 1, 13, 16, 5, 8, 11, 4, 7, 10}}};
const searchorder twostave_2v1v[2] = {{6, {11, 5, 8, 14, 17, 2}}, {12, {11, 5, 8, 10, 4, 7, 14, 17, 2, 13, 16, 1}}};
const searchorder twostave_1v1v[2] = {{7, {2, 11, 5, 14, 8, 17, 20}},
                                      {14, {2, 11, 1, 10, 5, 14, 8, 17, 4, 13, 7, 16, 20, 19}}};
// Nothing sounds together here, so one voice crossing both staves (20) is tried before each stave
// alone.
const searchorder twostave_1v[2] = {{7, {20, 2, 11, 5, 8, 14, 17}},
                                    {14, {20, 19, 2, 11, 1, 10, 5, 8, 14, 17, 4, 7, 13, 16}}};

// The caller's own measures, not copies: times, voices and tuplets are written straight into their
// stems.
tvmeasure* workmeas[2];
int nofworkmeas;
// Ordered by head column across both measures. The time indices and the groups of simultaneous
// stems rest on this order.
tvstem* stemptrs[VARDENTV_MAXSTEMS];
int nofstemptrs;
voiceatom voiceatoms[VARDENTV_MAXATOMS];
int nofvoiceatoms;
matchset voicematchsets[NOFCODES];
int nextvoiceID;
// Voices up to this one each fill the measure exactly; higher ones were made from leftovers. It is
// -1 while no voice is full.
int lastfullvoiceID;
int measureduration;
unsigned char opts[4];
// Counts stems that found no room in the stem table, the atom table or their atom. Setting up the
// next measure clears it.
int nofleftout;

int whole() { return makeniffrat(1, 1); }

// Moves from the stem's column to its head's, so that opposite stems can be compared: an up stem
// at 110 and a down stem at 90 both have their heads at 100.
int headcolumn(const tvstem* s) {
  if (s->stemdir == TVSTEM_UP) return s->column - 10;
  if (s->stemdir == TVSTEM_DOWN) return s->column + 10;
  return s->column;
}

// Rows grow downwards while steps grow upwards: step 8 is row 0, step 4 is row 32 and step 0 is
// row 64.
int steprow(int step) { return (8 - step) * 8; }

// A measure with no stems is usable as long as its stem pointer is not null.
int measureusable(const tvmeasure* m) { return m != nullptr && m->nofstems >= 0 && m->stems != nullptr; }

// A whole number from 2 to 9.
int isbigwhole(int r) {
  if (niffratisimpossible(r)) return 0;
  // Reduced first, so that 8/4 counts as 2. One whole is not big.
  const int q = niffratreduce(r);
  return getniffratbottom(q) == 1 && getniffrattop(q) >= 2 && getniffrattop(q) <= 9;
}

int isexactlywhole(int r) { return !niffratisimpossible(r) && cmpniffrats(r, whole()) == 0; }

// A stable insertion sort of stem pointers by head column.
void sortstemsbyheadcolumn(tvstem** list, int n) {
  for (int i = 1; i < n; ++i) {
    tvstem* s = list[i];
    int j = i;
    while (j > 0 && headcolumn(list[j - 1]) > headcolumn(s)) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = s;
  }
}

// Step 1: answers 0 when every measure is usable.
int setupforoneortwomeasures(tvmeasure* a, tvmeasure* b, int count) {
  // The counters are cleared before the measures are checked, so after a refusal nofworkmeas is 0
  // and analyse leaves the voices alone. Both measures are checked before any stem is written to.
  nofworkmeas = 0;
  nofstemptrs = 0;
  nofvoiceatoms = 0;
  nofleftout = 0;
  nextvoiceID = 0;
  lastfullvoiceID = -1;
  tvmeasure* given[2] = {a, b};
  for (int m = 0; m < count; ++m)
    if (!measureusable(given[m])) return 1;
  for (int m = 0; m < count; ++m) {
    workmeas[m] = given[m];
    ++nofworkmeas;
    for (int i = 0; i < given[m]->nofstems; ++i) {
      tvstem* s = &given[m]->stems[i];
      // Clears the results of an earlier analysis. The tuplet transform is left as it came,
      // because reading 2 takes it as input.
      s->time = impossibleniffrat();
      s->voice = -1;
      s->timeindex = -1;
      s->likelytriplet = 0;
      s->measureindex = m;
      if (s->nofheads > VARDENTV_MAXHEADS) s->nofheads = VARDENTV_MAXHEADS;
      if (s->nofheads < 0) s->nofheads = 0;
      // A stem that does not fit keeps the cleared values above, so it comes out without a time or
      // a voice.
      if (nofstemptrs < VARDENTV_MAXSTEMS)
        stemptrs[nofstemptrs++] = s;
      else
        ++nofleftout;
    }
  }
  sortstemsbyheadcolumn(stemptrs, nofstemptrs);
  return 0;
}

struct separation {
  int num, den, head, stem;
};
// The distances in head and stem columns beyond which two stems count as successive, longest
// duration first. The row with numerator 0 catches whatever is shorter than a sixteenth.
const separation separationtable[] = {{1, 1, 25, 0},  {1, 2, 19, 14}, {1, 4, 14, 9},
                                      {1, 8, 12, 8},  {1, 16, 11, 7}, {0, 1, 10, 6}};

// Answers 0 for a stem without heads, as headstepmax does.
int headstepmin(const tvstem* s) {
  int v = s->nofheads > 0 ? s->headsteps[0] : 0;
  for (int i = 1; i < s->nofheads; ++i)
    if (s->headsteps[i] < v) v = s->headsteps[i];
  return v;
}
int headstepmax(const tvstem* s) {
  int v = s->nofheads > 0 ? s->headsteps[0] : 0;
  for (int i = 1; i < s->nofheads; ++i)
    if (s->headsteps[i] > v) v = s->headsteps[i];
  return v;
}

// Answers 1 when the stem starts later than its neighbour on the left and 0 when the two sound
// together. Stems of one beam in one measure are successive however close they stand.
int stemisaheadofprevious(const tvstem* prev, const tvstem* s) {
  if (prev->measureindex == s->measureindex && prev->beamid == s->beamid) return 1;
  int d = headcolumn(s) - headcolumn(prev);
  if (d < 0) d = -d;
  // The shorter of the two durations picks the row, as short notes may stand closer: a quarter
  // beside an eighth uses 12 and 8.
  const int m = cmpniffrats(prev->duration, s->duration) <= 0 ? prev->duration : s->duration;
  const separation* row = &separationtable[5];
  for (const separation& e : separationtable) {
    if (e.num == 0 || cmpniffrats(m, makeniffrat(e.num, e.den)) >= 0) {
      row = &e;
      break;
    }
  }
  if (d <= row->head) return 0;
  // On different staves the heads cannot push each other aside, so the head distance alone
  // decides.
  if (prev->measureindex != s->measureindex) return 1;
  // Heads at most one step outside the chord's range may have been set side by side although they
  // sound together. For these the distance between the stems decides instead.
  const int lo = headstepmin(s) - 1, hi = headstepmax(s) + 1;
  int near = 0;
  for (int i = 0; i < prev->nofheads; ++i)
    if (prev->headsteps[i] >= lo && prev->headsteps[i] <= hi) near = 1;
  if (!near) return 1;
  if (cmpniffrats(m, whole()) >= 0) return d > 24;
  // For eighths, an up stem at 100 and a down stem at 94 have heads 14 apart, more than 12, but
  // stems only 6 apart, within 8. With neighbouring heads they share a time index.
  int e = s->column - prev->column;
  if (e < 0) e = -e;
  return e > row->stem;
}

// Step 2.
void fillintimeindices() {
  // Each stem is compared with its left neighbour only, so the index stays or rises by one. A
  // chain of close stems shares one index even if its two ends lie far apart.
  for (int i = 0; i < nofstemptrs; ++i)
    stemptrs[i]->timeindex = i == 0 ? 0 : stemptrs[i - 1]->timeindex + stemisaheadofprevious(stemptrs[i - 1], stemptrs[i]);
}

// Step 3.
void fillinstemlessstemdirs() {
  // Gives heads without a stem a direction, one group of equal time index at a time. Alone in its
  // measure a head goes up; with company it goes down, unless another stem there already points
  // down or another stemless head lies lower.
  for (int g = 0; g < nofstemptrs;) {
    int e = g;
    while (e < nofstemptrs && stemptrs[e]->timeindex == stemptrs[g]->timeindex) ++e;
    for (int i = g; i < e; ++i) {
      tvstem* s = stemptrs[i];
      if (s->stemdir != TVSTEM_NONE || s->rest) continue;
      // Written at once, so later heads of the group see it. Of two stemless heads at steps 6 and
      // 2, the one at 6 goes up and the one at 2 goes down, whichever comes first.
      s->stemdir = TVSTEM_UP;
      int others = 0, blocked = 0;
      for (int j = g; j < e; ++j) {
        const tvstem* o = stemptrs[j];
        if (j == i || o->measureindex != s->measureindex) continue;
        ++others;
        if (o->stemdir == TVSTEM_DOWN) blocked = 1;
        if (o->stemdir == TVSTEM_NONE && o->nofheads > 0 && s->nofheads > 0 && o->headsteps[0] < s->headsteps[0])
          blocked = 1;
      }
      if (others > 0 && !blocked) s->stemdir = TVSTEM_DOWN;
    }
    g = e;
  }
}

// With -1, a stem from each stave at the same index also counts as sharing.
int twostemssharetimeindex(int measure) {  // measure -1: any
  for (int i = 1; i < nofstemptrs; ++i)
    for (int j = 0; j < i; ++j) {
      if (stemptrs[i]->timeindex != stemptrs[j]->timeindex) continue;
      if (measure < 0 || (stemptrs[i]->measureindex == measure && stemptrs[j]->measureindex == measure)) return 1;
    }
  return 0;
}

// ------------------------------------------------------------ voice atoms

int atomhasrestonly(const voiceatom* a) { return a->nofstems == 1 && a->stems[0]->rest; }

// A rest without a position is taken to stand in the middle, at step 4.
int reststep(const tvstem* s) { return s->nofheads > 0 ? s->headsteps[0] : 4; }

// The rows of a chord's stem end and head end.
void stemrows(const tvstem* s, int* top, int* bottom) {
  *top = steprow(s->stemendstep);
  // For a chord with heads this picks the head farthest from the stem's end: the lowest for an up
  // stem, the highest for a down stem.
  int head = s->nofheads > 0 ? s->headsteps[0] : s->stemendstep;
  if (s->stemdir == TVSTEM_UP) head = headstepmin(s);
  if (s->stemdir == TVSTEM_DOWN) head = headstepmax(s);
  *bottom = steprow(head);
}

struct bestside {
  int found, atom, score, distance;
  unsigned char dir;
};

// Tries to move a lone rest into a beam group beside it. It finds the best stem to the left and to
// the right of the rest, scored by height and distance, and merges only when the better one is
// convincing.
void trytomergeonerestvoice(int restatom) {
  voiceatom* ra = &voiceatoms[restatom];
  const tvstem* rest = ra->stems[0];
  const int r = steprow(reststep(rest));
  // When stems sound together in this measure there may be several voices, so the nearest stem is
  // not enough: one pointing the other way has to beat the score.
  const int shared = twostemssharetimeindex(rest->measureindex);
  bestside side[2] = {};
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    if (k == restatom || a->measureindex != ra->measureindex || a->voice >= 0) continue;
    // Groups that begin with a rest are passed over, which covers other lone rests and atoms
    // already emptied by a merge.
    if (a->nofstems < 1 || a->nofstems > 39 || a->stems[0]->rest) continue;
    // A group with a stem at the rest's own time index cannot take it, since one voice would then
    // have two things at once.
    int clash = 0;
    for (int i = 0; i < a->nofstems; ++i)
      if (a->stems[i]->timeindex == rest->timeindex) clash = 1;
    if (clash) continue;
    for (int i = 0; i < a->nofstems; ++i) {
      const tvstem* s = a->stems[i];
      if (s->rest) continue;
      const int which = s->column < rest->column ? 0 : 1;
      int t = s->column - rest->column;
      if (t < 0) t = -t;
      int score = 0;
      if (s->timeindex != rest->timeindex) {
        int top, bottom;
        stemrows(s, &top, &bottom);
        // The smaller of the rest's margins to the two ends, each widened by 32 rows, less a
        // quarter of the distance. For an up stem from row -8 to 48 and a rest at row 32, 40
        // columns away, it is min(48, 72) - 10 = 38.
        const int a1 = bottom - r + 32, a2 = r - top + 32;
        score = (a1 < a2 ? a1 : a2) - t / 4;
        if (score < 0) score = 0;
      }
      bestside& b = side[which];
      int take = 0;
      if (!b.found) {
        take = 1;
      } else if (!shared) {
        take = t < b.distance;
      } else if (s->stemdir == b.dir) {
        take = t < b.distance;
      } else {
        take = score > b.score;
      }
      if (take) b = {1, k, score, t, s->stemdir};
    }
  }
  int chosen = -1;
  // With a candidate on one side only, a score above 3 is enough.
  if (side[0].found != side[1].found) {
    const bestside& b = side[0].found ? side[0] : side[1];
    if (b.score > 3) chosen = b.atom;
  } else if (side[0].found) {
    const int w = side[1].score > side[0].score ? 1 : 0;
    const bestside& b = side[w];
    const bestside& o = side[1 - w];
    // Both sides belonging to one group means the rest lies inside it, so a low score will do.
    // Between two groups the winner needs more than 23, or a lead of more than 8: 20 against 10
    // merges, 20 against 12 does not.
    const int samebeam = voiceatoms[side[0].atom].beamid == voiceatoms[side[1].atom].beamid &&
                         voiceatoms[side[0].atom].measureindex == voiceatoms[side[1].atom].measureindex;
    if ((samebeam && b.score > 3) || b.score > 23 || (b.score > 3 && b.score - o.score > 8)) chosen = b.atom;
  }
  if (chosen < 0) return;
  voiceatom* target = &voiceatoms[chosen];
  if (target->nofstems >= VARDENTV_ATOMSTEMS) return;
  // The rest goes to the end of the list, out of column order until sortatoms runs. Its old atom
  // is emptied rather than removed, so that the indices in the caller's loop still hold.
  target->stems[target->nofstems++] = ra->stems[0];
  ra->nofstems = 0;
}

int atomheadcolumn(const voiceatom* a) { return headcolumn(a->stems[0]); }

// Must run after the rests are merged and before running times are added up, because the order of
// stems and atoms is afterwards taken as their order in time. Atoms change places, so no index
// from before is valid.
void sortatoms() {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    sortstemsbyheadcolumn(a->stems, a->nofstems);
  }
  // Atoms with stems by their first stem's head column, the empty ones last.
  for (int i = 1; i < nofvoiceatoms; ++i) {
    voiceatom tmp = voiceatoms[i];
    int j = i;
    auto before = [&](const voiceatom& x, const voiceatom& y) {
      if (x.nofstems == 0) return false;
      if (y.nofstems == 0) return true;
      return atomheadcolumn(&x) < atomheadcolumn(&y);
    };
    while (j > 0 && before(tmp, voiceatoms[j - 1])) {
      voiceatoms[j] = voiceatoms[j - 1];
      --j;
    }
    voiceatoms[j] = tmp;
  }
}

void fillinvoiceatomflags() {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    a->barrest = a->islong = a->hasup = a->hasdown = 0;
    if (a->nofstems == 1) {
      tvstem* s = a->stems[0];
      // A whole rest alone in its atom stands for the full measure: in 3/4 it becomes 3/4, written
      // into the caller's stem. When the measure is 2 to 9 wholes long the rest keeps its own
      // length.
      if (s->rest && isexactlywhole(s->duration) && !niffratisimpossible(measureduration) &&
          !isbigwhole(measureduration)) {
        a->barrest = 1;
        s->duration = measureduration;
      }
    }
    for (int i = 0; i < a->nofstems; ++i) {
      const tvstem* s = a->stems[i];
      // Looked at after the change above, so a bar rest in 3/4 is not long but one in 5/4 is.
      if (cmpniffrats(s->duration, whole()) >= 0) a->islong = 1;
      if (s->stemdir == TVSTEM_UP) a->hasup = 1;
      if (s->stemdir == TVSTEM_DOWN) a->hasdown = 1;
      // Rests show a side by height: step 7 and above counts as up, step 1 and below as down. A
      // rest in between sets neither flag and so fits both one-sided groups.
      if (s->stemdir == TVSTEM_NONE && s->rest) {
        const int row = steprow(reststep(s));
        if (row <= 15) a->hasup = 1;
        if (row >= 49) a->hasdown = 1;
      }
    }
  }
}

// Marks runs of equal duration and beam whose length is a multiple of three: runs of three or six
// are marked whole, a run of four not at all. A merged rest has another beamid and so ends the
// run.
void fillinlikelytripletflags() {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    for (int i = 0; i < a->nofstems;) {
      int e = i + 1;
      while (e < a->nofstems && a->stems[e]->beamid == a->stems[i]->beamid &&
             cmpniffrats(a->stems[e]->duration, a->stems[i]->duration) == 0)
        ++e;
      if ((e - i) % 3 == 0)
        for (int j = i; j < e; ++j) a->stems[j]->likelytriplet = 1;
      i = e;
    }
  }
}

// An impossible tuplettransform counts as 1, leaving the duration as written.
int stemdurationunder(const tvstem* s, int reading) {
  if (reading == 0) return s->duration;
  if (reading == 1) return s->likelytriplet ? mulniffrats(s->duration, maketwothirdsniffrat()) : s->duration;
  return mulniffrats(s->duration, niffratisimpossible(s->tuplettransform) ? whole() : s->tuplettransform);
}

// Has to follow the bar-rest change and the triplet marks, as both alter durations. The sums are
// not redone when a voice later changes a stem's transform.
void fillintimesforvoiceatoms() {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    for (int r = 0; r < NOFREADINGS; ++r) {
      a->runtimes[r][0] = makeniffrat(0, 1);
      for (int i = 0; i < a->nofstems; ++i) a->runtimes[r][i + 1] = addniffrats(a->runtimes[r][i], stemdurationunder(a->stems[i], r));
    }
  }
}

void makevoiceatoms() {
  nofvoiceatoms = 0;
  for (int i = 0; i < nofstemptrs; ++i) {
    tvstem* s = stemptrs[i];
    int k = 0;
    while (k < nofvoiceatoms && !(voiceatoms[k].measureindex == s->measureindex && voiceatoms[k].beamid == s->beamid))
      ++k;
    if (k == nofvoiceatoms) {
      // A full table turns away stems that would need a new atom; stems of beams already in it
      // still join.
      if (nofvoiceatoms == VARDENTV_MAXATOMS) {
        ++nofleftout;
        continue;
      }
      voiceatom* a = &voiceatoms[nofvoiceatoms++];
      std::memset(a, 0, sizeof *a);
      a->measureindex = s->measureindex;
      a->beamid = s->beamid;
      a->voice = -1;
    }
    voiceatom* a = &voiceatoms[k];
    if (a->nofstems == VARDENTV_ATOMSTEMS) {
      ++nofleftout;
      continue;
    }
    a->stems[a->nofstems++] = s;
  }
  // Merging needs all atoms complete, or a group could miss the stem that clashes with the rest or
  // fits it best.
  for (int k = 0; k < nofvoiceatoms; ++k)
    if (atomhasrestonly(&voiceatoms[k])) trytomergeonerestvoice(k);
  sortatoms();
  fillinvoiceatomflags();
  if (opts[TVOPT_TRIPLETS]) fillinlikelytripletflags();
  fillintimesforvoiceatoms();
}

// ---------------------------------------------------------------- search

int atomfirstindex(const voiceatom* a) { return a->stems[0]->timeindex; }
// This and the helpers below read the first stem, so the atom must not be empty.
int atomlastindex(const voiceatom* a) { return a->stems[a->nofstems - 1]->timeindex; }
int atomminindex(const voiceatom* a) {
  int v = a->stems[0]->timeindex;
  for (int i = 1; i < a->nofstems; ++i)
    if (a->stems[i]->timeindex < v) v = a->stems[i]->timeindex;
  return v;
}
int atommaxindex(const voiceatom* a) {
  int v = a->stems[0]->timeindex;
  for (int i = 1; i < a->nofstems; ++i)
    if (a->stems[i]->timeindex > v) v = a->stems[i]->timeindex;
  return v;
}

// The average head step as a sum and a count.
void atomaveragestep(const voiceatom* a, long long* sum, long long* n) {
  *sum = 0;
  *n = 0;
  for (int i = 0; i < a->nofstems; ++i)
    for (int h = 0; h < a->stems[i]->nofheads; ++h) {
      *sum += a->stems[i]->headsteps[h];
      ++*n;
    }
}
// -1, 0, 1 as a's average step is below, equal or above b's.
int cmpaveragesteps(const voiceatom* a, const voiceatom* b) {
  long long sa, na, sb, nb;
  atomaveragestep(a, &sa, &na);
  atomaveragestep(b, &sb, &nb);
  // An atom without heads then averages 0 in the comparison below.
  if (na == 0) na = 1;
  if (nb == 0) nb = 1;
  // Cross-multiplied to compare without rounding: 7/2 against 10/3 becomes 21 against 20.
  const long long x = sa * nb, y = sb * na;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Atoms that already have a voice match nothing, so the candidates shrink as voices are filled.
// The one-sided groups exclude the opposite side rather than require their own, which lets in
// atoms with no side.
int atommatchesgroup(const voiceatom* a, int group) {
  if (a->nofstems == 0 || a->voice >= 0) return 0;
  switch (group) {
    case 0: return a->measureindex == 0;
    case 1: return a->measureindex == 0 && !a->hasdown;
    case 2: return a->measureindex == 0 && !a->hasup;
    case 3: return a->measureindex == 1;
    case 4: return a->measureindex == 1 && !a->hasdown;
    case 5: return a->measureindex == 1 && !a->hasup;
    default: return 1;
  }
}

// Collects the atoms of the code's group, weeds them if asked, then lays the rest end to end to
// get the total. It decides nothing itself: searchforvoicefills compares the total with the
// measure.
void makematchingset(int code, int weeding) {
  matchset* set = &voicematchsets[code];
  const int group = code / 3, reading = code > 20 ? 2 : code % 3;
  set->nofentries = 0;
  set->invalid = 0;
  set->total = makeniffrat(0, 1);
  for (int k = 0; k < nofvoiceatoms && set->nofentries < VARDENTV_MAXATOMS; ++k)
    if (atommatchesgroup(&voiceatoms[k], group)) {
      set->atoms[set->nofentries] = k;
      set->kept[set->nofentries++] = 1;
    }
  // Of two atoms whose time indices overlap, one is dropped: the lower on average when weeding is
  // 1, the higher when it is -1. This picks a single line out of several.
  if (weeding != 0)
    for (int i = 0; i < set->nofentries; ++i)
      for (int j = i + 1; j < set->nofentries; ++j) {
        if (!set->kept[i] || !set->kept[j]) continue;
        const voiceatom* a = &voiceatoms[set->atoms[i]];
        const voiceatom* b = &voiceatoms[set->atoms[j]];
        if (atommaxindex(a) < atomminindex(b) || atommaxindex(b) < atomminindex(a)) continue;
        const int c = cmpaveragesteps(a, b);
        int dropfirst;
        if (weeding > 0)
          dropfirst = c < 0;  // equal: the later goes
        else
          dropfirst = c >= 0;  // equal: the earlier goes
        set->kept[dropfirst ? i : j] = 0;
      }
  // The kept atoms, already in head-column order.
  int n = 0;
  // Closes the gaps in place; n cannot overtake i, so no entry is overwritten before it is read.
  for (int i = 0; i < set->nofentries; ++i)
    if (set->kept[i]) {
      set->atoms[n] = set->atoms[i];
      set->kept[n++] = 1;
    }
  set->nofentries = n;
  // An empty set must not count as a fill: with a measure length of 0 its total would match, and
  // the search would repeat without placing anything.
  if (n == 0) {
    set->invalid = 1;
    return;
  }
  int start = makeniffrat(0, 1);
  for (int i = 0; i < n; ++i) {
    const voiceatom* a = &voiceatoms[set->atoms[i]];
    // A stem that already has a time must get the same one from this layout, or the set is
    // refused.
    for (int s = 0; s < a->nofstems; ++s) {
      const tvstem* st = a->stems[s];
      if (!niffratisimpossible(st->time) && cmpniffrats(st->time, addniffrats(start, a->runtimes[reading][s])) != 0)
        set->invalid = 1;
    }
    start = addniffrats(start, a->runtimes[reading][a->nofstems]);
  }
  set->total = start;
}

// Searches the caller's stems in all working measures, including those left out of the table, and
// answers -1 when every id is taken.
int firstfreetupletid() {
  for (int id = 0; id < VARDENTV_MAXSTEMS; ++id) {
    int used = 0;
    for (int m = 0; m < nofworkmeas && !used; ++m)
      for (int i = 0; i < workmeas[m]->nofstems; ++i)
        if (workmeas[m]->stems[i].tupletid == id) {
          used = 1;
          break;
        }
    if (!used) return id;
  }
  return -1;
}

// Reading 0 and 1 write the tuplets they assumed into the stems; reading 2 leaves them, since it
// used what was there.
void assignvoiceatom(voiceatom* a, int start, int reading, int voice) {
  int tripletstems = 0, id = -1;
  for (int i = 0; i < a->nofstems; ++i) {
    tvstem* s = a->stems[i];
    s->time = addniffrats(start, a->runtimes[reading][i]);
    s->voice = voice;
    if (reading == 0) {
      s->tuplettransform = whole();
      s->tupletid = -1;
    } else if (reading == 1) {
      if (s->likelytriplet) {
        // Every third likely triplet stem opens a new id, so a run of six becomes two triplets.
        // The ids of earlier stems are already written by now and count as used.
        if (tripletstems % 3 == 0) id = firstfreetupletid();
        ++tripletstems;
        s->tuplettransform = maketwothirdsniffrat();
        s->tupletid = id;
      } else {
        s->tuplettransform = whole();
        s->tupletid = -1;
      }
    }
  }
  a->hastimes = 1;
  a->start = start;
  a->end = addniffrats(start, a->runtimes[reading][a->nofstems]);
  a->voice = voice;
}

// The set must be the one just built by makematchingset, because its atoms are placed without
// another check. Each atom starts where the one before it ends.
void assignvoicematchset(int code) {
  const matchset* set = &voicematchsets[code];
  const int reading = code > 20 ? 2 : code % 3;
  lastfullvoiceID = nextvoiceID;
  int start = makeniffrat(0, 1);
  for (int i = 0; i < set->nofentries; ++i) {
    voiceatom* a = &voiceatoms[set->atoms[i]];
    assignvoiceatom(a, start, reading, nextvoiceID);
    start = a->end;
  }
  ++nextvoiceID;
}

// Sharing is tested per stave, as that tells whether a stave needs two voices. If stems coincide
// only across the staves, the last list applies, with one voice on each.
const searchorder* decidesearchorder() {
  const int newer = opts[TVOPT_TRIPLETS] ? 1 : 0;
  if (nofworkmeas == 1) return twostemssharetimeindex(-1) ? &onestave_2v[newer] : &onestave_1v[newer];
  if (!twostemssharetimeindex(-1)) return &twostave_1v[newer];
  const int up = twostemssharetimeindex(0), low = twostemssharetimeindex(1);
  if (up && low) return &twostave_2v2v[newer];
  if (up) return &twostave_2v1v[newer];
  if (low) return &twostave_1v2v[newer];
  return &twostave_1v1v[newer];
}

// Looks for sets that fill the measure exactly, first with all atoms, then favouring the high
// ones, then the low ones. After each fill the list starts again from its first code. This ends
// because a fill takes at least one atom out of the pool.
void searchforvoicefills() {
  if (niffratisimpossible(measureduration)) return;
  const searchorder* order = decidesearchorder();
  const int weedings[3] = {0, 1, -1};
  for (int weeding : weedings) {
    for (;;) {
      int filled = -1;
      for (int c = 0; c < order->count && filled < 0; ++c) {
        const int code = order->codes[c];
        makematchingset(code, weeding);
        if (!voicematchsets[code].invalid && cmpniffrats(voicematchsets[code].total, measureduration) == 0) filled = code;
      }
      if (filled < 0) break;
      assignvoicematchset(filled);
    }
  }
}

// -------------------------------------------------------------- leftovers

int atomsfitinvoice(const voiceatom* a, int voice) {
  // Checks the atom against each one already in the voice; both must have times. A voice without
  // atoms accepts it.
  for (int k = 0; k < nofvoiceatoms; ++k) {
    const voiceatom* b = &voiceatoms[k];
    if (b == a || b->voice != voice || b->nofstems == 0) continue;
    if (b->islong) return 0;
    // Touching ends do not overlap: an atom ending at 1/4 and one starting at 1/4 can share a
    // voice.
    if (cmpniffrats(a->start, b->end) < 0 && cmpniffrats(b->start, a->end) < 0) return 0;
    // The order in time has to agree with the order on the page, so the earlier atom must end at a
    // lower time index than the later one begins.
    if (cmpniffrats(a->end, b->start) <= 0) {
      if (!(atommaxindex(a) < atomminindex(b))) return 0;
    } else if (!(atommaxindex(b) < atomminindex(a))) {
      return 0;
    }
  }
  return 1;
}

// Every atom of the voice must show each side that this one shows. One rest without a side is
// therefore enough to refuse an atom with stems up.
int voicehassides(const voiceatom* a, int voice) {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    const voiceatom* b = &voiceatoms[k];
    if (b == a || b->voice != voice || b->nofstems == 0) continue;
    if (a->hasup && !b->hasup) return 0;
    if (a->hasdown && !b->hasdown) return 0;
  }
  return 1;
}

// Prefers the lowest voice that fits in both time and stem sides, then the lowest that fits in
// time alone; -1 asks the caller to open a new one.
int findbestfitvoiceID(const voiceatom* a) {
  int first = -1;
  for (int v = 0; v < nextvoiceID; ++v) {
    if (!atomsfitinvoice(a, v)) continue;
    if (voicehassides(a, v)) return v;
    if (first < 0) first = v;
  }
  return first;
}

void givevoice(voiceatom* a, int voice) {
  a->voice = voice;
  for (int i = 0; i < a->nofstems; ++i) a->stems[i]->voice = voice;
}

// Leftovers are timed by reading 2. The times have to be set before findbestfitvoiceID, which
// compares start and end.
void settimes(voiceatom* a, int start) {
  for (int i = 0; i < a->nofstems; ++i) a->stems[i]->time = addniffrats(start, a->runtimes[2][i]);
  a->hastimes = 1;
  a->start = start;
  a->end = addniffrats(start, a->runtimes[2][a->nofstems]);
}

// Pins an atom through a placed stem at the same time index. If the second of two quarters lines
// up with time 1/2, the atom starts at 1/2 - 1/4 = 1/4.
void assigntimeswhereholap(voiceatom* a) {
  for (int i = 0; i < a->nofstems; ++i) {
    int time = impossibleniffrat();
    for (int k = 0; k < nofstemptrs; ++k) {
      const tvstem* v = stemptrs[k];
      if (v->voice >= 0 && !niffratisimpossible(v->time) && v->timeindex == a->stems[i]->timeindex) time = v->time;
    }
    // Skips an anchor that would put the start before the measure; the next check skips one that
    // would run past its end. The atom's next stem is then tried.
    if (niffratisimpossible(time) || cmpniffrats(time, a->runtimes[2][i]) < 0) continue;
    const int start = subniffrats(time, a->runtimes[2][i]);
    if (cmpniffrats(addniffrats(start, a->runtimes[2][a->nofstems]), measureduration) > 0) continue;
    settimes(a, start);
    return;
  }
}

// Times come first for all atoms and voices second, so the first pass anchors only on stems that
// had a voice before this call.
void addpinnablevoiceatoms() {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    if (a->voice < 0 && a->nofstems > 0 && !a->hastimes) assigntimeswhereholap(a);
  }
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    if (a->voice >= 0 || a->nofstems == 0 || !a->hastimes) continue;
    int v = findbestfitvoiceID(a);
    if (v < 0) v = nextvoiceID++;
    givevoice(a, v);
  }
}

int onlyup(const voiceatom* a) { return a->hasup && !a->hasdown; }
int onlydown(const voiceatom* a) { return a->hasdown && !a->hasup; }
// False only when one atom is purely up and the other purely down; mixed or sideless atoms go with
// either.
int samestemside(const voiceatom* a, const voiceatom* b) {
  return !((onlyup(a) && onlydown(b)) || (onlydown(a) && onlyup(b)));
}

// Places the first unplaced atom it can, estimating the start from leftovers already placed to its
// left, and answers 1. With nothing to its left it starts at 0.
int trytoassignunclearvoiceatom() {
  for (int k = 0; k < nofvoiceatoms; ++k) {
    voiceatom* a = &voiceatoms[k];
    if (a->voice >= 0 || a->nofstems == 0) continue;
    const int shared = twostemssharetimeindex(a->measureindex);
    int start = makeniffrat(0, 1);
    for (int j = 0; j < nofvoiceatoms; ++j) {
      const voiceatom* b = &voiceatoms[j];
      if (b->voice <= lastfullvoiceID || b->nofstems == 0 || !b->hastimes) continue;
      if (atomlastindex(b) >= atomfirstindex(a)) continue;
      // An atom of the same measure that could belong to the same line has to end first. Any other
      // merely must not start later than this one.
      const int at = b->measureindex == a->measureindex && (!shared || samestemside(a, b)) ? b->end : b->start;
      if (cmpniffrats(at, start) > 0) start = at;
    }
    // Without the overspill option an atom that would pass the end of the measure stays unplaced
    // and the next one is tried.
    if (!opts[TVOPT_OVERSPILL] &&
        cmpniffrats(addniffrats(start, a->runtimes[2][a->nofstems]), measureduration) > 0)
      continue;
    settimes(a, start);
    int v = findbestfitvoiceID(a);
    if (v < 0) v = nextvoiceID++;
    givevoice(a, v);
    return 1;
  }
  return 0;
}

// Used when no voice exists yet: chains atoms from time 0 into one voice, each beginning at the
// time index right after the last one's end. The first gap, or an atom too long for the measure,
// ends the chain.
void gatherupsomenotes() {
  int time = makeniffrat(0, 1), index = 0;
  for (;;) {
    int pick = -1;
    for (int k = 0; k < nofvoiceatoms; ++k) {
      const voiceatom* a = &voiceatoms[k];
      if (a->nofstems == 0 || a->voice >= 0 || atomfirstindex(a) != index) continue;
      // Without a break, the last fitting atom in column order is taken.
      if (cmpniffrats(addniffrats(time, a->runtimes[2][a->nofstems]), measureduration) <= 0) pick = k;
    }
    if (pick < 0) return;
    voiceatom* a = &voiceatoms[pick];
    settimes(a, time);
    givevoice(a, nextvoiceID);
    time = a->end;
    index = atomlastindex(a) + 1;
  }
}

void placeleftovers() {
  if (niffratisimpossible(measureduration)) return;
  // Without the partial option leftovers are used only if no voice filled the measure, so a full
  // voice is not mixed with guesses.
  if (!opts[TVOPT_PARTIAL]) {
    if (nextvoiceID == 0) gatherupsomenotes();
  } else if (opts[TVOPT_OPTIMISTIC]) {
    // Each atom placed by estimate gives new anchors, so pinning is repeated until no estimate
    // succeeds.
    do addpinnablevoiceatoms();
    while (trytoassignunclearvoiceatom());
  } else if (nextvoiceID > 0) {
    addpinnablevoiceatoms();
  } else {
    gatherupsomenotes();
  }
}

// ------------------------------------------------------- limit and labels

void removehighvoiceindices(int limit) {
  for (int m = 0; m < nofworkmeas; ++m)
    for (int i = 0; i < workmeas[m]->nofstems; ++i) {
      tvstem* s = &workmeas[m]->stems[i];
      if (s->voice >= limit) {
        s->voice = -1;
        s->time = impossibleniffrat();
        s->timeindex = -1;
      }
    }
}

// Renumbers one measure's voices from base upwards, highest average head step first. Voices 2 and
// 0 averaging 3 and 7 become 1 and 0, or 5 and 4 with base 4. A voice on both staves is labelled
// separately on each.
void relabelvoiceshightolow(tvmeasure* m, int base) {
  int ids[MAXRELABEL];
  long long sums[MAXRELABEL], counts[MAXRELABEL];
  int n = 0;
  for (int i = 0; i < m->nofstems; ++i) {
    const tvstem* s = &m->stems[i];
    if (s->voice < 0) continue;
    int k = 0;
    while (k < n && ids[k] != s->voice) ++k;
    if (k == n) {
      if (n == MAXRELABEL) continue;
      ids[n] = s->voice;
      sums[n] = counts[n] = 0;
      ++n;
    }
    for (int h = 0; h < s->nofheads; ++h) {
      sums[k] += s->headsteps[h];
      ++counts[k];
    }
  }
  // Highest average first, order of appearance on ties.
  int order[MAXRELABEL];
  for (int k = 0; k < n; ++k) order[k] = k;
  for (int i = 1; i < n; ++i) {
    const int x = order[i];
    int j = i;
    auto higher = [&](int a, int b) {
      const long long ca = counts[a] ? counts[a] : 1, cb = counts[b] ? counts[b] : 1;
      return sums[a] * cb > sums[b] * ca;
    };
    while (j > 0 && higher(x, order[j - 1])) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = x;
  }
  int label[MAXRELABEL];
  for (int r = 0; r < n; ++r) label[order[r]] = base + r;
  for (int i = 0; i < m->nofstems; ++i) {
    tvstem* s = &m->stems[i];
    if (s->voice < 0) continue;
    int k = 0;
    while (k < n && ids[k] != s->voice) ++k;
    // A voice beyond the table's hundred has no label, so its stem loses its voice and time.
    if (k == n) {
      s->voice = -1;
      s->time = impossibleniffrat();
    } else {
      s->voice = label[k];
    }
  }
}

int analyse(tvmeasure* upper, tvmeasure* lower, int count, int duration, int maxvoices, const unsigned char* options) {
  // Null options mean all four are off.
  for (int i = 0; i < 4; ++i) opts[i] = options != nullptr ? options[i] : 0;
  // Set before the atoms are made, because bar rests take this length.
  measureduration = duration;
  int result = setupforoneortwomeasures(upper, lower, count);
  if (result == 0) {
    fillintimeindices();
    fillinstemlessstemdirs();
    makevoiceatoms();
    searchforvoicefills();
    placeleftovers();
  }
  if (nofworkmeas == count) {
    // The limit applies to ids in the order they were given, so voices that fill the measure are
    // kept ahead of leftovers. Relabelling first would cut by pitch instead.
    removehighvoiceindices(count == 2 ? 2 * maxvoices : maxvoices);
    relabelvoiceshightolow(workmeas[0], 0);
    if (count == 2) relabelvoiceshightolow(workmeas[1], 4);
  }
  return result;
}

// ------------------------------------------------------------ the guesses

// Per measure index m of the working stems.
int guessduration(int m) {
  // Adds durations as written, in total and per stem side. The answer is the total for a single
  // line, or the more believable side when stems sound together.
  int total = makeniffrat(0, 1), sum[3] = {total, total, total};  // up, down, none
  int count[3][VARDENTV_MAXSTEMS] = {};
  int all[VARDENTV_MAXSTEMS] = {};
  for (int i = 0; i < nofstemptrs; ++i) {
    const tvstem* s = stemptrs[i];
    if (s->measureindex != m) continue;
    // A whole rest may stand for the full measure, which is the length being sought, so it says
    // nothing.
    if (s->rest && isexactlywhole(s->duration)) continue;
    total = addniffrats(total, s->duration);
    int side = 2;
    if (s->stemdir == TVSTEM_UP) side = 0;
    else if (s->stemdir == TVSTEM_DOWN) side = 1;
    else if (s->rest && reststep(s) >= 6) side = 0;
    else if (s->rest && reststep(s) <= 2) side = 1;
    sum[side] = addniffrats(sum[side], s->duration);
    ++count[side][s->timeindex];
    ++all[s->timeindex];
  }
  int shared = 0, upshare = 0, downshare = 0, upnone = 0, downnone = 0;
  for (int t = 0; t < VARDENTV_MAXSTEMS; ++t) {
    if (all[t] > 1) shared = 1;
    if (count[0][t] > 1) upshare = 1;
    if (count[1][t] > 1) downshare = 1;
    if (count[0][t] > 0 && count[2][t] > 0) upnone = 1;
    if (count[1][t] > 0 && count[2][t] > 0) downnone = 1;
  }
  if (!shared) return total;
  int up = sum[0], down = sum[1];
  // Stems with no side are added to each side they do not collide with.
  if (!upnone) up = addniffrats(up, sum[2]);
  if (!downnone) down = addniffrats(down, sum[2]);
  // A side with two stems at one time index counts that moment twice, so the other side is taken.
  // If both or neither do so, the longer one wins: 1 for four quarters above a half.
  if (upshare && !downshare) return down;
  if (downshare && !upshare) return up;
  return cmpniffrats(up, down) >= 0 ? up : down;
}

// Like guessduration, but with tuplets applied and the result capped at the nominal length. Stems
// and rests without a side count in the total alone.
int guesspartial(int m, int nominal) {
  int total = makeniffrat(0, 1), up = total, down = total;
  int all[VARDENTV_MAXSTEMS] = {};
  int shared = 0;
  for (int i = 0; i < nofstemptrs; ++i) {
    const tvstem* s = stemptrs[i];
    if (s->measureindex != m) continue;
    int d;
    // Here the measure's length is known, so a whole rest counts as nominal, unless nominal is 2
    // to 9 wholes and the rest may mean just one.
    if (s->rest && isexactlywhole(s->duration))
      d = isbigwhole(nominal) ? s->duration : nominal;
    else
      d = mulniffrats(s->duration, niffratisimpossible(s->tuplettransform) ? whole() : s->tuplettransform);
    total = addniffrats(total, d);
    if (s->stemdir == TVSTEM_UP || (s->rest && reststep(s) >= 6)) up = addniffrats(up, d);
    if (s->stemdir == TVSTEM_DOWN || (s->rest && reststep(s) <= 2)) down = addniffrats(down, d);
    if (++all[s->timeindex] > 1) shared = 1;
  }
  int r = total;
  if (shared) r = cmpniffrats(up, down) >= 0 ? up : down;
  return cmpniffrats(r, nominal) > 0 ? nominal : r;
}

// Replaces the working tables and clears the stems' times and voices. A guess must be read before
// the next measure is prepared, and should not follow an analysis whose results are still needed.
int preparealone(tvmeasure* m) {
  if (setupforoneortwomeasures(m, nullptr, 1) != 0) return 1;
  fillintimeindices();
  fillinstemlessstemdirs();
  return 0;
}

}  // namespace

int vardentv_dosinglemeasure(tvmeasure* measure, int duration, int maxvoices, const unsigned char* options) {
  return analyse(measure, nullptr, 1, duration, maxvoices, options);
}

int vardentv_dograndstaffmeasure(tvmeasure* upper, tvmeasure* lower, int duration, int maxvoices,
                                 const unsigned char* options) {
  analyse(upper, lower, 2, duration, maxvoices, options);
  return 0;
}

int vardentv_guessmeasureduration(tvmeasure* measure, int* duration) {
  if (preparealone(measure) != 0) return 1;
  *duration = guessduration(0);
  return 0;
}

int vardentv_guesspartialtime(tvmeasure* measure, int nominal, int* length) {
  if (preparealone(measure) != 0 || niffratisimpossible(nominal)) return 1;
  *length = guesspartial(0, nominal);
  return 0;
}

int vardentv_gs_guesspartialtime(tvmeasure* upper, tvmeasure* lower, int nominal, int* length) {
  if (niffratisimpossible(nominal)) return 1;
  int a, b;
  if (preparealone(upper) != 0) return 1;
  // Taken before the lower measure is prepared, which overwrites the upper one's tables.
  a = guesspartial(0, nominal);
  if (preparealone(lower) != 0) return 1;
  b = guesspartial(0, nominal);
  // Whether the two measures ever sound together.
  setupforoneortwomeasures(upper, lower, 2);
  // Indexed again over both staves, since the indices made for each alone cannot be compared.
  fillintimeindices();
  int together = 0;
  for (int i = 0; i < nofstemptrs && !together; ++i)
    for (int j = 0; j < nofstemptrs; ++j)
      if (stemptrs[i]->measureindex == 0 && stemptrs[j]->measureindex == 1 &&
          stemptrs[i]->timeindex == stemptrs[j]->timeindex) {
        together = 1;
        break;
      }
  // Staves that sound together last as long as the longer; otherwise they follow one another.
  // Lengths 1/4 and 1/2 give 1/2 or 3/4, capped at nominal.
  int r = together ? (cmpniffrats(a, b) >= 0 ? a : b) : addniffrats(a, b);
  *length = cmpniffrats(r, nominal) > 0 ? nominal : r;
  return 0;
}

int vardentv_nofleftout() { return nofleftout; }

// Nothing to free: the tables are static and the measures belong to the caller.
void vardentv_tidyup() {}
