// Curves and hairpin lines against the notes, symbols and texts of a stave
// group: rejecting a traced line that runs through other objects, removing
// dots and marks that are really a curve's start, attaching curve ends to
// notes by link items (162 start, 167 end, 164 a curve leaving the stave)
// and pairing hairpin lines into wedges attached to a note (160
// crescendo, 161 diminuendo). The link items' value is the index of the
// curve, or of the first line of the hairpin.
//
// `k` is a stave's place in the group (the notes' and symbols' `stave`),
// `g` the group's first page stave.
#ifndef TALLOWMERE_RECOGNITION_CURVEJOINING_H
#define TALLOWMERE_RECOGNITION_CURVEJOINING_H

#include "reading/PageRecords.h"

// The slur search's position tolerance at `dpi`: dpi / 50 rounded up to
// even, halved, at least 1 (3 at 300 dpi). The search keeps it to itself;
// the stave tolerances other passes read stay as they are.
int CurveShift(int dpi);
// The slur search's tracing step: dpi / 100 rounded up to even, halved, at
// least 1 (2 at 300 dpi).
int CurveStep(int dpi);

// The box of a text of the page that a traced line may run through (texts
// already used are left out by the caller, short texts before long ones).
struct TextBox {
  int left, top, right, bottom;
};

// True when the traced line of `n` point rows `rows`, the first at column
// `x0` and the next every `step` columns, crosses a note, a stem, a tail,
// a symbol of stave k or a text, or touches too many of them. A half, whole
// or breve rest on its way is deleted from `symbols`.
bool badOverlaps(const int* rows, int n, int step, int x0, const stave* staves, int staveCount, int g, int k,
                 const note* notes, int noteCount, symbol* symbols, int* symbolCount, const TextBox* texts,
                 int textCount);

// Takes away the dots (one, or all when the curve starts right at them) and
// the mark of code 149 that a curve from index `first` on starts on, for
// the notes of stave k; `shift` is the search's tolerance (CurveShift).
void slurtieOverlaps(const slurtie* curves, int first, const int* curveCount, int k, const stave* staves,
                     int staveCount, int g, note* notes, const int* noteCount, int shift);

// Attaches both ends of each curve from `first` on to notes of stave k
// (half the stave's gap `halfGap`). A curve that cannot be attached is
// deleted, unless the engine's curves are in use (g_UseVardenSlursTies).
void jointoNotes(note* notes, const int* noteCount, slurtie* curves, int first, int* curveCount, int k, int halfGap,
                 const stave* staves, int staveCount, int g);

// Pairs the unpaired hairpin lines from `first` on (tracing step `e`) and
// attaches each pair to the note nearest its left end.
void joinHairpins(hairpin* hairpins, int first, const int* count, int e, note* notes, const int* noteCount,
                  const stave* staves, int staveCount, int g);

#endif
