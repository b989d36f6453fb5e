// segspell: reads the letters of a word into its best reading and judges
// how likely its letters were cut wrongly; badwords: re-cuts a badly cut
// word into other letters and keeps the best reading.
//
// Readings grow letter by letter through the candidates, cheapest first,
// keeping only those that look like text (a capital-led word, a lower-case
// word, a number, each with its punctuation); the reading chosen is the one
// cheapest by spelling (in the reading mode) plus recognition. The
// bad-segmentation cost is high when the letters are far from their
// references, the word is long, or (lyrics) it spells badly.
#ifndef TALLOWMERE_CODE_VARDEN_SEGSPELL_H
#define TALLOWMERE_CODE_VARDEN_SEGSPELL_H

#include <cstdint>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Segpaths.h"

enum { SEGSPELL_MAXBOUNDS = 34, SEGSPELL_TEXTSIZE = 36, SEGSPELL_MAXTEXT = 31 };

struct spelledwordrec {
  int16_t boundaries[SEGSPELL_MAXBOUNDS];
  int segcost;
  int recogcost;
  int spellcost;
  int badsegcost;
  int letters;
  char text[SEGSPELL_TEXTSIZE];
};

// Reads letters [first, end) of the path, keeping at most n readings a
// letter.
spelledwordrec segspell_probbadseg(const segpath* path, int first, int end, int n, spelledwordrec* record, int mode);
// Whether a reading looks like text (the state machine); 1 to keep.
int segspell_wordlookslikely(const char* text);
// The bad-segmentation cost of m letters of summed letter cost A.
int segspell_badsegcost(int A, int m, int spellcost, int mode);
void segspell_tidyup();

// Re-cuts the word of `record` (its fragments) and replaces the record by
// the best word found. `set` needs 80 path slots or more.
void badwords_retry(pathset* set, spelledwordrec* record, segcostfn widthcost, segcostfn cutcost, segcostfn gapcost,
                    int meandist, int mode);
// Passes read by the last retry (1..3) and paths tried, for tests.
int badwords_passes();
int badwords_pathstried();
void badwords_tidyup();

#endif
