/*
 * Keeps one score item in stream format and pastes it back. fillCuttingBlock copies the selection
 * into cuttingBlock; pasteCuttingBlock then chooses between following the pointer, attaching to a
 * chord or rest, and replacing the selected item. Placing and replacing go through LoadCutBuffer,
 * which makes the copy the edit block, while attaching hands the cut buffer straight to the
 * creators. The selection, the edit block and nedmults are shared state, so the order in which
 * they are saved, cleared and put back matters.
 */
#include "editor/CutBuffer.h"

#include <algorithm>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/CreateText.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "editor/StoreEdit.h"
#include "editor/Tuplets.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

uint8_t cuttingBlock[kCutBufferBytes];
bool cuttingBlockEmpty = true;
int placestave = -1;
int currentcaret = -1;
bool g_PastingObject = false;

using namespace create;

namespace {

constexpr uint8_t kTuplet = 134;

// Copies the item at `item` (`available` bytes readable) into the cut
// buffer; false when it does not end inside them.
bool Copy(const uint8_t* item, int available) {
  const int length = OwnLength(item, std::min(available, kCutBufferBytes));
  if (length <= 0) return false;
  std::memmove(cuttingBlock, item, size_t(length));
  return true;
}

// A chord with its chosen notes only (all of them when none is chosen).
bool CopyChord(const uint8_t* chord) {
  // The upper five bits of byte 0 count the notes, which follow five header bytes. A chord
  // starting with 28 has 3 notes; with the first and third chosen, the copy starts with 20 (2
  // notes, kind 4) and is 7 bytes long.
  const int count = std::min(chord[0] >> 3, kMaxChordNotes);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (selectedNote[i]) ++kept;
  if (kept == 0) return Copy(chord, 5 + count);
  std::memcpy(cuttingBlock, chord, 5);
  int at = 5;
  for (int i = 0; i < count; ++i)
    if (selectedNote[i]) cuttingBlock[at++] = chord[5 + i];
  cuttingBlock[0] = uint8_t((chord[0] & 7) | (kept << 3));
  return true;
}

// The item of drawn object n and how much of its stream follows it.
const uint8_t* StreamItem(int n, int* available) {
  uint8_t* p = DrawnItem(n);
  if (!p) return nullptr;
  const DrawnEntry& e = drawndata[n];
  *available = manuscriptPtr[e.stave] - e.offset;
  return p;
}

// Texts of these codes begin their data with four position bytes, which a paste over another text
// carries across.
bool IsPageTextCode(int code) {
  return code == 5 || code == 6 || code == 7 || code == 8 || code == 17 || code == 20 || code == 25;
}

// The cut buffer into the template buffer of its kind, which becomes the
// edit block: the item's own length, never more than the buffer holds.
int LoadCutBuffer() {
  const int kind = cuttingBlock[0] & 7;
  // An item too long for its template is refused here, before editBlock and editMode change.
  const int length = OwnLength(cuttingBlock, std::min(kCutBufferBytes, TemplateCapacity(kind)));
  if (length <= 0) return 0;
  editBlock = TemplateBlock(kind);
  std::memcpy(editBlock, cuttingBlock, size_t(length));
  editMode = kind;
  return length;
}

}  // namespace

// The length is measured from the item at each call. The flag must be asked first, since a zeroed
// buffer would read as an item of kind 0.
int CutBufferLength() {
  if (cuttingBlockEmpty) return 0;
  return OwnLength(cuttingBlock, kCutBufferBytes);
}

// A copy that fails returns before anything is written, so the buffer keeps its earlier item.
void fillCuttingBlock() {
  bool copied = false;
  if (nedmults > 0) {
    if (editmultn[0] < 0) return;
    int available = 0;
    const uint8_t* p = StreamItem(editmultn[0], &available);
    if (!p) return;
    copied = Copy(p, available);
  } else if (editrectn >= 0 && editBlock) {
    // A single selection is read from the edit block and not from the stream, because selectedNote
    // picks among the notes of the chord loaded there.
    const int capacity = TemplateCapacity(editBlock[0] & 7);
    copied = (editBlock[0] & 7) == kItemChord ? CopyChord(editBlock) : Copy(editBlock, capacity);
  } else {
    return;
  }
  if (!copied) return;
  if (cuttingBlock[0] == kTuplet) {
    // The length is 14 bits wide, low byte first. Bytes 96 and 0 give 96, and with 47 in byte 4
    // the result is 96 / 48 = 2. It is held to 255 to fit the byte.
    const int length = cuttingBlock[1] + 256 * (cuttingBlock[2] & 63);
    cuttingBlock[4] = uint8_t(std::min(length / (cuttingBlock[4] + 1), 255));
  }
  cuttingBlockEmpty = false;
}

void PlaceObject() {
  Buttons().menuicon = 0;
  caret_block caret{};
  if (Wimp_GetCaretPosition(&caret) == 0 && caret.window == outputWin && caret.icon >= 0) {
    // The caret leaves the icon it was in but stays in the score window.
    caret.icon = -1;
    caret.offx = -100;
    caret.offy = 100;
    Wimp_SetCaretPosition(&caret);
  }
  if (currentcaret < 0 || currentcaret >= 4) currentcaret = -1;
  // A chord or rest stays selected, for the new item goes with it.
  if (editrectn >= 0) {
    const uint8_t* selected = DrawnItem(editrectn);
    const int kind = selected ? selected[0] & 7 : -1;
    if (kind != kItemChord && kind != kItemRest) {
      editrectn = -1;
      drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
    }
  }
  placeobject = true;
  placestave = currStave;
  if (g_EditorWindows.setOutputPtr) g_EditorWindows.setOutputPtr();
  g_PastingObject = false;
}

void pasteCuttingBlock() {
  if (cuttingBlockEmpty || CutBufferLength() <= 0) return;
  if (editrectn < 0 && nedmults == 0) {
    if (!LoadCutBuffer()) return;
    PlaceObject();
    CavAdjust = false;
    CavCreate = false;
    // Set after PlaceObject, which clears the flag on its way out.
    g_PastingObject = true;
    return;
  }
  const int keep = editrectn;
  // The snapshot comes before any change, so that undo leads back to the score as it was before
  // the paste. The selected index is held across the call.
  updateUndoBuffer();
  editrectn = keep;
  g_UndoStorageRequired = false;
  const int held = nedmults;
  if (held > 0) {
    if (editmultn[0] < 0) return;
    selrectn = editmultn[0];
    if (!seteditBlock()) return;
    // From here the paste works on the first item alone. The paths that replace it or give up put
    // the held count back.
    nedmults = 0;
  } else {
    selrectn = editrectn;
    if (!seteditBlock()) return;
  }
  // Points into the stream and not at the edit block, so it still shows the old item after
  // LoadCutBuffer has overwritten a template.
  const uint8_t* edited = DrawnItem(editrectn);
  if (!edited) {
    nedmults = int16_t(held);
    return;
  }
  const int editedKind = edited[0] & 7;
  const int cutKind = cuttingBlock[0] & 7;
  if (editedKind == kItemChord || editedKind == kItemRest) {
    bool attached = false;
    g_PastingObject = true;
    if (cutKind == kItemMisc) {
      attached = true;
      // The code is the first byte without its three kind bits: 127 is kind 7 with code 15, a
      // fingering. Codes not listed fall through to the replacement below.
      switch (cuttingBlock[0] >> 3) {
        case 0: case 1: case 4: case 21: case 22: case 23: case 24:
          AddStaffTextToNote(cuttingBlock);
          break;
        case 14:
          AddChordDiagramToNote(cuttingBlock);
          break;
        case 15:
          AddFingeringToNote(cuttingBlock);
          break;
        case 18: case 19:
          AddLineToNote(cuttingBlock);
          break;
        default:
          attached = false;
          break;
      }
    } else if (cutKind == kItemGroup && editedKind == kItemChord) {
      const int type = (cuttingBlock[0] >> 3) & 15;
      attached = type == kGroupTuplet || type == kGroupSlur;
      if (type == kGroupTuplet) AddTupletToNote(cuttingBlock, editBlock);
      else if (type == kGroupSlur) AddSlurToNote(cuttingBlock, editBlock);
    }
    g_PastingObject = false;
    if (attached) return;
  }
  // A tuplet can be attached to a chord but never replaces an item.
  if (cutKind == kItemGroup && ((cuttingBlock[0] >> 3) & 15) == kGroupTuplet) {
    nedmults = int16_t(held);
    return;
  }
  // Must come before LoadCutBuffer, which overwrites the selected item's template when both are of
  // one kind.
  if (!compatibleObjects(editBlock, cuttingBlock)) {
    nedmults = int16_t(held);
    return;
  }
  const int n = editrectn;
  const DrawnEntry& e = drawndata[n];
  editcrectx1 = e.x1;
  editcrecty1 = e.y1;
  editcrectx2 = e.x2;
  editcrecty2 = e.y2;
  editstave = editstore::DrawnStaveOf(n);
  // The store needs the old item's stored length, which can differ from that of the item taking
  // its place.
  OrigBytes = editstore::LengthAt(e.stave, e.offset);
  // A page text keeps the place of the one it replaces.
  uint8_t place[4] = {};
  const int data = TextDataOffset();
  const bool pageText = cutKind == kItemMisc && IsPageTextCode(cuttingBlock[0] >> 3) &&
                        (edited[0] & 7) == kItemMisc && OrigBytes >= data + 4;
  if (pageText) std::memcpy(place, edited + data, 4);
  const int length = LoadCutBuffer();
  if (length <= 0) {
    nedmults = int16_t(held);
    return;
  }
  if (pageText && length >= data + 4) std::memcpy(editBlock + data, place, 4);
  updateEditor(true, false, false, true, true);
  // The stored item now has the new length, so a further edit of it replaces that many bytes.
  OrigBytes = EditBlockLength();
  currUndoStored = false;
  nedmults = int16_t(held);
}
