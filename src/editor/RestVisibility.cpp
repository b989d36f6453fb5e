#include "editor/RestVisibility.h"

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/UndoRing.h"
#include "document/transpose/NoteTails.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/ItemMoves.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

using itemmoves::ItemOf;

namespace {

// Items changed since the last command's end.
int g_changed = 0;
// The tag of these commands' snapshots in the undo ring.
const char kRun = 0;

// One snapshot before the first change of a run of these commands; a later
// command adds to the same undo step while nothing else has moved the ring.
// The changed state is not in the ring, so an undo stores it first and a
// redo comes back to it.
void SnapshotOnce() {
  if (lastUndoSnapshotWas(&kRun)) return;
  const int keep = editrectn;
  updateUndoBufferFor(&kRun);
  editrectn = keep;
}

bool Editable() { return !ShownPage().uneditable; }

template <typename Op>
void ForSelection(Op op) {
  if (editrectn < 0 && nedmults == 0) return;
  if (!Editable()) return;
  g_changed = 0;
  if (nedmults > 0) {
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
      if (editmultn[i] >= 0) op(editmultn[i]);
  } else {
    op(editrectn);
  }
  if (editrectn >= 0) {
    const int keep = selrectn;
    selrectn = editrectn;
    seteditBlock();
    selrectn = keep;
  }
  if (g_changed > 0) {
    // The change is the score's like any other edit: kept in the page
    // data, and the score unsaved.
    storePageData(false, true, nullptr);
    EditorSetSaved(false);
    EditorUpdateEditedFlag(CurrentPage);
  }
  EditorRedrawWholeScore();
}

}  // namespace

int ToggleNoteVisibility(int n) {
  uint8_t* p = ItemOf(n);
  if (!p || (p[0] & 7) != 5 || (p[0] & 0x08)) return 0;
  SnapshotOnce();
  p[1] = uint8_t(p[1] ^ 0x20);
  ++g_changed;
  return 1;
}

void ToggleNotesVisibility() {
  ForSelection([](int n) { ToggleNoteVisibility(n); });
}

int AdjustNoteStaff(unsigned n, int direction) {
  if (n >= unsigned(ndrawn)) return 0;
  uint8_t* p = ItemOf(int(n));
  if (!p || (p[0] & 7) != 4) return 0;
  int f = (p[2] >> 3) & 3;
  if (f == 3) return 0;
  if (direction < 0) {
    if (f == 1) return 0;
    SnapshotOnce();
    f = f == 0 ? 1 : 0;
  } else if (direction > 0) {
    if (f == 2) return 0;
    SnapshotOnce();
    f = f == 0 ? 2 : 0;
  }
  p[2] = uint8_t((p[2] & ~0x18) | (f << 3));
  if (direction != 0) ++g_changed;
  if (g_MaintainNotePitches) updateNoteTailDirection(drawndata[n].stave, drawndata[n].offset);
  return 1;
}

void AdjustNotesStaff(int direction) {
  ForSelection([direction](int n) { AdjustNoteStaff(unsigned(n), direction); });
}
