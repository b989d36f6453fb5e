// findhead: the notehead finder and the notehead store.
//
// Noteheads are found by their left and right outlines. Along every pitch
// position of every stave (from two spacings right of the stave's start, so
// the clef is left alone) and along and beyond every ledger line, the ends
// of the page's horizontal black runs near the line are collected; every
// column is scored as the extreme left or right column of a head by
// matching those ends, row by row, against fixed edge models of the head's
// outline (and of a stem running straight down the head's side), and the
// local maxima of the two sides are paired at head-like widths, one pairing
// per head type. The pairs are cut out of the page and compared with the
// learned notehead references; the page's typical width of each head type
// then charges candidates far from it, and the survivors are stored, their
// two sides (point types 4 left, 5 right) entered in the point index.
//
// Head types: 0 solid, 1 open, 2 semibreve, 3 breve (only from
// findhead_addstemlesshead), 4 grace; cue-size heads (types 5-7 while
// searching) are stored as 0-2. A breve takes the semibreve's cost
// constants and outline. Distances and costs: lower is better; the
// comparable cost is 1,024 for a head as likely false as true.
//
// Every query and setter with an index, except the two accidental index
// getters, makes a failed check of an index out of [0, count).
#ifndef TALLOWMERE_CODE_VARDEN_FINDHEAD_H
#define TALLOWMERE_CODE_VARDEN_FINDHEAD_H

#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Pixerase.h"

enum {
  FINDHEAD_SOLID = 0,
  FINDHEAD_OPEN = 1,
  FINDHEAD_SEMIBREVE = 2,
  FINDHEAD_BREVE = 3,
  FINDHEAD_GRACE = 4,
  FINDHEAD_SMALLSOLID = 5,
  FINDHEAD_SMALLOPEN = 6,
  FINDHEAD_SMALLSEMIBREVE = 7,
  FINDHEAD_NOFOUTERCONTOURPOINTS = 15,
};

// Accidental kinds of a head.
enum {
  FINDHEAD_NOACCID = 0,
  FINDHEAD_SHARP = 1,
  FINDHEAD_FLAT = 2,
  FINDHEAD_NATURAL = 3,
  FINDHEAD_DOUBLESHARP = 4,
  FINDHEAD_DOUBLEFLAT = 5,
  FINDHEAD_NATURALSHARP = 6,
  FINDHEAD_NATURALFLAT = 7,
};

// Finds and stores the page's noteheads (needs the staves, the ledger
// lines, the point index and the learned notehead references). Runs once
// between two tidy-ups: the arrays it allocates must be empty.
void findhead_find();
int findhead_count();  // noteheads stored

int findhead_getrposn(int i);      // centre row
int findhead_getleftposn(int i);   // first column
int findhead_getrightposn(int i);  // one past the last column
void findhead_getvertposn(int i, int* row, int* stave, int* pitchposn);
// The stave and pitch position of head i and its left and right column.
void findhead_getheadposition(int i, int* stave, int* pitchposn, int* left, int* right);
int findhead_getnotetype(int i);
int findhead_getdistance(int i);
int findhead_getcomparablecost(int i);

int findhead_getaccidtype(int i, int* offset);
MusicObjectIndex findhead_getaccidmoi(int i);
MusicObjectIndex findhead_getaccidmoi2(int i);
int findhead_getnofrhythmdots(int i);
// Copies all six slots; answers how many are used.
int findhead_getexprmois(int i, MusicObjectIndex out[6]);
int findhead_isassignedtobar(int i);

// A first accidental is taken as it comes; a second combines with it
// (flat + flat, flat and natural, natural and sharp) or only gives its
// offset.
void findhead_setaccidtype(int i, MusicObjectIndex accidental, int kind, int offset);
// Counts a dot above (its row at or above the head's centre) or below;
// answers the head's rhythm dots, the greater count.
int findhead_addarhythmdot(int i, int dotrow);
void findhead_addexpression(int i, MusicObjectIndex expression);  // a seventh and later are ignored
void findhead_markassignedtobar(int i);

// Takes head i's two points out of the point index; the record stays.
void findhead_remove(int i);
// 14 triangles over the head's outline, fanned from its centre.
void findhead_makeerasureshape(int i, erasureshape* out);
int findhead_nofoutercontourpoints();
// Outline point k (0-14, the last the first again) as offsets from the
// head's centre in 1/1,024 pixel: the row for a spacing (1/1,024 pixel),
// the column for a head width (pixels).
int findhead_outercontour_r(int k, int spacing, int type);
int findhead_outercontour_c(int k, int width, int type);

// A head without a stem from a fixed-size symbol: code 50 (breve) or 51
// (semibreve), its box (right and bottom excluded) and cost. Added only
// when its centre lies within 15 % of a spacing of a pitch position from
// the first above a stave to the first below it.
void findhead_addstemlesshead(int code, int left, int top, int right, int bottom, int cost);

// A head of a stored type (0-4) at a given place, its stave and pitch
// position from its centre, as the finder would store it; its index. For
// tests of the passes over the candidate graph, which need heads in exact
// places. Needs the staves.
int findhead_storehead(int type, int left, int right, int row, int cost);

// Candidates before classification, by search type 0-7, for tests.
int findhead_nofcandidates(int type);

void findhead_tidyup();

#endif
