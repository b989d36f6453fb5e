// The line being read as vertical black runs, shared by the line reader's
// modules: made by readline (from a 1-bit image), labelled into fragments
// by findcuts, drawn into letter images by readline again.
#ifndef TALLOWMERE_CODE_VARDEN_LINEIM_H
#define TALLOWMERE_CODE_VARDEN_LINEIM_H

#include <cstdint>

struct linerun {
  int column;
  int top;
  int end;   // exclusive
  int frag;  // fragment number, 0 = none yet
  int8_t cut;
};

struct lineimrec {
  int width, height;
  int nofruns;
  linerun* runs;  // sorted by column, then top row
};

// The line reader's current line image (never null; no runs when empty).
lineimrec* readline_lineim();

#endif
