// segspell: word readings and the bad-segmentation cost.
#include "Code/Varden/Segspell.h"

#include <cmath>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Spell.h"

namespace {

// Turns the candidate lists of a word's letters into its best reading and estimates how likely the
// cuts are wrong. segspell_probbadseg extends partial readings letter by letter, cheapest first,
// while nextstate drops those that do not look like text. The survivors are compared by spelling
// plus recognition cost, and the winner's letter costs feed segspell_badsegcost. The readings live
// in two static buffers, so one word is read at a time.
enum { MAXREADINGS = 100, TEXTLEN = 32 };

struct placerec {
  char text[TEXTLEN];
  int cost;
  int state;  // of the likely-reading machine after the text
};

// The two buffers swap roles after each letter: one holds the readings so far, the other receives
// the extended ones.
placerec evenplace[MAXREADINGS + 1];
placerec oddplace[MAXREADINGS + 1];

// States 1, 2 and 3 are a capital-led word, a number and a lower-case word; 5, 4 and 6 are what
// follows them after a character that cannot stand inside. State 7 marks a misfit, tolerated as
// the last character, and 8 is rejection.
int nextstate(int state, int c) {
  const bool W = spell_charmustbeword(c), L = spell_charislower(c), U = spell_charisupper(c),
             N = spell_charmustbenumber(c), WM = spell_charisokwordmiddle(c), NM = spell_charisoknumbermiddle(c);
  switch (state) {
    case 0:
      if (c == '~') return 7;
      if (N) return 2;
      if (L) return 3;
      if (W) return 1;
      return 0;
    case 1:
      if (!WM) return 5;
      if (L) return 3;
      if (N) return 7;
      return 1;
    case 2:
      if (!NM) return 4;
      if (W) return 7;
      return 2;
    case 3:
      if (!WM) return 6;
      if (U) return 7;
      if (N) return 7;
      return 3;
    case 4:
      if (W) return 7;
      if (N) return 4;
      return 7;
    case 5:
      if (L) return 6;
      if (W) return 7;
      if (N) return 5;
      return 7;
    case 6:
      if (U) return 7;
      if (W) return 7;
      if (N) return 6;
      return 7;
    default:
      return 8;  // rejected
  }
}

const candlistrec* listof(const segpath* path, int letter) { return candlist_search(path, letter); }

int candof(const candlistrec* list, int c) {
  for (int i = 0; list != nullptr && i < list->count; ++i)
    if (list->letter[i] == (c & 255)) return i;
  return -1;
}

// The letter cost and relative distance of a chosen character; a letter
// without a list (the table was full) counts as one without candidates.
int costletter(const segpath* path, int letter, int c) {
  const candlistrec* list = listof(path, letter);
  // This test has to come before the search: an unread letter carries '~', which is not among its
  // candidates and would fail the check below.
  if (list == nullptr || list->count == 0) return candlist_costfromdist(96000);
  const int i = candof(list, c);
  tm_insist(i >= 0);
  return candlist_costfromdist(candlist_getrel(list, i));
}

int relcost(const segpath* path, int letter, int c) {
  const candlistrec* list = listof(path, letter);
  if (list == nullptr || list->count == 0) return candlist_rawtorel(3072);
  const int i = candof(list, c);
  tm_insist(i >= 0);
  return candlist_getrel(list, i);
}

// The mean relative distance weighted by letter width, times the letter count. Widths 10 and 30
// with distances 100 and 200 give 7000 / 40 = 175, so 350 for the two letters.
int findwordrecogcost(const segpath* path, int first, const spelledwordrec& r) {
  int64_t sw = 0, swr = 0;
  for (int l = 0; l < r.letters; ++l) {
    const fragrec* a = findcuts_frag(path->boundaries[first + l]);
    const fragrec* b = findcuts_frag(path->boundaries[first + l + 1] - 1);
    const int w = (a->right > b->right ? a->right : b->right) - (a->left < b->left ? a->left : b->left);
    sw += w;
    swr += int64_t(w) * relcost(path, first + l, static_cast<unsigned char>(r.text[l]));
  }
  return sw > 0 ? int(swr / sw * r.letters) : 0;
}

}  // namespace

int segspell_wordlookslikely(const char* text) {
  int state = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && state != 8; ++p)
    state = nextstate(state, *p);
  return state != 8;
}

// Combines two odds, one from the summed letter cost and one from the word length, into 1024 *
// ln(1 + sqrt(product)). A = 1024 and m = 3 outside lyrics give 1.72 and 0.69, hence about 756.
int segspell_badsegcost(int A, int m, int spellcost, int mode) {
  double e = std::exp(-A / 1024.0), d;
  if (m < 32) {
    d = std::pow(0.9, m + 2);
    if (mode == SPELL_LYRICS && m > 0) {
      // In lyrics, each full 1000 of spelling cost per letter above 3000 quarters d: 25000 over 5
      // letters gives x = 2 and a factor of 1/16.
      const int x = (spellcost / m - 3000) / 1000;
      if (x > 0) d *= std::pow(0.25, x);
    }
  } else {
    d = 0.00001;
  }
  // The limits keep both divisions and the logarithm finite.
  auto clamp = [](double v) { return v < 0.00001 ? 0.00001 : v > 0.99999 ? 0.99999 : v; };
  e = clamp(e);
  d = clamp(d);
  return int(std::lround(1024 * std::log(1 + std::sqrt(((1 - d) / d) * ((1 - e) / e)))));
}

spelledwordrec segspell_probbadseg(const segpath* path, int first, int end, int n, spelledwordrec* record, int mode) {
  tm_insist(path != nullptr && first >= 0 && end > first && end <= path->nofspans && record != nullptr);
  if (n > MAXREADINGS) n = MAXREADINGS;
  if (n < 1) n = 1;
  spelledwordrec& r = *record;
  std::memset(&r, 0, sizeof r);
  r.letters = end - first;
  // The boundaries are cut off at the array size while letters keeps the full count, so users of
  // the record must cap their index.
  const int nb = r.letters + 1 < SEGSPELL_MAXBOUNDS ? r.letters + 1 : SEGSPELL_MAXBOUNDS;
  for (int k = 0; k < nb; ++k) r.boundaries[k] = path->boundaries[first + k];
  // This is the cost of the whole path, not of this word's share.
  r.segcost = path->cost;
  // Letters beyond the record's text are not read.
  const int letters = r.letters < SEGSPELL_MAXTEXT ? r.letters : SEGSPELL_MAXTEXT;
  bool tilde = false;
  for (int l = 0; l < letters; ++l) {
    const candlistrec* list = listof(path, first + l);
    if (list == nullptr || list->count == 0) {
      r.text[l] = '~';
      tilde = true;
    } else {
      r.text[l] = static_cast<char>(list->letter[0]);
    }
  }
  // One letter without candidates settles the word: no readings are grown and fixed high costs are
  // set. Four letters get a spelling cost of 20480 + 61440 = 81920.
  if (tilde) {
    r.spellcost = 5120 * r.letters + 61440;
    r.badsegcost = 14336;
  } else {
    placerec* from = evenplace;
    placerec* to = oddplace;
    int nfrom = 0;
    const candlistrec* l0 = listof(path, first);
    for (int i = 0; i < l0->count && nfrom < n; ++i) {
      from[nfrom].text[0] = static_cast<char>(l0->letter[i]);
      from[nfrom].text[1] = 0;
      from[nfrom].cost = l0->rawdist[i] + l0->adjustment[i];
      from[nfrom].state = nextstate(0, l0->letter[i]);
      ++nfrom;
    }
    for (int l = 1; l < letters; ++l) {
      const candlistrec* list = listof(path, first + l);
      int next[CANDLIST_MAXCANDS], order[CANDLIST_MAXCANDS];
      int64_t key[CANDLIST_MAXCANDS];
      const int nc = list->count;
      for (int c = 0; c < nc; ++c) {
        next[c] = 0;
        // Each candidate walks through the old readings in order, next[c] being its place; key[c]
        // is the cost of that pairing. from[0] exists because the lists are not empty and one
        // reading is kept at each letter.
        key[c] = int64_t(from[0].cost) + list->rawdist[c] + list->adjustment[c];
        order[c] = c;
      }
      // Candidates ordered by their next combined cost (stable).
      for (int i = 1; i < nc; ++i) {
        const int o = order[i];
        int j = i - 1;
        while (j >= 0 && key[order[j]] > key[o]) {
          order[j + 1] = order[j];
          --j;
        }
        order[j + 1] = o;
      }
      int live = nc, nto = 0;
      while (nto < n && live > 0) {
        const int c = order[0];
        placerec& np = to[nto];
        const placerec& old = from[next[c]];
        std::memcpy(np.text, old.text, TEXTLEN);
        np.text[l] = static_cast<char>(list->letter[c]);
        np.text[l + 1] = 0;
        np.cost = int(key[c]);
        // The machine runs on from the old reading's state: a character
        // met in state 7 rejects the reading.
        np.state = old.state == 7 ? 8 : nextstate(old.state, list->letter[c]);
        // A rejected reading is overwritten by the next one, except in the first slot, where it
        // stays so that the word never runs out of readings.
        if (nto == 0 || np.state != 8) ++nto;
        ++next[c];
        // Put the candidate back before the others of equal cost.
        for (int k = 0; k + 1 < live; ++k) order[k] = order[k + 1];
        --live;
        // A candidate that has been paired with all the old readings leaves the queue.
        if (next[c] < nfrom) {
          key[c] = int64_t(from[next[c]].cost) + list->rawdist[c] + list->adjustment[c];
          int j = live;
          while (j > 0 && key[order[j - 1]] >= key[c]) {
            order[j] = order[j - 1];
            --j;
          }
          order[j] = c;
          ++live;
        }
      }
      nfrom = nto;
      placerec* t = from;
      from = to;
      to = t;
    }
    int best = 0;
    int64_t bestv = -1;
    for (int i = 0; i < nfrom; ++i) {
      const int64_t v = int64_t(spell_cost(from[i].text, mode)) + candlist_rawtorel(from[i].cost);
      // On a tie the earlier reading stays; -1 means none has been taken yet.
      if (bestv < 0 || v < bestv) {
        bestv = v;
        best = i;
      }
    }
    std::memcpy(r.text, from[best].text, SEGSPELL_MAXTEXT);
    r.text[SEGSPELL_MAXTEXT] = 0;
    r.spellcost = spell_cost(r.text, mode);
    int64_t A = 0;
    for (int l = 0; l < letters; ++l) A += costletter(path, first + l, static_cast<unsigned char>(r.text[l]));
    r.badsegcost = segspell_badsegcost(int(A > 0x7fffffff ? 0x7fffffff : A), r.letters, r.spellcost, mode);
  }
  spelledwordrec lettersonly = r;
  lettersonly.letters = letters;
  // Scales the cost from the letters read up to the full count: a word of 40 letters takes the
  // mean of its first 31 times 40.
  r.recogcost = findwordrecogcost(path, first, lettersonly) / (letters > 0 ? letters : 1) * r.letters;
  return r;
}

void segspell_tidyup() {
  std::memset(evenplace, 0, sizeof evenplace);
  std::memset(oddplace, 0, sizeof oddplace);
}
