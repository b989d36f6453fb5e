/*
 * Writes the edit block into a slot's byte stream, or takes the selected item out of it, and keeps
 * the drawn-object table and its rectangles in step with the bytes. updateEditor leaves the single
 * item to StoreMain, then carries a changed clef or key on to its identical successors. The two
 * directions meet: StoreMain passes a chord without notes to updateEditorDel, and updateEditorDel
 * empties a first key signature through updateEditor. They work on the globals editrectn and
 * editBlock, which must be set before the call. Re-spelling runs while the old clef or key is
 * still in the stream, since the sounding pitches are read through it.
 */
#include "editor/AfterEdit.h"

#include <algorithm>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "document/transpose/NoteTails.h"
#include "document/transpose/Transpose.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "editor/StoreEdit.h"
#include "platform/Kbd.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

using namespace editstore;

namespace {

constexpr uint8_t kTie = 0x96;
// The low three bits are still 6, so a tie overwritten with this value stays a group item and no
// bytes have to move.
constexpr uint8_t kDeletedGroup = 0xFE;
// Kind 2 with a count of 0 and bit 7 set; Respell reads such a key as the one in force before it.
constexpr uint8_t kEmptyFirstKey = 0x82;

// Bits 4-6 hold the count and bit 3 the sign: 0x3A gives 3 with bit 3 set, so +3 (three sharps),
// and 0x32 gives -3.
signed char KeyOf(uint8_t b) {
  const int count = (b >> 4) & 7;
  return static_cast<signed char>((b & 0x08) ? count : -count);
}

// The item of drawn object n, null when it is none of the page's.
uint8_t* ItemOf(int n, int* slot, int32_t* offset) {
  if (n < 0 || n >= ndrawn) return nullptr;
  const int s = drawndata[n].stave;
  const int32_t o = drawndata[n].offset;
  if (s < 0 || s >= kPageSlots || !manuscriptArea[s] || LengthAt(s, o) <= 0) return nullptr;
  *slot = s;
  *offset = o;
  return manuscriptArea[s] + o;
}

bool Editable() { return !ShownPage().uneditable; }

// The notes of slot s from `from` on re-spelled for a new clef (type and
// octave mark of the clef item `b`) or key (key item `b`; bit 7: the key in
// force at `at`).
void Respell(int s, int32_t at, int32_t from, const uint8_t* b) {
  if ((b[0] & 7) == 1) {
    convertStaveForTranspositionClefKeysig(s, from, true, kKeepInForce, (b[0] >> 3) & 15, b[1] & 7,
                                           kKeepInForce);
  } else {
    signed char key = KeyOf(b[0]);
    if (b[0] & 0x80) getClefAndKeysigAt(s, at, &key, nullptr, nullptr);
    convertStaveForTranspositionClefKeysig(s, from, true, kKeepInForce, kKeepInForce, kKeepInForce,
                                           key);
  }
}

// The keypad's voice for the item just stored at o of slot s (object n).
void SetVoice(int s, int32_t o, int n) {
  const int v = EditorVoice();
  uint8_t* p = manuscriptArea[s] + o;
  switch (p[0] & 7) {
    case 6:
      p[2] = uint8_t((p[2] & 0x3F) | (v << 6));
      break;
    case 4:
      // Only bits 3-4 change: voice 2 turns 0x41 into 0x51, leaving the stem and other flags
      // alone.
      p[4] = uint8_t((p[4] & ~0x18) | (v << 3));
      // The tuplets, ties and marks in front of it go with it; slurs span
      // voices and keep theirs.
      for (int i = n - 1; i >= 0; --i) {
        if (drawndata[i].stave != s) continue;
        uint8_t* q = manuscriptArea[s] + drawndata[i].offset;
        // The previous chord on the stave ends the walk, because groups ahead of it do not belong
        // to the stored one.
        if ((q[0] & 7) == 4) break;
        if ((q[0] & 7) == 6 && ((q[0] >> 3) & 15) != 1) q[2] = uint8_t((q[2] & 0x3F) | (v << 6));
      }
      break;
    case 5:
      p[1] = uint8_t((p[1] & 0x3F) | (v << 6));
      break;
    default:
      break;
  }
}

// Chords are drawn left of their rectangle's stem side: the stored x's
// move as the drawing will place the head.
void ShiftNewRect(int n, int s, const uint8_t* b) {
  if (n >= openScan.nObjRects) return;
  double z = ShownPage().outimageZoom / 100.0;
  if (!(z > 0)) z = 1;
  double shift = 0;
  if ((b[0] & 7) == 4) {
    if (TabStave[s]) shift = 2;
    else if ((b[4] & 3) == 1 && !(b[4] & 0x20)) shift = 5;
    else shift = 4;
  } else if ((b[0] & 7) == 5) {
    shift = 3;
  }
  // The shift is in screen pixels and the rectangle in page-image units, so it grows as the zoom
  // shrinks: 4 pixels become 8 at zoom 50 and 2 at zoom 200. Fractions are cut off.
  const int16_t dx = int16_t(shift / z);
  openScan.objRects[n].x1 = int16_t(openScan.objRects[n].x1 - dx);
  openScan.objRects[n].x2 = int16_t(openScan.objRects[n].x2 - dx);
}

void RedrawEditRect(int x1, int y1, int x2, int y2) {
  CScoreRenderer::RedrawRegion(outputWin, x1 - 4, -(y1 - 8), x2 + 4, -(y2 + 4));
}

void FinishStore(bool undo) {
  EditorUpdateOutImage();
  storePageData(false, true, nullptr);
  EditorSetSaved(false);
  EditorUpdateEditedFlag(CurrentPage);
  if (undo) currUndoStored = false;
}

// editrectn is put back after updateUndoBuffer, so the edit goes on at the object the caller
// selected.
void Snapshot() {
  const int keep = editrectn;
  updateUndoBuffer();
  editrectn = keep;
  g_UndoStorageRequired = false;
}

// The store proper; false when nothing was stored.
bool StoreMain(bool amend, bool setVoice, bool undo, bool anchors, bool thisStaveOnly) {
  SetScoreWindowOrigin();
  int s = 0;
  int32_t o = 0;
  if (!editBlock || !Editable() || !ItemOf(editrectn, &s, &o)) return false;
  // A stream marker is neither replaced nor written.
  if (IsStructureMarker(editBlock[0]) || (amend && IsStructureMarker(manuscriptArea[s][o])))
    return false;
  if (editBlock[0] == 4) {
    // A chord with no notes left.
    if (amend) {
      // The deletion runs with a snapshot and anchors of its own, whatever flags this call was
      // given.
      updateEditorDel(true, true);
      removeDeletedSelections();
    }
    return false;
  }
  if (!amend && PageFull()) return false;
  const bool multi = InMultiSelection();
  if (undo && !multi) Snapshot();

  const int selected = editrectn;
  // InsertBefore counts for one store only, so it is read and cleared here. With object 7 selected
  // at offset 40 and 6 bytes long, a new item becomes object 8 at offset 46, or object 7 at offset
  // 40 when it goes before.
  const bool before = InsertBefore;
  InsertBefore = false;
  if (!amend && !before) {
    o += LengthAt(s, o);
    ++editrectn;
  }
  editstave = s == 0 ? -2 : DrawnStaveOf(selected);
  const int kind = editBlock[0] & 7;
  // These kinds leave the single-stave path: updateEditorM does the whole store, and none of the
  // steps below run for them.
  if (kind == 0 || kind == 3 || (kind == 2 && !thisStaveOnly && Kbd_KeyDown(kKeyCommand))) {
    updateEditorM(amend, before);
    EditorRedrawScanStrip();
    EditorUpdateOutImage();
    return true;
  }

  const int old = amend ? LengthAt(s, o) : 0;
  const int length = EditBlockLength();
  // Room is made before any byte of the item is written, so a refusal leaves the stream's items as
  // they were.
  if (!Grow(s, length - old)) return false;
  // Must come before ReplaceBytes: the notes from o + old on are still under the old clef or key,
  // which gives their sounding pitch. For a new item old is 0, so they start at o itself.
  if (g_MaintainNotePitches && (kind == 1 || kind == 2)) Respell(s, o, o + old, editBlock);

  const int n = editrectn;
  if (amend) {
    if (n < openScan.nObjRects)
      openScan.objRects[n] =
          ObjRect{int16_t(pagedatax1), int16_t(pagedatax2), int16_t(pagedatay1), int16_t(pagedatay2)};
    MoveLaterOffsets(n, s, length - old);
  } else {
    // A slur's end has a height of its own, which recalcSlursTiesText measures from; other new
    // items start with both heights equal.
    const bool slur = kind == 6 && ((editBlock[0] >> 3) & 15) == 1;
    const int ds = s == 0 ? -1 : DrawnStaveOf(selected);
    InsertObject(n, s, o, length, ds, pagedatax1, pagedatax2, pagedatay1,
                 slur ? pagedatay2 : pagedatay1);
    ShiftNewRect(n, s, editBlock);
  }
  ReplaceBytes(s, o, old, editBlock, length);
  if (setVoice) SetVoice(s, o, n);
  if (g_MaintainNotePitches && kind == 4) updateNoteTailDirection(s, o);
  // Voice and stems may have changed the stored bytes, so the edit block is read back to match
  // them.
  std::memcpy(editBlock, manuscriptArea[s] + o, size_t(length));
  if (length < old) MoreManMem(s, length - old);

  updateNoteRestOrderingInBar(nullptr);
  updateSameTimeFlagsInBar();
  // For slot 0 editstave is -2, and recalcSlursTiesText returns at once on a negative drawn stave.
  if (anchors) recalcSlursTiesText(s, editstave);
  if (multi) return true;

  applyDocumentBorders(openScan);
  if (editstave == -2) {
    if (amend) RedrawEditRect(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
    else RedrawEditRect(crectx1, crecty1, crectx2, crecty2 - 4);
  } else {
    RedrawDrawnStave(editstave);
  }
  if (undo) EditorRedrawScanStrip();
  FinishStore(undo);
  return true;
}

// The mask leaves out bit 7, so a hidden key equals a shown one of the same count and sign (0xBA
// and 0x3A). Clefs must agree in octave code too.
bool SameClefOrKey(const uint8_t* a, const uint8_t* b) {
  if ((a[0] & 0x78) != (b[0] & 0x78)) return false;
  return (a[0] & 7) != 1 || (a[1] & 7) == (b[1] & 7);
}

}  // namespace

void updateEditor_Main(bool amend, bool setVoice, bool undo, bool anchors, bool thisStaveOnly) {
  StoreMain(amend, setVoice, undo, anchors, thisStaveOnly);
}

void updateEditor(bool amend, bool setVoice, bool undo, bool anchors, bool thisStaveOnly) {
  if (editrectn < 0 || !editBlock) return;
  const int kind = editBlock[0] & 7;
  if (!g_MaintainNotePitches || (kind != 1 && kind != 2)) {
    StoreMain(amend, setVoice, undo, anchors, thisStaveOnly);
    return;
  }
  int s = 0;
  int32_t o = 0;
  uint8_t reference[2] = {0, 0};
  bool haveReference = false;
  // The old bytes have to be saved before StoreMain overwrites them, as they decide which later
  // items count as identical. Amending +1 to +3 ahead of keys +1, +1, -2 changes the first two and
  // stops at -2.
  if (amend && ItemOf(editrectn, &s, &o) && (manuscriptArea[s][o] & 7) == kind) {
    std::memcpy(reference, manuscriptArea[s] + o, size_t(LengthAt(s, o)));
    haveReference = true;
  }
  const uint8_t stored[2] = {editBlock[0], kind == 1 ? editBlock[1] : uint8_t(0)};
  const int length = kind == 1 ? 2 : 1;
  const int selected = editrectn;
  if (!StoreMain(amend, setVoice, undo, anchors, thisStaveOnly) || !ItemOf(editrectn, &s, &o))
    return;

  // Every identical clef or key after it, up to the first that differs,
  // takes the new one; the notes after each keep their pitch.
  uint8_t* a = manuscriptArea[s];
  for (int32_t at = o + LengthAt(s, o); at < manuscriptPtr[s];) {
    const int n = LengthAt(s, at);
    if (n <= 0 || a[at] == kEndOfScore) break;
    if ((a[at] & 7) == kind) {
      // A new item replaces nothing, so the first clef or key found after it sets what the
      // following ones are compared with.
      if (!haveReference) {
        std::memcpy(reference, a + at, size_t(n));
        haveReference = true;
      }
      if (!SameClefOrKey(a + at, reference)) break;
      // The notes after it are re-spelled while the old one is still in
      // force there, then it takes the new bytes.
      Respell(s, at, at + length, stored);
      a = manuscriptArea[s];
      std::memcpy(a + at, stored, size_t(length));
    }
    at += n;
  }
  editrectn = amend ? editrectn : selected + 1;
  if (!InMultiSelection()) EditorRedrawWholeScore();
}

void updateEditorDel(bool undo, bool anchors) {
  int s = 0;
  int32_t o = 0;
  const uint8_t* item = ItemOf(editrectn, &s, &o);
  if (!item || !Editable() || IsStructureMarker(item[0])) return;
  const int length = LengthAt(s, o);
  const int ds = DrawnStaveOf(editrectn);
  const int kind = item[0] & 7;
  uint8_t head[5] = {};
  // Voice and stem flags are needed after the item's bytes are gone; an item shorter than five
  // bytes leaves zeros in the rest.
  std::memcpy(head, item, size_t(std::min(length, 5)));

  if (kind == 1 || kind == 2) {
    bool first = true;
    // Looks back for an earlier clef or key of this kind on the same drawn stave; entries with a
    // negative drawn stave count as belonging to it.
    for (int i = editrectn - 1; i >= 0 && first; --i) {
      const DrawnEntry& e = drawndata[i];
      if (e.stave != s || (e.dstave != ds && e.dstave >= 0)) continue;
      if ((manuscriptArea[s][e.offset] & 7) == kind) first = false;
    }
    if (first) {
      // A line keeps its first clef; its first key becomes an empty one.
      if (kind == 2) {
        editBlock = edkeysigBlock;
        edkeysigBlock[0] = kEmptyFirstKey;
        editMode = 2;
        OrigBytes = 1;
        // Going through updateEditor means that, with pitches kept, identical keys further on are
        // emptied as well and their notes re-spelled.
        updateEditor(true, false, undo, anchors, false);
        editrectn = selrectn = -1;
      }
      return;
    }
  }
  const bool multi = InMultiSelection();
  if (undo && !multi) Snapshot();
  if (kind == 0 || kind == 3 || (kind == 2 && Kbd_KeyDown(kKeyCommand))) {
    updateEditorMDel();
    EditorRedrawScanStrip();
    EditorUpdateOutImage();
    EditorKeyCommand(kKeyCursorLeft);
    EditorKeyCommand(kKeyCursorRight);
    return;
  }
  // A hidden key is skipped because it puts no key in force, so removing it alters no spelling.
  if (g_MaintainNotePitches && (kind == 1 || (kind == 2 && !(head[0] & 0x80)))) {
    signed char key = 0;
    int clef = 1, octave = 0;
    // Reads what is in force before the item, which takes over once it is gone. The item itself is
    // still in the stream, so the notes after it are converted from their present spelling.
    getClefAndKeysigAt(s, o, &key, &clef, &octave);
    if (kind == 1)
      convertStaveForTranspositionClefKeysig(s, o + length, true, kKeepInForce, clef, octave,
                                             kKeepInForce);
    else
      convertStaveForTranspositionClefKeysig(s, o + length, true, kKeepInForce, kKeepInForce,
                                             kKeepInForce, key);
  }
  const int n = editrectn;
  RemoveObject(n, s, o, length, ds);
  if (kind == 4) {
    // The ties of its voice that lead to it go with it.
    const int voice = (head[4] >> 3) & 3;
    for (int i = n - 1; i >= 0; --i) {
      if (drawndata[i].stave != s) continue;
      uint8_t* q = manuscriptArea[s] + drawndata[i].offset;
      if ((q[0] & 7) == 4) break;
      if (q[0] == kTie && ((q[2] >> 6) & 3) == voice) q[0] = kDeletedGroup;
    }
  }
  const bool stems = g_MaintainNotePitches && kind == 4 && (head[4] & 0x40) &&
                     ((head[1] >> 2) & 15) <= 4 && ((head[4] & 0x80) || n != 0);
  ReplaceBytes(s, o, length, nullptr, 0);
  // With the chord's bytes removed, o is the start of the item that followed it; at the end of the
  // stream there is none.
  if (stems && o < manuscriptPtr[s]) updateNoteTailDirection(s, o);
  updateNoteRestOrderingInBar(nullptr);
  updateSameTimeFlagsInBar();
  if (anchors) recalcSlursTiesText(s, editstave);
  if (multi) return;

  applyDocumentBorders(openScan);
  EditorRedrawWholeScore();
  EditorKeyCommand(kKeyCursorLeft);
  EditorKeyCommand(kKeyCursorRight);
  if (undo) EditorRedrawScanStrip();
  FinishStore(undo);
}
