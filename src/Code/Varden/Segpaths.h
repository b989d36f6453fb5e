// segpaths, lettersg, wordseg: a row of units (fragments or letters)
// covered by consecutive spans at least cost, the K best covers when asked.
//
// A span table holds one record for every span of 1..L units, row r (spans
// of r + 1 units) from index r x n; a span's step cost is joining + width +
// extra. lettersg fills the table of letters (1..14 fragments), wordseg
// that of words (1..31 letters), both over the line's fragments (Findcuts.h).
#ifndef TALLOWMERE_CODE_VARDEN_SEGPATHS_H
#define TALLOWMERE_CODE_VARDEN_SEGPATHS_H

#include "Code/Varden/Candlist.h"

struct spanrec {
  int top, bottom, left, right;
  int firstfrag, endfrag;
  int joincost, widthcost, extracost;
};

struct pathset {
  int maxspans;   // spans a path may hold
  int nofslots;
  int nofpaths;
  segpath* paths;
};

enum { SEGPATHS_ENDMARK = 0x3fffffff };

using segcostfn = int (*)(int);

// Allocates and frees the paths of a set.
void segpaths_setupset(pathset* set, int maxspans, int slots);
void segpaths_freeset(pathset* set);
// Up to K covers of n units by spans of at most L units, each of fewer than
// M spans, cheapest first. Failed check for bad input.
void segpaths_find(pathset* set, const spanrec* table, int n, int L, int K, int M);
void segpaths_tidyup();

// The letter table over the line's fragments.
void lettersg_setupshapesarray();
void lettersg_fillshapesarray(segcostfn widthcost, segcostfn cutcost, segcostfn gapcost);
void lettersg_findseg(pathset* set);
const spanrec* lettersg_table();
void lettersg_linedone();
void lettersg_tidyup();

// Words over the letters of a letter path (en width from the text levels).
void wordseg_findbest(pathset* set, const segpath* letterpath, int K);
int wordseg_cutcost(int fragment);
int wordseg_gapcost(int fragment);
void wordseg_tidyup();

#endif
