// findskew: the page skew and the deskewed frame.
//
// The skew is a slope in 1/1024 rows per column (10: the staves descend 10
// rows over 1,024 columns). The stave finder stores a first value measured
// from bare line pieces; the run after the staves replaces it by the mean of
// the staves' own skews weighted by their widths (0 on a page without
// staves, which has no weights).
//
// The deskewed frame shifts every row by the skew across the columns and
// every column by the skew down the rows, with offsets (1/1024 px) that
// keep its coordinates non-negative. With F(v) = (v + 512) >> 10:
//   row' = row + F(rowoffset - column x k), column' = column + F(coloffset + row x k).
// reskew subtracts the same corrections computed from the deskewed point,
// which inverts deskew to within a pixel for the small skews of a page.
#ifndef TALLOWMERE_CODE_VARDEN_FINDSKEW_H
#define TALLOWMERE_CODE_VARDEN_FINDSKEW_H

void findskew_updateskew(int skew);
int findskew_calcfromstaves();
int findskew_getskew();
int findskew_rowoffset();
int findskew_coloffset();
// A negative deskewed coordinate is a failed check.
void findskew_deskew(int row, int column, int* deskewedrow, int* deskewedcolumn);
// Each coordinate is clamped to at least 0.
void findskew_reskew(int deskewedrow, int deskewedcolumn, int* row, int* column);

#endif
