// The score window's click handler: its entry, the stave instrument menu,
// the context and barline menus with the quick-edit dialogs, the edit-block
// carry-over, the outside test and the dispatch to the Option click (O),
// the single click (S), the double click (W), the placing click
// (PlacingClick.cpp) and the drag starts (g_ScoreClickLinks.dragBegin).
//
// Edge cases handled here:
//  1. A click with no pages, during an object drag or a band, or in the
//     performance view does nothing.
//  2. An instrument-button icon that names no button of the window is
//     taken as no button.
//  3. A chord never grows past 31 notes: the add that would beeps.
//  4. The menus 209 and 218 are also menus of the menu bar: after the
//     pop-up the bar's copy is made again from its description instead of
//     being disposed.
//  5. A copy whose chosen notes are none is refused with a beep.
#include "editor/ScoreClicks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "document/pagebuild/PageBuilder.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/HitTests.h"
#include "editor/ItemDialogs.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "editor/VoiceChange.h"
#include "platform/Hourglass.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"  // irectx1..irecty2
#include "rendering/ScoreRenderer.h"

// Set here only while StaveInstrumentMenu builds and shows its menu, and null again once the
// pop-up has answered; a menu still found here at the next call is disposed first.
MenuRef stinstMenu = nullptr;
MenuRef menuopen = nullptr;
// Each link may be unset: every use in this file tests the pointer first, so a click still runs
// without the window's parts, with no pop-up answer and no drag.
ScoreClickLinks g_ScoreClickLinks;

namespace scoreclick {

bool CommandHeld() { return Kbd_KeyDown(KEY_COMMAND); }
bool ShiftHeld() { return Kbd_KeyDown(KEY_SHIFT); }
bool ControlHeld() { return Kbd_KeyDown(KEY_CONTROL); }

// A slot outside the page's range counts as an ordinary stave, so callers may pass the -1 of
// SlotOf.
bool Tablature(int slot) { return slot >= 0 && slot < kPageSlots && TabStave[slot] != 0; }
// The limit of 8 lines matches the note byte, which holds a tablature line in three bits (0 to 7).
// A slot outside the range is given 6 lines.
int TabLines(int slot) {
  return slot >= 0 && slot < kPageSlots ? std::clamp(int(StaveNumLines[slot]), 1, 8) : 6;
}

// Brings a clicked line into what a note byte can hold. On a six-line tablature stave 9 becomes 5
// and -2 becomes 0; on an ordinary stave 40 becomes 31 and -3 becomes 1.
int ClampLine(int p, int slot) {
  if (Tablature(slot)) return std::max(0, std::min(TabLines(slot) - 1, p));
  return std::max(1, std::min(31, p));
}

int SlotOf(int n) { return n >= 0 && n < ndrawn && n < kDrawnEntries ? int(drawndata[n].stave) : -1; }

namespace {

// The stave slot that the line and note tests measure against. The edit item's slot wins when it
// is above 0; otherwise the first item of the pointer's stave with a positive slot gives it, and 1
// is the last resort. `dstaven` holds the end index of each drawn stave's items: with 12 and 30 as
// its first two entries, stave 1 has items 12 to 29.
int EditSlot() {
  const int s = SlotOf(editrectn);
  if (s > 0) return s;
  // No edit item: the slot of the drawn stave under the pointer.
  if (currStave >= 0 && currStave < ndstaves && currStave < kDrawnStaveEntries)
    for (int i = currStave > 0 ? dstaven[currStave - 1] : 0; i < dstaven[currStave] && i < ndrawn; ++i)
      if (drawndata[i].stave > 0) return drawndata[i].stave;
  return 1;
}

// Only a chord can have its notes set against another stave, so any other block, or none, is
// measured with no displacement.
int Disp(int slot) {
  return editBlock && (editBlock[0] & 7) == 4 ? staffDispForCrossStaffNotes(editBlock, slot) : 0;
}

}  // namespace

int ClickedLine(const event_pollblock* click) {
  const int slot = EditSlot();
  return getNoteLine(click->data[0], click->data[1], slot, Disp(slot));
}
int ClickedNote(const event_pollblock* click) {
  const int slot = EditSlot();
  return getNoteClicked(click->data[0], click->data[1], slot, Disp(slot), editBlock);
}
int ClickedNoteStrict(const event_pollblock* click) {
  const int slot = EditSlot();
  return getNoteClickedStrict(click->data[0], click->data[1], slot, Disp(slot), editBlock);
}

int NoteLine(int k) {
  const uint8_t b = editBlock[5 + k];
  return Tablature(EditSlot()) ? b >> 5 : b & 31;
}

// Expects `p` already clamped by ClampLine, since the search below compares it with the masked
// line. Returns false, with the block unchanged, when the chord is full.
bool AppendNote(int p) {
  const int count = editBlock[0] >> 3;
  // The note count sits in the top five bits of byte 0, so 31 is the most it can hold; 32 << 3 is
  // 256, which would wrap the count to 0.
  if (count >= 31) return false;
  const bool tab = Tablature(EditSlot());
  editBlock[5 + count] = uint8_t(tab ? (p & 7) << 5 : p & 31);
  editBlock[0] = uint8_t((editBlock[0] & 7) | ((count + 1) << 3));
  sortNotes(editBlock, 5, count + 5, tab ? 1 : 0);
  // Sorting may have moved the new note from the end, so it is looked up again by its line before
  // it is selected. If two notes share the line, the first is taken.
  for (int k = 0; k <= count; ++k)
    if (NoteLine(k) == p) {
      selectSingleNoteInChord(k);
      break;
    }
  return true;
}

void RestoreEditItem(int old) {
  if (old < 0) {
    editrectn = -1;
    return;
  }
  // seteditBlock loads the item that `selrectn` names, so the old edit item is put there for the
  // call and the item under the pointer is put back after it.
  const int keep = selrectn;
  selrectn = old;
  seteditBlock();
  selrectn = keep;
}

// Keeps the box of the item under the pointer as the edit item's own, so that RedrawEditBox can
// still draw it after the pointer has moved on.
void EditBoxFromHover() {
  editcrectx1 = crectx1, editcrecty1 = crecty1, editcrectx2 = crectx2, editcrecty2 = crecty2;
}

void RedrawEditBox() { drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2); }

// A store that took a snapshot clears g_UndoStorageRequired, so a further store in the same click
// that passes the flag takes no second one. ScoreWindowClicked sets the flag again for the next
// click.
void Store(bool amend, bool keypadVoice, bool snapshot) {
  updateEditor(amend, keypadVoice, snapshot, true, true);
  if (snapshot) g_UndoStorageRequired = false;
}

bool EditablePage() {
  return NumPages > 0 && openScan.nObjRects > 0 && !ShownPage().uneditable && !g_PerformanceMode;
}

// Compares in document coordinates, with a margin of 2 on the left and 4 on the right: a stave
// from 100 to 500 accepts 98 to 504. With no valid stave the answer is false, so a caller must
// test `currStave` itself, as OptionClick does.
bool OutsideStave(const event_pollblock* click) {
  if (currStave < 0 || currStave >= ndstaves || currStave >= kDrawnStaveEntries) return false;
  const double x = CScoreRenderer::WindowXToDocX(click->data[0]);
  return x < dstavexst[currStave] - 2 || x > dstavexen[currStave] + 4;
}

void SetOrigin() { SetScoreWindowOrigin(); }

}  // namespace scoreclick

using namespace scoreclick;

namespace {

int Kind(const uint8_t* p) { return p ? p[0] & 7 : -1; }

void OpenDialog(const char* name) {
  // With no link set the dialog's name is queued in ItemDialogCalls instead, so the request is
  // kept.
  if (g_ScoreClickLinks.openDialog) g_ScoreClickLinks.openDialog(name);
  else ItemDialogCalls().push_back(name);
}

void Beep() { Sound_SysBeep(); }

void CancelPendingDragAndShowArrow() {
  CancelDrag();
  if (g_ScoreClickLinks.arrowPointer) g_ScoreClickLinks.arrowPointer();
}

int32_t PopUp(MenuRef menu, int x, int y) {
  // The answer carries the menu's id in its high 16 bits and the 1-based entry in its low 16. 0
  // means no choice, which is also the answer when no link is set.
  return g_ScoreClickLinks.popUpMenu ? g_ScoreClickLinks.popUpMenu(menu, x, y) : 0;
}

std::u16string Text(unsigned id, size_t most) {
  std::u16string s;
  ResStrings_Get(id, &s);
  if (s.size() > most) s.resize(most);
  return s;
}

// The stave instrument menu of the button `menuicon` - 4.
bool StaveInstrumentMenu(event_pollblock* click) {
  InstrumentButtons& b = Buttons();
  if (stinstMenu) {
    Menu_Dispose(stinstMenu->id);
    stinstMenu = nullptr;
  }
  const std::u16string title = Text(kStrStavesTitle, 32);
  stinstMenu = UniNewMenu(kStaveInstrumentMenu, title.c_str());
  // Slot 0 is skipped, so the entry number of an instrument equals its slot. The separator and the
  // set-up entry follow the names, and the test on the answer below relies on that order.
  const int staves = ScoreSlotCount();
  for (int s = 1; s < staves && s < kPageSlots; ++s) {
    std::u16string name(StaveInstrument[s], std::find(StaveInstrument[s], StaveInstrument[s] + kInstrumentNameUnits, u'\0'));
    if (name.empty()) {
      char16_t number[12];
      const std::u16string fmt = u"%d";
      _Uni_sprintf(number, 12, fmt.c_str(), s);
      name = Text(kStrInstrument, 64) + Text(kStrInstrumentGap, 8) + number;
    }
    char16_t entry[261];
    _Uni_sprintf(entry, 261, u"%s", name.c_str());
    UniAppendMenu(stinstMenu, entry, 0);
  }
  const std::u16string separator = Text(kStrSeparator, 8);
  UniAppendMenu(stinstMenu, separator == u"-" ? u"" : separator.c_str(), 0);
  UniAppendMenu(stinstMenu, Text(kStrInstrumentSetUp, 32).c_str(), 0);
  // Entries that would break the order of the button's system.
  const int button = b.menuicon - 4;
  const int group = b.buttgroup[button];
  // Counts the neighbouring buttons of the same group on either side, because each of them needs a
  // slot of its own. With 6 slots counted (instruments 1 to 5) and one button before and one
  // after, entries 1 and 5 are disabled and 2 to 4 stay open. The button's own stave is never
  // disabled.
  int after = 0, before = 0;
  for (int k = button + 1; k < b.ninstbutts && k < kMaxInstButtons && b.buttgroup[k] == group; ++k) ++after;
  for (int k = button - 1; k >= 0 && b.buttgroup[k] == group; --k) ++before;
  const int own = b.buttstave[button];
  for (int i = 1; i < staves && i <= int(stinstMenu->items.size()); ++i)
    if (i != own && (i <= before || staves - 1 - i < after)) stinstMenu->items[size_t(i - 1)].enabled = false;
  // The mark of the button's own stave (also tells the display of the
  // disabled entries).
  if (own >= 1 && own < staves) CheckMenuItem(stinstMenu, own, true);
  if (g_ScoreClickLinks.redrawNow) g_ScoreClickLinks.redrawNow();
  menuopen = stinstMenu;
  if (g_ScoreClickLinks.setLastMenu) g_ScoreClickLinks.setLastMenu(kStaveInstrumentMenu);
  POINT at{click->data[0], -click->data[1]};
  LocalToGlobal2(&at);
  CancelPendingDragAndShowArrow();
  const int32_t answer = PopUp(stinstMenu, at.x, at.y);
  // An answer from another menu is read as no choice.
  const int chosen = (answer >> 16) == kStaveInstrumentMenu ? answer & 0xFFFF : 0;
  Menu_Dispose(kStaveInstrumentMenu);
  stinstMenu = nullptr;
  menuopen = nullptr;
  if (chosen > 0) {
    // With 5 slots counted the names are entries 1 to 4, the separator is 5 and the set-up entry
    // is 6, so 6 - 1 equals 5 and opens the dialog.
    if (chosen - 1 == staves) {
      OpenDialog("OpenInstSetupDlg");
    } else {
      // The click record is reused to carry the choice: the entry counted from 0, with -1 in the
      // second field. The pointer position it held has been used by now.
      click->data[0] = chosen - 1;
      click->data[1] = -1;
      if (g_ScoreClickLinks.menuSelected) g_ScoreClickLinks.menuSelected(click);
    }
  }
  return true;
}

// Shows the context menu (209) or the barline menu (218) at the pointer.
void ShowMenu(int id) {
  // Settled before the menu is fetched and shown, since it decides afterwards whether the menu is
  // made again for the bar or disposed.
  const bool inBar = std::find(Menu_BarMenus().begin(), Menu_BarMenus().end(), id) != Menu_BarMenus().end() ||
                     Menu_SubMenuInstalled(int16_t(id));
  MenuRef menu = Menu_GetResource(int16_t(id));
  if (!menu) return;
  POINT at{0, 0};
  GetGCursorPos(&at);
  CancelDrag();
  menuopen = menu;
  if (g_ScoreClickLinks.setLastMenu) g_ScoreClickLinks.setLastMenu(id);
  if (g_ScoreClickLinks.arrowPointer) g_ScoreClickLinks.arrowPointer();
  for (unsigned command : {20906u, 20908u, 21804u}) EnableMenuItem(command, false);
  const int32_t answer = PopUp(menu, at.x, at.y);
  menuopen = nullptr;
  if (inBar) Menu_GetResource(int16_t(id));
  else Menu_Dispose(int16_t(id));
  if (answer > 0) {
    // A command number is the menu's id times 100 plus the entry: entry 6 of menu 209 gives 20906,
    // the same form as the commands disabled above.
    const int32_t command = (answer >> 16) * 100 + (answer & 0xFFFF);
    if (g_ScoreClickLinks.menuCommand) g_ScoreClickLinks.menuCommand(command);
  }
}

// The context menu and the quick edit of a menu click or double click; true
// when a menu was shown.
bool ContextAndQuickEdit(const event_pollblock* click) {
  // The item under the pointer becomes the edit item, and its kind picks a menu or a dialog. False
  // does not mean that nothing happened: after a dialog, or when no menu is due,
  // ScoreWindowClicked goes on with the same click.
  const int code = click->data[2];
  int menu = 0;
  bool dialog = false;
  if (selrectn < 0) {
    menu = kContextMenu;
    g_QuickEdit = false;
  } else {
    if (editrectn >= 0) RedrawEditBox();
    if (!seteditBlock()) return false;
    nedmults = 0;
    drawObjectSel(hloutputx1, hloutputy1, hloutputx2, hloutputy2);
    const uint8_t* item = create::DrawnItem(selrectn);
    const int misc = item ? item[0] >> 3 : 0;
    switch (Kind(item)) {
      case 0:
        menu = kBarlineMenu;
        g_QuickEdit = true;
        break;
      case 1: OpenDialog("OpenClefDlg"), dialog = true; break;
      case 2: OpenDialog("OpenKeysigDlg"), dialog = true; break;
      case 3: OpenDialog("OpenTimesigDlg"), dialog = true; break;
      case 4:
      case 6:
        menu = kContextMenu;
        g_QuickEdit = false;
        break;
      case 5:
        if (item[0] & 0x08) {
          OpenDialog("OpenMultirestDlg");
          dialog = true;
        } else {
          menu = kContextMenu;
          g_QuickEdit = false;
        }
        break;
      case 7:
        switch (misc) {
          case 0: case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 12:
          case 17: case 20: case 21: case 22: case 23: case 24: case 25:
            OpenTextEditDlg();
            dialog = true;
            break;
          case 14: OpenChordDiagramDlg(), dialog = true; break;
          case 15: OpenFingeringDlg(), dialog = true; break;
          default:
            menu = kContextMenu;
            g_QuickEdit = false;
        }
        break;
      default:
        menu = kContextMenu;
        g_QuickEdit = false;
    }
    if (dialog) {
      g_QuickEdit = true;
      return false;
    }
  }
  // A menu click shows whichever menu was picked, but a double click shows one only with
  // g_QuickEdit set, which here means a barline. A double click on a chord therefore passes
  // through and reaches DoubleClick.
  if (menu && ((code & kScoreClickMenuBit) || g_QuickEdit)) {
    ShowMenu(menu);
    return true;
  }
  return false;
}

// The edit block is carried across loading the item under the pointer.
void CarryEditBlock(const event_pollblock* click) {
  if (!editBlock || selrectn < 0) return;
  const int code = click->data[2];
  // Carrying is needed only when the block is about to be placed or copied. Groups and texts
  // (kinds 6 and 7) are carried only while CavAdjust is set.
  if (!(placeobject || code == kScoreClickOption) || !(Kind(editBlock) < 6 || CavAdjust)) return;
  const int length = EditBlockLength();
  const int kind = Kind(editBlock);
  // seteditBlock replaces the block with the item under the pointer, so the bytes, their length,
  // the kind and OrigBytes are all taken before it is called.
  std::memcpy(editBuf2, editBlock, size_t(length));
  const int savedOrig = OrigBytes;
  if (!seteditBlock()) return;
  // A group or text under the pointer is no target here: the selection is cleared and the hover
  // boxes shrink to the clicked point, with -1 as their second corner, so the click is then
  // handled as one on an empty place.
  if (Kind(editBlock) >= 6) {
    selrectn = -1;
    irectx1 = click->data[0];
    irecty1 = int(CScoreRenderer::WindowYToDocY(click->data[1]));
    irectx2 = irecty2 = -1;
    crectx1 = click->data[0];
    crecty1 = click->data[1];
    crectx2 = crecty2 = -1;
  }
  // In placing mode the template always comes back (an incompatible item
  // under the pointer is refused by the placing click, not placed over).
  if (!CavAdjust) {
    editBlock = TemplateBlock(kind);
    editMode = kind;
    std::memcpy(editBlock, editBuf2, size_t(length));
    OrigBytes = savedOrig;
  }
}

// A note of the edit chord at the clicked line (clamped to the stave), stored
// as an amendment and the stave redrawn; a full chord beeps.
void AddNoteAtClickedLine(const event_pollblock* click) {
  const int p = ClampLine(ClickedLine(click), EditSlot());
  // OrigBytes is taken before the chord grows, so the amendment knows the length of the item it
  // replaces, and again after the store for the next amendment.
  OrigBytes = EditBlockLength();
  if (!AppendNote(p)) {
    Beep();
    return;
  }
  Store(true, false, g_UndoStorageRequired);
  OrigBytes = EditBlockLength();
  CScoreRenderer::RedrawStaffFullWidth(currStave);
}

// Removes the notes of the chord in the edit block whose flag in `chosen`
// is clear; false when none is chosen.
bool KeepChosenNotes(const uint8_t* chosen) {
  // Closes the gaps in place: `kept` never passes `k`, so no note is overwritten before it is
  // read. Of four notes with the second and fourth chosen, those two move to places 0 and 1 and
  // the count becomes 2. The flags are rewritten to match, and when nothing is chosen the block is
  // left as it was.
  const int count = editBlock[0] >> 3;
  int kept = 0;
  uint8_t flags[kSelectedNoteFlags] = {};
  for (int k = 0; k < count && k < 31; ++k)
    if (chosen[k]) {
      editBlock[5 + kept] = editBlock[5 + k];
      flags[kept++] = 1;
    }
  if (kept == 0) return false;
  editBlock[0] = uint8_t((editBlock[0] & 7) | (kept << 3));
  std::copy(flags, flags + kSelectedNoteFlags, selectedNote);
  return true;
}

// O: the Option click copies the edit item to the place clicked.
bool OptionClick(const event_pollblock* click) {
  // Runs after CarryEditBlock, so for the kinds it carries the block still holds the source. There
  // are three ways on: an empty place gets a new item, a group or text is pasted onto the item
  // under the pointer, and anything else adds a note to that item or replaces its content. A
  // refused copy loads the old edit item again.
  if (!EditablePage()) return false;
  if (nedmults > 0) {
    Msgs_Report(0, kMsgCopyNeedsOneItem);
    return false;
  }
  if (editrectn < 0 || !editBlock) return false;
  if (currStave < 0 || OutsideStave(click)) {
    Beep();
    return false;
  }
  RedrawEditBox();
  const bool chord = Kind(editBlock) == 4;
  if (selrectn < 0) {
    const int old = editrectn;
    if (chord && ((editBlock[0] >> 3) == 1 || !allNotesSelected(editBlock))) {
      uint8_t chosen[kSelectedNoteFlags];
      std::copy(selectedNote, selectedNote + kSelectedNoteFlags, chosen);
      // The only note of a chord counts as chosen even when its flag is clear, so such a chord is
      // not refused.
      if ((editBlock[0] >> 3) == 1) chosen[0] = 1;
      if (!KeepChosenNotes(chosen)) {
        Beep();
        RestoreEditItem(old);
        return false;
      }
      // Without Command the first remaining note moves to the clicked line; with Command the notes
      // keep the lines they were copied with.
      if (!CommandHeld()) {
        selectAllNotesInChord();
        const int slot = EditSlot();
        const int p = ClampLine(ClickedLine(click), slot);
        if (Tablature(slot)) {
          editBlock[5] = uint8_t((editBlock[5] & 31) | (p << 5));
        } else {
          editBlock[5] = uint8_t((editBlock[5] & 0xE0) | p);
          const int duration = (editBlock[1] >> 2) & 15;
          // The note has moved, so bit 0x20 of byte 4 is worked out again, unless 0x40 is set and
          // the duration field is 4 or less. With v at 0 the line decides: 18 sets the bit and 12
          // clears it. With v at 2 it is cleared, and at 1 or 3 it is set.
          if (!(editBlock[4] & 0x40) || duration > 4) {
            const int v = (editBlock[4] >> 3) & 3;
            const bool down = v == 0 ? p >= 16 : v != 2;
            editBlock[4] = uint8_t(down ? editBlock[4] | 0x20 : editBlock[4] & ~0x20);
          }
        }
      }
    }
    const int length = EditBlockLength();
    // The finished copy waits in editBuf while seteditBlock runs, then goes into the template
    // block of its kind and is stored as a new item, not as an amendment.
    std::memcpy(editBuf, editBlock, size_t(length));
    const int kind = Kind(editBlock);
    if (!seteditBlock()) {
      RestoreEditItem(old);
      return false;
    }
    editBlock = TemplateBlock(kind);
    editMode = kind;
    std::memcpy(editBlock, editBuf, size_t(length));
    editstave = currStave;
    Store(false, true, g_UndoStorageRequired);
    if (kind == 4) handleNoteVoiceChange_NoteJoining();
    OrigBytes = EditBlockLength();
    selrectn = editrectn;
    return false;
  }
  if (Kind(editBlock) >= 6) {
    // A group or text goes onto the item under the pointer through the cut
    // buffer, whose contents stay as they were.
    const int keepLength = std::min(std::max(EditBlockLength(), CutBufferLength()), int(sizeof editBuf));
    const bool wasEmpty = cuttingBlockEmpty;
    std::memcpy(editBuf, cuttingBlock, size_t(keepLength));
    // The cut buffer must be filled before seteditBlock loads the target, because from then on the
    // edit block no longer holds the source.
    fillCuttingBlock();
    seteditBlock();
    editstave = currStave;
    g_UndoStorageRequired = true;
    pasteCuttingBlock();
    const int keep = selrectn;
    selrectn = editrectn;
    if (editrectn >= 0) seteditBlock();
    selrectn = keep;
    OrigBytes = EditBlockLength();
    std::memcpy(cuttingBlock, editBuf, size_t(keepLength));
    cuttingBlockEmpty = wasEmpty;
    return false;
  }
  // The note count, the flags and the bytes describe the source, so they are read before
  // seteditBlock loads the target.
  const int notes = chord ? editBlock[0] >> 3 : 0;
  const bool all = chord && allNotesSelected(editBlock);
  uint8_t chosen[kSelectedNoteFlags];
  std::copy(selectedNote, selectedNote + kSelectedNoteFlags, chosen);
  const int length = EditBlockLength();
  const int kind = Kind(editBlock);
  std::memcpy(editBuf, editBlock, size_t(length));
  const int old = editrectn;
  if (!seteditBlock()) {
    RestoreEditItem(old);
    Beep();
    return false;
  }
  editstave = currStave;
  // A chord of one note, or one with only some notes chosen, does not replace another chord. A
  // click on one of the target's notes selects that note, and a click elsewhere on the chord adds
  // a note at the clicked line.
  if (chord && Kind(editBlock) == 4 && (notes == 1 || !all) && selrectn == editrectn) {
    const int n = ClickedNoteStrict(click);
    if (n >= 0) {
      selectSingleNoteInChord(n);
      EditBoxFromHover();
      RedrawEditBox();
      return false;
    }
    AddNoteAtClickedLine(click);
    return false;
  }
  if (editrectn != -1 && compatibleObjects(editBuf, editBlock)) {
    // This is the target's length, read before the source is copied over it, as the two may differ
    // in size.
    OrigBytes = EditBlockLength();
    editBlock = TemplateBlock(kind);
    editMode = kind;
    std::memcpy(editBlock, editBuf, size_t(length));
    if (chord && !all && !KeepChosenNotes(chosen)) {
      RestoreEditItem(old);
      Beep();
      return false;
    }
    Store(true, false, g_UndoStorageRequired);
    OrigBytes = EditBlockLength();
    if (currStave == -2) {
      const int u = 4 * screen_delta[1];
      drawObjectSel(crectx1 - u, crecty1 - u, crectx2 + u, crecty2 + u);
    } else {
      CScoreRenderer::RedrawStaffFullWidth(currStave);
    }
    return false;
  }
  RestoreEditItem(old);
  Beep();
  return false;
}

// Kinds 0 and 3 (barlines and time signatures) and kind 7 with subtype 16 stay out of a
// multi-selection, as does an index that yields no item.
bool MayJoin(int n) {
  const uint8_t* item = create::DrawnItem(n);
  const int kind = Kind(item);
  if (kind < 0 || kind == 0 || kind == 3) return false;
  return !(kind == 7 && (item[0] >> 3) == 16);
}

void LastStep() {
  if (g_ScoreClickLinks.setCavKeypad) g_ScoreClickLinks.setCavKeypad();
}

// S: a single click outside placing mode.
bool SingleClick(const event_pollblock* click) {
  if (!EditablePage() || selrectn == -1) {
    LastStep();
    return false;
  }
  const bool command = CommandHeld(), shift = ShiftHeld();
  // The first branch makes one item the edit item. It also serves a Command or Shift click when
  // there is no multi-selection and no other edit item to join; the second branch extends or
  // shrinks the multi-selection.
  if ((!command && !shift) || (nedmults == 0 && (selrectn == editrectn || editrectn < 0))) {
    const int was = editrectn;
    if (was >= 0 && !command) RedrawEditBox();
    // Command on a chord keeps the note flags as they are, so that the toggle below changes one
    // note and leaves the others chosen.
    if (!(was >= 0 && Kind(editBlock) == 4 && command)) deselectAllNotesInChord();
    editrectn = selrectn;
    if (editrectn < 0 || currStave == -1 || !seteditBlock()) return false;
    if (Kind(editBlock) == 4) {
      const int n = ClickedNote(click);
      if (n < 0 || n >= kSelectedNoteFlags) {
        selectAllNotesInChord();
      } else {
        DragClickLine = NoteLine(n);
        if (command) toggleNoteInChord(n, editBlock);
        else if (!selectedNote[n]) selectSingleNoteInChord(n);
      }
    }
    EditBoxFromHover();
  } else {
    if (selrectn < 0 || currStave == -1) return false;
    // The edit item becomes the first member, otherwise extending the selection would lose it.
    if (nedmults == 0 && editrectn >= 0 && MayJoin(editrectn)) {
      editmultn[0] = int16_t(editrectn);
      nedmults = 1;
    }
    if (shift && !command) {
      int lo = selrectn, hi = selrectn;
      if (nedmults > 0) {
        lo = *std::min_element(editmultn, editmultn + nedmults);
        hi = *std::max_element(editmultn, editmultn + nedmults);
      }
      // Shift fills only the stretch between the nearer end of the selection and the item clicked.
      // With members 10 and 14, a click on 17 adds 15 to 17 where MayJoin allows, and a click on
      // 12 adds nothing because the range stays empty.
      int from = 0, to = -1;
      if (selrectn < lo) from = selrectn, to = lo - 1;
      else if (selrectn > hi) from = hi + 1, to = selrectn;
      for (int i = from; i <= to && nedmults < kMaxMultiSelect; ++i)
        if (MayJoin(i)) editmultn[nedmults++] = int16_t(i);
    } else {
      // Command toggles one item. Removing 9 from 4, 9, 12 closes the gap and leaves 4, 12; an
      // item not yet listed is added while there is room.
      int at = -1;
      for (int i = 0; i < nedmults; ++i)
        if (editmultn[i] == selrectn) at = i;
      if (at >= 0) {
        std::copy(editmultn + at + 1, editmultn + nedmults, editmultn + at);
        --nedmults;
      } else if (nedmults < kMaxMultiSelect && (nedmults == 0 || MayJoin(selrectn))) {
        editmultn[nedmults++] = int16_t(selrectn);
      }
    }
    // With two or more members there is no single edit item, so editrectn is cleared. With fewer,
    // the selection is collapsed and the click ends like a plain one.
    if (nedmults > 1) {
      editrectn = -1;
      selectAllNotesInChord();
      redrawMultStaves();
      LastStep();
      return false;
    }
    collapseMultiSelection(true);
  }
  RedrawEditBox();
  editstave = currStave;
  LastStep();
  return false;
}

// W: the double click on a chord.
bool DoubleClick(const event_pollblock* click) {
  // A double click on a note selects the whole chord; one that hits the chord but none of its
  // notes adds a note at that line.
  if (!EditablePage() || selrectn < 0 || editrectn < 0 || Kind(editBlock) != 4) return false;
  if (ClickedNoteStrict(click) >= 0) {
    selectAllNotesInChord();
    EditBoxFromHover();
    RedrawEditBox();
    return false;
  }
  AddNoteAtClickedLine(click);
  return false;
}

}  // namespace

bool ScoreWindowClicked(event_pollblock* click) {
  if (!click) return false;
  const int32_t code = click->data[2];
  // Entry.
  if (g_PerformanceMode) return true;
  if (DragSel) return false;
  // Drops the multi-selection, except on an Option click (which OptionClick answers with a
  // message), with `selrectn` at -1, or when Command or Shift is held over an item. The staves are
  // redrawn while the members are still listed.
  if (code != kScoreClickOption && nedmults > 0 && selrectn != -1 &&
      !((CommandHeld() || ShiftHeld()) && selrectn >= 0)) {
    redrawMultStaves();
    nedmults = 0;
  }
  if (draggingObject || NumPages == 0) return false;
  // Asks for a snapshot at the first store of this click; Store clears the flag once one has been
  // taken.
  g_UndoStorageRequired = true;
  SetOrigin();
  InstrumentButtons& buttons = Buttons();
  buttons.menuicon = 0;
  const bool objects = openScan.nObjRects > 0;
  const bool editable = !ShownPage().uneditable;
  // The stave instrument button under the pointer.
  const int icon = click->data[4];
  // The icon number is the button's index plus 4, so icon 6 is button 2, and it must belong to the
  // stave under the pointer. From here the click ends with the button: a double click opens the
  // set-up dialog, a menu click the menu, and others do nothing more.
  if (icon >= 4 && icon == currStave + 4 && objects && editable && !placeobject && !g_PerformanceMode) {
    const int button = icon - 4;
    if (button >= buttons.ninstbutts || button >= kMaxInstButtons) return false;
    buttons.menuicon = icon;
    if (code == kScoreClickDouble) {
      OpenDialog("OpenInstSetupDlg");
      return false;
    }
    if (!(code & kScoreClickMenuBit)) return false;
    return StaveInstrumentMenu(click);
  }
  // The context menu and the quick edit.
  if (((code & kScoreClickMenuBit) || code == kScoreClickDouble) && objects && editable && icon == -1 &&
      ContextAndQuickEdit(click))
    return true;
  // After the menus.
  if (g_ScoreClickLinks.pointerInside && !g_ScoreClickLinks.pointerInside() && g_ScoreClickLinks.enterOutput)
    g_ScoreClickLinks.enterOutput();
  CarryEditBlock(click);
  // Placing mode takes over single clicks only; drags, Option clicks and double clicks still go to
  // the switch below.
  if (placeobject && objects && editable && code == kScoreClickSingle) return PlacingClick(click);
  switch (code) {
    case kScoreClickDrag:
    case kScoreClickDragOption:
      // The second argument tells the drag whether it starts on the current edit item. With no
      // link set the result is false.
      return g_ScoreClickLinks.dragBegin &&
             g_ScoreClickLinks.dragBegin(click, selrectn >= 0 && selrectn == editrectn);
    case kScoreClickOption: return OptionClick(click);
    case kScoreClickSingle: return SingleClick(click);
    case kScoreClickDouble: return DoubleClick(click);
    default: return false;
  }
}
