/*
 * Attaches tuplets to chords and rests, and switches the brackets of those already in the score. A
 * request becomes a five-byte template in edgroupingBlock; with a single selection it goes on to
 * AddTupletToNote, otherwise the selection is dropped and the template is handed to pointer
 * placement. Attaching first scans the drawn objects backwards and forwards, so that a new tuplet
 * neither nests in nor runs into another of its voice, then stores the item through updateEditor.
 * That call works on shared editor state set just before it; the selection and edit block are put
 * back on the chord afterwards.
 */
#include "editor/Tuplets.h"

#include <algorithm>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/CreateText.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "platform/Msgs.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/TupletDuration.h"

using namespace create;

namespace {

constexpr uint8_t kTuplet = 134;

bool IsTuplet(const uint8_t* p) { return p && p[0] == kTuplet; }
bool IsBarline(const uint8_t* p) { return p && (p[0] & 7) == kItemBarline; }

// The written duration a chord or single rest of voice v (or voice 2, which
// counts for every voice) adds; 0 for anything else.
int Counted(const uint8_t* p, int v) {
  const int d = WrittenDuration(p);
  if (d < 0) return 0;
  const int voice = VoiceOf(p);
  return voice == v || voice == 2 ? d : 0;
}

}  // namespace

bool NestingTuplet(int n, int v) {
  if (n <= 0 || n > ndrawn) return false;
  // n may equal ndrawn, one past the last object; the stave is then taken from the object before
  // it.
  const int slot = n < ndrawn ? drawndata[n].stave : drawndata[n - 1].stave;
  int t = -1;
  for (int i = n - 1; i >= 0; --i) {
    if (drawndata[i].stave != slot) return false;
    const uint8_t* p = DrawnItem(i);
    if (!p || IsBarline(p)) return false;
    // The nearest earlier tuplet of the voice decides; those before it are not looked at.
    if (IsTuplet(p) && VoiceOf(p) == v) {
      t = i;
      break;
    }
  }
  if (t < 0) return false;
  const uint8_t* tuplet = DrawnItem(t);
  // The span counts written durations: n units of byte 4 plus one. With unit 64 and n = 3 it is
  // 192; two notes of 64 before the object give 128, so it is still inside, while a third reaches
  // 192 and closes the tuplet.
  const int span = (tuplet[4] + 1) * (tuplet[3] & 127);
  int sum = 0;
  for (int i = t; i < n; ++i) {
    const uint8_t* p = DrawnItem(i);
    if (p) sum += Counted(p, v);
    if (sum >= span) return false;
  }
  return true;
}

bool OverlappingTuplet(int n, int v, int length) {
  if (n < 0 || n >= ndrawn) return false;
  const int slot = drawndata[n].stave;
  int total = 0;
  for (int i = n; i < ndrawn && drawndata[i].stave == slot; ++i) {
    const uint8_t* p = DrawnItem(i);
    if (!p) continue;
    if (IsBarline(p)) return false;
    // Tested before the count, so a tuplet met while the total is still short overlaps, while one
    // right after the last covered note is not reached. For length 192, the third note of 64 ends
    // the scan with false.
    if (IsTuplet(p) && VoiceOf(p) == v) return true;
    const int d = Counted(p, v);
    if (d > 0) {
      total += d;
      if (total >= length) return false;
    }
  }
  return false;
}

void AddTupletToNote(uint8_t* tuplet, const uint8_t* item) {
  if (editrectn < 0 || !tuplet || !item) return;
  const int d = WrittenDuration(item);
  if (d < 0) return;
  const int n = tuplet[3] & 127;
  if (n < 2) return;
  const int c = VoiceOf(item);
  const bool multi = nedmults > 0;
  if (NestingTuplet(editrectn, c)) {
    if (!multi) Msgs_Report(0, kMsgTupletNested);
    return;
  }
  // Byte 4 stores the unit less one, so 256 is the largest that fits.
  const int unit = std::clamp(d, 1, 256);
  const int length = unit * n;
  if (OverlappingTuplet(editrectn, c, length)) {
    if (!multi) Msgs_Report(0, kMsgTupletOverlaps);
    return;
  }
  // The template may be the very block filled in below, so its bytes are kept and put back at the
  // end for the next use.
  uint8_t original[5];
  std::memcpy(original, tuplet, 5);
  const int m = tuplet[4];
  // With m given the total is m units: 3 in the time of 2 on unit 64 is 192 * 2 / 3 = 128. The cap
  // is 14 bits because the top two bits of byte 2 hold the voice; a total of 300 in voice 1 is
  // stored as 44 and 65.
  const int total = std::min(m ? length * m / n : TupletDuration(n, length), 0x3FFF);
  uint8_t* b = edgroupingBlock;
  if (b != tuplet) std::memcpy(b, tuplet, 5);
  b[1] = uint8_t(total);
  b[2] = uint8_t(total / 256 + 64 * c);
  b[4] = uint8_t(unit - 1);
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  DrawnRect(editrectn, &x1, &x2, &y1, &y2);
  InsertBefore = true;
  const int y = c == 1 || c == 3 ? y2 : y1;
  pagedatax1 = x1;
  pagedatax2 = x2;
  pagedatay1 = pagedatay2 = y;
  editBlock = b;
  editMode = kItemGroup;
  OrigBytes = 0;
  const int before = ndrawn;
  updateEditor(false, false, !g_PastingObject && !SnapshotTaken(), true, false);
  // A changed object count is what shows that the tuplet was stored.
  const bool stored = ndrawn != before;
  if (stored) {
    OrigBytes = 5;
    if (multi && nedmults < kMaxMultiSelect) editmultn[nedmults++] = int16_t(editrectn);
  }
  std::memcpy(tuplet, original, 5);
  if (b != tuplet) std::memcpy(b, original, 5);
  // The new tuplet took the chord's index, so the chord is now one further on.
  selrectn = stored ? editrectn + 1 : editrectn;
  if (seteditBlock()) OrigBytes = EditBlockLength();
}

void CreateQuickTuplet(int n, int m, bool bracket) {
  if (n < 2 || n > 127) return;
  const uint8_t t[5] = {kTuplet, 0, 0, uint8_t(n + (bracket ? 128 : 0)), uint8_t(m)};
  // Bytes 1 and 2 stay zero until the tuplet is attached, when its length and voice are known.
  std::memcpy(edgroupingBlock, t, 5);
  const uint8_t* item = DrawnItem(editrectn);
  if (!item) return;
  AddTupletToNote(edgroupingBlock, item);
}

void CreateTuplet(int n, int m, bool bracket) {
  if (editrectn >= 0 && nedmults <= 1) {
    AttachAsOneStep([&] { CreateQuickTuplet(n, m, bracket); });
    return;
  }
  if (n < 2 || n > 127 || m < 0 || m > 126) {
    Msgs_Report(0, kMsgTupletNumbers);
    return;
  }
  if (editrectn >= 0 || nedmults > 0) {
    editrectn = -1;
    nedmults = 0;
    EditorRedrawWholeScore();
  }
  const uint8_t t[5] = {kTuplet, 0, 0, uint8_t(n + (bracket ? 128 : 0)), uint8_t(m)};
  std::memcpy(edgroupingBlock, t, 5);
  editBlock = edgroupingBlock;
  editMode = kItemGroup;
  executeObjectEdit();
}

void applyTupletFormat(bool bracket) {
  const int version = CurrentScoreVersion.load();
  const int slots = std::clamp(openScan.nScoreStaves, 0, kManSlots);
  bool any = false;
  // A read-only pass that stops at the first differing bracket bit, so an undo step is taken only
  // when something will change.
  for (int s = 0; s < slots && !any; ++s) {
    const uint8_t* a = manuscriptArea[s];
    for (int32_t at = 0; a && at < manuscriptPtr[s];) {
      const int len = ItemLengthAt(a, manuscriptPtr[s], at, version);
      if (len <= 0 || a[at] == kEndOfScore) break;
      if ((a[at] == 6 || a[at] == kTuplet) && bool(a[at + 3] & 0x80) != bracket) {
        any = true;
        break;
      }
      at += len;
    }
  }
  // A score whose brackets are already so is not changed.
  if (!any) {
    EditorRedrawWholeScore();
    return;
  }
  // The selected index is put back after the undo store, whatever that call does to it.
  const int keep = editrectn;
  updateUndoBuffer();
  editrectn = keep;
  for (int s = 0; s < slots; ++s) {
    uint8_t* a = manuscriptArea[s];
    for (int32_t at = 0; a && at < manuscriptPtr[s];) {
      const int len = ItemLengthAt(a, manuscriptPtr[s], at, version);
      if (len <= 0 || a[at] == kEndOfScore) break;
      if (a[at] == 6 || a[at] == kTuplet) {
        // Only bit 7 changes, since the low seven bits are n. The item keeps its length, so no
        // offset has to follow.
        if (bracket) a[at + 3] = uint8_t(a[at + 3] | 0x80);
        else a[at + 3] = uint8_t(a[at + 3] & 0x7F);
      }
      at += len;
    }
  }
  EditorSetSaved(false);
  currUndoStored = false;
  EditorRedrawWholeScore();
}
