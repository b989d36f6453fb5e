/*
 * Writes the edit block into the page's item streams and keeps the drawn-object table, rectangles,
 * stave ranges, page starts and held selection in step. EditorAmend, EditorAdd and EditorDel each
 * change one stave: they check, respell notes after a key change, adjust the tables and then move
 * the bytes. updateEditorM and updateEditorMDel repeat such a change on the staves that have a
 * matching place, found by line, bar and rank or by horizontal position, and then finish the page.
 * While a multi-selection exists, the stave redraws and that finishing are skipped.
 */
#include "editor/StoreEdit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "document/transpose/Transpose.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/HitTests.h"
#include "platform/Msgs.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

namespace editstore {

bool Grow(int s, int growth) {
  if (growth <= 0) return true;
  if (MoreManMemQuiet(s, std::max(growth, 4))) return true;
  Msgs_Report(0, 434);
  return false;
}

// The caller must have made room through Grow. An insertion passes oldLength 0, a deletion
// newLength 0 with null bytes. In a stream of 100 bytes, replacing 4 bytes at 40 by 6 moves the 56
// bytes from 44 up to 46 and leaves the length at 102; MovePageStarts gets the same difference of
// 2.
void ReplaceBytes(int s, int32_t o, int oldLength, const uint8_t* bytes, int newLength) {
  uint8_t* a = manuscriptArea[s];
  const int32_t length = manuscriptPtr[s];
  const int delta = newLength - oldLength;
  std::memmove(a + o + newLength, a + o + oldLength, size_t(length - o - oldLength));
  if (newLength > 0) std::memcpy(a + o, bytes, size_t(newLength));
  manuscriptPtr[s] = length + delta;
  MovePageStarts(s, CurrentPage, delta);
}

bool PageFull() {
  if (ndrawn < kMaxDrawn && openScan.nObjRects < kMaxDrawn) return false;
  Msgs_Report(0, 435);
  return true;
}

namespace {

// The single indices move only when above n, so one equal to n now names the inserted object; a
// list entry equal to n moves up with the object it named. With n = 5, an editrectn of 5 stays
// while an entry of 5 becomes 6.
void RaiseHeld(int n) {
  if (editrectn > n) ++editrectn;
  if (selrectn > n) ++selrectn;
  for (int i = 0; i < nedmults; ++i)
    if (editmultn[i] >= n) ++editmultn[i];
}

void LowerHeld(int n) {
  if (editrectn > n) --editrectn;
  if (selrectn > n) --selrectn;
  for (int i = 0; i < nedmults; ++i) {
    // A deleted entry is marked rather than removed, which leaves it for removeDeletedSelections;
    // a single index equal to n stays unchanged.
    if (editmultn[i] == n) editmultn[i] = -1;
    else if (editmultn[i] > n) --editmultn[i];
  }
}

}  // namespace

void InsertObject(int n, int s, int32_t o, int length, int ds, int x1, int x2, int y1, int y2) {
  const int count = std::min(int(ndrawn), kMaxDrawn - 1);
  // Runs from the top down so that no entry is overwritten before it is copied: with 10 objects
  // and n = 4, entries 9 to 4 move to 10 to 5. Those of the same slot at or past o also get the
  // offset they will have once ReplaceBytes has inserted the item.
  for (int i = count; i > n; --i) {
    drawndata[i] = drawndata[i - 1];
    if (drawndata[i].stave == s && drawndata[i].offset >= o) drawndata[i].offset += length;
  }
  DrawnEntry e;
  e.stave = s;
  e.offset = o;
  // As the drawing numbers them: texts, page items and the items of an
  // invisible stave lie on no drawn stave.
  const bool onNone = s == 0 || InvisibleStave[s] || (editBlock && (editBlock[0] & 7) == 7);
  e.dstave = onNone ? -1 : ds;
  drawndata[n] = e;
  ndrawn = int16_t(count + 1);
  if (n <= openScan.nObjRects) {
    const int rects = std::min(int(openScan.nObjRects), kMaxDrawn - 1);
    for (int i = rects; i > n; --i) {
      openScan.objRects[i] = openScan.objRects[i - 1];
      openScan.objConfidence[i] = openScan.objConfidence[i - 1];
    }
    openScan.objRects[n] = ObjRect{int16_t(x1), int16_t(x2), int16_t(y1), int16_t(y2)};
    openScan.objConfidence[n] = 1.0f;
    openScan.nObjRects = int16_t(rects + 1);
  }
  if (ds >= 0)
    for (int k = ds; k < ndstaves && k < kDrawnStaveEntries; ++k) {
      // Stave ds gains one object, so dstaven rises for it and each later stave, while dstaveptr
      // rises just for the later ones, whose ranges shift as a whole.
      ++dstaven[k];
      if (k > ds) ++dstaveptr[k];
    }
  RaiseHeld(n);
}

void RemoveObject(int n, int s, int32_t o, int length, int ds) {
  for (int i = n; i + 1 < ndrawn; ++i) {
    drawndata[i] = drawndata[i + 1];
    if (drawndata[i].stave == s && drawndata[i].offset >= o) drawndata[i].offset -= length;
  }
  --ndrawn;
  if (n < openScan.nObjRects) {
    for (int i = n; i + 1 < openScan.nObjRects; ++i) {
      openScan.objRects[i] = openScan.objRects[i + 1];
      openScan.objConfidence[i] = openScan.objConfidence[i + 1];
    }
    --openScan.nObjRects;
  }
  if (ds >= 0)
    for (int k = ds; k < ndstaves && k < kDrawnStaveEntries; ++k) {
      --dstaven[k];
      if (k > ds) --dstaveptr[k];
    }
  LowerHeld(n);
}

void MoveLaterOffsets(int n, int s, int delta) {
  for (int i = n + 1; i < ndrawn; ++i)
    if (drawndata[i].stave == s && drawndata[i].offset > drawndata[n].offset)
      drawndata[i].offset += delta;
}

// Returns 0 for an unusable slot. The stream walks stop at a length of 0 or less, which also keeps
// them from looping forever.
int LengthAt(int s, int32_t o) {
  if (s < 0 || s >= kPageSlots || !manuscriptArea[s]) return 0;
  return ItemLengthAt(manuscriptArea[s], manuscriptPtr[s], o, CurrentScoreVersion.load());
}

int DrawnStaveOf(int n) {
  if (n < 0) return -1;
  const int ds = getdstave(n);
  return ds >= 0 && ds < ndstaves && ds < kDrawnStaveEntries ? ds : -1;
}

bool InMultiSelection() { return nedmults > 0; }

void RedrawDrawnStave(int ds) {
  if (ds >= 0) CScoreRenderer::RedrawStaff(ds);
}

}  // namespace editstore

using namespace editstore;

namespace {

// The key of a key signature item as a signed count, sharps positive.
signed char KeyOf(uint8_t b) {
  // 0x3A gives 3 for three sharps, 0x32 gives -3 for three flats.
  const int count = (b >> 4) & 7;
  return static_cast<signed char>((b & 0x08) ? count : -count);
}

// With note pitches kept, the notes of slot s from `from` on keep their
// sounding pitch under the key signature `b` (bit 7: the key in force at
// `at`).
void RespellForKey(int s, int32_t at, int32_t from, uint8_t b) {
  if (!g_MaintainNotePitches) return;
  signed char key = KeyOf(b);
  if (b & 0x80) getClefAndKeysigAt(s, at, &key, nullptr, nullptr);
  convertStaveForTranspositionClefKeysig(s, from, true, kKeepInForce, kKeepInForce, kKeepInForce,
                                         key);
}

bool IsMarker(int s, int32_t o) {
  return o >= 0 && o < manuscriptPtr[s] && IsStructureMarker(manuscriptArea[s][o]);
}

bool UsableSlot(int s) { return s >= 0 && s < kPageSlots && manuscriptArea[s]; }

}  // namespace

bool EditorAmend(uint8_t*, int o, int s, int x1, int x2, int y1, int y2) {
  if (!UsableSlot(s) || !editBlock) return false;
  const int n = getrectn(s, o);
  if (n < 0 || IsMarker(s, o)) return false;
  const int ds = DrawnStaveOf(n);
  const int length = EditBlockLength();
  const int old = LengthAt(s, o);
  if (old <= 0) return false;
  const int delta = length - old;
  // The last check that can refuse: until it passes, neither the stream nor the tables have
  // changed.
  if (!Grow(s, delta)) return false;
  // Runs while the old bytes are still in place, because o + old points just past the item only
  // until ReplaceBytes moves the tail.
  if ((editBlock[0] & 7) == 2) RespellForKey(s, o, o + old, editBlock[0]);
  MoveLaterOffsets(n, s, delta);
  ReplaceBytes(s, o, old, editBlock, length);
  if (n < openScan.nObjRects)
    openScan.objRects[n] = ObjRect{int16_t(x1), int16_t(x2), int16_t(y1), int16_t(y2)};
  if (!InMultiSelection()) RedrawDrawnStave(ds);
  return true;
}

bool EditorAdd(uint8_t*, int o, int s, int n, int x1, int x2, int y1, int y2, bool after) {
  if (!UsableSlot(s) || !editBlock || n < 0 || n > ndrawn) return false;
  if (o < 0 || o >= manuscriptPtr[s]) return false;
  if (PageFull()) return false;
  // An object added after the last one of its line belongs to the stave of object n - 1; object n,
  // if there is one, may lie on another stave.
  const int ds = DrawnStaveOf(after ? n - 1 : n);
  const int length = EditBlockLength();
  if (!Grow(s, length)) return false;
  // The new item is not in the stream yet, so the notes it will govern begin at o itself.
  if ((editBlock[0] & 7) == 2 && !(editBlock[0] & 0x80)) RespellForKey(s, o, o, editBlock[0]);
  InsertObject(n, s, o, length, ds, x1, x2, y1, y2);
  ReplaceBytes(s, o, 0, editBlock, length);
  if (!InMultiSelection()) RedrawDrawnStave(ds);
  return true;
}

bool EditorDel(uint8_t*, int o, int s) {
  if (!UsableSlot(s)) return false;
  const int n = getrectn(s, o);
  if (n < 0 || IsMarker(s, o)) return false;
  // Stave and length are read first: after RemoveObject, n no longer names this object, and after
  // ReplaceBytes the item's bytes are gone.
  const int ds = DrawnStaveOf(n);
  const int length = LengthAt(s, o);
  if (length <= 0) return false;
  const uint8_t b = manuscriptArea[s][o];
  if ((b & 7) == 2 && !(b & 0x80) && g_MaintainNotePitches) {
    signed char key = 0;
    // Without this signature the notes behind it fall under the key in force at o, so they are
    // respelled for that one.
    getClefAndKeysigAt(s, o, &key, nullptr, nullptr);
    convertStaveForTranspositionClefKeysig(s, o + length, true, kKeepInForce, kKeepInForce,
                                           kKeepInForce, key);
  }
  RemoveObject(n, s, o, length, ds);
  ReplaceBytes(s, o, length, nullptr, 0);
  if (!InMultiSelection()) RedrawDrawnStave(ds);
  return true;
}

namespace {

// Where the selected item lies on its page: line, bar within the line, and
// rank among the items of its kind in the bar.
struct Place {
  int line = 0, bar = 0, rank = 1;
};

// The kinds the drivers carry: barlines (not the stream markers), key
// signatures, time signatures that are not deleted.
bool SameKind(const uint8_t* p, int kind) {
  if ((p[0] & 7) != kind) return false;
  if (kind == 0) return !(p[0] & 0x80);
  if (kind == 3) return !(p[1] & 0x80);
  return kind == 2;
}

int32_t PageStart(int s) {
  return CurrentPage >= 1 && CurrentPage <= kMaxPages ? PagePtr[CurrentPage - 1][s] : 0;
}

int32_t PageEnd(int s) {
  return CurrentPage >= 1 && CurrentPage < NumPages && CurrentPage < kMaxPages
             ? PagePtr[CurrentPage][s]
             : manuscriptPtr[s];
}

// Walks the page up to o and counts lines, kind 0 items since the line start, and same-kind items
// since the last of those. A key signature behind two barlines and one other key signature of its
// bar gets bar 2, rank 2; the third barline of a line also gets bar 2, with rank 1.
Place PlaceOf(int s, int32_t o, int kind) {
  Place p;
  const uint8_t* a = manuscriptArea[s];
  for (int32_t at = PageStart(s); at < o;) {
    const int n = LengthAt(s, at);
    if (n <= 0) break;
    if (a[at] == kEndOfLine) {
      ++p.line;
      p.bar = 0;
      p.rank = 1;
    } else if ((a[at] & 7) == 0) {
      ++p.bar;
      p.rank = 1;
    } else if (kind != 0 && SameKind(a + at, kind)) {
      ++p.rank;
    }
    at += n;
  }
  return p;
}

// The item of slot k at the same line, bar and rank; -1 none.
int32_t MatchIn(int k, const Place& place, int kind) {
  const uint8_t* a = manuscriptArea[k];
  int line = 0, bar = 0, rank = 0;
  for (int32_t at = PageStart(k), end = PageEnd(k); at < end;) {
    const int n = LengthAt(k, at);
    if (n <= 0) break;
    if (a[at] == kEndOfLine) {
      if (++line > place.line) break;
      bar = rank = 0;
    } else {
      // The item is compared before it is counted as a barline, so a barline is found under the
      // number of barlines before it, just as PlaceOf numbers it. The kind test must come first
      // because rank counts only items of that kind.
      if (SameKind(a + at, kind) && ++rank == place.rank && line == place.line &&
          bar == place.bar)
        return at;
      if ((a[at] & 7) == 0) {
        ++bar;
        rank = 0;
      }
    }
    at += n;
  }
  return -1;
}

// The stave of the page nearest a rectangle's middle (rows), -1 none.
int StaveNear(int n) {
  if (n < 0 || n >= openScan.nObjRects || pagenstaves <= 0) return -1;
  const ObjRect& r = openScan.objRects[n];
  const int y = (r.y1 + r.y2) / 2;
  int best = -1, distance = 1 << 30;
  for (int i = 0; i < pagenstaves && i < kPageRecordStaves; ++i) {
    const StaveData& d = pagestaves[i];
    // Inside a stave the distance is 0, and on a tie the earlier stave wins. A middle at 150 is 10
    // away from a stave spanning 100 to 140 and 30 away from one starting at 180.
    const int away = y < d.top ? d.top - y : y > d.bottom ? y - d.bottom : 0;
    if (away < distance) {
      distance = away;
      best = i;
    }
  }
  return best;
}

// The selected rectangle moved from page stave `a` (the selected object's)
// to the stave of object `to`, following the selected stave's slope.
void MovedRect(int a, int to, int* x1, int* x2, int* y1, int* y2) {
  *x1 = pagedatax1;
  *x2 = pagedatax2;
  *y1 = pagedatay1;
  *y2 = pagedatay2;
  const int b = StaveNear(to);
  if (a < 0 || b < 0) return;
  const int dy = pagestaves[b].top - pagestaves[a].top;
  // With tops at 400 and 800 and a spare of 64, the rectangle goes down by 400 and left by 400 *
  // 64 / 4096 = 6.25, cut to 6.
  const int dx = (pagestaves[a].top - pagestaves[b].top) * pagestaves[a].spare / 4096;
  *x1 += dx;
  *x2 += dx;
  *y1 += dy;
  *y2 += dy;
}

int StaveCount() {
  const int n = openScan.nScoreStaves > 0 ? openScan.nScoreStaves : ScoreSlotCount();
  return std::min(n, kPageSlots);
}

// The end of a driver's work outside a multi-selection.
void FinishDriver(bool wholeRedraw) {
  if (InMultiSelection()) return;
  storePageData(false, true, nullptr);
  if (wholeRedraw && DrawBeatCount) EditorRedrawWholeScore();
  EditorSetSaved(false);
  EditorUpdateEditedFlag(CurrentPage);
  currUndoStored = false;
}

// The insertion point of slot k on line `line` for x `placeposx`: its
// offset, its drawn-object index and whether it follows the line's last
// object. False when the stave takes nothing.
bool InsertionIn(int k, int line, int32_t* at, int* index, bool* after) {
  const uint8_t* a = manuscriptArea[k];
  const int32_t end = PageEnd(k);
  int32_t o = PageStart(k);
  for (int passed = 0; passed < line && o < end;) {
    const int n = LengthAt(k, o);
    if (n <= 0) return false;
    if (a[o] == kEndOfLine) ++passed;
    o += n;
  }
  const int32_t lineStart = o;
  const auto rectX = [](int r) { return r >= 0 && r < openScan.nObjRects ? openScan.objRects[r].x1 : -1; };
  int32_t point = -1;
  bool lastLeft = false;
  for (; o < end; o += LengthAt(k, o)) {
    if (LengthAt(k, o) <= 0) return false;
    if (a[o] == kEndOfLine) break;
    const int kind = a[o] & 7;
    if (kind == 6 || kind == 7) continue;
    const int r = getrectn(k, o);
    const int x = rectX(r);
    if (r >= 0 && x >= 0 && x > placeposx) {
      point = o;
      break;
    }
    lastLeft = r >= 0 && x >= 0;
  }
  if (o >= end) return false;
  if (point < 0) {
    if (!lastLeft) return false;
    point = o;
  }
  // Never inside a group sounding together, nor between a note and its texts.
  while (point < end && a[point] != kEndOfLine) {
    const uint8_t* p = a + point;
    const int kind = p[0] & 7;
    const bool with = kind == 7 || (kind == 4 && (p[1] & 1)) ||
                      (kind == 5 && !(p[0] & 0x08) && (p[0] & 0x80));
    if (!with) break;
    point += LengthAt(k, point);
  }
  *after = point >= end || a[point] == kEndOfLine;
  *at = point;
  int before = -1, from = -1;
  for (int32_t q = lineStart; q < end && a[q] != kEndOfLine; q += LengthAt(k, q)) {
    if (LengthAt(k, q) <= 0) break;
    const int r = getrectn(k, q);
    if (r < 0) continue;
    if (q < point) before = std::max(before, r);
    else if (from < 0) from = r;
  }
  *index = before >= 0 ? before + 1 : from;
  // Index 0 is refused as well, because updateEditorM goes on to use object n - 1.
  return *index > 0;
}

}  // namespace

void updateEditorM(bool amend, bool insertedBefore) {
  if (!editBlock || editrectn < 0) return;
  const int kind = editBlock[0] & 7;
  // For an insertion that is not before the selected item, the reference is the object preceding
  // editrectn: with editrectn 8 it is object 7, whose end gives the offset used below.
  const int selected = amend || insertedBefore ? editrectn : editrectn - 1;
  if (selected < 0 || selected >= ndrawn) return;
  const int s = drawndata[selected].stave;
  if (!UsableSlot(s)) return;
  int32_t o = drawndata[selected].offset;
  const uint8_t firstByte = manuscriptArea[s][o];
  const int from = StaveNear(selected);
  const int length = EditBlockLength();
  if (amend) {
    const Place place = PlaceOf(s, o, kind);
    int32_t targets[kPageSlots];
    // Every stave's room first: a failure leaves every stave as it was.
    for (int k = 1; k < StaveCount(); ++k) {
      targets[k] = UsableSlot(k) ? MatchIn(k, place, kind) : -1;
      if (targets[k] >= 0 && getrectn(k, targets[k]) < 0) targets[k] = -1;
      if (targets[k] >= 0 && !Grow(k, length - LengthAt(k, targets[k]))) return;
    }
    // The offsets found above stay valid, since amending one slot moves bytes in that slot's
    // stream only.
    for (int k = 1; k < StaveCount(); ++k) {
      if (targets[k] < 0) continue;
      int x1, x2, y1, y2;
      MovedRect(from, getrectn(k, targets[k]), &x1, &x2, &y1, &y2);
      EditorAmend(nullptr, targets[k], k, x1, x2, y1, y2);
    }
  } else {
    if (!insertedBefore) o += LengthAt(s, o);
    const int line = PlaceOf(s, o, kind).line;
    bool takes[kPageSlots] = {};
    int added = 0;
    for (int k = 1; k < StaveCount(); ++k) {
      int32_t at = 0;
      int n = 0;
      bool after = false;
      takes[k] = UsableSlot(k) && !(kind == 2 && TabStave[k]) && InsertionIn(k, line, &at, &n, &after);
      if (!takes[k]) continue;
      ++added;
      if (!Grow(k, length)) return;
    }
    // Checked for all staves together, as EditorAdd would otherwise stop partway with some staves
    // already changed.
    if (ndrawn + added > kMaxDrawn || openScan.nObjRects + added > kMaxDrawn) {
      Msgs_Report(0, 435);
      return;
    }
    for (int k = 1; k < StaveCount(); ++k) {
      int32_t at = 0;
      int n = 0;
      bool after = false;
      // Looked up again, because each EditorAdd raises the indices of the objects behind it: an
      // index of 14 from the first pass is 15 once an earlier stave has gained an item.
      if (!takes[k] || !InsertionIn(k, line, &at, &n, &after)) continue;
      int x1, x2, y1, y2;
      MovedRect(from, n - 1, &x1, &x2, &y1, &y2);
      EditorAdd(nullptr, at, k, n, x1, x2, y1, y2, after);
    }
  }
  FinishDriver((firstByte & 7) != 0);
}

void updateEditorMDel() {
  if (editrectn < 0 || editrectn >= ndrawn) return;
  const int s = drawndata[editrectn].stave;
  if (!UsableSlot(s)) return;
  const int32_t o = drawndata[editrectn].offset;
  if (LengthAt(s, o) <= 0) return;
  const int kind = manuscriptArea[s][o] & 7;
  // Worked out before the loop, because the selected stave is normally among those edited and
  // loses its own item there.
  const Place place = PlaceOf(s, o, kind);
  for (int k = 1; k < StaveCount(); ++k) {
    if (!UsableSlot(k)) continue;
    const int32_t at = MatchIn(k, place, kind);
    if (at >= 0 && getrectn(k, at) >= 0) EditorDel(manuscriptArea[k], at, k);
  }
  FinishDriver(true);
}
