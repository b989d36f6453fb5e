// What is written beside the notes of a stave group: the accidental in
// front of a note and the augmentation dot after a note or a rest. Found
// items are attached to their notes (`appenditure` records); a dotted rest
// gets `value` 1.
#ifndef TALLOWMERE_RECOGNITION_APPENDITURES_H
#define TALLOWMERE_RECOGNITION_APPENDITURES_H

#include <cstdint>

#include "reading/PageRecords.h"

// The image the item finders read: 1 bit a pixel, 1 = ink, bit 0 of a byte
// the leftmost, rows of words + 1 32-bit words.
struct ItemImage {
  const uint8_t* bits = nullptr;
  int words = 0;   // words of a row less one
  int width = 0;   // (words + 1) * 32
  int height = 0;  // rows
  bool ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ((bits[long(y) * (words + 1) * 4 + (x >> 3)] >> (x & 7)) & 1);
  }
};

// The accidentals and dots of the notes (and rests) of the stave group at
// page stave `first`, then their clean-up. `rows` is the image's height;
// nothing is done for a page read in the handwritten-music mode
// (`handwritten`). False when the search was stopped.
bool FindNoteAppenditures(const uint8_t* image, int words, const stave* staves, int staveCount, note* notes,
                          int* count, symbol* symbols, int* symbolCount, int first, int rows, bool handwritten);

// Narrows the search box left..right in front of note i so that it does not
// reach into the heads beside it; `h` is half the stave's gap.
void restricttoNote(int* left, int* right, int i, const note* notes, const int* count, float h);

// True when the box (edges included) meets a sure symbol of stave k, a head
// of stave k, or an accidental or mark of one (absolute stave u). A minim at
// position p does not count.
bool withinNoteorSymbolorAppend(int x1, int x2, int y1, int y2, const note* notes, const int* count,
                                const symbol* symbols, const int* symbolCount, int k, const stave* staves,
                                int staveCount, int u, int p);

// The first argument when a >= b (Max) and when a < b (Min); else the other.
int Max(int a, int b);
int Min(int a, int b);
float Max(float a, float b);
float Min(float a, float b);

// Page stave of score stave k in the group at page stave `first`; -1 none.
int ItemGroupStave(const stave* staves, int count, int first, int k);

// Heads (live, normal size, other than `self`) in columns xa..xb whose top
// row lies within a gap above yb: the smallest `type` among them or -1; the
// longest stem of them and the largest number of heads of one's type and
// stave that overlap it in columns.
int ItemHeadsInBox(const note* notes, int count, const stave* staves, int staveCount, int first, int xa, int xb,
                   int ya, int yb, int self, int* maxTail, int* chordSize);

#endif
