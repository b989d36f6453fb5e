// The placing click: in placing mode the edit block holds the template of
// the item to be placed (a note or rest, a clef, key or time signature, a
// barline, a group, a text, the cut buffer being pasted, or the keypad's
// pending action) and a single click places it: a note added to the chord
// under the pointer, a group or text attached to the chord or rest under
// it, a compatible item under it replaced, a page text placed on the page,
// or a new item inserted at the insertion point under the pointer. In the
// keypad's adjust mode the lit buttons are applied to the item under the
// pointer, or a new chord or rest is made from them.
//
// Edge cases handled here:
//  1. Refusals beep and leave the score unchanged, with the previous edit
//     item loaded again: a click outside the stave, a template the item
//     under the pointer does not take, no insertion point, a keypad action
//     that creates nothing, a bare group or text header.
//  2. Choosing a note of the chord under the pointer changes nothing in
//     the score and takes no undo step; a note added to a chord is one
//     undo step (its store is the only one).
//  3. A chord already holding 31 notes takes no more (a beep).
#include <algorithm>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "document/pagebuild/PageBuilder.h"
#include "editor/CreateItems.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/ScoreClicks.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "editor/Tuplets.h"
#include "editor/VoiceChange.h"
#include "platform/Hourglass.h"
#include "platform/WindowLayer.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

using namespace scoreclick;

namespace {

int Kind(const uint8_t* p) { return p ? p[0] & 7 : -1; }
bool ChordOrRest(const uint8_t* p) { return Kind(p) == kItemChord || Kind(p) == kItemRest; }

bool Lit(int code) { return g_ScoreClickLinks.keypadLit && g_ScoreClickLinks.keypadLit(code); }

void EndPlacing() {
  placeobject = false;
  if (g_ScoreClickLinks.setOutputPtr) g_ScoreClickLinks.setOutputPtr();
}

// A refusal: beep and the previous edit item back; with none, placing
// mode ends as well when `endsWithoutEditItem`.
void Refuse(int old, bool endsWithoutEditItem) {
  Sound_SysBeep();
  if (old < 0) {
    editrectn = -1;
    if (endsWithoutEditItem) placeobject = false;
  } else {
    RestoreEditItem(old);
  }
}

void UseBlock(const uint8_t* bytes, int length) {
  const int kind = bytes[0] & 7;
  uint8_t* to = TemplateBlock(kind);
  if (to != bytes) std::memmove(to, bytes, size_t(length));
  editBlock = to;
  editMode = kind;
}

bool PageText(int code) {
  return code == 5 || code == 6 || code == 7 || code == 8 || code == 17 || code == 20 || code == 25;
}

// Step 7: the completion of a placement. `stored`: the click's change was
// already stored (or there is none to store).
bool Complete(const event_pollblock* click, int old, bool keep, bool stored) {
  selectAllNotesInChord();
  const bool inserting = selrectn < 0;
  if (editBlock && Kind(editBlock) == kItemChord) {
    if (inserting && editBlock[0] == 12) {
      const int slot = SlotOf(editrectn) > 0 ? SlotOf(editrectn) : 1;
      const int p = ClampLine(ClickedLine(click), slot);
      if (Tablature(slot)) editBlock[5] = uint8_t((editBlock[5] & 31) | (p << 5));
      else editBlock[5] = uint8_t((editBlock[5] & 0xE0) | p);
      const int v = EditorVoice();
      editBlock[4] = uint8_t(v == 1 || v == 3 ? editBlock[4] | 0x20 : editBlock[4] & ~0x20);
    } else if (!inserting && (editBlock[0] >> 3) > 1) {
      deselectAllNotesInChord();
      const int n = ClickedNoteStrict(click);
      if (n >= 0 && n < kSelectedNoteFlags) selectSingleNoteInChord(n);
    }
  }
  if (old >= 0) {
    const int u = 16 * screen_delta[1];
    drawObjectSel(editcrectx1 - u, editcrecty1 - u, editcrectx2 + u, editcrecty2 + u);
  }
  if (editBlock && (editBlock[0] == 6 || editBlock[0] == 7)) {
    Sound_SysBeep();
    editrectn = -1;
    nedmults = 0;
  } else if (!stored) {
    editstave = currStave;
    if (!CavAdjust) {
      const int keepEdit = editrectn;
      editrectn = old;
      updateUndoBuffer();
      editrectn = keepEdit;
      g_UndoStorageRequired = false;
      const bool chord = Kind(editBlock) == kItemChord;
      Store(!inserting, inserting, false);
      if (inserting && chord) handleNoteVoiceChange_NoteJoining();
      OrigBytes = EditBlockLength();
      if (inserting) selrectn = editrectn;
    } else if (!inserting) {
      if (seteditBlock()) {
        if (g_ScoreClickLinks.applyEditing) g_ScoreClickLinks.applyEditing(true, true, -1, true);
        OrigBytes = EditBlockLength();
      }
    } else if (CavCreate) {
      const int keepEdit = editrectn;
      editrectn = old;
      updateUndoBuffer();
      editrectn = keepEdit;
      g_UndoStorageRequired = false;
      selectAllNotesInChord();
      if (g_ScoreClickLinks.applyEditing) {
        g_ScoreClickLinks.applyEditing(false, true, -1, false);
      } else {
        // Without the keypad's own edit the new item is the template as
        // the lit buttons chose it.
        const bool chord = Kind(editBlock) == kItemChord;
        Store(false, true, false);
        if (chord) handleNoteVoiceChange_NoteJoining();
      }
      OrigBytes = EditBlockLength();
      selrectn = editrectn;
    } else {
      Sound_SysBeep();
      editrectn = -1;
      nedmults = 0;
    }
    if (CavAdjust && !keep && g_ScoreClickLinks.ClearCavButts) g_ScoreClickLinks.ClearCavButts();
  }
  if (g_ScoreClickLinks.setCavKeypad) g_ScoreClickLinks.setCavKeypad();
  return false;
}

// Step 5 (a): a chord template over an item, that is adding notes.
bool AddingNotes(const event_pollblock* click, int old, bool keep) {
  const bool control = ControlHeld();
  auto choose = [control](int n) {
    if (control) selectNoteInChord(n);
    else selectSingleNoteInChord(n);
  };
  bool loaded = false;
  if (selrectn != old) {
    if (old >= 0) RedrawEditBox();
    editrectn = selrectn;
    if (currStave != -1 && seteditBlock()) {
      loaded = true;
      if (Kind(editBlock) == kItemChord) {
        if ((editBlock[0] >> 3) == 1) {
          DragClickLine = NoteLine(0);
          selectAllNotesInChord();
        } else {
          const int n = ClickedNote(click);
          if (n >= 0 && n < kSelectedNoteFlags) {
            choose(n);
            DragClickLine = NoteLine(n);
          }
        }
      }
      EditBoxFromHover();
      RedrawEditBox();
      editstave = currStave;
    }
  } else {
    loaded = currStave != -1 && seteditBlock();
  }
  if (!loaded || !ChordOrRest(editBlock) || editrectn != selrectn) {
    Refuse(old, false);
    return false;
  }
  const int slot = SlotOf(editrectn);
  const bool rest = Kind(editBlock) == kItemRest;
  const int n = rest ? -1 : ClickedNoteStrict(click);
  const int p = ClampLine(ClickedLine(click), slot);
  if (n >= 0 && n < kSelectedNoteFlags) {
    choose(n);
    EditBoxFromHover();
    RedrawEditBox();
    editstave = currStave;
    return Complete(click, old, keep, true);
  }
  if (!rest && Tablature(slot))
    for (int k = 0; k < (editBlock[0] >> 3); ++k)
      if (NoteLine(k) == p) return Complete(click, old, keep, true);
  OrigBytes = EditBlockLength();
  if (rest) {
    // The rest becomes a chord of no notes with the template's header.
    ednotesBlock[0] = 4;
    for (int i = 1; i < 5; ++i) ednotesBlock[i] = Kind(editBuf2) == kItemChord ? editBuf2[i] : 0;
    editBlock = ednotesBlock;
    editMode = kItemChord;
  }
  if (!AppendNote(p)) {
    Refuse(old, false);
    return false;
  }
  Store(true, false, g_UndoStorageRequired);
  OrigBytes = EditBlockLength();
  CScoreRenderer::RedrawStaffFullWidth(currStave);
  return Complete(click, old, keep, true);
}

// Step 5 (b): a template of another kind over an item.
bool OverItem(const event_pollblock* click, int old, bool keep) {
  const int length = EditBlockLength();
  std::memcpy(editBuf, editBlock, size_t(length));
  const int kind = Kind(editBuf);
  if (!seteditBlock()) {
    Refuse(old, true);
    return false;
  }
  if (CavAdjust) {
    if (ChordOrRest(editBlock) && editrectn != -1) {
      OrigBytes = EditBlockLength();
      return Complete(click, old, keep, false);
    }
    Refuse(old, true);
    return false;
  }
  auto attachSettings = [] {
    editstave = currStave;
    EditBoxFromHover();
    editrectn = selrectn;
    nedmults = 0;
  };
  if (kind == kItemGroup) {
    if (!ChordOrRest(editBlock)) {
      Refuse(old, false);
      return false;
    }
    attachSettings();
    uint8_t note[kChordBlockBytes];
    std::memcpy(note, editBlock, size_t(std::min(EditBlockLength(), kChordBlockBytes)));
    switch ((editBuf[0] >> 3) & 15) {
      case 1: AddSlurToNote(editBuf, note); break;
      case 0: AddTupletToNote(editBuf, note); break;
      case 10:
      case 12: AddSymbolToNote(editBuf, note); break;
      default: break;
    }
    EndPlacing();
    return false;
  }
  if (kind == kItemMisc && !compatibleObjects(editBuf, editBlock)) {
    if (!ChordOrRest(editBlock)) {
      Refuse(old, true);
      return false;
    }
    attachSettings();
    uint8_t note[kChordBlockBytes];
    std::memcpy(note, editBlock, size_t(std::min(EditBlockLength(), kChordBlockBytes)));
    switch (editBuf[0] >> 3) {
      case 0: case 1: case 4: case 21: case 22: case 23: AddStaffTextToNote(editBuf); break;
      case 14: AddChordDiagramToNote(editBuf); break;
      case 15: AddFingeringToNote(editBuf); break;
      case 9: case 10: AddSymbolToNote(editBuf, note); break;
      case 12: case 18: case 19: AddLineToNote(editBuf); break;
      default: Refuse(old, false); break;
    }
    EndPlacing();
    return true;
  }
  if (editrectn != -1 && compatibleObjects(editBuf, editBlock)) {
    if (Kind(editBlock) == kItemMisc && PageText(editBlock[0] >> 3) && kind == kItemMisc) {
      const int from = CurrentScoreVersion.load() >= 3 ? 3 : 2;
      std::memcpy(editBuf + from, editBlock + from, 4);
    }
    OrigBytes = EditBlockLength();
    UseBlock(editBuf, length);
    return Complete(click, old, keep, false);
  }
  Refuse(old, true);
  return false;
}

}  // namespace

bool PlacingClick(event_pollblock* click) {
  if (!editBlock) return false;
  std::memcpy(editBuf2, editBlock, size_t(EditBlockLength()));
  CavCreate = false;
  bool keep = false;
  if (CavAdjust) {
    for (int code : {54, 4, 3, 0, 1, 2, 74, 57, 56})
      if (Lit(code)) keep = true;
    if (Lit(87)) keep = true;
  }
  if (selrectn < 0) {
    if (CavAdjust) {
      CavCreate = Lit(134) || keep;
      if (CavCreate) {
        if (Lit(134) || Lit(128)) {
          edrestBlock[0] = 5, edrestBlock[1] = 192;
          editBlock = edrestBlock;
          editMode = kItemRest;
        } else {
          const uint8_t chord[6] = {12, 0, 0, 0, 24, 0};
          std::copy(chord, chord + 6, ednotesBlock);
          editBlock = ednotesBlock;
          editMode = kItemChord;
        }
      }
    } else {
      CavCreate = true;
    }
  }
  if (OutsideStave(click)) {
    Sound_SysBeep();
    return false;
  }
  const int old = editrectn;
  if (selrectn >= 0) {
    if (Kind(editBlock) == kItemChord && !CavAdjust) return AddingNotes(click, old, keep);
    return OverItem(click, old, keep);
  }
  if (g_PastingObject) {
    const int length = CutBufferLength();
    if (length > 0) UseBlock(cuttingBlock, length);
  }
  if (!CavAdjust && Kind(editBlock) == kItemMisc) {
    editrectn = -1;
    editstave = currStave;
    EditBoxFromHover();
    nedmults = 0;
    if (PageText(editBlock[0] >> 3) && (editBlock[0] >> 3) != 20) {
      SetOrigin();
      AddSystemTextToPage(editBlock, int(CScoreRenderer::WindowXToDocX(click->data[0])),
                          int(CScoreRenderer::WindowYToDocY(click->data[1])));
    } else {
      Refuse(old, true);
    }
    selrectn = editrectn;
    EndPlacing();
    return true;
  }
  if (!CavAdjust && Kind(editBlock) == kItemGroup) {
    Refuse(old, false);
    selrectn = editrectn;
    EndPlacing();
    return false;
  }
  if (!seteditBlock() || !CavCreate) {
    Refuse(old, true);
    return false;
  }
  return Complete(click, old, keep, false);
}
