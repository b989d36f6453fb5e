/*
 * Deletes from, resets and queries a note array owned by the caller, whose count is passed by
 * pointer and kept in step with each removal.
 */
#include "recognition/NoteList.h"

#include <cstring>

int Tailstart = 4;
int minNoteWidth = 0;

int removeNote(note* notes, int* count, int i) {
  if (i < 0 || i >= *count) return *count;
  // Later records move down one place, so a loop that deletes must look at index i again.
  std::memmove(notes + i, notes + i + 1, sizeof(note) * size_t(*count - i - 1));
  return --*count;
}

void calcDisps(note* notes, int first, const int* count) {
  for (int i = first < 0 ? 0 : first; i < *count; ++i) notes[i].layer = 0;
}

bool staveNotes(const note* notes, const int* count, int i) {
  const note& n = notes[i];
  if (n.type > 6) return false;
  int found = 0;
  for (int k = 0; k < *count; ++k) {
    const note& o = notes[k];
    if (o.stave == n.stave && o.dodgy <= 0 && o.x2 > n.x1 && o.x1 < n.x2 && o.pos >= 10 &&
        o.pos <= 18)
      ++found;
  }
  return found > 2;
}
