#include "editor/ObjectDrags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/UndoRing.h"
#include "document/StaveChannels.h"
#include "editor/AfterEdit.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/HitTests.h"
#include "editor/ItemMoves.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "platform/WindowLayer.h"
#include "rendering/DragSegments.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

int16_t g_DragBoundary[4] = {0, 0, 16384, 16384};
bool g_MovingObjectX = false, g_MovingObjectY = false;
DragPoint g_OrigCursorPos, g_OrigDragOffset, g_OrigNoteOffset;
int g_MovingObjectWidth = 0, g_MovingObjectHeight = 0;
int16_t g_OrigRedrawRect[4] = {0, 0, 0, 0};
int DragClickLine = 0;
bool ObjectDragging = false;

namespace {

enum { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };
constexpr int kNoLimitLow = 0, kNoLimitHigh = 16384;
// Window units the pointer travels before movement starts on an axis.
constexpr int kMoveThreshold = 17;

// A page text's stored position at the drag start, and a hairpin's end
// height and length.
DragPoint g_origPagePos;
int g_origEndHeight = 0, g_origLength = 0, g_origBars = 1;
// A tick of this drag stored the edit item.
bool g_dragStored = false;

int Version() { return CurrentScoreVersion.load() >= 3 ? 1 : 0; }

int MiscCode(const uint8_t* item) { return item[0] >> 3; }
int GroupTypeOf(const uint8_t* item) { return (item[0] >> 3) & 15; }
bool IsGroup(const uint8_t* item) { return (item[0] & 7) == kItemGroup; }
bool IsText(const uint8_t* item) { return (item[0] & 7) == kItemMisc; }

bool IsPageText(int code) {
  return code == 5 || code == 6 || code == 7 || code == 8 || code == 17 || code == 20 || code == 25;
}
bool IsRelativeText(int code) {
  switch (code) {
    case 0: case 1: case 4: case 9: case 10: case 12: case 14:
    case 21: case 22: case 23: case 24:
      return true;
    default:
      return false;
  }
}
bool MovesTextX(int code) { return code == 9 || code == 10 || code == 12 || code == 14; }
bool IsHairpin(int code) { return code == kMiscCrescendo || code == kMiscDiminuendo; }

// Sign-magnitude bytes and words (bit 7, bit 15: negative).
int Signed8(uint8_t b) { return resolveNegativeFlag8(b); }
uint8_t Sm8(int v) {
  v = std::clamp(v, -127, 127);
  return uint8_t(v < 0 ? 0x80 | -v : v);
}
int Word(const uint8_t* p) { return p[0] | p[1] << 8; }
void PutWord(uint8_t* p, int v) {
  p[0] = uint8_t(v & 255);
  p[1] = uint8_t((v >> 8) & 255);
}

// Voice of a chord or a rest; -1 for items without one.
int VoiceOf(const uint8_t* item, int available) {
  if (!item) return -1;
  if ((item[0] & 7) == kItemChord && available > 4) return (item[4] >> 3) & 3;
  if ((item[0] & 7) == kItemRest && available > 1) return item[1] >> 6;
  return -1;
}

double StripZoom() {
  const double z = ShownPage().outimageZoom / 100;
  return z > 0 ? float(z) : 1.0;
}

int DocX(double wx) { return int(CScoreRenderer::WindowXToDocX(int(wx))); }
int DocY(double wy) { return int(CScoreRenderer::WindowYToDocY(int(wy))); }
double DocD(double d) { return d / CScoreRenderer::GetAbsoluteZoomFactor(); }

// Stored units of relative offsets (0.5 mm) and of page positions (0.2
// mm) for a pointer travel in document units. The travel over the strip's
// zoom is page-image pixels (the strip shows the scan at the score's scale:
// its zoom is 1200 / (dpi / 254 x the stave size) per cent), and those are
// 25.4 / dpi and 127 / dpi stored units: the inverses of the renderer's
// mm0_5topix and mm0_1topix at that zoom. Without the page's resolution
// the renderer's factors are used alone. (The reading task keeps factors
// of these names for the page it reads; they are not touched here.)
double RelativeUnits(double doc) {
  if (openScan.dpi > 0) return doc / StripZoom() * 25.4 / openScan.dpi;
  return mm0_5topix > 0 ? doc / mm0_5topix : doc;
}
double PageUnits(double doc) {
  if (openScan.dpi > 0) return doc / StripZoom() * 127.0 / openScan.dpi;
  return mm0_1topix > 0 ? doc / mm0_1topix : doc;
}

int ClampX(int x) { return std::clamp<int>(x, g_DragBoundary[kLeft], std::max(g_DragBoundary[kLeft], g_DragBoundary[kRight])); }
int ClampY(int y) { return std::clamp<int>(y, g_DragBoundary[kTop], std::max(g_DragBoundary[kTop], g_DragBoundary[kBottom])); }

void RedrawScore() {
  if (outputWin > 9) Window_ForceWholeRedraw(outputWin);
}

bool HaveEditItem() {
  return editBlock && editrectn >= 0 && editrectn < ndrawn && editrectn < kDrawnEntries;
}

// The slot and the cross-stave displacement of the edited chord.
int ChordSlot() { return drawndata[editrectn].stave; }
bool OnTab(int slot) { return slot >= 0 && slot < kPageSlots && TabStave[slot] != 0; }
int Strings(int slot) { return slot >= 0 && slot < kPageSlots ? int(StaveNumLines[slot]) : 0; }

int LineUnderPointer(int my) {
  const int slot = ChordSlot();
  return getNoteLine(0, my, slot, staffDispForCrossStaffNotes(editBlock, slot));
}

// The chord's notes sorted as the store keeps them, the chosen flags
// following their notes.
void SortChosenNotes(bool tab) {
  const int n = editBlock[0] >> 3;
  std::vector<std::pair<uint8_t, uint8_t>> notes;
  for (int i = 0; i < n && i < kSelectedNoteFlags; ++i) notes.push_back({editBlock[5 + i], selectedNote[i]});
  std::stable_sort(notes.begin(), notes.end(), [tab](const auto& a, const auto& b) {
    return tab ? (a.first >> 5) < (b.first >> 5) : (a.first & 31) < (b.first & 31);
  });
  for (size_t i = 0; i < notes.size(); ++i) {
    editBlock[5 + i] = notes[i].first;
    selectedNote[i] = notes[i].second;
  }
}

// Step 4 of a tick: the chosen notes move by the pointer's lines.
void MoveChordNotes() {
  const int slot = ChordSlot();
  const bool tab = OnTab(slot);
  const int n = std::min(editBlock[0] >> 3, kMaxChordNotes);
  const int low = tab ? 0 : 1, high = tab ? Strings(slot) - 1 : 31;
  int delta = currNLine - DragClickLine;
  for (int i = 0; i < n; ++i) {
    if (!selectedNote[i]) continue;
    const int p = tab ? editBlock[5 + i] >> 5 : editBlock[5 + i] & 31;
    if (p + delta > high) delta = high - p;
    if (p + delta < low) delta = low - p;
  }
  for (int i = 0; i < n; ++i) {
    if (!selectedNote[i]) continue;
    uint8_t& note = editBlock[5 + i];
    if (tab) {
      const int s = std::clamp((note >> 5) + delta, low, std::max(low, high));
      note = uint8_t((note & 31) | s << 5);
    } else {
      const int p = std::clamp((note & 31) + delta, low, high);
      note = uint8_t((note & ~31) | p);
    }
  }
  DragClickLine = currNLine;
  SortChosenNotes(tab);
}

// Step 1: the line under the pointer, refused when it is taken.
void FollowLine(int my, int previous) {
  const int slot = ChordSlot();
  const bool tab = OnTab(slot);
  const int low = tab ? 0 : 1, high = tab ? std::max(0, Strings(slot) - 1) : 31;
  currNLine = std::clamp(LineUnderPointer(my), low, high);
  const int n = std::min(editBlock[0] >> 3, kMaxChordNotes);
  int onLine = 0;
  bool chosenThere = false;
  for (int i = 0; i < n; ++i) {
    const int p = tab ? editBlock[5 + i] >> 5 : editBlock[5 + i] & 31;
    if (p != currNLine) continue;
    ++onLine;
    if (selectedNote[i]) chosenThere = true;
  }
  // A chosen note already on the line is the dragged one standing still.
  if (tab ? (onLine >= 1 && !chosenThere) : onLine >= 2) currNLine = previous;
}

// Step 6 for texts and hairpins.
void TextX(int mx, int v) {
  const int code = MiscCode(editBlock);
  const double travel = DocD(mx - g_OrigCursorPos.x);
  if (IsPageText(code)) {
    PutWord(editBlock + v + 2, std::clamp(int(g_origPagePos.x + PageUnits(travel)), 0, 65535));
  } else if (code == kMiscEnding && !g_MovingObjectStart) {
    editBlock[v + 4] = uint8_t(std::clamp(g_origBars + int(travel) / 64, 1, 255));
  } else if (MovesTextX(code)) {
    editBlock[v + 2] = Sm8(int(RelativeUnits(travel)) + g_OrigNoteOffset.x);
  } else if (IsHairpin(code) && g_MovingObjectStart != g_MovingObjectEnd) {
    const double d = g_MovingObjectEnd ? travel : -travel;
    PutWord(editBlock + v + 5, std::clamp(int(g_origLength + RelativeUnits(d)), 1, 65535));
  }
}

// Step 7 for texts and hairpins.
void TextY(int my, int v) {
  const int code = MiscCode(editBlock);
  const double travel = DocD(my - g_OrigCursorPos.y);  // upwards
  if (IsPageText(code)) {
    PutWord(editBlock + v + 4, std::clamp(int(g_origPagePos.y - PageUnits(travel)), 0, 65535));
  } else if (IsRelativeText(code)) {
    editBlock[v + 3] = Sm8(int(RelativeUnits(travel)) + g_OrigNoteOffset.y);
  } else if (IsHairpin(code)) {
    // Both heights shift by the same amount: the gripped ends follow.
    const int shift = -int(RelativeUnits(travel));
    if (g_MovingObjectStart) editBlock[v + 4] = Sm8(g_OrigNoteOffset.y + shift);
    if (g_MovingObjectEnd) editBlock[v + 7] = Sm8(g_origEndHeight + shift);
  }
}

// Step 8: the redraw box of a page text follows it.
void PageTextBox(int mx, int my, double z) {
  int16_t* b = g_OrigRedrawRect;
  int top = b[kTop], left = b[kLeft], bottom = b[kBottom], right = b[kRight];
  const bool xOk = g_MovingObjectX && DocX(mx / z) - g_OrigDragOffset.x >= 0;
  const bool yOk = g_MovingObjectY && DocY(my / z) - g_OrigDragOffset.y >= 0;
  if (xOk) {
    const int d = int(DocD(mx - g_OrigCursorPos.x));
    left += d, right += d;
  }
  if (yOk) {
    const int d = int(DocD(my - g_OrigCursorPos.y));
    top -= d, bottom -= d;
  }
  editcrectx1 = std::min<int>(b[kLeft], left - 64);
  editcrectx2 = std::max<int>(b[kRight], right + 64);
  editcrecty1 = std::min<int>(b[kTop], top - 64);
  editcrecty2 = std::max<int>(b[kBottom], bottom + 64);
  RedrawScore();
}

}  // namespace

bool canDragHorizontally(const uint8_t* item) {
  if (!item) return false;
  if (IsGroup(item)) {
    const int t = GroupTypeOf(item);
    return t == kGroupSlur || t == kGroupTie || t == kGroupPedal || t == kGroupOrnament;
  }
  if (IsText(item)) return item[0] < 208 && MiscCode(item) != 11 && MiscCode(item) != 16;
  return true;
}

bool canDragVertically(const uint8_t* item) {
  if (!item) return false;
  if (IsGroup(item)) {
    const int t = GroupTypeOf(item);
    return t == kGroupTuplet || t == kGroupSlur || t == kGroupTie || t == kGroupPedal ||
           t == kGroupOrnament;
  }
  if (IsText(item)) return item[0] < 208 && MiscCode(item) != 11 && MiscCode(item) != 16;
  return false;
}

void calculateDragBoundary() {
  g_DragBoundary[kTop] = kNoLimitLow;
  g_DragBoundary[kLeft] = kNoLimitLow;
  g_DragBoundary[kBottom] = kNoLimitHigh;
  g_DragBoundary[kRight] = kNoLimitHigh;
  if (editrectn < 0 || editrectn >= ndrawn || editrectn >= kDrawnEntries) return;
  const uint8_t* self = itemmoves::ItemOf(editrectn);
  if (!self || IsGroup(self) || IsText(self)) return;
  const int ds = drawndata[editrectn].dstave;
  const int voice = VoiceOf(self, itemmoves::LengthOf(editrectn));
  const bool selfVisible = objectVisible(self, itemmoves::LengthOf(editrectn));
  int left = kNoLimitLow, right = kNoLimitHigh;
  if (ds >= 0 && ds < pagenstaves && ds < kPageRecordStaves) {
    left = pagestaves[ds].left;
    right = pagestaves[ds].right;
  }
  // The first neighbour on the same drawn stave that is not a group, a
  // text or deleted; true with its page-image rectangle and whether its
  // near edge bounds the move.
  auto neighbour = [&](int from, int step, ObjRect* r, bool* near) {
    for (int i = from; i >= 0 && i < ndrawn && i < kDrawnEntries; i += step) {
      if (drawndata[i].dstave != ds && drawndata[i].dstave >= 0) continue;
      const uint8_t* item = itemmoves::ItemOf(i);
      const int length = itemmoves::LengthOf(i);
      if (!item || IsGroup(item) || IsText(item) || objectDeleted(item, length)) continue;
      if (!itemmoves::RectOf(i, r)) return false;
      const int v = VoiceOf(item, length);
      *near = (v == voice || v < 0 || voice < 0) && selfVisible && objectVisible(item, length);
      return true;
    }
    return false;
  };
  ObjRect r;
  bool near = false;
  if (neighbour(editrectn - 1, -1, &r, &near)) left = near ? r.x2 : r.x1;
  if (neighbour(editrectn + 1, 1, &r, &near)) right = near ? r.x1 : r.x2;
  ObjRect own;
  if (itemmoves::RectOf(editrectn, &own) && own.x2 - own.x1 > 0) {
    right -= own.x2 - own.x1;
  } else {
    const double z = ShownPage().outimageZoom / 100;
    right -= int((drawndata[editrectn].x2 - drawndata[editrectn].x1) / (z > 0 ? z : 1.0));
  }
  g_DragBoundary[kLeft] = int16_t(std::clamp(left, -32768, 32767));
  g_DragBoundary[kRight] = int16_t(std::clamp(right, -32768, 32767));
}

bool ObjectDragStart(int mx, int my) {
  if (!HaveEditItem()) return false;
  SetScoreWindowOrigin();
  // 1. The chord line under the pointer.
  if ((editBlock[0] & 7) == kItemChord) {
    const int slot = ChordSlot();
    const int line = LineUnderPointer(my);
    const bool valid = OnTab(slot) ? line >= 0 && line <= Strings(slot) - 1 : line >= 1 && line <= 31;
    if (valid) DragClickLine = line;
  }
  // 2. The release callback and the drag's one undo snapshot.
  Drag_SetHandlers(nullptr, Objectdragend);
  const int keep = editrectn;
  updateUndoBuffer();
  editrectn = keep;
  // 3, 4. The drag state.
  g_MovingObjectX = g_MovingObjectY = false;
  g_MovingObjectStart = g_MovingObjectEnd = true;
  g_OrigCursorPos = {mx, my};
  Dragmx = mx, Dragmy = my;
  // 5. The pointer's offset from the page-image corner. The rectangle the
  // ticks move (and store) starts as the item's own.
  const double z = StripZoom();
  ObjRect r{int16_t(pagedatax1), int16_t(pagedatax2), int16_t(pagedatay1), int16_t(pagedatay2)};
  if (itemmoves::RectOf(editrectn, &r)) {
    pagedatax1 = r.x1, pagedatax2 = r.x2;
    pagedatay1 = r.y1, pagedatay2 = r.y2;
  }
  g_MovingObjectWidth = pagedatax2 - pagedatax1;
  g_MovingObjectHeight = pagedatay2 - pagedatay1;
  g_OrigDragOffset = {DocX(mx / z) - r.x1, DocY(my / z) - r.y1};
  // 6. The hover box and the limits.
  g_OrigRedrawRect[kTop] = int16_t(crecty1);
  g_OrigRedrawRect[kLeft] = int16_t(crectx1);
  g_OrigRedrawRect[kBottom] = int16_t(crecty2);
  g_OrigRedrawRect[kRight] = int16_t(crectx2);
  calculateDragBoundary();
  // 7. The stored offsets and the gripped end.
  const int v = Version();
  const int px = DocX(mx), py = DocY(my);
  g_OrigNoteOffset = {};
  if (IsText(editBlock)) {
    const int code = MiscCode(editBlock);
    if (IsPageText(code)) {
      g_origPagePos = {Word(editBlock + v + 2), Word(editBlock + v + 4)};
    } else if (IsHairpin(code)) {
      g_OrigNoteOffset = {resolveNegativeFlag16(Word(editBlock + v + 2)), Signed8(editBlock[v + 4])};
      g_origLength = Word(editBlock + v + 5);
      g_origEndHeight = Signed8(editBlock[v + 7]);
      setObjectDragSegment(px, py, false);
    } else if (IsRelativeText(code)) {
      g_OrigNoteOffset = {Signed8(editBlock[v + 2]), Signed8(editBlock[v + 3])};
      if (code == kMiscEnding) {
        g_origBars = std::max(1, int(editBlock[v + 4]));
        setObjectDragSegmentHalves(px, py, false);
        if (!g_MovingObjectStart) g_MovingObjectEnd = false;
      }
    }
  } else if (IsGroup(editBlock) && GroupTypeOf(editBlock) == kGroupSlur) {
    setObjectDragSegment(px, py, false);
  }
  // 8. The idle claim (refused, with message 640, when the table is full).
  const bool claimed = Event_Claim(0, outputWin, event_ANYI, OutputObjectDragHandler);
  ObjectDragging = claimed;
  // 9.
  currNLine = DragClickLine;
  OrigBytes = EditBlockLength();
  draggingObject = true;
  g_dragStored = false;
  return claimed;
}

bool OutputObjectDragHandler(event_pollblock*, void*) {
  if (!HaveEditItem()) return false;
  mouse_block m{};
  Wimp_GetPointerInfo(&m);
  const int mx = m.x, my = m.y;
  const double z = StripZoom();
  const bool chord = (editBlock[0] & 7) == kItemChord;
  SetScoreWindowOrigin();
  // 1. The line under the pointer.
  const int previous = currNLine;
  if (chord) FollowLine(my, previous);
  // 2. The thresholds.
  if (!g_MovingObjectX && canDragHorizontally(editBlock) &&
      std::abs(mx - g_OrigCursorPos.x) >= kMoveThreshold)
    g_MovingObjectX = true;
  if (!g_MovingObjectY && canDragVertically(editBlock) &&
      std::abs(my - g_OrigCursorPos.y) >= kMoveThreshold)
    g_MovingObjectY = true;
  // 3. An idle tick.
  const bool idle = chord ? currNLine == previous && (!g_MovingObjectX || mx == Dragmx)
                          : (!g_MovingObjectX || mx == Dragmx) && (!g_MovingObjectY || my == Dragmy);
  if (idle) {
    Dragmx = mx, Dragmy = my;
    return false;
  }
  // 4. The chosen notes.
  if (chord && currNLine != DragClickLine) MoveChordNotes();
  const int v = Version();
  const bool group = IsGroup(editBlock), text = IsText(editBlock);
  const bool line = group && (GroupTypeOf(editBlock) == kGroupSlur || GroupTypeOf(editBlock) == kGroupTie);
  const bool pageText = text && IsPageText(MiscCode(editBlock));
  // 6. x.
  if (g_MovingObjectX) {
    const int x = ClampX(DocX(mx / z) - g_OrigDragOffset.x);
    if (line && g_MovingObjectStart && g_MovingObjectEnd) {
      const int curve = editBlock[3] + int(DocD((mx - Dragmx) / z)) / 4;
      editBlock[3] = uint8_t(std::clamp(curve, 8, 120));
    } else {
      if (g_MovingObjectStart) pagedatax1 = x;
      if (g_MovingObjectEnd) pagedatax2 = x + g_MovingObjectWidth;
    }
    if (pagedatax2 < pagedatax1) std::swap(pagedatax1, pagedatax2);
    if (text) {
      TextX(mx, v);
      RedrawScore();
    }
  }
  // 7. y.
  if (g_MovingObjectY) {
    const int y = ClampY(DocY(my / z) - g_OrigDragOffset.y);
    if (line && g_MovingObjectStart && g_MovingObjectEnd) {
      editBlock[4] = Sm8(Signed8(editBlock[4]) - int(DocD((my - Dragmy) / z)) / 2);
    } else if (line) {
      if (g_MovingObjectStart) pagedatay1 = y;
      else pagedatay2 = y + g_MovingObjectHeight;
    } else {
      pagedatay1 = y;
      pagedatay2 = y + g_MovingObjectHeight;
    }
    if (text) TextY(my, v);
    if (group || text) RedrawScore();
  }
  // 8. A page text's box.
  if (pageText && (g_MovingObjectX || g_MovingObjectY)) PageTextBox(mx, my, z);
  // 9. The store, without a snapshot. The anchors of the stave's texts and
  // groups are worked out once, at the release: a text's or a hairpin's
  // stored offsets are what the drag set, and the anchoring, which reads
  // them back from the page-image rectangles, would put the item a
  // rounding (or a different chord's distance) away from the pointer on
  // every tick.
  updateEditor(true, false, false, false, false);
  g_dragStored = true;
  OrigBytes = EditBlockLength();
  if (!pageText) {
    editcrectx1 = crectx1, editcrecty1 = crecty1;
    editcrectx2 = crectx2, editcrecty2 = crecty2;
  }
  Dragmx = mx, Dragmy = my;
  return false;
}

void Objectdragend() {
  ObjectDragging = false;
  Event_Release(0, outputWin, event_ANYI, OutputObjectDragHandler);
  // The moved item's stave is anchored again, once.
  if (g_dragStored && HaveEditItem()) updateEditor(true, false, false, true, false);
  g_dragStored = false;
  draggingObject = false;
  currUndoStored = false;
  RedrawScore();
}

bool ObjectDragEscape() {
  if (!draggingObject) return false;
  Event_Release(0, outputWin, event_ANYI, OutputObjectDragHandler);
  ObjectDragging = false;
  draggingObject = false;
  // The present (half-dragged) state is not stored: the undo goes back to
  // the snapshot of the drag start and leaves nothing to redo.
  currUndoStored = true;
  if (canUndo()) undoUndoBuffer();
  Dragging = DragTesting = false;
  Drag_SetHandlers(nullptr, nullptr);
  return true;
}

void SelectBand(int x1, int y1, int x2, int y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  nedmults = 0;
  for (int i = 0; i < ndrawn && i < kDrawnEntries && nedmults < kMaxMultiSelect; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (e.x1 < 0 || e.x1 < x1 || e.x2 > x2 || e.y1 < y1 || e.y2 > y2) continue;
    const uint8_t* item = itemmoves::ItemOf(i);
    if (!item) continue;
    const int kind = item[0] & 7;
    if (kind == kItemBarline || kind == kItemTimeSig) continue;
    if (kind == kItemMisc && MiscCode(item) == kMiscStavePosition) continue;
    addMultiSelection(i);
  }
  if (nedmults == 1) {
    collapseMultiSelection(false);
  } else {
    editrectn = -1;
    Buttons().menuicon = 0;
    selectAllNotesInChord();
  }
  redrawMultStaves();
}

void ResetObjectDrags() {
  g_DragBoundary[kTop] = g_DragBoundary[kLeft] = kNoLimitLow;
  g_DragBoundary[kBottom] = g_DragBoundary[kRight] = kNoLimitHigh;
  g_MovingObjectX = g_MovingObjectY = false;
  g_OrigCursorPos = g_OrigDragOffset = g_OrigNoteOffset = {};
  g_MovingObjectWidth = g_MovingObjectHeight = 0;
  DragClickLine = 0;
  ObjectDragging = false;
}
