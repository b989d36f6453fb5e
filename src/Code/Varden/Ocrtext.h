// ocrtext: the line reader's entry, readline: the passes over one line.
//
// A 1-bit image of one line of text becomes words: for each its box and
// baseline (line-image pixels, bottom and right exclusive), twelve style
// costs, a cost (lower is better) and its text (8-bit engine codes, at most
// 31 characters). The passes: runs, fragments (Findcuts.h), letters by a
// best path twice (first to measure the letter widths, then with costs
// tuned by them), letter candidates (Candlist.h), the text levels
// (Posnscal.h), words by a best path, then each word spelled and, when its
// letters look badly cut, re-cut (Segspell.h).
//
// Modes: 0 lyrics, 1 stave text, 2 chord names, 3 neutral (they only change
// the spelling cost).
#ifndef TALLOWMERE_CODE_VARDEN_OCRTEXT_H
#define TALLOWMERE_CODE_VARDEN_OCRTEXT_H

#include <cstdint>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Segpaths.h"

struct readwordrec {
  int left, top, right, bottom;
  int baseline;
  int16_t stylecosts[12];
  int cost;
  char text[32];
};

struct readlinerec {
  int top, left;  // of the line image in the page (set by the caller)
  int capheight;
  int nofwords;
  readwordrec* words;  // owned by the line reader until the next read
};

// Learned text references, language data (spell_init) and the path sets.
// Null or the first error tag: "Xreaddat"/"Xrdocrdat" (learned text),
// "Xspllinit" (language data), "Xudicinit" (user dictionary).
const char* ocrtext_init(const char* language);
// Reads the 1-bit image record (Onebpp.h layout) of one line.
readlinerec ocrtext_readimage(unsigned char* image, int mode);
// The same from bare rows: pixel c of row r in bit c mod 32 of word
// r x wordsperrow + c / 32.
readlinerec ocrtext_readbits(const uint32_t* bits, int wordsperrow, int w, int h, int mode);
void ocrtext_tidyup();

// readline's pieces, for the other modules and tests.
const char* readline_init(const char* language);
const char* readline_setup();
void readline_makelineim(const uint32_t* bits, int wordsperrow, int w, int h);
void readline_freelineim();
void readline_readline(readlinerec* line, int mode);
void readline_makeletterimage(const segpath* path, int letter, letterimagerec* out);
// The cost functions of the segmentation (pixels in, cost out).
int letterwidthcost(int w);
int slightwidthcost(int w);
int lettergapcost(int g);
int lettercutcost(int c);
int bwwidthcost(int w);
int bwgapcost(int g);
int bwcutcost(int c);
// The letter multipliers as the first pass left them, and the mean letter
// distance of the line.
int readline_lettergapcostmul();
int readline_lettercutcostmul();
int readline_averawdist();
// The en width of the last line read (0 when it gave no words).
int readline_enwidth();
// The mean letter distance from the best candidates' distances above their
// references' smallest (n letters); a difference of 0 or less counts as 1.
int readline_meandistance(const int* diffs, int n);
// The letter path of the last line read (null without one).
const pathset* readline_letterpath();
void readline_tidyup();

// The engine's progress hooks (none are shown).
int progress_init();
void progress_showprogress(int permille);
void progress_end();

#endif
