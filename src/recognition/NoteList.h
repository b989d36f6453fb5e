// The page's note list: the note reader's per-class answer and the list
// operations the note recognisers share.
#ifndef TALLOWMERE_RECOGNITION_NOTELIST_H
#define TALLOWMERE_RECOGNITION_NOTELIST_H

#include <cstdint>

#include "reading/PageRecords.h"

// The note reader's answer for one head class (24 bytes).
struct NoteResult {
  int32_t y1, y2, x1;
  int16_t x2;
  uint8_t spare1[2];
  int32_t certainty;  // per cent; 0 = no head of this class
  uint8_t small;
  uint8_t spare2[3];
};
static_assert(sizeof(NoteResult) == 24, "note reader answers are 24 bytes");

constexpr int kNoteClasses = 8;
constexpr int MinTailLen = 1;  // shortest stem length (spaces) that counts
extern int Tailstart;          // stems stand Tailstart x SlightShift inside the head's edge
extern int minNoteWidth;       // expected head width on the current stave

// Deletes note i; answers the new count.
int removeNote(note* notes, int* count, int i);
// Resets `layer` of notes first..*count-1.
void calcDisps(note* notes, int first, const int* count);
// True when note i (of value 6 or longer) overlaps more than two sure heads
// of its stave between positions 10 and 18, itself included.
bool staveNotes(const note* notes, const int* count, int i);

#endif
