// Guitar tablature: the fret numbers written on the string lines of a
// tablature stave (a stave of four or six lines), read with the template
// character reader into the note list as records of type 15, and, when the
// stave group is finished, their durations from the notes of the stave
// above and the rests the tablature stave shares with it.
#ifndef TALLOWMERE_RECOGNITION_TABNUMBERS_H
#define TALLOWMERE_RECOGNITION_TABNUMBERS_H

#include <cstdint>

#include "reading/PageRecords.h"
#include "reading/StaveGeometry.h"

constexpr int kFretNumberType = 15;  // note.type of a fret number
constexpr int kTabCross = 256;       // what ReadTabNumber answers for an "x"
constexpr int kTabMaxFret = 31;

// Reads the number that starts just right of column x of `image` on line
// `line` (0 the top line) of stave s, or, with noteMode, the cross head at
// notehead position `line` + 1 (the row table of GetNHStaveYL; the band is
// positions line to line + 2 at column x). Answers 1 to 31 for a number, 0
// for a "0" or for nothing, kTabCross for an "x"; *certainty is 100 when
// something was read (the box y1, y2, x1, x2 set: right and bottom edges
// excluded), else 0. *x2 is always set: with nothing read, the column where
// the search along the line ended. yTop and yBottom are the first band's
// rows, H half the line spacing, step the row step of the column scans and
// yStep that of the search for a second digit. Note mode compares only the
// "x" templates. The stave's line rows come from readScan's line tables.
int ReadTabNumber(const PageBits& image, int x, int yTop, int yBottom, float H, const stave* staves,
                  int staveCount, int s, int line, int step, int* y1, int* y2, int* x1, int* x2, int* certainty,
                  int yStep, bool noteMode);

// Reads the fret numbers on every string line of tablature stave s of the
// page image (with its stave lines; cwidth = row words - 1, lastRow =
// height - 1) into the note list, with note.stave = staveNumber. At most
// kNoteLimit records are kept. False when the read was stopped (the numbers
// stored so far stay); the group's first stave g is not used. The caller
// counts the reader's progress block, read or stopped.
bool FindTabNumbers(char* image, int cwidth, int lastRow, stave* staves, int* staveCount, int s, note* notes,
                    int* noteCount, int staveNumber, int g);

// Gives every live fret number of the group's tablature staves the duration
// (type, beaming, dots) of the nearest note above or below it on an
// ordinary stave of the group whose columns overlap it (the one sharing the
// most columns on that stave); a quaver without one.
void calcGuitarNoteDurations(const stave* staves, int staveCount, note* notes, int noteCount, int g);

// Copies to each tablature stave of the group (not its first stave) the
// rests of the stave above, adds a rest where that stave has a note with no
// fret number under it, marks the next fret number as beamed from the left,
// and sorts the symbol list by stave and column. A tablature stave that has
// rests of its own is left alone.
void insertGuitarRests(const stave* staves, int staveCount, note* notes, int noteCount, symbol* symbols,
                       int* symbolCount, int g);

// Tests: the glyph block of the next reads cannot be had.
extern bool g_FailTabGlyphBlock;

// A glyph as the number reader hands it to the character reader (every
// template, not the "x" pass alone): its bit block (the string line erased
// when it ran on through), the box in the block (right and bottom
// excluded), where the block's first column and row lie on the page, the
// stave, its top row and the line, and what was read (0 for nothing).
struct TabGlyph {
  const uint8_t* bits;
  int rowBytes, rows;
  int left, top, right, bottom;
  int pageColumn, pageRow;
  int stave, staveTop, line;
  char character;
  int score;
  bool erased;
};
// Tools: called with each such glyph outside note mode, on the reading
// thread; null by default.
using TabGlyphWatch = void (*)(const TabGlyph&);
extern TabGlyphWatch g_TabGlyphWatch;

#endif
