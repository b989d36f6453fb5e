// The score window's keys. outputKey spreads a key over a multi-selection
// (one undo snapshot, one store of the page data); outputKey2 is the table
// for one edit item; outputKeyed deletes and cuts.
//
// Cursor moves walk the drawn-object table from the selection (lo and hi:
// the selection's smallest and largest index), stepping over the items the
// cursor never stops on: the line, page and score end markers, stave
// positions, items on invisible staves and deleted items. Control moves
// jump a bar; Shift and Control-Shift moves make a range of the items
// passed (at most 1,024). The edge cases:
//   1. Nothing selected: a forward key starts one before the first item
//      and a backward key one after the last, so index 0 and the last
//      index are reachable.
//   2. At either end of the table a plain move keeps the selection; a
//      Shift move turns the range so far into the selection.
//   3. An item that cannot be loaded ends the move with the old selection.
#include "editor/KeyCommands.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document/Backup.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "document/pagebuild/PageBuilder.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/ItemMoves.h"
#include "editor/Keypad.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "export/PlaybackPosition.h"
#include "platform/DialogKit.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "platform/NullEvents.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"

KeyCommandHooks g_KeyWindows;
// FretDigit reads the first character to learn whether a digit is already pending, and
// digitKeyTimer to learn how old it is.
char digitStr[4] = "";
uint32_t digitKeyTimer = 0;

namespace {

using itemmoves::ItemOf;

enum Key : int {
  kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kBackspace = 8, kReturn = 13, kCtrlV = 22, kCtrlX = 24,
  kCtrlY = 25, kCtrlZ = 26, kEscape = 27, kHome = 30, kSpace = 32, kKeyP = 80, kKeyX = 88,
  kDelete = 127, kEnd = 395, kTab = 394, kLeft = 396, kRight = 397, kDown = 398, kUp = 399,
  kShiftTab = 410, kShiftLeft = 412, kShiftRight = 413, kPageDown = 414, kPageUp = 415,
  kCtrlLeft = 428, kCtrlRight = 429, kCtrlDown = 430, kCtrlUp = 431, kCtrlShiftLeft = 444,
  kCtrlShiftRight = 445, kCtrlShiftDown = 446, kCtrlShiftUp = 447, kTurnDown = 10414,
  kTurnUp = 10415,
};

constexpr int kPageFieldIcon = 11;
// The three end markers have 0 in their low three bits, just as barlines do, so IsBarline has to
// exclude them by their whole byte.
constexpr uint8_t kLineEnd = 128, kStavePosition = 135, kPageEnd = 136, kScoreEnd = 144;
// Both values also read as kind 6, so deletion is tested on the whole byte and not on the kind.
constexpr uint8_t kDeletedGroupLow = 126, kDeletedGroup = 254;

bool PageEditable() { return !ShownPage().uneditable; }
bool Editable() { return PageEditable() && !g_PerformanceMode; }

// Null gives -1, which matches no kind, so the tests built on this one need no null check of their
// own.
int KindOf(const uint8_t* p) { return p ? p[0] & 7 : -1; }
bool IsMarker(const uint8_t* p) {
  return p && (p[0] == kLineEnd || p[0] == kPageEnd || p[0] == kScoreEnd);
}
bool IsBarline(const uint8_t* p) { return KindOf(p) == 0 && !IsMarker(p); }
bool IsTimesig(const uint8_t* p) { return KindOf(p) == 3; }
bool IsStavePosition(const uint8_t* p) { return p && p[0] == kStavePosition; }

bool Deleted(int n) {
  const uint8_t* p = ItemOf(n);
  // An index without an item counts as deleted, so the cursor walk passes over it.
  if (!p) return true;
  return p[0] == kDeletedGroupLow || p[0] == kDeletedGroup ||
         objectDeleted(p, itemmoves::LengthOf(n));
}

// Items the cursor never stops on.
bool CursorTransparent(int n) {
  const uint8_t* p = ItemOf(n);
  if (!p || IsMarker(p) || IsStavePosition(p) || Deleted(n)) return true;
  const int s = drawndata[n].stave;
  return s >= 0 && s < kPageSlots && InvisibleStave[s];
}

// Items a multi-selection may hold.
bool MayJoin(int n) {
  const uint8_t* p = ItemOf(n);
  return p && !IsBarline(p) && !IsMarker(p) && !IsTimesig(p) && !IsStavePosition(p);
}

void Redraw() { EditorRedrawWholeScore(); }
void UpdateNow() {
  // Window handles up to 9 are treated as no window, here and in KeyPressed.
  if (outputWin > 9) UpdateWindow(outputWin);
}

void Scroll(bool horizontal, int part, int32_t value = 0) {
  if (g_KeyWindows.scroll) g_KeyWindows.scroll(horizontal, part, value);
}

// The edit item's chord in the edit block; null when the edit item is not
// a chord.
uint8_t* EditChord() {
  if (editrectn < 0 || !editBlock || (editBlock[0] & 7) != 4) return nullptr;
  // The block and the stored item must both be chords, so a caller can edit chord bytes in the
  // block and store them over a chord.
  const uint8_t* stored = ItemOf(editrectn);
  if (!stored || (stored[0] & 7) != 4) return nullptr;
  return editBlock;
}
int NoteCount(const uint8_t* chord) { return std::min(chord[0] >> 3, 31); }
int EditSlot() { return editrectn >= 0 && editrectn < ndrawn ? int(drawndata[editrectn].stave) : -1; }
bool OnTablature() {
  const int s = EditSlot();
  return s >= 0 && s < kPageSlots && TabStave[s];
}

// The chord in the edit block stored over the edit item (one undo step).
void StoreChord() {
  updateEditor(true, false, true, true, false);
  // Taken again after the store, because an added note makes the block longer than the length
  // outputKey2 noted before the edit.
  OrigBytes = EditBlockLength();
}

void ShowEditItem() {
  // With several items selected there is no single rectangle to show.
  if (nedmults > 1) return;
  ensureObjectVisible(editrectn);
  drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  UpdateNow();
}

// The item's voice as the keypad shows it; -1 for kinds without one.
int VoiceOfItem(const uint8_t* p) {
  // The voice is a two-bit number whose place depends on the kind: in a chord it is bits 3 and 4
  // of byte 4, so 0x10 there means voice 2.
  switch (KindOf(p)) {
    case 4: return (p[4] >> 3) & 3;
    case 5: return (p[1] >> 6) & 3;
    case 6: return (p[2] >> 6) & 3;
    default: return -1;
  }
}

// ---- Select all -------------------------------------------------------

void SelectAll() {
  Buttons().menuicon = 0;
  nedmults = 0;
  for (int i = 0; i < ndrawn && nedmults < kMaxMultiSelect; ++i)
    if (MayJoin(i)) editmultn[nedmults++] = int16_t(i);
  // A list of one is turned into an ordinary single selection, so that the single-item keys work
  // on it.
  if (nedmults == 1) {
    collapseMultiSelection(true);
    return;
  }
  editrectn = -1;
  selectAllNotesInChord();
  redrawMultStaves();
}

// ---- Cursor moves -----------------------------------------------------

// Single selection of n after a move: a chord with its highest note
// chosen, the keypad in its voice.
void SelectSingle(int n) {
  nedmults = 0;
  selrectn = n;
  // seteditBlock works from selrectn, which is why that is set first; if the load fails, the
  // selection marks and the keypad are left as they were.
  if (!seteditBlock()) return;
  const uint8_t* p = ItemOf(n);
  if (KindOf(p) == 4 && NoteCount(p) > 0) selectSingleNoteInChord(NoteCount(p) - 1);
  const DrawnEntry& e = drawndata[n];
  editcrectx1 = e.x1, editcrectx2 = e.x2, editcrecty1 = e.y1, editcrecty2 = e.y2;
  drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
  // The edit stave is the item's own (a stave passed on the way is the one
  // the cursor crossed into).
  editstave = e.stave == 0 ? -2 : int(e.dstave);
  const int v = VoiceOfItem(p);
  // Kinds without a voice leave the keypad's voice unchanged.
  if (v >= 0) SetCavPalVoice(v);
  ensureObjectVisible(n);
}

// Walks one object per pass, lowering lo or raising hi, until an item ends the move. itemPassed
// records that the walk has left its starting point, which tells a bar's own edge from the next
// one. The result is then a single selection or the range lo to hi. Each object passed is loaded
// into the edit block, so every way out without a new selection must go through restore.
bool CursorMove(int key) {
  if (!Editable()) return false;
  // With Command held, the plain and Shift arrows act as their Control versions.
  if (Kbd_KeyDown(KEY_COMMAND)) {
    if (key == kLeft) key = kCtrlLeft;
    else if (key == kRight) key = kCtrlRight;
    else if (key == kShiftLeft) key = kCtrlShiftLeft;
    else if (key == kShiftRight) key = kCtrlShiftRight;
  }
  const bool backward = key == kShiftTab || key == kLeft || key == kShiftLeft ||
                        key == kCtrlLeft || key == kCtrlShiftLeft;
  const bool ctrlShift = key == kCtrlShiftLeft || key == kCtrlShiftRight;
  const bool multi = nedmults > 0;
  // With 40 objects a backward key starts at 40, so the first step down gives 39; a forward key
  // starts at -1 and steps up to 0.
  if (editrectn < 0 && !multi) editrectn = backward ? int(ndrawn) : -1;
  int lo = editrectn, hi = editrectn;
  if (multi) {
    lo = firstSelectedObject();
    hi = lastSelectedObject();
    if (hi < 0) return true;
  }
  // Read after the start value was put in, so oldEdit can be -1 or ndrawn; restore turns both back
  // into no selection.
  const int oldEdit = editrectn, oldSel = selrectn;
  bool itemPassed = false;
  auto restore = [&] {
    if (!multi) editrectn = oldEdit < ndrawn && oldEdit >= 0 ? oldEdit : -1;
    selrectn = oldSel;
    // The walk has loaded other items into the edit block, so the old one is loaded again, with
    // selrectn pointing at it just for the call.
    if (!multi && editrectn >= 0) {
      selrectn = editrectn;
      seteditBlock();
      selrectn = oldSel;
    }
  };
  bool toEnd = false;
  // A bound on the walk; running out of passes leaves toEnd false and so keeps the old selection.
  for (int guard = 0; guard <= 2 * kMaxDrawn; ++guard) {
    int cur = 0;
    // A Control-Left jump changes its key to Right once it finds the bar's start, so `backward`
    // alone does not give the direction.
    if (backward && key != kRight) {
      if (lo <= 0) {
        if (key == kShiftLeft || key == kCtrlShiftLeft) {
          toEnd = true;
          break;
        }
        restore();
        return true;
      }
      cur = --lo;
    } else {
      if (hi >= ndrawn - 1) {
        if (key == kShiftRight || key == kCtrlShiftRight) {
          toEnd = true;
          break;
        }
        restore();
        return true;
      }
      cur = ++hi;
    }
    selrectn = cur;
    const bool loaded = seteditBlock();
    selrectn = oldSel;
    if (!loaded) {
      restore();
      return true;
    }
    const uint8_t* p = ItemOf(cur);
    const bool deleted = Deleted(cur);
    bool stopTest = false;
    // First steps over barlines, time signatures and stave positions until it meets an item, then
    // runs on to the next barline or stave position. From 4 with a barline at 8 the range is 4 to
    // 8, and the barline is dropped when the selection is filled. Deleted items do not count as
    // the first item; they fall through to the transparent test and are skipped.
    if (ctrlShift) {
      if (deleted) {
        stopTest = true;
      } else if (!itemPassed) {
        if (!IsBarline(p) && !IsTimesig(p) && !IsStavePosition(p)) itemPassed = true;
        continue;
      } else if (IsBarline(p) || IsStavePosition(p)) {
        stopTest = true;
      } else {
        continue;
      }
    }
    // Control-Left stays out of this branch until it has passed one item, so that a cursor on the
    // first item of a bar goes to the bar before. With barlines at 3 and 8, a cursor at 11 runs
    // back to 8 and lands on 9; from 9 it first passes 8, runs back to 3 and lands on 4.
    if (!stopTest && (key == kCtrlLeft || key == kCtrlRight) && !(key == kCtrlLeft && !itemPassed)) {
      if (IsBarline(p) || IsStavePosition(p)) {
        // The jump ends here: on as a plain Right to the first item after.
        lo = hi = cur;
        key = kRight;
        continue;
      }
      itemPassed = true;
      continue;
    }
    // A stave position: the cursor goes on into the next stave (whose
    // drawn stave the item stopped on gives the edit stave).
    if (IsStavePosition(p)) {
      // A stave position ends a Control-Shift range that already holds an item; the other moves
      // carry on across it.
      if (!itemPassed) continue;
      if (ctrlShift) {
        toEnd = true;
        break;
      }
      itemPassed = true;
      continue;
    }
    if (CursorTransparent(cur)) continue;
    // The first item a Control-Left meets, even a barline, just marks the walk as started.
    if (key == kCtrlLeft && !itemPassed) {
      itemPassed = true;
      continue;
    }
    // A Shift move does not end on a barline or time signature, since neither may join a range:
    // from 7 with a barline at 8 it goes on to 9.
    if ((key == kShiftLeft || key == kShiftRight) && (IsBarline(p) || IsTimesig(p))) {
      itemPassed = true;
      continue;
    }
    toEnd = true;
    break;
  }
  if (!toEnd) {
    restore();
    return true;
  }
  // The end step.
  if (key == kLeft) hi = lo;
  else if (key == kRight || key == kTab) lo = hi;
  // A Shift move from no selection still has its outside start value here: -1 and 0 become 0 and
  // 0, a single item.
  lo = std::max(lo, 0);
  hi = std::min(hi, int(ndrawn) - 1);
  // Shift-Tab never builds a range; it selects the item it reached at the low end.
  const bool single = key == kShiftTab || lo >= hi;
  if (single) {
    SelectSingle(lo);
  } else {
    nedmults = 0;
    for (int i = lo; i <= hi && nedmults < kMaxMultiSelect; ++i) {
      const uint8_t* p = ItemOf(i);
      // The ends can enclose items the walk stepped over, and a Control-Shift end can itself be a
      // barline, so each index is tested again.
      if (!p || CursorTransparent(i) || IsBarline(p) || IsTimesig(p)) continue;
      editmultn[nedmults++] = int16_t(i);
    }
    editrectn = -1;
    selrectn = -1;
    selectAllNotesInChord();
    redrawMultStaves();
    // Shows the end that moved, not the one that stayed.
    ensureObjectVisible(backward ? lo : hi);
  }
  // A range leaves the current stave alone; a single selection takes it along.
  if (single && editstave != currStave) {
    currStave = editstave;
    // editstave is -2 for an item of slot 0, so the lower bound matters before pagestaves is
    // indexed.
    if (currStave >= 0 && currStave < ndstaves && currStave < pagenstaves &&
        currStave < kPageRecordStaves) {
      const StaveData& d = pagestaves[currStave];
      // Aims the scan strip at the stave's left edge, halfway between its top and bottom.
      outimageDispx = d.left;
      outimageDispy = (d.top + d.bottom) / 2;
      EditorRedrawScanStrip();
    }
  }
  Redraw();
  return true;
}

// ---- Notes ------------------------------------------------------------

// Down (-1) or up (+1) by `step` line positions (tablature: strings).
void MoveChosenNotes(int direction, int step) {
  // Notes are changed in the edit block itself and reach the stream through StoreChord.
  uint8_t* c = EditChord();
  if (!c) return;
  const int n = NoteCount(c);
  if (n == 0) return;
  uint8_t* notes = c + 5;
  if (OnTablature()) {
    const int lines = int(StaveNumLines[EditSlot()]);
    // Relies on notes being stored from lowest to highest: the outer notes, chosen or not, decide
    // whether the chord may move at all.
    if (direction < 0 && (notes[0] >> 5) == 0) return;
    if (direction > 0 && (notes[n - 1] >> 5) >= lines - 1) return;
    for (int i = 0; i < n; ++i)
      if (selectedNote[i]) notes[i] = uint8_t((notes[i] & 31) | (((notes[i] >> 5) + direction) << 5));
  } else {
    if (direction < 0 && (notes[0] & 31) <= 1) return;
    if (direction > 0 && (notes[n - 1] & 31) >= 31) return;
    for (int i = 0; i < n; ++i) {
      if (!selectedNote[i]) continue;
      // Keeps positions within 1 to 31: an octave up from 28 would be 35 and becomes 31. The top
      // three bits of the byte are kept.
      const int p = std::clamp((notes[i] & 31) + direction * step, 1, 31);
      notes[i] = uint8_t((notes[i] & 0xE0) | p);
    }
  }
  StoreChord();
  ShowEditItem();
}

void MoveNoteChoice(int direction) {
  uint8_t* c = EditChord();
  if (!c) return;
  const int n = NoteCount(c);
  if (n < 2) return;
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return;
  int to = 0;
  // With every note chosen, Down begins at the top note and Up at the bottom one. Otherwise the
  // choice wraps: of four notes, Down from note 0 goes to note 3.
  if (allNotesSelected(c)) to = direction < 0 ? n - 1 : 0;
  else if (direction < 0) to = first == 0 ? n - 1 : first - 1;
  else to = last == n - 1 ? 0 : last + 1;
  selectSingleNoteInChord(to);
  ShowEditItem();
}

// Down or Up, with Control an octave: the chosen notes, or the choice.
bool NoteKey(int key) {
  const bool control = key == kCtrlDown || key == kCtrlUp;
  const int direction = key == kDown || key == kCtrlDown ? -1 : 1;
  if (!EditChord()) return control ? false : true;
  // On tablature the plain arrows change which note is chosen and Control moves the chosen notes
  // by one string; on a normal stave Option is what switches to choosing.
  const bool choice = Kbd_KeyDown(KEY_OPTION) || (OnTablature() && !control);
  if (choice) MoveNoteChoice(direction);
  else MoveChosenNotes(direction, control ? 7 : 1);
  return true;
}

// A note d - 1 steps above the highest chosen note (below the lowest).
void AddNoteByInterval(int d, bool below) {
  uint8_t* c = EditChord();
  if (!c || d < 2 || d > 9) return;
  const int n = NoteCount(c);
  // The count has five bits in the chord's first byte, so 31 notes is the limit.
  if (n >= 31) return;
  int lowest = -1, highest = -1;
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) {
      const int p = c[5 + i] & 31;
      if (lowest < 0 || p < lowest) lowest = p;
      if (p > highest) highest = p;
    }
  // An interval counts both its ends: a third above 20 is 20 + 3 - 1 = 22, and a third below 12 is
  // 10. With no note chosen the count starts from 0 upwards or 31 downwards.
  const int at = below ? (lowest < 0 ? 31 : lowest) - d + 1 : (highest < 0 ? 0 : highest) + d - 1;
  if (at < 1 || at > 31) return;
  // A position that already has a note is refused, which also lets the choice below find the new
  // note by its position.
  for (int i = 0; i < n; ++i)
    if ((c[5 + i] & 31) == at) return;
  c[5 + n] = uint8_t(at);
  c[0] = uint8_t(((n + 1) << 3) | 4);
  sortNotes(c, 5, 5 + n, 0);
  // Sorting may have moved the new note, so it is looked up again. It becomes the sole choice, so
  // the next interval key builds on it.
  for (int i = 0; i <= n; ++i) selectedNote[i] = c[5 + i] == at ? 1 : 0;
  StoreChord();
}

// A digit on tablature: one fret, or two digits typed within 100 cs.
void FretDigit(int d) {
  uint8_t* c = EditChord();
  if (!c || NoteCount(c) == 0) return;
  const uint32_t now = Time_Monotonic();
  char text[4] = {char('0' + d), 0, 0, 0};
  if (digitStr[0] && Time_Elapsed(digitKeyTimer, now) >= 0 &&
      uint32_t(Time_Elapsed(digitKeyTimer, now)) < kFretDigitsCs) {
    // The earlier digit is read back from the chord. Typing 1 then 2 gives "12"; a quick 3 after
    // that keeps the last digit of 12 and gives "23".
    const int first = std::min(firstSelectedNoteInChord(c), NoteCount(c) - 1);
    const int fret = c[5 + first] & 31;
    text[0] = char('0' + fret % 10);
    text[1] = char('0' + d);
  }
  int v = std::atoi(text);
  // A fret has five bits. After 23, a quick 4 would give 34, so the 4 starts afresh on its own.
  if (v > 31) {
    text[0] = char('0' + d);
    text[1] = 0;
    v = d;
  }
  // Each digit restarts the waiting time, so a run of quick digits keeps pairing up.
  digitKeyTimer = now;
  std::memcpy(digitStr, text, sizeof digitStr);
  const int n = NoteCount(c);
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) c[5 + i] = uint8_t((c[5 + i] & 0xE0) | v);
  StoreChord();
}

// ---- The performance view's page turns --------------------------------

void PerformanceTurn(int key) {
  // The hook gets the first chance at a page key; if it returns true, the page stays as it is
  // here.
  if (key == kPageDown && g_KeyWindows.advancePerformance && g_KeyWindows.advancePerformance(2))
    return;
  if (key == kPageUp && g_KeyWindows.advancePerformance && g_KeyWindows.advancePerformance(-2))
    return;
  if (NumPages <= 0) return;
  if (key == kPageDown && CurrentPage >= NumPages) return;
  if (key == kPageUp && CurrentPage <= 1) return;
  if (NotEverSaved) makeBackup(true, false);
  resetUndoBuffer();
  if (scannedWin > 9) Wimp_CloseWindow(scannedWin);
  // Home and End need no range test, as they go straight to page 1 or NumPages; the page keys were
  // tested above.
  CurrentPage = key == kHome ? 1 : key == kEnd ? NumPages : key == kPageDown ? CurrentPage + 1 : CurrentPage - 1;
  if (g_KeyWindows.fillPageNum) g_KeyWindows.fillPageNum();
  redobarlinex = true;
  FirstRedraw = true;
  if (g_KeyWindows.setPTimeSig) g_KeyWindows.setPTimeSig();
  ShownPage().dispWinSizeY = -1;
  // Comes last, when CurrentPage and the redraw flags already describe the new page. Home and Page
  // Down pass 1, End and Page Up pass -1.
  if (g_KeyWindows.setupNewPageForPerformance)
    g_KeyWindows.setupNewPageForPerformance(key == kHome || key == kPageDown ? 1 : -1);
}

bool Escape() {
  // One press ends one thing, in this order: playback, a drag, the performance view, then the
  // selection. With playback running during a drag, the first press stops the playback alone.
  if (PlayingMIDI()) {
    StopMIDI();
  } else if (draggingObject) {
    if (g_KeyWindows.releaseObjectDrag) g_KeyWindows.releaseObjectDrag();
    draggingObject = false;
    currUndoStored = true;
    // An interrupted drag is taken back by undoing a step, if there is one.
    if (canUndo()) undoUndoBuffer();
    Dragging = false;
    DragTesting = false;
  } else if (g_PerformanceMode) {
    if (g_KeyWindows.performanceModeOff) g_KeyWindows.performanceModeOff();
  } else if (placeobject) {
    // While an object is being placed the key is reported as not taken, and the selection stays.
    return false;
  } else {
    nedmults = 0;
    Buttons().menuicon = 0;
    editrectn = -1;
    Redraw();
  }
  return true;
}

// The keys applied to every item of a multi-selection.
bool SpreadsOverSelection(int key) {
  return key == kKeyX || (key >= '0' && key <= '9') || (key >= 182 && key <= 189) ||
         key == kDown || key == kUp || key == kBackspace || key == kDelete;
}

void ApplyToSelection(int key) {
  // editrectn is held across the snapshot call, as outputKeyed does too.
  const int keep = editrectn;
  updateUndoBuffer();
  editrectn = keep;
  const int hover = selrectn;
  redrawMultStaves();
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) {
    if (editmultn[i] < 0) continue;
    // Choosing all notes before each item makes the key act on whole chords, whatever was chosen
    // in the item before.
    selectAllNotesInChord();
    selrectn = editmultn[i];
    // Each item in turn becomes the edit item and goes through the single-item table. nedmults
    // stays above 0 meanwhile, which tells outputKeyed not to take a snapshot for each item.
    if (seteditBlock()) outputKey2(key);
  }
  for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) {
    const int n = editmultn[i];
    // The objects may be fewer than before the loop above, so each index is checked against the
    // table again.
    if (n < 0 || n >= ndrawn) continue;
    recalcSlursTiesText(drawndata[n].stave, drawndata[n].dstave);
  }
  // Left until both loops have finished walking editmultn.
  removeDeletedSelections();
  applyDocumentBorders(openScan);
  currUndoStored = false;
  // After other keys the selection stays, so the same key can be pressed again.
  if (key == kDelete || key == kBackspace) nedmults = 0;
  selrectn = hover;
  Buttons().menuicon = 0;
  editrectn = -1;
  EditorUpdateOutImage();
  storePageData(false, true, nullptr);
  EditorSetSaved(false);
  Redraw();
  UpdateNow();
}

}  // namespace

// ---- Entry points -----------------------------------------------------

int KeyPressed(event_pollblock* key) {
  if (!key) return 0;
  const WindowRef window = key->data[kKeyBlockWindow];
  const int code = key->data[kKeyBlockCode];
  if (window <= 9) return 0;
  if (window == scannedWin) return g_KeyWindows.scannedKey ? g_KeyWindows.scannedKey(code) : 0;
  if (window == outputWin) return outputKey(code) ? 1 : 0;
  if (window == viewpagesPane)
    return g_KeyWindows.viewpagesKey ? g_KeyWindows.viewpagesKey(code) : 0;
  // Return in the page field goes to the number typed there; a number outside 1 to NumPages does
  // nothing.
  if (window == outputBar && code == kReturn) {
    const int page = Icon_GetInteger(outputBar, kPageFieldIcon);
    if (page >= 1 && page <= NumPages && g_KeyWindows.showPage) return g_KeyWindows.showPage(page);
  }
  return 0;
}

int KeyPress(event_pollblock* key, void*) {
  // The result is dropped: this handler reports the event as dealt with whether or not the key did
  // anything.
  KeyPressed(key);
  return 1;
}

bool outputKey(int key) {
  if (draggingObject && key != kEscape) return false;
  if (nedmults <= 0) {
    const bool taken = outputKey2(key);
    // The keypad is refreshed just for keys reported as taken; outputKey2 returns false for some
    // keys it has acted on, such as digits and undo.
    if (taken) setCavKeypad();
    return taken;
  }
  if (key == kCtrlX || key == kCtrlC) {
    Msgs_Report(0, kMsgCutCopyMulti);
    return true;
  }
  if (SpreadsOverSelection(key)) {
    // On a page that cannot be edited the key is still taken, but nothing changes.
    if (Editable()) ApplyToSelection(key);
    return true;
  }
  // Other keys run once for the whole selection; CursorMove, for one, reads the selection's ends
  // itself.
  return outputKey2(key);
}

bool outputKey2(int key) {
  if (draggingObject && key != kEscape) return false;
  if (g_PerformanceMode) {
    // During playback in the performance view, page turns, P and Escape get through and other keys
    // are refused, before the arrows are mapped below.
    if (PlayingMIDI()) {
      if (key == kTurnDown) key = kPageDown;
      else if (key == kTurnUp) key = kPageUp;
      else if (key != kKeyP && key != kEscape && key != kPageDown && key != kPageUp) return false;
    }
    if (key == kTurnDown) key = kPageDown;
    else if (key == kTurnUp) key = kPageUp;
    // From here on plain arrows, Tab and Space are page keys, so in this view they reach the
    // page-turn cases and not the cursor moves.
    if (key == kRight || key == kDown || key == kTab || key == kSpace) key = kPageDown;
    else if (key == kUp || key == kLeft || key == kShiftTab) key = kPageUp;
    else if (key == kCtrlRight || key == kCtrlDown || key == kCtrlShiftDown) key = kEnd;
    else if (key == kCtrlUp || key == kCtrlLeft || key == kCtrlShiftUp) key = kHome;
  }
  OrigBytes = editBlock ? EditBlockLength() : 0;
  switch (key) {
    case kEscape:
      return Escape();
    case kCtrlA:
      if (Editable()) SelectAll();
      return false;
    case kCtrlB:
      if (Editable()) CreateRest(1);
      return true;
    case kCtrlC:
      if (Editable()) fillCuttingBlock();
      return false;
    case kCtrlV:
      if (Editable()) pasteCuttingBlock();
      return false;
    case kCtrlY:
      if (Editable()) redoUndoBuffer();
      return false;
    case kCtrlZ:
      if (Editable()) undoUndoBuffer();
      return false;
    case kKeyX:
      if (Editable()) {
        if (uint8_t* c = EditChord()) {
          // Flips bit 5 of the chord's byte 4, so a second press restores it.
          c[4] = uint8_t(c[4] ^ 0x20);
          StoreChord();
        }
      }
      return false;
    case kHome:
    case kEnd:
    case kPageDown:
    case kPageUp:
      if (g_PerformanceMode) {
        if (!PlayingMIDI() || key == kPageDown || key == kPageUp) PerformanceTurn(key);
      } else if (key == kHome) {
        Scroll(false, 129, 0);
      } else if (key == kEnd) {
        Scroll(false, 129, INT32_MAX);
      } else {
        Scroll(false, key == kPageDown ? 23 : 22);
      }
      return true;
    case kDown:
    case kUp:
      // Without an edit item the arrows scroll the window; with one they work on its notes.
      if (editrectn < 0) Scroll(false, key == kDown ? 21 : 20);
      else if (Editable()) NoteKey(key);
      return true;
    case kCtrlDown:
    case kCtrlUp:
      if (editrectn < 0) return false;
      if (Editable()) NoteKey(key);
      return true;
    case kLeft:
    case kRight:
    case kTab:
    case kShiftTab:
    case kShiftLeft:
    case kShiftRight:
    case kCtrlLeft:
    case kCtrlRight:
    case kCtrlShiftLeft:
    case kCtrlShiftRight:
      if (!Editable()) return false;
      return CursorMove(key);
    case kDelete:
    case kBackspace:
    case kCtrlX:
      return outputKeyed(key);
    default:
      break;
  }
  if ((key >= '0' && key <= '9') || (key >= 182 && key <= 189)) {
    if (!Editable() || !EditChord()) return false;
    const bool below = key >= 182;
    // Codes 182 to 189 are the intervals 2 to 9 downwards, so 183 is a third below. Digits 0 and 1
    // do nothing on a normal stave, where AddNoteByInterval starts at 2, but are valid frets on
    // tablature.
    const int d = below ? key - 180 : key - '0';
    if (OnTablature()) {
      if (!below) FretDigit(d);
    } else {
      AddNoteByInterval(d, below);
    }
    return false;
  }
  return outputKeyed(key);
}

// Deletes either the chosen notes of a chord, by shortening it in the edit block, or the whole
// item when it is not a chord or all its notes are chosen.
bool outputKeyed(int key) {
  if (key != kDelete && key != kBackspace && key != kCtrlX) return false;
  if (draggingObject || ndrawn <= 0) return false;
  if (editrectn >= 0 && editBlock && PageEditable()) {
    // The cut copy is taken before anything is removed.
    if (key == kCtrlX) fillCuttingBlock();
    const bool multi = nedmults > 0;
    uint8_t* c = EditChord();
    if (c && !allNotesSelected(c)) {
      // In a multi-selection ApplyToSelection has already taken the one snapshot.
      if (!multi) {
        const int keep = editrectn;
        updateUndoBuffer();
        editrectn = keep;
      }
      const int n = NoteCount(c);
      int kept = 0;
      // Closes the kept notes up in place; `kept` never passes i, so no unread note is
      // overwritten. Of four notes with the middle two chosen, notes 0 and 3 remain and the first
      // byte goes from 36 to 20.
      for (int i = 0; i < n; ++i) {
        if (selectedNote[i]) continue;
        c[5 + kept] = c[5 + i];
        selectedNote[kept] = selectedNote[i];
        ++kept;
      }
      for (int i = kept; i < n; ++i) selectedNote[i] = 0;
      c[0] = uint8_t((kept << 3) | 4);
      updateEditor(true, false, false, !multi, false);
      OrigBytes = EditBlockLength();
      selectSingleNoteInChord(0);
      // The index is checked again after the update before it is used on the table.
      const int ds = editrectn >= 0 && editrectn < ndrawn ? int(drawndata[editrectn].dstave) : -1;
      if (ds >= 0) CScoreRenderer::RedrawStaff(ds);
    } else {
      updateEditorDel(true, !multi);
    }
  }
  OrigBytes = editBlock ? EditBlockLength() : 0;
  return true;
}

void ensureObjectVisible(int n) {
  // Without the viewExtent hook the window's size is unknown, so nothing scrolls.
  if (n < 0 || n >= ndrawn || !g_KeyWindows.viewExtent) return;
  int width = 0, height = 0;
  int32_t hmax = 0, vmax = 0;
  g_KeyWindows.viewExtent(&width, &height, &hmax, &vmax);
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  const DrawnEntry& e = drawndata[n];
  const int x1 = int(e.x1 * z), x2 = int(e.x2 * z);
  const int y1 = int(e.y1 * z);
  int y2 = int(e.y2 * z);
  bool changed = false;
  if (x1 < outputHScroll || x2 > outputHScroll + width) {
    // Centres the object and keeps the position within 0 and hmax: edges 900 and 940 in a window
    // 600 wide give 920 - 300 = 620.
    const int32_t to = std::min(hmax, std::max(0, (x1 + x2) / 2 - width / 2));
    Scroll(true, 129, to);
    changed = true;
  }
  // Adding the scan strip's height to the bottom edge makes a low object count as out of view
  // sooner.
  if (CScoreRenderer::OutImageHeight() != 65536) y2 += CScoreRenderer::GetScanWinHeight();
  if (y1 < outputVScroll || y2 > outputVScroll + height) {
    const int32_t to = std::min(vmax, std::max(0, (y1 + y2) / 2 - height / 2));
    Scroll(false, 129, to);
    changed = true;
  }
  if (changed) {
    Redraw();
    UpdateNow();
  }
}
