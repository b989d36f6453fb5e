// findbeam: the beam finder.
//
// Every vertical black run of beam thickness is a beam point (a run two or
// three beams thick, where beams of one group touch, is split); points in
// neighbouring columns chain into clumps, and clumps join into beams across
// gaps at a cost of stagger, thickness change and the white along each
// jump. Each joined cluster gets a line fit, is extended while the line
// stays black and is costed by its fit, the edges along it, the support at
// its ends and the white inside it. A short one is kept as a half beam (a
// hook), a long one as a full beam, one of 125 % to 300 % of the spacing
// may be kept both ways. Ends go into the point index (types 0 left, 1
// right). An index out of [0, count) is a failed check.
#ifndef TALLOWMERE_CODE_VARDEN_FINDBEAM_H
#define TALLOWMERE_CODE_VARDEN_FINDBEAM_H

void findbeam_find();
int findbeam_count();  // beams found
// (row, column) of the ends: the line's row at the column just left of the
// beam, and at its right column (one past its last).
void findbeam_getleftend(int i, int* row, int* column);
void findbeam_getrightend(int i, int* row, int* column);
int findbeam_getthickness(int i);  // 1/1024 pixel
int findbeam_ishalf(int i);
int findbeam_getcomparablecost(int i);
void findbeam_remove(int i);     // its two points out of the point index
void findbeam_erasebeam(int i);  // makes its band white
void findbeam_tidyup();

// For tests of the stages after the finder: stores one beam from its two
// ends (as findbeam_getleftend and findbeam_getrightend answer them) and
// enters its points; answers its index.
int findbeam_storebeam(int leftrow, int leftcol, int rightrow, int rightcol, int thickness, int half);

// The rules the finder applies, for its tests.
// The least and greatest thickness of a beam run in pixels, with thin
// beams looked for or not.
void findbeam_thicknesslimits(int thinbeams, int* least, int* greatest);
// Splits a vertical run [top, end) into beam points, writing at most three
// [tops[k], ends[k]); onstaveline, stavetop and stavebottom are its flags.
int findbeam_pointsofrun(int top, int end, int onstaveline, int stavetop, int stavebottom, int least, int greatest,
                         int* tops, int* ends);
// The cost scaled for a beam of `length` columns.
int findbeam_scalecost(int cost, int length);
// How a beam of `width` columns and `cost` is kept: 1 half, 2 full, 3 both, 0 not at all.
int findbeam_keptas(int width, int cost);

#endif
