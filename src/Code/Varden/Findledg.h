// findledg: the ledger-line finder.
//
// Ledger lines are looked for above and below every five-line stave, one
// line further out at a time: along the ideal row of each line the black
// runs at least a spacing long on each offset near that row are clustered
// into stacks of consecutive offsets (the merger), and each stack gives at
// most one line, at the row whose edges and isolated columns support it
// best. Each line found starts the search for the next one further out
// (to four lines a side). Pitch positions count half spacings from the
// middle line downward: +6, +8, ... +16 below, -6 ... -16 above.
//
// Every line's ends go into the point index (types 2 and 3); the right end
// of a line reaching the last column enters at the last column. An index
// out of [0, count) is a failed check in every query.
#ifndef TALLOWMERE_CODE_VARDEN_FINDLEDG_H
#define TALLOWMERE_CODE_VARDEN_FINDLEDG_H

// Replaces any earlier list with the page's ledger lines.
void findledg_find();
int findledg_nofllines();
int findledg_count();  // the same as findledg_nofllines
void findledg_getllinevertposn(int i, int* row, int* stave, int* pitchposn);
int findledg_getrposn(int i);
int findledg_getleftposn(int i);
int findledg_getrightposn(int i);  // one past the last column
int findledg_getcomparablecost(int i);
// Takes line i's two points out of the point index; the record stays.
void findledg_remove(int i);
// Erases line i from the page image, keeping whatever goes on beyond the
// line's own thickness (stems, noteheads).
void findledg_eraselline(int i);
void findledg_tidyup();

#endif
