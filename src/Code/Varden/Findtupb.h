// findtupb: the tuplet bracket finder.
//
// A tuplet bracket is a thin straight line with a short hook at one or both
// ends. Each connected component found after the staves and the accepted
// lines and heads are erased (Concmpts.h) is tested: its size, how many of
// its columns are thin, straight-line fits to its top and bottom edges (the
// better one is the bracket line, the other edge carries the hooks), and
// hooks reaching well off the line within a hook width of either end. A
// bracket with a hook at both ends must be at least three spacings wide.
//
// At most FINDTUPB_MAX brackets are kept; further components are not
// tested. The slope test stops lines descending to the right by more than
// half a row a column; rising ones pass it.
#ifndef TALLOWMERE_CODE_VARDEN_FINDTUPB_H
#define TALLOWMERE_CODE_VARDEN_FINDTUPB_H

#include <cstdint>

#include "Code/Varden/Shape.h"

enum { FINDTUPB_MAX = 200 };

struct tupletbracket {
  int32_t leftrow;    // the line's row at the first column
  int32_t leftcol;    // the component's first column
  int32_t rightrow;   // the line's row one past the last column
  int32_t rightcol;   // one past the component's last column
  unsigned char up;   // the hooks rise from the line
  unsigned char lefthook;
  unsigned char righthook;
};

void findtupb_find();
int findtupb_count();  // brackets found
int findtupb_noftupletbrackets();
tupletbracket findtupb_gettupletbracket(int i);
// The test of one component; fills *out for a bracket.
int findtupb_testshape(const shaperecord* shape, tupletbracket* out);
void findtupb_tidyup();

// For tests of the stages after the finder: stores one bracket as found
// (while there is room); answers its index, or -1.
int findtupb_storebracket(const tupletbracket* b);

#endif
