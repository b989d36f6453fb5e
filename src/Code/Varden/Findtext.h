// findtext: the text lines of the music page, read with the line reader
// (Ocrtext.h) from the page's components (Origccs.h).
//
// Two stores: lyric lines (long lines of syllables under or over a stave)
// and stave-text lines (short lines near a stave: expressions, tempo marks,
// chord names). A long line that reads better as chord names is split into
// one stave-text line a word. Short lines are found by clustering
// components left to right; long lines from the page's row histogram of
// black, the baselines of the short lines voting for its maxima.
//
// Sizes are percentages of the page's stave spacing (Findscal.h); boxes are
// (left, top, right, bottom) in page pixels, right and bottom excluded.
//
// A word is named by one index, line x 1000 + word. Texts are 8-bit engine
// codes (ASCII, 0x96 for a dash, Latin-1), at most 31 characters; a removed
// word keeps its box and cost with an empty text.
#ifndef TALLOWMERE_CODE_VARDEN_FINDTEXT_H
#define TALLOWMERE_CODE_VARDEN_FINDTEXT_H

#include "Code/Varden/Geometry.h"
#include "Code/Varden/Ocrtext.h"

struct textwordrec {
  int left, top, right, bottom;
  int cost;
  char text[32];
};

struct textlinerec {
  int botlftrow, botlftcol;  // baseline at the first word's left edge
  int botrgtrow, botrgtcol;  // baseline at the last word's right edge
  int height;                // capital height in pixels
  int style;                 // 0..11
  signed char type;          // stave text: 1 chord name, 0 other; lyric lines 2
  int nofwords;
  textwordrec* words;
};

// Finds and reads the page's text: lyric lines when `lyrics` is set, stave
// texts when `stavetext` is set; neither allocates nothing. A failed check
// when a store is still held. Frees the line reader's state when done.
void findtext_find(int lyrics, int stavetext);
void findtext_tidyup();

// Lyric lines; every index out of range is a failed check.
int findtext_noflyriclines();
geometry_point findtext_lyriclinebotlft(int i);
geometry_point findtext_lyriclinebotrgt(int i);
int findtext_lyriclinepointsize(int i);  // height x 1741 (1/1024 pixel)
int findtext_lyriclinestyle(int i);
int findtext_lyriclinenwords(int i);
const char* findtext_lyricwordtext(int wordindex);
int findtext_lyricwordcentre(int wordindex);
geometry_box findtext_lyricwordbbox(int wordindex);
int findtext_lyricwordcost(int wordindex);
void findtext_removelyricword(int wordindex);

// Stave-text lines, the same set.
int findtext_nofstavetextlines();
geometry_point findtext_stavetextlinebotlft(int i);
geometry_point findtext_stavetextlinebotrgt(int i);
int findtext_stavetextlinepointsize(int i);
int findtext_stavetextlinestyle(int i);
int findtext_stavetextlinenwords(int i);
int findtext_stavetextlinetype(int i);
const char* findtext_stavetextwordtext(int wordindex);
int findtext_stavetextwordcentre(int wordindex);
geometry_box findtext_stavetextwordbbox(int wordindex);
int findtext_stavetextwordcost(int wordindex);
void findtext_removestavetextword(int wordindex);

int findtext_wordindex(int line, int word);
int findtext_linefromwordindex(int index);

// The pieces below are for the other modules and tests.
// The reader of one line image (Onebpp.h record) in a mode; the line reader
// unless a test gives its own (null puts the line reader back).
using findtext_readerfn = readlinerec (*)(unsigned char* image, int mode);
void findtext_setreader(findtext_readerfn reader);
// Whether a shape of the row with baseline c is taken into its long text
// line: from 2.2 spacings above the baseline to 1.1 below, ending no higher
// than 1.5 above; a dot of a letter (small, nothing bigger just over it) up
// to 1.8 above on a fine scan (spacings of 30 pixels or more).
bool findtext_inlonglineband(const geometry_box& b, int c, bool dot);
// A read line (top and left in the deskewed frame) as a stored line.
void findtext_readlinetotextline(textlinerec* out, const readlinerec* line, int type);
// The one-byte conversion of ligatures, sharps, flats and quotes.
void findtext_convertligsharpsquotesetc(const char* in, char* out, int size);

#endif
