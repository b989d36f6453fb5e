#include "editor/VoiceChange.h"

#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/ItemMoves.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

using itemmoves::ItemOf;

int MultSelAdjustment = 0;

namespace {

// The chord of drawn object n on a stave that is not a tablature stave.
const uint8_t* NormalChord(int n) {
  const uint8_t* p = ItemOf(n);
  if (!p || (p[0] & 7) != 4 || TabStave[drawndata[n].stave]) return nullptr;
  return p;
}

// Removes from the edit block the notes whose flag is `flagged` (their
// flags go with them).
void DropNotes(bool flagged) {
  int count = editBlock[0] >> 3;
  for (int k = 0; k < count;) {
    if ((selectedNote[k] != 0) != flagged) {
      ++k;
      continue;
    }
    std::memmove(editBlock + 5 + k, editBlock + 6 + k, size_t(count - k - 1));
    std::memmove(selectedNote + k, selectedNote + k + 1, size_t(count - k - 1));
    selectedNote[count - 1] = 0;
    --count;
  }
  editBlock[0] = uint8_t((editBlock[0] & 7) | (count << 3));
}

bool Flag(const uint8_t* p) { return (p[1] & 1) != 0; }

// Kinds 0-3 that are not deleted close a time slot.
bool Closes(const uint8_t* p) { return (p[0] & 7) <= 3 && !objectDeleted(p, 2); }

// An index after the item at `from` moved to `to`.
int Followed(int h, int from, int to) {
  if (h == from) return to;
  if (to < from && h >= to && h < from) return h + 1;
  if (from < to && h > from && h <= to) return h - 1;
  return h;
}

// The notes of the edit block sorted by line position, lowest first, their
// flags with them (the order sortNotes gives).
void SortBlockNotes() {
  const int count = editBlock[0] >> 3;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int k = 0; k + 1 < count; ++k)
      if ((editBlock[5 + k] & 31) > (editBlock[6 + k] & 31)) {
        std::swap(editBlock[5 + k], editBlock[6 + k]);
        std::swap(selectedNote[k], selectedNote[k + 1]);
        swapped = true;
      }
  }
}

void CompactMultiSelection() {
  int kept = 0;
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
    if (editmultn[i] >= 0) editmultn[kept++] = editmultn[i];
  if (kept < nedmults) {
    nedmults = int16_t(kept);
    MultSelAdjustment = -1;
  }
}

}  // namespace

void handleNoteVoiceChange_NoteSplitting() {
  if (!NormalChord(editrectn) || !editBlock || (editBlock[0] & 7) != 4) return;
  if (allNotesSelected(editBlock)) return;
  const int n = getnumbytes(editBlock);
  std::memcpy(editBuf, editBlock, size_t(n));
  uint8_t flags[kSelectedNoteFlags];
  std::memcpy(flags, selectedNote, sizeof flags);
  DropNotes(true);
  std::memcpy(selectedNote, flags, sizeof flags);
  const int edited = editrectn;
  OrigBytes = 0;
  InsertBefore = false;
  updateEditor(false, false, g_UndoStorageRequired, false, false);
  if (editrectn <= edited) {
    // Nothing was stored: the edit block is put back whole.
    std::memcpy(editBlock, editBuf, size_t(n));
    editrectn = edited;
    return;
  }
  // The new chord (the notes left behind) stands where the edited one does.
  const int b = editrectn;
  if (b < openScan.nObjRects && b - 1 >= 0) openScan.objRects[b] = openScan.objRects[b - 1];
  // The multi-selection entries at or after b already moved up with the
  // insertion.
  editrectn = b - 1;
  std::memcpy(editBlock, editBuf, size_t(n));
  OrigBytes = n;
  DropNotes(false);
  editBlock[4] = uint8_t(editBlock[4] & ~0x20);
  const int voice = EditorVoice();
  if (voice == 1 || voice == 3) editBlock[4] = uint8_t(editBlock[4] | 0x20);
}

void handleNoteVoiceChange_NoteJoining() {
  const uint8_t* edited = NormalChord(editrectn);
  if (!edited) return;
  const int s = drawndata[editrectn].stave;
  int remembered = editrectn;
  int start = editrectn, end = editrectn;
  if (Flag(edited)) {
    for (int i = editrectn - 1; i >= 0 && drawndata[i].stave == s; --i) {
      const uint8_t* p = ItemOf(i);
      if (!p) break;
      if ((p[0] & 7) == 4) {
        start = i;
        if (!Flag(p)) break;
      } else if (Closes(p)) {
        break;
      }
    }
  }
  for (int i = editrectn + 1; i < ndrawn && drawndata[i].stave == s; ++i) {
    const uint8_t* p = ItemOf(i);
    if (!p) break;
    if ((p[0] & 7) == 4) {
      if (!Flag(p)) break;
      end = i;
    } else if (Closes(p)) {
      break;
    }
  }

  for (bool merged = true; merged;) {
    merged = false;
    for (int a = start; a <= end; ++a) {
      const uint8_t* pa = ItemOf(a);
      if (!pa || (pa[0] & 7) != 4) continue;
      for (int b = start; b <= end;) {
        const uint8_t* pb = ItemOf(b);
        pa = ItemOf(a);
        if (b == a || !pb || (pb[0] & 7) != 4 || ((pb[4] >> 3) & 3) != ((pa[4] >> 3) & 3)) {
          ++b;
          continue;
        }
        const int na = pa[0] >> 3, nb = pb[0] >> 3;
        if (na + nb > kMaxChordNotes) {
          // The joined chord could not hold them all: both stay.
          ++b;
          continue;
        }
        selrectn = a;
        if (!seteditBlock()) return;
        std::memcpy(editBlock + 5 + na, pb + 5, size_t(nb));
        for (int k = 0; k < nb; ++k) selectedNote[na + k] = 0;
        editBlock[0] = uint8_t((editBlock[0] & 7) | ((na + nb) << 3));
        SortBlockNotes();
        editrectn = a;
        updateEditor(true, false, false, nedmults < 2, false);
        const uint8_t* stored = ItemOf(editrectn);
        if (!stored || (stored[0] & 7) != 4 || (stored[0] >> 3) != na + nb) {
          // Not stored (a full stream): the second chord keeps its notes.
          editrectn = selrectn = remembered;
          return;
        }
        // The bar's ordering may have moved the stored chord.
        if (editrectn != a) {
          const int to = editrectn;
          b = Followed(b, a, to);
          remembered = Followed(remembered, a, to);
          start = Followed(start, a, to);
          end = Followed(end, a, to);
          a = to;
        }
        editrectn = b;
        updateEditorDel(false, nedmults < 2);
        CompactMultiSelection();
        if (remembered == b) remembered = a;
        else if (remembered > b) --remembered;
        --end;
        if (b < a) --a;
        merged = true;
      }
    }
  }
  editrectn = selrectn = remembered;
  if (seteditBlock()) OrigBytes = getnumbytes(editBlock);
}
