// badwords: re-cutting a badly cut word into other letters.
#include <climits>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Posnscal.h"
#include "Code/Varden/Segpaths.h"
#include "Code/Varden/Segspell.h"
#include "Code/Varden/Spell.h"

namespace {

// Takes a word whose letters were cut badly and reads it again along other cuts, keeping the
// cheapest reading. badwords_retry lays runs of up to 14 neighbouring fragments in a table of
// spans, prices them, and lets readsegpaths turn paths through that table into words, in up to
// three passes with different prices. The table, the best word and the effort counters are shared
// file-level state, so one retry must end before another begins. The caller's record is replaced
// only when some reading was found.
enum { ROWS = 14, MAXLETTERS = 30 };

// Row r holds runs of r + 1 fragments, column s those starting s fragments into the word. Longer
// runs do not fit near the word's end: with 20 fragments, row 3 is filled only up to column 16.
spanrec* bwshapes = nullptr;
int nunits = 0;
spelledwordrec bestword;
spelledwordrec newword;
int extrarecogs = 0;
int npathstried = 0;
int bestwordissafelyseg = 0;
int passes = 0;

// An empty text means no reading has been kept, which is why a retry zeroes bestword first.
bool havebest() { return bestword.text[0] != 0; }

spanrec& span(int r, int s) { return bwshapes[size_t(r) * nunits + s]; }

// Empty entries are skipped because strstr finds an empty pattern in every text.
bool hasstring(const char* text, const char (*list)[5], int count) {
  for (int i = 0; i < count; ++i)
    if (list[i][0] != 0 && std::strstr(text, list[i]) != nullptr) return true;
  return false;
}

// Each span extends the one a fragment shorter, so rows must be built in rising order for a given
// start. The join cost is the cut before the first fragment plus the gaps inside: fragments 42 to
// 44 pay the cut before 42 and the gaps before 43 and 44.
void setuppureresegcosts(int f0, segcostfn cutcost, segcostfn gapcost) {
  for (int s = 0; s < nunits; ++s)
    for (int r = 0; r < ROWS && s + r < nunits; ++r) {
      spanrec& sp = span(r, s);
      const fragrec* f = findcuts_frag(f0 + s + r);
      if (r == 0) {
        sp.top = f->top;
        sp.bottom = f->bottom;
        sp.left = f->left;
        sp.right = f->right;
        sp.joincost = cutcost(findcuts_frag(f0 + s)->cutcosttoprev);
      } else {
        const spanrec& prev = span(r - 1, s);
        sp.top = prev.top < f->top ? prev.top : f->top;
        sp.bottom = prev.bottom > f->bottom ? prev.bottom : f->bottom;
        sp.left = prev.left < f->left ? prev.left : f->left;
        sp.right = prev.right > f->right ? prev.right : f->right;
        const int64_t j = int64_t(prev.joincost) + gapcost(f->gapbefore);
        sp.joincost = j > INT_MAX / 4 ? INT_MAX / 4 : int(j);
      }
      sp.firstfrag = f0 + s;
      // The end is exclusive: f0 = 40, s = 2, r = 1 covers fragments 42 and 43 and ends at 44.
      sp.endfrag = f0 + s + r + 1;
    }
}

// Prices for the first pass. Only a span already recognised without any candidate gets the 60000;
// one with no list yet is not penalised, so paths may still try it.
void add_rejectcosts(segcostfn widthcost) {
  for (int s = 0; s < nunits; ++s)
    for (int r = 0; r < ROWS && s + r < nunits; ++r) {
      spanrec& sp = span(r, s);
      sp.widthcost = widthcost(sp.right - sp.left);
      const candlistrec* l = candlist_fragsearch(sp.firstfrag, sp.endfrag);
      sp.extracost = l != nullptr && l->count == 0 ? 60000 : 0;
    }
}

// Prices for the later passes, overwriting the earlier ones. Recognised spans pay for their best
// candidate, scaled by width in ens; the others pay their width cost and an estimate. With
// multiplier 256, rel 1000 and a width of one en, the extra is 250 * 1200 / 1024 = 292.
void fillinwidthrecogcosts(segcostfn widthcost, int multiplier, int estimate) {
  int E = posnscal_enwidth();
  if (E < 1) E = 1;
  for (int s = 0; s < nunits; ++s)
    for (int r = 0; r < ROWS && s + r < nunits; ++r) {
      spanrec& sp = span(r, s);
      const int w = sp.right - sp.left;
      const candlistrec* l = candlist_fragsearch(sp.firstfrag, sp.endfrag);
      int64_t extra;
      if (l != nullptr) {
        sp.widthcost = 0;
        const int rel = l->count > 0 ? candlist_getrel(l, 0) : candlist_rawtorel(3072);
        extra = (int64_t(w) * (int64_t(multiplier) * rel / 1024) / E * 1200) / 1024;
      } else {
        sp.widthcost = widthcost(w);
        extra = (int64_t(estimate) * w / E * 1200) / 1024;
      }
      sp.extracost = int(extra > 60000 ? 60000 : extra);
    }
}

// Spans of the letters the unsafe strings cover in the current reading.
void find_unsafebits(const spelledwordrec& current) {
  // Must follow fillinwidthrecogcosts, which assigns extracost and would wipe out these
  // surcharges. A letter covered by several matches is charged 1000 for each.
  int count = 0;
  const char (*list)[5] = spell_getunsafestrings(&count);
  const int n = current.letters < SEGSPELL_MAXTEXT ? current.letters : SEGSPELL_MAXTEXT;
  for (int i = 0; i < count; ++i) {
    const int len = int(std::strlen(list[i]));
    if (len == 0) continue;
    for (int at = 0; at + len <= n; ++at) {
      if (std::strncmp(current.text + at, list[i], size_t(len)) != 0) continue;
      for (int l = at; l < at + len; ++l) {
        const int s = current.boundaries[l] - span(0, 0).firstfrag;
        const int r = current.boundaries[l + 1] - current.boundaries[l] - 1;
        if (s >= 0 && r >= 0 && r < ROWS && s + r < nunits) {
          spanrec& sp = span(r, s);
          sp.extracost = sp.extracost > INT_MAX - 1000 ? INT_MAX : sp.extracost + 1000;
        }
      }
    }
  }
}

// Lower is better. Recognition cost is weighted by the mean letter width in ens: width 120, en 20,
// 6 letters and cost 500 give 500 * 1200 / 1024 = 585, before the cut and spelling costs are
// added.
int64_t wordvalue(const spelledwordrec& w) {
  int E = posnscal_enwidth();
  if (E < 1) E = 1;
  const int left = findcuts_frag(w.boundaries[0])->left;
  const int right = findcuts_frag(w.boundaries[w.letters] - 1)->right;
  const int64_t letters = w.letters > 0 ? w.letters : 1;
  return int64_t(right - left) * w.recogcost / (E * letters) * 1200 / 1024 + w.segcost + w.spellcost;
}

// The limit rises with the effort spent, so a poorer word is accepted later on. With 5 letters, 4
// recognitions and 6 paths it is 400 + 180 / 6 * 9000 / 1024 = 663, or 563 when the word is not
// safely cut.
bool timetostop() {
  if (!havebest()) return false;
  const int64_t t = 400 + (30LL * extrarecogs + 10LL * npathstried) / (bestword.letters + 1) * 9000 / 1024 -
                    (bestwordissafelyseg ? 0 : 100);
  return bestword.badsegcost < t;
}

// Reads up to K paths through the span table; true when the retry stops.
bool readsegpaths(pathset* set, int K, int mode) {
  segpaths_find(set, bwshapes, nunits, ROWS, K, MAXLETTERS + 1);
  for (int p = 0; p < set->nofpaths; ++p) {
    const segpath& path = set->paths[p];
    bool reject = false;
    // Once there is a word to fall back on, a path through a span known to have no candidates is
    // passed over. It still counts as tried.
    if (havebest())
      for (int l = 0; l < path.nofspans && !reject; ++l) {
        const candlistrec* list = candlist_search(&path, l);
        reject = list != nullptr && list->count == 0;
      }
    if (!reject) {
      for (int l = 0; l < path.nofspans; ++l) {
        const int got = candlist_insert(&path, l);
        // A negative answer ends the whole retry; the best word so far stands.
        if (got < 0) return true;
        extrarecogs += got;
      }
      segspell_probbadseg(&path, 0, path.nofspans, 30, &newword, mode);
      int64_t seg = 0;
      for (int l = 0; l < path.nofspans; ++l) {
        const int s = path.boundaries[l] - bwshapes[0].firstfrag;
        const int r = path.boundaries[l + 1] - path.boundaries[l] - 1;
        seg += span(r, s).joincost;
      }
      // Replaces the record's segcost with the join costs of this path, which wordvalue needs, so
      // it must come before the comparison.
      newword.segcost = int(seg > INT_MAX / 4 ? INT_MAX / 4 : seg);
      if (!havebest() || wordvalue(newword) < wordvalue(bestword)) bestword = newword;
      int count = 0;
      const char (*good)[5] = spell_getunsafeingoodword(&count);
      bestwordissafelyseg = !hasstring(bestword.text, good, count);
    }
    ++npathstried;
    if (timetostop()) return true;
  }
  return false;
}

}  // namespace

void badwords_retry(pathset* set, spelledwordrec* record, segcostfn widthcost, segcostfn cutcost, segcostfn gapcost,
                    int meandist, int mode) {
  // The later passes ask for 80 paths, so the set needs at least that many slots.
  tm_insist(set != nullptr && set->nofslots >= 80 && record != nullptr && record->letters > 0);
  extrarecogs = 0;
  npathstried = 0;
  bestwordissafelyseg = 0;
  passes = 0;
  std::memset(&bestword, 0, sizeof bestword);
  const int f0 = record->boundaries[0];
  const int nb = record->letters < SEGSPELL_MAXBOUNDS - 1 ? record->letters : SEGSPELL_MAXBOUNDS - 1;
  nunits = record->boundaries[nb] - f0;
  if (nunits <= 0) return;
  heapmem_free(&bwshapes);
  heapmem_zalloc(&bwshapes, int(sizeof(spanrec)) * ROWS * nunits);
  setuppureresegcosts(f0, cutcost, gapcost);
  add_rejectcosts(widthcost);
  passes = 1;
  bool stop = readsegpaths(set, 10, mode);
  if (!stop) {
    fillinwidthrecogcosts(widthcost, 256, 2 * meandist);
    // Before any reading is kept, the unsafe strings are looked for in the caller's own word.
    find_unsafebits(havebest() ? bestword : *record);
    passes = 2;
    stop = readsegpaths(set, 80, mode);
  }
  bestwordissafelyseg = 1;
  if (!stop) {
    // Reassigning the prices also drops the unsafe-string surcharges of the second pass.
    fillinwidthrecogcosts(widthcost, 784, 6 * meandist);
    passes = 3;
    stop = readsegpaths(set, 80, mode);
  }
  if (havebest()) *record = bestword;
  heapmem_free(&bwshapes);
}

int badwords_passes() { return passes; }
int badwords_pathstried() { return npathstried; }

void badwords_tidyup() {
  heapmem_free(&bwshapes);
  std::memset(&bestword, 0, sizeof bestword);
  std::memset(&newword, 0, sizeof newword);
  extrarecogs = 0;
  npathstried = 0;
  bestwordissafelyseg = 0;
  passes = 0;
  nunits = 0;
}
