// candlist: the candidate lists of the letters of the line being read.
//
// A letter is named by its run of fragments (first fragment, end fragment),
// so the same run met again in another segmentation is classified once. The
// table has 1,024 slots (open addressing on key = first x 103 + end) and
// holds at most 800 lists; a full table is not an error: the insertion
// answers -1 and the letter keeps no list.
//
// Relative distance of candidate i: rawtorelmul x min(3072, raw + adjustment
// - minimum), and 0 when that difference is negative. Costs and probabilities are piecewise-linear over the
// relative distances 0 .. 72,000 and clamp at both ends.
//
// The line reader supplies the letter images and, once the line's text
// levels are set, the position distances (candlist_sethooks).
#ifndef TALLOWMERE_CODE_VARDEN_CANDLIST_H
#define TALLOWMERE_CODE_VARDEN_CANDLIST_H

#include <cstdint>

enum {
  CANDLIST_MAXCANDS = 10,
  CANDLIST_SLOTS = 1024,
  CANDLIST_MAXLISTS = 800,
  CANDLIST_KEYMUL = 103,
  LETTERIM_MAXW = 100,
  LETTERIM_MAXH = 80,
  LETTERIM_BYTES = LETTERIM_MAXW * LETTERIM_MAXH,
};

struct candlistrec {
  int top, bottom, left, right;  // the letter's box (bottom and right exclusive)
  int count;
  int rawdist[CANDLIST_MAXCANDS];
  int adjustment[CANDLIST_MAXCANDS];
  int mindist[CANDLIST_MAXCANDS];
  unsigned char letter[CANDLIST_MAXCANDS];
  int stylebits[CANDLIST_MAXCANDS];
  int bold;
  int key;
};

// A path of a segmentation: span count, the span boundaries (span count + 1
// fragment indices: each span's first fragment, then the end fragment of the
// last) and its cost.
struct segpath {
  int nofspans;
  int16_t* boundaries;
  int cost;
};

// The image of one letter, one byte a pixel (row after row, width = right -
// left), and its box. The line reader draws it only when the letter is less
// than 80 rows high and less than 100 columns wide.
struct letterimagerec {
  unsigned char image[LETTERIM_BYTES];
  int top, bottom, left, right;
};

using candlist_letterimagefn = void (*)(const segpath* path, int letter, letterimagerec* out);
using candlist_levelssetfn = int (*)();
using candlist_addpdistsfn = void (*)(candlistrec* list);

// The line reader's letter images, and the text levels' "set up for the
// line" and "add position distances" (either may be null: no levels).
void candlist_sethooks(candlist_letterimagefn image, candlist_levelssetfn levelsset, candlist_addpdistsfn addpdists);

int candlist_init();
void candlist_setrawtorelmap(int m);  // clamped to 6..25
int candlist_rawtorel(int d);
// -1 with 800 lists (nothing done), 0 when the pair has its list, 1 after
// adding one.
int candlist_insert(const segpath* path, int letter);
candlistrec* candlist_fragsearch(int first, int end);
candlistrec* candlist_search(const segpath* path, int letter);
candlistrec* candlist_candlist(const segpath* path, int letter);
int candlist_nofcandlists();
int candlist_getrel(const candlistrec* list, int i);
int candlist_costletter(const segpath* path, int letter, int character);
int candlist_relcostfromresegp(const segpath* path, int letter, int character);
int candlist_costseg(int first, int end);
int candlist_costfromdist(int d);
int candlist_probfromdist(int d);
void candlist_tidyup();

#endif
