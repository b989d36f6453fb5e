/*
 * Moves single items between the score streams and one template buffer per kind, and finds where a
 * new item would go. seteditBlock is the entry: with a selection it copies the drawn object's
 * bytes into the template of its kind, otherwise it searches the drawn objects for a neighbour of
 * the caret. Both paths also set the highlight and page-data rectangles. The undo functions save
 * the selection as drawn-object indices, so a restore must lay the page out before it can use
 * them.
 */
#include "editor/EditBlock.h"

#include <algorithm>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "platform/Hourglass.h"
#include "platform/WindowLayer.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"

uint8_t edbarlineBlock[2];
uint8_t edclefBlock[2];
uint8_t edkeysigBlock[1];
uint8_t edtimesigBlock[2];
uint8_t ednotesBlock[kChordBlockBytes];
uint8_t edrestBlock[2];
uint8_t edgroupingBlock[5];
uint8_t edmiscBlock[kMiscBlockBytes];
uint8_t editBuf[65540];
uint8_t editBuf2[65568];

uint8_t* TemplateBlock(int kind) {
  switch (kind & 7) {
    case 0: return edbarlineBlock;
    case 1: return edclefBlock;
    case 2: return edkeysigBlock;
    case 3: return edtimesigBlock;
    case 4: return ednotesBlock;
    case 5: return edrestBlock;
    case 6: return edgroupingBlock;
    default: return edmiscBlock;
  }
}

int TemplateCapacity(int kind) {
  // Listed in the order of TemplateBlock. Each number must equal the size of its buffer, because
  // copies into the templates are bounded by it.
  static const int kCapacity[8] = {2, 2, 1, 2, kChordBlockBytes, 2, 5, kMiscBlockBytes};
  return kCapacity[kind & 7];
}

// The answer is at least 1 once a block is set, even when the measured length is 0 or less, and 0
// only without a block.
int EditBlockLength() {
  if (!editBlock) return 0;
  const int kind = editBlock[0] & 7;
  const int length = ItemLengthV(editBlock, CurrentScoreVersion.load());
  return std::clamp(length, 1, TemplateCapacity(kind));
}

void setupEditor() {
  // The low three bits of each first byte must name the buffer's own kind: 9 gives 1, 18 gives 2,
  // 35 gives 3, 85 gives 5 and 134 gives 6.
  const auto set = [](uint8_t* block, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), block);
  };
  set(edbarlineBlock, {0, 0});
  set(edclefBlock, {9, 0});
  set(edkeysigBlock, {18});
  set(edtimesigBlock, {35, 37});
  std::memset(ednotesBlock, 0, sizeof ednotesBlock);
  set(ednotesBlock, {4, 20, 0, 0, 0});
  set(edrestBlock, {85, 0});
  set(edgroupingBlock, {134, 96, 0, 3, 2});
  std::memset(edmiscBlock, 0, 3);
  set(edmiscBlock, {7, 0, 0});
  // Gives editBlock a valid target before anything is loaded; ResetEditor does not touch the
  // pointer.
  editBlock = ednotesBlock;
  ResetEditor();
  clearSelection();
  resetUndoBuffer();
}

namespace {

// The item a drawn object names, and how many of its bytes may be read;
// null when the entry points outside its stream.
const uint8_t* ItemOf(int n, int* available) {
  // The index itself is not checked, so callers keep n below ndrawn and kMaxDrawn. An answer that
  // is not null has at least one readable byte.
  const DrawnEntry& e = drawndata[n];
  if (e.stave < 0 || e.stave >= kManSlots || !manuscriptArea[e.stave]) return nullptr;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.stave]) return nullptr;
  *available = manuscriptPtr[e.stave] - e.offset;
  return manuscriptArea[e.stave] + e.offset;
}

bool OnShownPage(const DrawnEntry& e) {
  // Without a usable page number there are no bounds to compare with, and the object is accepted.
  if (CurrentPage < 1 || CurrentPage > NumPages || CurrentPage > kMaxPages - 1) return true;
  if (e.stave < 0 || e.stave >= kPageSlots) return false;
  // The last page runs to the end of the stream: the end-of-score marker
  // follows its end-of-page marker.
  const int32_t end = CurrentPage == NumPages ? manuscriptPtr[e.stave] : PagePtr[CurrentPage][e.stave];
  return e.offset >= PagePtr[CurrentPage - 1][e.stave] && e.offset < end;
}

bool VisibleSlot(int slot) { return slot >= 0 && slot < kPageSlots && !InvisibleStave[slot]; }

// The item stays with the one before it: a text other than a fingering or
// a hairpin, a chord or a single rest sounding with the item before.
bool GoesWithPrevious(const uint8_t* p, int available) {
  // The same-time flag is bit 0 of a chord's second byte, but bit 7 of a rest's first byte, where
  // it counts only while bit 3 is clear. A rest starting with 85 stands alone; one starting with
  // 213 goes with the item before.
  switch (p[0] & 7) {
    case 7: {
      const int code = p[0] >> 3;
      return code != 15 && code != 18 && code != 19;
    }
    case 4:
      return available > 1 && (p[1] & 1);
    case 5:
      return !(p[0] & 0x08) && (p[0] & 0x80);
    default:
      return false;
  }
}

bool LoadSelection() {
  // A selected index can outlive the layout it came from, so it is tested against the present
  // table and page before use.
  if (selrectn >= ndrawn || selrectn >= kMaxDrawn || !OnShownPage(drawndata[selrectn])) {
    clearSelection();
    return false;
  }
  int available = 0;
  const uint8_t* item = ItemOf(selrectn, &available);
  if (!item) {
    clearSelection();
    return false;
  }
  const int xd = screen_delta[0], yd = screen_delta[1];
  // An object without a page-image rectangle gets an empty one at 0, 0.
  ObjRect r{0, 0, 0, 0};
  if (selrectn < openScan.nObjRects) r = openScan.objRects[selrectn];
  const DrawnEntry& b = drawndata[selrectn];
  edimagex = (r.x1 + r.x2) / 2;
  edimagey = (r.y1 + r.y2) / 2;
  hlimagex1 = xd * r.x1 - 8 * xd;
  hlimagex2 = xd * (r.x2 + 8);
  hlimagey1 = yd * r.y1 - 8 * xd;
  hlimagey2 = yd * r.y2 + 8 * xd;
  hloutputx1 = b.x1 - 4 * xd;
  hloutputx2 = b.x2 + 4 * xd;
  hloutputy1 = b.y1 - 4 * xd;
  hloutputy2 = b.y2 + 4 * xd;
  editMode = item[0] & 7;
  editBlock = TemplateBlock(editMode);
  // The item that ends its stream (the end of the score) is never loaded.
  const int length = ItemLengthAt(manuscriptArea[b.stave], manuscriptPtr[b.stave], b.offset,
                                  CurrentScoreVersion.load());
  if (length > 0 && length < available && length <= TemplateCapacity(editMode)) {
    OrigBytes = length;
    std::memcpy(editBlock, item, size_t(length));
  }
  currNLine = -1;
  editrectn = selrectn;
  pagedatax1 = r.x1;
  pagedatax2 = r.x2;
  pagedatay1 = r.y1;
  pagedatay2 = r.y2;
  return true;
}

// Expects InsertBefore to be false on entry, as seteditBlock leaves it; only the fallback search
// sets it.
bool FindInsertionPoint() {
  // xd divides below, so it is kept at 1 or more.
  const int xd = std::max(1, screen_delta[0]), yd = screen_delta[1];
  double zoom = ShownPage().outimageZoom;
  if (!(zoom > 0)) zoom = 100;
  const double p = CScoreRenderer::WindowXToDocX(irectx1);
  // Undoes the screen delta, then the zoom in percent: with p = 600, xd = 2 and zoom 150 the
  // result is 600 / 2 * 100 / 150 = 200.
  placeposx = int(p / xd * 100 / zoom);
  edimagex = int((p - objptrDisp(editBlock)) / xd * 100 / zoom);
  edimagey = outimageDispy;
  hlimagex1 = xd * (edimagex - 8);
  hlimagex2 = xd * (edimagex + 8);
  hlimagey1 = edimagey * yd - 8 * xd;
  hlimagey2 = edimagey * yd + 8 * xd;
  const double x = CScoreRenderer::WindowXToDocX(crectx1);
  const double y = CScoreRenderer::WindowYToDocY(crecty1);
  hloutputx1 = int(x - 4 * xd);
  hloutputx2 = int(x + 4 * xd);
  hloutputy1 = int(y - 4 * xd);
  hloutputy2 = int(y + 4 * xd);
  Buttons().menuicon = 0;
  editrectn = -1;

  int first = 0, end = 0;
  if (currStave == -2) {
    end = ndrawn;
  } else if (currStave >= 0 && currStave < ndstaves && currStave < kDrawnStaveEntries) {
    // dstaven holds the index just past each stave's last object. With 5 and 12 in its first two
    // entries, stave 1 covers objects 5 to 11. A stave outside the table leaves the range empty,
    // and no insertion point is found.
    first = currStave > 0 ? dstaven[currStave - 1] : 0;
    end = dstaven[currStave];
  }
  first = std::max(first, 0);
  end = std::min({end, int(ndrawn), kMaxDrawn});

  // The nearest item left of the caret that is not a group or a text.
  int best = 65536;
  for (int i = first; i < end; ++i) {
    int available = 0;
    const uint8_t* item = ItemOf(i, &available);
    const DrawnEntry& e = drawndata[i];
    if (!item || (item[0] & 7) >= 6 || e.x1 < 0 || e.x2 < 0 || !VisibleSlot(e.stave)) continue;
    // Of several items with the same left edge the first one stays; the walk further down then
    // moves past those that sound with it.
    if (e.x1 < x && x - e.x1 < best) {
      best = int(x - e.x1);
      editrectn = i;
    }
  }
  if (editrectn < 0) {
    // Nothing lies left of the caret, so the new item goes in front of the first visible item of
    // the range.
    for (int i = first; i < end; ++i) {
      int available = 0;
      const uint8_t* item = ItemOf(i, &available);
      const DrawnEntry& e = drawndata[i];
      if (!item || (item[0] & 7) >= 6 || e.x1 < 0 || !VisibleSlot(e.stave)) continue;
      editrectn = i;
      InsertBefore = true;
      break;
    }
  }
  // Zero tells the store that a new item is inserted and no old one replaced.
  OrigBytes = 0;
  if (editrectn < 0) return false;
  // After the whole group sounding together and the texts that go with it.
  if (!InsertBefore) {
    while (editrectn < end - 1) {
      int available = 0;
      const uint8_t* next = ItemOf(editrectn + 1, &available);
      if (!next || !GoesWithPrevious(next, available)) break;
      ++editrectn;
    }
  }
  const int voice = EditorVoice();
  // The templates may still carry the same-time flag of the last item loaded. Left set, it would
  // tie the new chord or rest to the item before it.
  ednotesBlock[1] &= uint8_t(~1);
  if (!(edrestBlock[0] & 0x08)) edrestBlock[0] &= uint8_t(~0x80);
  // The voice sits in bits 3-4 of the chord's byte 4 and in bits 6-7 of the rest's byte 1. Voice 2
  // is stored as 16 in the one and 128 in the other.
  ednotesBlock[4] = uint8_t((ednotesBlock[4] & ~0x18) | (voice << 3));
  edrestBlock[1] = uint8_t((edrestBlock[1] & ~0xC0) | (voice << 6));
  int dpi = openScan.dpi;
  if (dpi <= 0 && CurrentPage >= 1 && CurrentPage <= kMaxPages) dpi = PageList[CurrentPage - 1].dpi;
  pagedatax1 = edimagex;
  // A new item has no rectangle of its own yet, so it gets a tenth of an inch in width, 30 pixels
  // at 300 dpi, and no height.
  pagedatax2 = edimagex + dpi / 10;
  pagedatay1 = pagedatay2 = edimagey;
  return true;
}

void CaptureEditorState(UndoSlot* slot) {
  slot->editrectn = editrectn;
  // A longer multi-selection is cut to the slot's size, and the stored count is cut with it.
  const int n = std::clamp(int(nedmults), 0, kUndoMultiSelect);
  std::copy(editmultn, editmultn + n, slot->editmultn);
  slot->nedmults = int16_t(n);
  std::copy(selectedNote, selectedNote + kNoteSelectionBytes, slot->selectedNote);
  slot->outputHScroll = outputHScroll;
  slot->outputVScroll = outputVScroll;
}

void RestoreEditorState(const UndoSlot* slot) {
  // The page came back: lay it out, then take the selection only as far as
  // it names objects of it.
  LayOutShownPage();
  editrectn = selrectn = slot->editrectn < ndrawn ? slot->editrectn : -1;
  nedmults = 0;
  for (int i = 0; i < slot->nedmults && i < kUndoMultiSelect; ++i)
    if (slot->editmultn[i] < ndrawn) editmultn[nedmults++] = slot->editmultn[i];
  std::copy(slot->selectedNote, slot->selectedNote + kNoteSelectionBytes, selectedNote);
  outputHScroll = slot->outputHScroll;
  outputVScroll = slot->outputVScroll;
  if (g_EditorWindows.viewRestored) g_EditorWindows.viewRestored();
  // Called only with a selection, since seteditBlock would otherwise search for an insertion point
  // and change editrectn.
  if (selrectn >= 0) seteditBlock();
}

void RedrawAfterUndo() {
  if (g_EditorWindows.updateOutImage) g_EditorWindows.updateOutImage();
}

}  // namespace

// InsertBefore is cleared first for both paths, so a value from an earlier insertion cannot reach
// this one.
bool seteditBlock() {
  InsertBefore = false;
  if (selrectn >= 0) return LoadSelection();
  return FindInsertionPoint();
}

void InstallEditorUndoHooks() {
  g_UndoHooks.CaptureEditorState = CaptureEditorState;
  g_UndoHooks.RestoreEditorState = RestoreEditorState;
  g_UndoHooks.RequestRedraw = RedrawAfterUndo;
}
