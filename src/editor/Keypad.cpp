// The keypad's edits and the keypad's state beside the edit item.
//
// applyEditing rewrites the edit block in place and stores it through
// updateEditor, so an edit is one undo step when g_UndoStorageRequired is
// set before it (the first store takes the snapshot and clears the flag).
// Edge cases, handled where they arise:
//   1. A double-whole chord turned to rest becomes two whole rests, the
//      second a quarter of the page's dpi to the right.
//   2. A multi-bar rest turned back to a single rest loses its bar count.
//   3. Accidentals leave a tablature stave alone.
//   4. The tie removed or inserted before a chord moves the chord's index;
//      the multi-selection loop steps back when an entry before it went.
#include "editor/Keypad.h"

#include <algorithm>
#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/ItemMoves.h"
#include "editor/Selection.h"
#include "editor/VoiceChange.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

// Turns keypad presses into edits of the score's item bytes, and item bytes back into lit buttons.
// DoCavEdit maps a button to a code and hands it to applyEditing, once for the edit item or once
// per entry of a multi-selection, or starts placing when nothing is selected. applyEditing first
// changes chord to rest or back if asked, then rewrites the bytes, stores them and handles the tie
// last. setCavKeypad goes the other way, decoding the item into CavButtOn. The edits read
// CavButtOn as the wanted state, so a press must be in it beforehand. Both directions share
// editrectn, selrectn and editBlock, which stores and tie changes can shift.
KeypadHooks g_KeypadWindows;

namespace {

using itemmoves::ItemOf;

// 150 is kind 6 in its low three bits and type 2 in the four above: (150 >> 3) & 15 = 2.
constexpr uint8_t kTieItem = 150;

// The range check lets the special codes -1 and -2 read as unlit instead of indexing outside the
// table.
bool Lit(int code) { return code >= 0 && code < kCavCodes && CavButtOn[code]; }

// Note values: the codes of duration codes 0-8.
constexpr int kValueCodes[9] = {56, 57, 74, 2, 1, 0, 3, 4, 54};
int DurationOfCode(int code) {
  for (int d = 0; d < 9; ++d)
    if (kValueCodes[d] == code) return d;
  return -1;
}
// Indexed by the number of dots. Entry 0 is a filler, since 0 is also the code of duration 5, so
// users of the table start at 1.
constexpr int kDotCodes[4] = {0, 5, 59, 58};
// Articulation flags 1, 2, 4, 8, 16, 32, 64.
constexpr int kFlagCodes[7] = {6, 32, 7, 35, 36, 39, 34};
// Accidentals 0-7 (none, natural, sharp, flat, double sharp, double flat,
// natural-sharp, natural-flat).
constexpr int kAccidentalCodes[8] = {132, 14, 13, 12, 40, 41, 42, 45};
// Gives 0 for the "none" button 132 but -1 for a code that is no accidental, so callers must keep
// the two apart.
int AccidentalOfCode(int code) {
  for (int a = 0; a < 8; ++a)
    if (kAccidentalCodes[a] == code) return a;
  return -1;
}
// The articulation code field: the codes of values 1-6.
constexpr int kFermataCodes[7] = {0, 9, 0, 38, 37, 8, 33};

int Voice() { return EditorVoice(); }
// While several items are selected the stores get false here, and DoCavEdit runs
// recalcSlursTiesText over the selected entries after its loop.
bool OneSelected() { return nedmults <= 1; }

int SlotOf(int n) { return n >= 0 && n < ndrawn ? int(drawndata[n].stave) : -1; }

// The tie item of voice v that starts at the chord n: back over the items
// of its slot up to the previous chord. -1 none.
int OwnTie(int n, int v) {
  // Items of other slots are skipped. Any chord of the same slot ends the search, whatever its
  // voice, and so does an unreadable item.
  const int s = SlotOf(n);
  for (int i = n - 1; i >= 0 && s >= 0; --i) {
    if (drawndata[i].stave != s) continue;
    const uint8_t* q = ItemOf(i);
    if (!q || (q[0] & 7) == 4) break;
    if (q[0] == kTieItem && ((q[2] >> 6) & 3) == v) return i;
  }
  return -1;
}

// The store of a changed kind: amend as asked, the keypad voice when not
// amending or on a voice change.
void StoreConverted(bool amend, bool voiceChange) {
  updateEditor(amend, !amend || voiceChange, g_UndoStorageRequired, OneSelected(), false);
}

// Chord layout: byte 0 kind and note count; byte 1 duration in bits 2-5, dots in 6-7; byte 2
// articulation field in bits 5-7; byte 3 flags, grace in bit 7; byte 4 head in bits 0-1, voice in
// 3-4, stem down in bit 5, beam in 6-7; from byte 5 one byte per note. Each write masks its own
// field so that the neighbours survive.
void ApplyChord(uint8_t* b, int code, bool toggle, int& D, int& dots, bool tablature) {
  // The codes run from duration 8 down to 0, so with several lit the lowest duration wins. A
  // changed value drops the dots, which is why the dot buttons are applied afterwards.
  for (int c : {54, 4, 3, 0, 1, 2, 74, 57, 56}) {
    const int d = DurationOfCode(c);
    if (Lit(c) && d != D) {
      dots = 0;
      D = d;
    }
  }
  if (code == 5 || code == 59 || code == 58) {
    dots = Lit(code) ? (code == 5 ? 1 : code == 59 ? 2 : 3) : 0;
  } else if (code == -1) {
    for (int k = 1; k <= 3; ++k)
      if (Lit(kDotCodes[k])) dots = k;
  }
  // Duration 3 with one dot gives 12 | 64 = 76, plus the two low bits kept from before.
  b[1] = uint8_t((b[1] & 0x03) | (D << 2) | (dots << 6));
  int A = b[2] >> 5;
  int flags = b[3] & 0x7F;
  if (!toggle) {
    // Without toggle the lit buttons describe the whole chord: flags and field are rebuilt from
    // them, and what is unlit is dropped.
    A = Lit(8) ? 5 : Lit(33) ? 6 : Lit(9) ? 1 : 0;
    flags = 0;
    for (int k = 0; k < 7; ++k)
      if (Lit(kFlagCodes[k])) flags |= 1 << k;
  } else {
    // With toggle only the named bit flips, judged per item: code 7 is entry 2 and flips flag 4,
    // so selected chords with and without it swap.
    for (int k = 0; k < 7; ++k)
      if (code == kFlagCodes[k]) flags ^= 1 << k;
    const int named = code == 8 ? 5 : code == 33 ? 6 : code == 9 ? 1 : 0;
    if (named) A = A == named ? 0 : named;
    if (code == 131) {
      A = 0;
      flags = 0;
    }
  }
  b[2] = uint8_t((b[2] & 0x1F) | (A << 5));
  bool grace = b[3] & 0x80;
  bool channel = b[4] & 0x04;
  int head = b[4] & 3;
  // Grace and channel make one three-way state. From a plain chord, 87 sets both; 73 then clears
  // the channel and keeps the grace; 73 again clears the grace.
  if (code == 87) {
    if (!channel) grace = true;
    channel = !channel;
  } else if (code == 73) {
    grace = channel ? true : !grace;
    channel = false;
  } else if (code == 51) {
    head = head == 0 ? 1 : 0;
  } else if (code == -1) {
    channel = Lit(87);
    grace = Lit(87) || Lit(73);
    head = Lit(51) ? 1 : 0;
  }
  b[3] = uint8_t((grace ? 0x80 : 0) | flags);
  b[4] = uint8_t((b[4] & ~0x07) | (channel ? 0x04 : 0) | head);
  // On tablature the top three bits of a note byte are its string, so an accidental written there
  // would move the note to another string.
  if (!tablature) {
    const int n = std::min(b[0] >> 3, 31);
    int first = 0, last = n - 1;
    if (!allNotesSelected(b)) {
      first = -1;
      for (int i = 0; i < n; ++i)
        if (selectedNote[i]) {
          if (first < 0) first = i;
          last = i;
        }
    }
    // -1 leaves the accidentals alone, while 0 removes them. Code 12 lit gives accidental 3, so a
    // note byte of 16 becomes 16 | 96 = 112; the same button unlit gives 0.
    int accidental = -1;
    const int own = AccidentalOfCode(code);
    if (own > 0) accidental = Lit(code) ? own : 0;
    else if (code == 132) accidental = 0;
    else if (code == -1)
      for (int c : {40, 41, 14, 13, 12, 42, 45, 132})
        if (Lit(c)) accidental = AccidentalOfCode(c);
    if (accidental >= 0 && first >= 0)
      for (int i = first; i <= last; ++i) b[5 + i] = uint8_t((b[5 + i] & 31) | (accidental << 5));
  }
  // In toggle mode the beam bits change only if a beam button is lit; otherwise they are rebuilt,
  // and no lit button means 0.
  if (!toggle || Lit(61) || Lit(62) || Lit(63)) {
    const int beam = Lit(61) ? 3 : Lit(62) ? 1 : 0;
    b[4] = uint8_t((b[4] & 0x3F) | (beam << 6));
  }
  if (code == 69 || (toggle && Lit(69))) b[4] = uint8_t(b[4] ^ 0x20);
  if (code == 129) b[4] &= 0x3F;
}

// Rest layout: byte 0 has the kind, the multi-bar mark in bit 3 and the value in bits 4-6; byte 1
// has dots in bits 0-1, articulation in 2-4 and voice in 6-7. A multi-bar rest uses the value bits
// and the low six bits of byte 1 for its bar count instead.
void ApplyRest(uint8_t* b, int code, bool toggle, int& D) {
  bool multibar = b[0] & 0x08;
  if ((Lit(54) || Lit(134)) && !multibar) {
    // 29 is kind 5, the multi-bar mark 8 and a count of 1 in the upper bits. Clearing the low six
    // bits of byte 1 removes the high part of the count but keeps the voice.
    b[0] = 29;
    b[1] &= 0xC0;
    multibar = true;
  }
  for (int c : {4, 3, 0, 1, 2, 74, 57, 56}) {
    const int d = DurationOfCode(c);
    // For a multi-bar rest D holds a bar count, not a value, so an equal number must not skip the
    // conversion.
    if (!Lit(c) || (d == D && !multibar)) continue;
    if (multibar) {
      b[0] = uint8_t((d << 4) | 5);
      b[1] &= 0xC0;
      multibar = false;
    } else {
      b[0] = uint8_t((b[0] & 0x87) | (d << 4));
    }
    D = d;
  }
  // The bits read below as dots and articulation are part of the bar count here, so writing them
  // would change the number of bars.
  if (multibar) return;
  int dots = b[1] & 3;
  if (code == 5 || code == 59 || code == 58) {
    dots = Lit(code) ? (code == 5 ? 1 : code == 59 ? 2 : 3) : 0;
  } else if (code == -1) {
    for (int k = 1; k <= 3; ++k)
      if (Lit(kDotCodes[k])) dots = k;
  }
  int A = (b[1] >> 2) & 7;
  if (!toggle) A = Lit(9) ? 1 : 0;
  else if (code == 9) A = A == 1 ? 0 : 1;
  else if (code == 131) A = 0;
  b[1] = uint8_t((b[1] & 0xE0) | (A << 2) | dots);
}

// The tie before the chord in editrectn: removed when it is there, else
// one inserted.
void ToggleTie() {
  const int chord = editrectn;
  const int v = (ednotesBlock[4] >> 3) & 3;
  const int tie = OwnTie(chord, v);
  if (tie >= 0) {
    // The tie may itself be selected. Its entry is voided before the delete, and if it stood ahead
    // of the chord's entry, or the chord has none, the loop in DoCavEdit is told to step back by
    // one.
    int tieEntry = -1, chordEntry = -1;
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) {
      if (editmultn[i] == tie) tieEntry = i;
      if (editmultn[i] == chord) chordEntry = i;
    }
    if (tieEntry >= 0) {
      if (chordEntry < 0 || tieEntry < chordEntry) MultSelAdjustment = -1;
      editmultn[tieEntry] = -1;
    }
    const int keep = selrectn;
    // seteditBlock loads the item selrectn names, so the hover index is borrowed for the tie and
    // restored on each way out.
    selrectn = tie;
    if (!seteditBlock()) {
      selrectn = keep;
      return;
    }
    updateEditorDel(g_UndoStorageRequired, OneSelected());
    g_UndoStorageRequired = false;
    removeDeletedSelections();
    // The tie stood before the chord, so the chord moves down one, from 12 to 11 for example. A
    // hover index on the chord follows it.
    editrectn = selrectn = chord - 1;
    seteditBlock();
    selrectn = keep == chord ? chord - 1 : keep;
    OrigBytes = EditBlockLength();
    return;
  }
  const uint8_t* c = ItemOf(chord);
  if (!c) return;
  const bool stemDown = c[4] & 0x20;
  ObjRect r{0, 0, 0, 0};
  itemmoves::RectOf(chord, &r);
  // Inserting before the chord puts the tie where OwnTie looks for it, so the next press finds and
  // removes it.
  InsertBefore = true;
  pagedatax1 = pagedatax2 = r.x2;
  pagedatay1 = pagedatay2 = r.y1;
  // The voice goes in the top bits of byte 2, which OwnTie compares. Byte 4 is sign-magnitude: 138
  // is 128 + 10, so -10 for a stem-down chord against +10 otherwise.
  const uint8_t tieBytes[5] = {kTieItem, 1, uint8_t(v << 6), 64, uint8_t(stemDown ? 138 : 10)};
  std::memcpy(edgroupingBlock, tieBytes, sizeof tieBytes);
  editBlock = edgroupingBlock;
  editMode = 6;
  OrigBytes = 0;
  const int before = ndrawn;
  updateEditor(false, false, g_UndoStorageRequired, OneSelected(), false);
  g_UndoStorageRequired = false;
  // An unchanged drawn count means nothing was inserted, so the edit block goes back to the chord
  // and the indexes stay.
  if (ndrawn == before) {
    editBlock = ednotesBlock;
    editMode = 4;
    return;
  }
  // The tie took the chord's index, so the chord is now one further on and is loaded again as the
  // edit item.
  editrectn = chord + 1;
  const int keep = selrectn;
  selrectn = editrectn;
  seteditBlock();
  selrectn = keep == chord ? chord + 1 : keep;
  OrigBytes = EditBlockLength();
  if (nedmults > 0 && nedmults < kMaxMultiSelect) editmultn[nedmults++] = int16_t(chord);
}

// The codes the chord or rest `p` lights; `all`: every note counts as
// chosen.
void CodesOf(const uint8_t* p, int slot, int n, bool all, bool* on) {
  std::fill(on, on + kCavCodes, false);
  const int kind = p[0] & 7;
  if (kind == 4) {
    const int D = (p[1] >> 2) & 15;
    // The field has four bits but the table nine entries, so durations 9-15 light no button.
    if (D <= 8) on[kValueCodes[D]] = true;
    if (p[1] >> 6) on[kDotCodes[p[1] >> 6]] = true;
    const int count = std::min(p[0] >> 3, 31);
    if (!(slot >= 0 && slot < kPageSlots && TabStave[slot]))
      for (int i = 0; i < count; ++i) {
        if (!all && !allNotesSelected(p) && !selectedNote[i]) continue;
        const int a = p[5 + i] >> 5;
        if (a > 0) on[kAccidentalCodes[a]] = true;
      }
    for (int k = 0; k < 7; ++k)
      if (p[3] & (1 << k)) on[kFlagCodes[k]] = true;
    const int fermata = p[2] >> 5;
    if (fermata <= 6 && kFermataCodes[fermata]) on[kFermataCodes[fermata]] = true;
    if (p[3] & 0x80) on[(p[4] & 0x04) ? 87 : 73] = true;
    if ((p[4] & 3) == 1) on[51] = true;
    if ((p[4] & 3) == 2) on[52] = true;
    if (D <= 4) on[(p[4] & 0x40) ? ((p[4] & 0x80) ? 61 : 62) : 63] = true;
    if (n >= 0 && OwnTie(n, (p[4] >> 3) & 3) >= 0) on[29] = true;
  } else if (kind == 5) {
    on[128] = true;
    // The value and dot bits hold the bar count here, so no value or dot button is lit.
    if (p[0] & 0x08) {
      on[134] = true;
    } else {
      on[kValueCodes[(p[0] >> 4) & 7]] = true;
      if (p[1] & 3) on[kDotCodes[p[1] & 3]] = true;
      const int fermata = (p[1] >> 2) & 7;
      if (fermata <= 6 && kFermataCodes[fermata]) on[kFermataCodes[fermata]] = true;
    }
  }
}

}  // namespace

void applyEditing(bool amend, bool voiceChange, int code, bool toggle) {
  if (editrectn < 0 || !editBlock) return;
  int kind = editBlock[0] & 7;
  if (kind != 4 && kind != 5 && kind != 6) return;
  // A group has no keypad fields, so it is just stored. Types 0 and 2, the latter being the tie,
  // do not take the keypad voice.
  if (kind == 6) {
    const int type = (editBlock[0] >> 3) & 15;
    updateEditor(amend, voiceChange && type != 2 && type != 0, g_UndoStorageRequired, OneSelected(),
                 false);
    return;
  }
  const int slot = SlotOf(editrectn);
  const bool tablature = slot >= 0 && slot < kPageSlots && TabStave[slot];
  uint8_t* b = editBlock;
  int D = 0, dots = 0, same = 0, A = 0;
  if (kind == 4) {
    D = (b[1] >> 2) & 15;
    dots = b[1] >> 6;
    same = b[1] & 1;
    A = b[2] >> 5;
  } else if (!(b[0] & 0x08)) {
    D = (b[0] >> 4) & 7;
    dots = b[1] & 3;
    same = b[0] >> 7;
    A = (b[1] >> 2) & 7;
  } else {
    // The count's low four bits are in byte 0 and its upper six in byte 1: 4 in the first and 1 in
    // the second make 4 + 16 = 20 bars.
    D = ((b[0] >> 4) & 15) | ((b[1] & 63) << 4);
  }
  const int itemVoice = kind == 4 ? (b[4] >> 3) & 3 : (b[1] >> 6) & 3;
  bool skipFinal = false;
  // The result is complete once stored, so the final pass is skipped. A rest that is already
  // multi-bar goes on to ApplyRest instead.
  if (code == 134 && (kind == 4 || !(b[0] & 0x08))) {
    editMode = 5;
    editBlock = b = edrestBlock;
    b[0] = 29;
    b[1] = uint8_t(Voice() << 6);
    StoreConverted(amend, voiceChange);
    skipFinal = true;
    kind = 5;
    D = 1;
  } else if (code == 128 && !Lit(128) && kind == 5 && !(b[0] & 0x08)) {
    editMode = 4;
    editBlock = b = ednotesBlock;
    // 12 is kind 4 with a count of one. The new chord takes the keypad voice, and its single note
    // becomes the chosen one so that the final pass acts on it.
    b[0] = 12;
    b[1] = uint8_t((D << 2) | same | (dots << 6));
    b[2] = uint8_t(A << 5);
    b[3] = 0;
    b[4] = uint8_t((Voice() << 3) | 0x20);
    b[5] = uint8_t(tablature ? 0 : 16);
    StoreConverted(amend, voiceChange);
    kind = 4;
    deselectAllNotesInChord();
    selectNoteInChord(0);
  } else if (code == 128 && Lit(128) && kind == 4) {
    editMode = 5;
    editBlock = b = edrestBlock;
    // A rest's value has three bits, so duration 8 cannot be stored; 117 is kind 5 with value 7,
    // written twice.
    if (D == 8) {
      b[0] = 117;
      b[1] = uint8_t((itemVoice << 6) | dots);
      StoreConverted(amend, voiceChange);
      // The second rest replaces nothing, so the length of the item being replaced is zero.
      OrigBytes = 0;
      int dpi = openScan.dpi;
      if (dpi <= 0 && CurrentPage >= 1 && CurrentPage <= kMaxPages) dpi = PageList[CurrentPage - 1].dpi;
      pagedatax1 += dpi / 4;
      pagedatax2 += dpi / 4;
      editBlock = b = edrestBlock;
      b[0] = 117;
      b[1] = uint8_t((itemVoice << 6) | dots);
      InsertBefore = false;
      updateEditor(false, true, g_UndoStorageRequired, OneSelected(), false);
      skipFinal = true;
    } else {
      b[0] = uint8_t((D << 4) | 5 | (same << 7));
      b[1] = uint8_t(dots | (A << 2) | (itemVoice << 6));
      StoreConverted(amend, voiceChange);
    }
    kind = 5;
  }
  b = editBlock;
  if (!skipFinal) {
    if (kind == 4) ApplyChord(b, code, toggle, D, dots, tablature);
    else ApplyRest(b, code, toggle, D);
    // Splitting works on the chord before the store, joining on the page after it. A new chord has
    // nothing to split from.
    if (kind == 4 && voiceChange && amend) handleNoteVoiceChange_NoteSplitting();
    updateEditor(amend, voiceChange, g_UndoStorageRequired, OneSelected(), false);
    if (kind == 4 && voiceChange) handleNoteVoiceChange_NoteJoining();
    OrigBytes = EditBlockLength();
  }
  // The tie comes last because its insertion or removal shifts the chord's index and needs the
  // chord already stored. The kind is tested again since the calls above may have changed the edit
  // block.
  if ((code == 29 || (code == -1 && Lit(29))) && kind == 4 && editBlock &&
      (editBlock[0] & 7) == 4)
    ToggleTie();
}

void DoCavEdit(int mode, int n) {
  // Voice buttons 5-9 keep code -2, which matches no button, so they change nothing but the voice.
  // Button 13 reads grid entry 3 of the current page.
  if (n <= 4 || n == 10) return;
  const bool voiceChange = n <= 9;
  int code = -2;
  if (n > 9) {
    if (n - 10 >= CavGridSize) return;
    code = CavGridCode(CurrCavGrid, n - 10);
  }
  if (nedmults > 0) {
    const int hover = selrectn;
    const int keep = editrectn;
    // One snapshot covers the whole selection. The flag is then off, so the stores in the loop
    // take none of their own.
    updateUndoBuffer();
    editrectn = keep;
    g_UndoStorageRequired = false;
    MultSelAdjustment = 0;
    int guard = 0;
    // The list can grow or shrink while it is walked, as ties come and go, so the guard bounds the
    // number of passes.
    for (int i = 0; i < nedmults && i < kMaxMultiSelect && guard < 4 * kMaxMultiSelect; ++guard) {
      const int edited = editmultn[i];
      if (edited >= 0) {
        selrectn = edited;
        selectAllNotesInChord();
        if (seteditBlock()) applyEditing(true, voiceChange, code, true);
      }
      // If entry 1 went while entry 2 was edited, next is 3 - 1 = 2, where the following item now
      // stands. The max below makes a voided entry advance by at least one.
      int next = i + 1;
      if (MultSelAdjustment != 0 && !(next < nedmults && editmultn[next] == edited))
        next += MultSelAdjustment;
      MultSelAdjustment = 0;
      i = std::max(next, i + (edited < 0 ? 1 : 0));
      if (i < 0) i = 0;
    }
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) {
      const int e = editmultn[i];
      if (e >= 0 && e < ndrawn) recalcSlursTiesText(drawndata[e].stave, drawndata[e].dstave);
    }
    selrectn = hover;
    editrectn = -1;
    Buttons().menuicon = 0;
    removeDeletedSelections();
    // If only one entry is left it becomes the ordinary edit item, and the multi-selection ends.
    if (nedmults == 1) {
      editrectn = selrectn = editmultn[0];
      nedmults = 0;
      seteditBlock();
    }
    EditorUpdateOutImage();
    storePageData(false, true, nullptr);
    EditorSetSaved(false);
    placeobject = false;
    currUndoStored = false;
    EditorRedrawWholeScore();
    return;
  }
  if (editrectn >= 0) {
    // Cleared again afterwards because applyEditing may return without storing, and the request
    // must not reach a later edit.
    g_UndoStorageRequired = true;
    applyEditing(true, voiceChange, code, false);
    g_UndoStorageRequired = false;
    placeobject = false;
    return;
  }
  PlaceObject();
  CavAdjust = true;
  CavMode = mode;
  CavCreate = false;
}

void setCavKeypad() {
  bool on[kCavCodes];
  std::fill(CavButtOn, CavButtOn + kCavCodes, false);
  ClearCavButts();
  if (nedmults > 1) {
    bool first = true;
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i) {
      const int e = editmultn[i];
      const uint8_t* p = ItemOf(e);
      if (!p || ((p[0] & 7) != 4 && (p[0] & 7) != 5)) continue;
      CodesOf(p, SlotOf(e), e, true, on);
      // The first chord or rest sets the flags and each later one can only remove some: a dotted
      // and an undotted chord of equal value keep the value lit and lose the dot.
      for (int c = 0; c < kCavCodes; ++c) CavButtOn[c] = first ? on[c] : CavButtOn[c] && on[c];
      first = false;
    }
  } else if (editrectn >= 0 && editBlock && ItemOf(editrectn)) {
    const int kind = editBlock[0] & 7;
    if (kind == 4 || kind == 5 || kind == 6) {
      const int v = kind == 4 ? (editBlock[4] >> 3) & 3
                    : kind == 5 ? (editBlock[1] >> 6) & 3 : (editBlock[2] >> 6) & 3;
      SetCavPalVoice(v);
    }
    if (kind == 4 || kind == 5) {
      CodesOf(editBlock, SlotOf(editrectn), editrectn, false, on);
      std::copy(on, on + kCavCodes, CavButtOn);
    }
  }
  // Called after CavButtOn is complete, since the page is drawn from it.
  if (g_KeypadWindows.showPage) g_KeypadWindows.showPage(CurrCavGrid < 0 ? 0 : CurrCavGrid);
  // With nothing selected this also ends placing, so a caller that wants placing must start it
  // after this call.
  if (editrectn < 0 && nedmults == 0) {
    SetCavPalVoice(0);
    placeobject = false;
  }
}

void ClearCavButts() {
  if (g_KeypadWindows.releaseGrid) g_KeypadWindows.releaseGrid();
}

void SetCavPalVoice(int v) {
  if (v < 0 || v > 3) return;
  const int old = CavVoice;
  // Set before the hook, which draws the buttons from it.
  CavVoice = v;
  if (g_KeypadWindows.voiceShown) g_KeypadWindows.voiceShown(old);
}

void KeypadStopPlacing() {
  placeobject = false;
  CavAdjust = false;
  CavCreate = false;
  if (g_EditorWindows.setOutputPtr) g_EditorWindows.setOutputPtr();
}

// While placing, Escape leaves the selection alone; a second press drops it. The keypad is lit
// last because it reads the selection left over.
void KeypadEscape() {
  if (placeobject) {
    KeypadStopPlacing();
  } else {
    clearSelection();
    Buttons().menuicon = 0;
    EditorRedrawWholeScore();
  }
  setCavKeypad();
}

void KeypadStartPlacing(int page) {
  PlaceObject();
  CavAdjust = true;
  CavMode = page;
  CavCreate = false;
}

int KeypadSelection() {
  if (nedmults > 1) return 2;
  // A list with a single entry counts as one object even when there is no edit item.
  return editrectn >= 0 || nedmults == 1 ? 1 : 0;
}
