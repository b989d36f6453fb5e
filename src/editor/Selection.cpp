/*
 * Keeps the selection as drawn-object indices: one in editrectn, or a list in editmultn whose
 * length is nedmults, with selectedNote flagging the chosen notes of one chord. A list count of
 * zero means that the single index counts. Deletions mark or renumber entries, a separate pass
 * compacts them, and collapseMultiSelection loads the object that remains into the edit block. The
 * compatibility tests look only at an item's first byte.
 */
#include "editor/Selection.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/SelectionRedraw.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

int firstSelectedObject() {
  if (nedmults <= 0) return editrectn;
  int first = 65536;
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
    if (editmultn[i] >= 0) first = std::min(first, int(editmultn[i]));
  return first;
}

int lastSelectedObject() {
  if (nedmults <= 0) return editrectn;
  int last = -1;
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) last = std::max(last, int(editmultn[i]));
  return last;
}

void removeDeletedSelections() {
  int kept = 0;
  const int n = std::clamp(int(nedmults), 0, kMaxMultiSelect);
  // The write position never runs ahead of i, so the list compacts in place: 5, -1, 9 becomes 5, 9
  // with a count of 2, and editrectn is then left alone.
  for (int i = 0; i < n; ++i)
    if (editmultn[i] >= 0) editmultn[kept++] = editmultn[i];
  nedmults = int16_t(kept);
  if (kept == 0) {
    editrectn = -1;
  } else if (kept == 1) {
    editrectn = editmultn[0];
    nedmults = 0;
  }
}

bool addMultiSelection(int n) {
  if (n < 0 || n >= ndrawn || nedmults >= kMaxMultiSelect) return false;
  editmultn[nedmults++] = int16_t(n);
  return true;
}

bool collapseMultiSelection(bool redrawStaves) {
  if (nedmults == 1) {
    // The redraw walks editmultn up to nedmults, so it has to come before the count is cleared.
    if (redrawStaves) redrawMultStaves();
    selrectn = editmultn[0];
    nedmults = 0;
    selectAllNotesInChord();
  }
  if (selrectn < 0 || selrectn >= ndrawn || selrectn >= kDrawnEntries) return false;
  const DrawnEntry& e = drawndata[selrectn];
  editcrectx1 = e.x1, editcrectx2 = e.x2, editcrecty1 = e.y1, editcrecty2 = e.y2;
  return seteditBlock();
}

void selectAllNotesInChord() { std::fill(selectedNote, selectedNote + 31, uint8_t(1)); }

void deselectAllNotesInChord() { std::fill(selectedNote, selectedNote + 31, uint8_t(0)); }

void selectSingleNoteInChord(int n) {
  deselectAllNotesInChord();
  selectNoteInChord(n);
}

void selectNoteInChord(int n) {
  if (n >= 0 && n < kSelectedNoteFlags) selectedNote[n] = 1;
}

namespace {
// The head byte of a chord (kind 4 in the low three bits) carries its note count above them: 0x1C
// gives 3. Everything else, null included, gets 31, as many flags as the all and none forms write.
int CountedNotes(const uint8_t* p) { return p && (p[0] & 7) == 4 ? p[0] >> 3 : 31; }
}  // namespace

int firstSelectedNoteInChord(const uint8_t* p) {
  const int n = CountedNotes(p);
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) return i;
  return 0;
}

void toggleNoteInChord(int n, const uint8_t* p) {
  if (n < 0 || n >= kSelectedNoteFlags) return;
  selectedNote[n] = selectedNote[n] ? 0 : 1;
  const int count = CountedNotes(p);
  for (int i = 0; i < count; ++i)
    if (selectedNote[i]) return;
  // At this point no note of the chord is left chosen. The list may shrink to one entry or none
  // without editrectn being set, unlike in removeDeletedSelections.
  if (nedmults > 0) {
    int kept = 0;
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
      if (editmultn[i] != selrectn) editmultn[kept++] = editmultn[i];
    nedmults = int16_t(kept);
  } else if (editrectn == selrectn) {
    editrectn = -1;
  }
}

int oppositeVoice(int v) {
  switch (v) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 0;
  }
}

void swapints(int* a, int* b) { std::swap(*a, *b); }
void swapsints(int16_t* a, int16_t* b) { std::swap(*a, *b); }

// 0x83 gives -3, where two's complement would give -125; 0x80 gives 0.
int resolveNegativeFlag8(int b) { return (b & 0x80) ? -(b & 0x7F) : (b & 0x7F); }
int resolveNegativeFlag16(int w) { return (w & 0x8000) ? -(w & 0x7FFF) : (w & 0x7FFF); }

int objptrDisp(const uint8_t*) { return -1; }

namespace {

bool InSet(int c, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

bool TextsCompatible(int c, int d) {
  // Code 12 is in the first list only: a selected 12 can give way to a 0, but a new 12 replaces
  // nothing. Codes in no list are never compatible.
  if (InSet(c, {0, 1, 4, 9, 10, 12, 14, 21, 22, 23, 24}))
    return InSet(d, {0, 1, 4, 9, 10, 14, 21, 22, 23, 24});
  if (InSet(c, {5, 6, 7, 8, 17, 20, 25})) return InSet(d, {5, 6, 7, 8, 17, 20, 25});
  if (InSet(c, {18, 19})) return InSet(d, {18, 19});
  return false;
}

}  // namespace

bool compatibleObjects(const uint8_t* p, const uint8_t* q) {
  if (!p || !q) return false;
  const int a = p[0] & 7, b = q[0] & 7;
  const auto music = [](int k) { return k == 1 || k == 2 || k == 4 || k == 5; };
  switch (a) {
    case 0:
      return b == 0;
    case 3:
      return b == 3;
    case 6:
      return b == 6 && ((p[0] >> 3) & 15) == 1 && ((q[0] >> 3) & 15) == 1;
    case 7:
      return b == 7 && TextsCompatible(p[0] >> 3, q[0] >> 3);
    default:
      return music(a) && music(b);
  }
}

void renumberHeldIndices(int n, bool inserted) {
  const auto move = [n, inserted](int v) {
    // Entries already at -1 stay so, and a deleted index joins them. The count does not change, so
    // the list still needs removeDeletedSelections afterwards.
    if (v < 0) return v;
    if (inserted) return v >= n ? v + 1 : v;
    if (v == n) return -1;
    return v > n ? v - 1 : v;
  };
  editrectn = move(editrectn);
  selrectn = move(selrectn);
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
    editmultn[i] = int16_t(move(editmultn[i]));
}

void clearSelection() {
  editrectn = selrectn = -1;
  nedmults = 0;
  deselectAllNotesInChord();
}
