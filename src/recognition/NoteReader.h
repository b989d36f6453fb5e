// The note reader: whether a candidate window of the page image, at one
// stave position, holds a notehead, of which class, and where its box lies.
// The blob's vertical extent is measured, the blob is swept column by column
// to its right end, its interior is studied row by row, and each class is
// scored: a filled head against the notation network, an open head by the
// ink of its quarters, a cross head by the template character reader.
//
// Classes: 0 filled, 1 open, 2 semibreve and 3 breve (never enabled: those
// come from the engine), 4 cross (percussion staves only); 5-7 stay empty.
#ifndef TALLOWMERE_RECOGNITION_NOTEREADER_H
#define TALLOWMERE_RECOGNITION_NOTEREADER_H

#include <cstdint>

#include "reading/PageRecords.h"
#include "recognition/LineTemplates.h"
#include "recognition/NoteList.h"

// The reader's work areas (those of the line-template comparison).
struct NoteBuffers {
  LINEDATA* line1 = nullptr;
  LINEDATA* line2 = nullptr;
  LINEDATA* line3 = nullptr;  // two line descriptions
};
// Allocates the three areas; false, nothing held, when one cannot be had.
bool AllocateNoteBuffers(NoteBuffers* b);
void FreeNoteBuffers(NoteBuffers* b);

// The page image the reader measures: its width and height in pixels (the
// notehead finder sets them for the page being read).
void SetNoteImageSize(int width, int height);
int NoteImageHeight();

// Reads the window x.., top..bottom at position index f of stave s (the
// head centred at notehead position f + 1); `gap` the stave's integer
// spacing, `thickness` its line thickness, `step` the refinement step. Each
// class keeps its best answer over the reads of one window in `results`
// (eight records). True when a class is still on at the end.
bool ReadNote(const uint8_t* image, int x, int top, int bottom, int gap, int rowBytes, int thickness, int f,
              bool skip, unsigned step, NoteResult* results, const NoteBuffers& buffers, const stave* staves,
              int staveCount, int s, bool unused, bool percussion);

// True when `certainty` beats r's, or equals it with a greater width.
bool betterResult(int certainty, int width, const NoteResult* r);

// Position index f of stave s: a stave line runs just above, just below or
// through the head.
bool lineAboveNotePos(const stave* staves, int s, int f);
bool lineBelowNotePos(const stave* staves, int s, int f);
bool lineThroughNotePos(const stave* staves, int s, int f);

// Facilities kept with the reader (not used while reading).
bool goodPerc(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f, int16_t g);
bool nogap(const uint8_t* image, int lastWord, int x1, int x2, int y1, int y2);
void UpdateCrotchetProb1(bool skip, int a, int b, int* p);
void UpdateCrotchetProb2(int a, int b, int c, bool flag, int* p);

// The data tools' view of a filled-head candidate as the reader samples it:
// its blob box (columns x1..x2, rows y1..y2), whether it sits on a line, and
// its 8 x 8 grey shape, of which the code compared with the network is
// made. Null while reading.
using NoteShapeHook = void (*)(int x1, int y1, int x2, int y2, bool onLine, const uint8_t* grey);
extern NoteShapeHook g_NoteShapeHook;

#endif
