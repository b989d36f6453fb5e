// candlist: the candidate table of a line.
#include "Code/Varden/Candlist.h"

#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Tclassif.h"

namespace {

// Keeps the candidate lists in an open-addressed table keyed by a letter's run of fragments, and
// turns their distances into costs and probabilities. candlist_insert has the letter drawn through
// a hook, classifies it and files the result; the cost functions find it again by the same key.
// Raw distances go through candlist_getrel, which scales them by rawtorelmul, and then through the
// tables below. The image hook must be set before the first insertion. The multiplier must be set
// before distances are read, because it is zero at the start and again after candlist_tidyup.
candlistrec* hashtable[CANDLIST_SLOTS];
int nofcandlists = 0;
int rawtorelmul = 0;

candlist_letterimagefn makeletterimage = nullptr;
candlist_levelssetfn levelsset = nullptr;
candlist_addpdistsfn addpdists = nullptr;

letterimagerec letterim;

// The distances shared by both tables below, so entry i of all three belongs together. Distance
// 5250, halfway between 4500 and 6000, costs 148, halfway between 97 and 199.
const int kDists[14] = {0, 3000, 4500, 6000, 7500, 9000, 10500, 12000, 13500, 15000, 18000, 24000, 36000, 72000};
const int kCosts[14] = {10, 46, 97, 199, 390, 710, 1178, 1775, 2460, 3197, 4736, 7877, 14178, 58289};
const int kProbs[14] = {1014, 979, 931, 843, 700, 512, 324, 181, 93, 45, 10, 0, 0, 0};

// The second remainder brings a negative key into range: -1 becomes 1023.
int slotof(int key) { return ((key % CANDLIST_SLOTS) + CANDLIST_SLOTS) % CANDLIST_SLOTS; }

void fragpair(const segpath* path, int letter, int* first, int* end) {
  // A path has one more boundary than spans, so letter + 1 is a valid index for its last letter
  // too.
  tm_insist(path != nullptr && letter >= 0 && letter < path->nofspans);
  *first = path->boundaries[letter];
  *end = path->boundaries[letter + 1];
}

// Compares the low 8 bits of `character` only. A character that is not in the list ends in the
// failed check, not in an index.
int candidateof(const candlistrec* list, int character) {
  for (int i = 0; i < list->count; ++i)
    if (list->letter[i] == (character & 255)) return i;
  environ_tm_insist(__FILE__, __LINE__);
}

}  // namespace

void candlist_sethooks(candlist_letterimagefn image, candlist_levelssetfn set, candlist_addpdistsfn add) {
  makeletterimage = image;
  levelsset = set;
  addpdists = add;
}

int candlist_init() {
  nofcandlists = 0;
  return 0;
}

void candlist_setrawtorelmap(int m) { rawtorelmul = m < 6 ? 6 : m > 25 ? 25 : m; }
int candlist_rawtorel(int d) { return d * rawtorelmul; }

int candlist_insert(const segpath* path, int letter) {
  int first = 0, end = 0;
  fragpair(path, letter, &first, &end);
  // Tested before the lookup, so a full table answers -1 even for a run it already holds. Stopping
  // at 800 of 1,024 slots also leaves the empty slot that ends the probing below.
  if (nofcandlists >= CANDLIST_MAXLISTS) return -1;
  const int key = first * CANDLIST_KEYMUL + end;
  int slot = slotof(key);
  while (hashtable[slot] != nullptr) {
    if (hashtable[slot]->key == key) return 0;
    slot = (slot + 1) % CANDLIST_SLOTS;
  }
  heapmem_zalloc(&hashtable[slot], int(sizeof(candlistrec)));
  candlistrec* list = hashtable[slot];
  tm_insist(makeletterimage != nullptr);
  makeletterimage(path, letter, &letterim);
  const int w = letterim.right - letterim.left, h = letterim.bottom - letterim.top;
  // A letter too large for the image buffer still gets a list, with no candidates; the cost
  // functions then use fixed large distances.
  if (h < LETTERIM_MAXH && w < LETTERIM_MAXW)
    tclassif_shape(letterim.image, w, h, list);
  else
    list->count = 0;
  list->top = letterim.top;
  list->bottom = letterim.bottom;
  list->left = letterim.left;
  list->right = letterim.right;
  // The box is filled in first, so the hook receives a list whose position is known.
  if (levelsset != nullptr && addpdists != nullptr && levelsset()) addpdists(list);
  list->key = key;
  ++nofcandlists;
  return 1;
}

candlistrec* candlist_fragsearch(int first, int end) {
  const int key = first * CANDLIST_KEYMUL + end;
  for (int slot = slotof(key), probes = 0; probes < CANDLIST_SLOTS; slot = (slot + 1) % CANDLIST_SLOTS, ++probes) {
    // An empty slot ends the search: insertion would have used it, and lists are never removed
    // singly.
    if (hashtable[slot] == nullptr) return nullptr;
    if (hashtable[slot]->key == key) return hashtable[slot];
  }
  return nullptr;
}

candlistrec* candlist_search(const segpath* path, int letter) {
  int first = 0, end = 0;
  fragpair(path, letter, &first, &end);
  return candlist_fragsearch(first, end);
}

candlistrec* candlist_candlist(const segpath* path, int letter) { return candlist_search(path, letter); }

int candlist_nofcandlists() { return nofcandlists; }

int candlist_getrel(const candlistrec* list, int i) {
  tm_insist(list != nullptr && i >= 0 && i < list->count);
  // A letter nearer than its reference's smallest distance (which is taken
  // from most, not all, of the reference's own letters) is a perfect match:
  // 0, never a negative distance for the cost tables to refuse.
  const int d = list->rawdist[i] + list->adjustment[i] - list->mindist[i];
  // With a multiplier of 10, raw 500, adjustment 40 and minimum 300 give 240 and so 2400.
  return rawtorelmul * (d < 0 ? 0 : d < 3072 ? d : 3072);
}

int candlist_costletter(const segpath* path, int letter, int character) {
  const candlistrec* list = candlist_search(path, letter);
  tm_insist(list != nullptr);
  // 96000 lies past the last table entry, so the cost clamps to 58289.
  if (list->count == 0) return candlist_costfromdist(96000);
  return candlist_costfromdist(candlist_getrel(list, candidateof(list, character)));
}

int candlist_relcostfromresegp(const segpath* path, int letter, int character) {
  const candlistrec* list = candlist_search(path, letter);
  tm_insist(list != nullptr);
  if (list->count == 0) return candlist_rawtorel(3072);
  return candlist_getrel(list, candidateof(list, character));
}

int candlist_costseg(int first, int end) {
  const candlistrec* list = candlist_fragsearch(first, end);
  // A run without a list is an ordinary answer here, unlike in candlist_costletter, where it fails
  // a check.
  if (list == nullptr) return -1;
  if (list->count == 0) return candlist_costfromdist(72000);
  return candlist_costfromdist(candlist_getrel(list, 0));
}

int candlist_costfromdist(int d) {
  tm_insist(d >= 0);
  return piecewiselinear(kDists, kCosts, 14, d);
}

int candlist_probfromdist(int d) {
  tm_insist(d >= 0);
  return piecewiselinear(kDists, kProbs, 14, d);
}

void candlist_tidyup() {
  // Iterates by reference so that the table's own slot is passed to heapmem_free, not a copy of
  // the pointer.
  for (candlistrec*& list : hashtable)
    if (list != nullptr) heapmem_free(&list);
  nofcandlists = 0;
  rawtorelmul = 0;
}
