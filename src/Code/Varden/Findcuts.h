// findcuts: splits the line image into fragments, pieces small enough that
// every letter is a run of consecutive fragments.
//
// The line's text scale T (twice the mean column extent of the tall
// columns, at least 4) sets every threshold. Cuts are runs where two
// letters may touch (little overlap with the column to the left); the
// fragments grow from the runs by flood fill without crossing a cut, are
// joined where a cut separated them, put into reading order, thinned when
// too many and given the white gap before each.
#ifndef TALLOWMERE_CODE_VARDEN_FINDCUTS_H
#define TALLOWMERE_CODE_VARDEN_FINDCUTS_H

enum { FINDCUTS_MAXFRAGS = 1600, FINDCUTS_MAXJOINS = 20 };

struct fragrec {
  int number;             // label its runs carry, 1 upward
  int firstrun, endrun;   // runs lie within [firstrun, endrun)
  int top, bottom;        // bottom exclusive
  int left, right;        // right exclusive
  int njoins;             // -1 once merged into another
  int firstjoin;
  int cutcosttoprev;
  int gapbefore;
};

struct fraglineinfo {
  int noffrags;
  int black;
  int nonwhitecols;
  int textscale;
};

// Cuts the line image (readline_lineim) into at most `limit` fragments
// (1..1600).
fraglineinfo findcuts_findfrags(int limit);
int findcuts_noffrags();
const fragrec* findcuts_frag(int i);
int findcuts_textscale();
// Counts of the last cutting, for tests: cuts kept with their costs.
int findcuts_nofcuts();
int findcuts_cutcost(int i);
int findcuts_cutcolumn(int i);
// The cut cost to the previous fragment for evenly spaced text.
void findcuts_redocutcostsformono();
void findcuts_tidyup();

// The sequence rule of the cut weeding on its own, for tests: which of n
// costs along one sequence survive (keep[i] = 1).
void findcuts_weedsequence(const int* costs, int n, int* keep);

#endif
