// tclassif: walking the three levels of the learned text references.
//
// Notes:
//  1. Each working list holds 2,504 entries, the most references a level
//     may hold. Overlapping ranges in a file could still ask for more
//     entries at the fast and main levels; the entries past the end are
//     dropped rather than written past the list.
//  2. Distances fit the entries' 16 bits: at most 96 x 255 + 400.
#include "Code/Varden/Tclassif.h"

#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Sort.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"

namespace {

// One working list per level, reused by every call of tclassif_shape, so two calls must not run at
// the same time.
int32_t vfastrefpatterns[TEXTLREF_MAXREFS];
int32_t fastrefpatterns[TEXTLREF_MAXREFS];
int32_t mainrefpatterns[TEXTLREF_MAXREFS];

unsigned char mainfeatures[TEXTFEAT_NMAIN];
unsigned char fastfeatures[TEXTFEAT_NFAST];
unsigned char vfastfeatures[TEXTFEAT_NVFAST];

// Distance 5 for reference 3 gives 0x00030005. Narrowing d to 16 bits first keeps the sign bits of
// a negative distance out of the index.
inline int32_t entry(int d, int index) { return int32_t(uint32_t(uint16_t(int16_t(d))) | uint32_t(index) << 16); }
inline int distof(int32_t e) { return int16_t(uint32_t(e) & 0xFFFFu); }
inline int indexof(int32_t e) { return int(uint32_t(e) >> 16); }

// Keeps d when it is a new running minimum or within margin of it.
struct keeper {
  int32_t* list;
  int n = 0;
  // Starts at the largest int, so the first distance offered is always kept.
  int m = 0x7FFFFFFF;
  explicit keeper(int32_t* l) : list(l) {}
  void offer(int d, int index, int margin) {
    // With a minimum of 100 and a margin of 300, 400 is kept and 401 dropped. Entries kept earlier
    // stay when the minimum falls; goingon cuts them after the sort.
    if (d < m)
      m = d;
    else if (d - m > margin)
      return;
    if (n < TEXTLREF_MAXREFS) list[n++] = entry(d, index);
  }
};

// The number of sorted entries that go on: the smallest k from 1 with
// d[k] - d[0] + penalty x k > limit, or all.
int goingon(const int32_t* list, int n, int penalty, int limit) {
  // The penalty bounds the count even among equal distances: penalty 4 and limit 500 stop at k =
  // 126, where 504 exceeds 500. An empty list gives 0.
  for (int k = 1; k < n; ++k)
    if (distof(list[k]) - distof(list[0]) + penalty * k > limit) return k;
  return n;
}

}  // namespace

// Narrows the search from coarse to fine: the best very fast references select ranges of fast
// ones, and the best of those select ranges of main ones, whose distances rank the letters. Each
// level must be sorted before its cut, which measures from entry 0.
void tclassif_shape(const unsigned char* image, int w, int h, candlistrec* list) {
  tm_insist(list != nullptr);
  list->count = 0;
  list->bold = 0;
  // The list is already empty at this point, so a refused image yields no candidates.
  if (h > LETTERIM_MAXH || w > LETTERIM_MAXW || w < 1 || h < 1 || image == nullptr) return;
  textfeat_features(mainfeatures, fastfeatures, vfastfeatures, image, w, h);

  keeper vf(vfastrefpatterns);
  for (int i = 0, n = textlref_nofvfast(); i < n; ++i) {
    if (!textlref_vfastrefused(i)) continue;
    const int d = textlref_vfastrefdist(vfastfeatures, i);
    if (d > textlref_vfastrefcutoff(i)) continue;
    vf.offer(d, i, 300);
  }
  sortrefpattsbestfirst(vfastrefpatterns, vf.n);
  const int vgo = goingon(vfastrefpatterns, vf.n, 4, 500);

  keeper fa(fastrefpatterns);
  for (int k = 0; k < vgo; ++k) {
    int first = 0, end = 0;
    textlref_fastofvfast(indexof(vfastrefpatterns[k]), &first, &end);
    for (int i = first; i < end; ++i) {
      if (!textlref_fastrefused(i)) continue;
      const int d = textlref_fastrefdist(fastfeatures, i);
      if (d > textlref_fastrefcutoff(i)) continue;
      fa.offer(d, i, 600);
    }
  }
  sortrefpattsbestfirst(fastrefpatterns, fa.n);
  const int fgo = goingon(fastrefpatterns, fa.n, 20, 800);

  int nmain = 0;
  int m = 0x7FFFFFFF;
  for (int k = 0; k < fgo; ++k) {
    int first = 0, end = 0;
    textlref_mainoffast(indexof(fastrefpatterns[k]), &first, &end);
    for (int i = first; i < end; ++i) {
      if (!textlref_mainrefused(i)) continue;
      int d = textlref_mainrefdist(mainfeatures, i);
      const int ch = textlref_asciiofmref(i);
      // Quote marks carry a handicap of 400, added before the limits and the sort so that it
      // counts in both.
      if (ch == '\'' || ch == '"') d += 400;
      if (candlist_rawtorel(d - textlref_mainrefmindist(i)) > 20000) continue;
      int diff = 0;
      // Only a reference that passed its own limit above may lower the minimum.
      if (d < m)
        m = d;
      else
        diff = d - m;
      if (candlist_rawtorel(diff) > 9431) continue;
      if (nmain < TEXTLREF_MAXREFS) mainrefpatterns[nmain++] = entry(d, i);
    }
  }
  sortrefpattsbestfirst(mainrefpatterns, nmain);

  int count = 0;
  for (int k = 0; k < nmain && count < CANDLIST_MAXCANDS; ++k) {
    const int d = distof(mainrefpatterns[k]);
    // Repeats the margin against the final best, since entries stored early were measured against
    // a minimum that may have fallen later. The list is sorted, so the first one beyond it ends
    // the loop.
    if (candlist_rawtorel(d - distof(mainrefpatterns[0])) > 9431) break;
    const int i = indexof(mainrefpatterns[k]);
    const unsigned char ch = static_cast<unsigned char>(textlref_asciiofmref(i));
    int j = 0;
    while (j < count && list->letter[j] != ch) ++j;
    if (j < count) {
      // The letter keeps the distance of its nearest reference; further references to it only add
      // their styles.
      list->stylebits[j] |= textlref_stylebitsofref(i);
      continue;
    }
    list->rawdist[count] = d;
    list->adjustment[count] = 0;
    list->mindist[count] = textlref_mainrefmindist(i);
    list->letter[count] = ch;
    list->stylebits[count] = textlref_stylebitsofref(i);
    ++count;
  }
  list->count = count;
  list->bold = textfeat_boldf(image, w, h);
}

// Sums, for each style, how badly the letters of a word fit it. A letter without a candidate list,
// not among its candidates, or not a style indicator adds nothing to any style.
void tclassif_wordstylecosts(const tclassifwordletter* letters, int n, int16_t costs[12]) {
  int totals[TEXTLREF_NSTYLES] = {};
  for (int l = 0; l < n; ++l) {
    const int c = letters[l].character & 255;
    const candlistrec* list = candlist_fragsearch(letters[l].first, letters[l].end);
    if (list == nullptr) continue;
    int j = 0;
    while (j < list->count && list->letter[j] != c) ++j;
    if (j == list->count || !spell_charisstyleindicator(c)) continue;
    int a = 0, b = 0;
    textlref_weightdists(list->bold, ascii_to_class(c), &a, &b);
    const int rel = candlist_getrel(list, j) / 32;
    for (int k = 0; k < TEXTLREF_NSTYLES; ++k) {
      // A style seen among the letter's references costs its relative distance / 32, any other a
      // flat 500.
      int add = (list->stylebits[j] >> k) & 1 ? rel : 500;
      const int wd = k & 1 ? a : b;
      // The cap limits the weight's share to 16000 / 96 = 166 per letter.
      add += (wd < 16000 ? wd : 16000) / 96;
      // Totals stop at 32767 so that they fit the int16_t results.
      totals[k] = totals[k] + add > 32767 ? 32767 : totals[k] + add;
    }
  }
  for (int k = 0; k < TEXTLREF_NSTYLES; ++k) costs[k] = int16_t(totals[k]);
}

void tclassif_removecand(candlistrec* list, int j) {
  tm_insist(list != nullptr && j >= 0 && j < list->count);
  // The parallel arrays must move together, or a letter would take on another's distance. The
  // order of the rest is kept.
  for (int k = j; k + 1 < list->count; ++k) {
    list->rawdist[k] = list->rawdist[k + 1];
    list->adjustment[k] = list->adjustment[k + 1];
    list->mindist[k] = list->mindist[k + 1];
    list->letter[k] = list->letter[k + 1];
    list->stylebits[k] = list->stylebits[k + 1];
  }
  --list->count;
}

void tclassif_tidyup() {}
