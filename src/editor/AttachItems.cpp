// The attaching operations of editor/CreateItems.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/CreateItems.h"
#include "editor/CreateText.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/ItemDialogs.h"
#include "editor/Selection.h"
#include "editor/StoreEdit.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"

namespace create {

namespace {
// Stores new items in the score, beside the selected object or, for page texts, at a point on the
// page. An attaching operation checks its template, works out a place from the drawn rectangles
// and passes the item to StoreNew, which goes through the edit chain; page texts write stream 0
// directly instead. AttachAsOneStep wraps an operation so that a multi-selection takes one undo
// snapshot, and this flag tells StoreNew that it was taken. The operations share editrectn,
// InsertBefore and the pagedata rectangle, which are set before StoreNew runs.
bool g_snapshotTaken = false;
}  // namespace

bool SnapshotTaken() { return g_snapshotTaken; }

// With a multi-selection the snapshot is taken before the callback, and StoreNew then asks for
// none of its own. The flag is cleared right after the callback, so that later stores ask for
// their snapshot again.
void AttachAsOneStep(const std::function<void()>& attach) {
  const bool multi = nedmults > 0;
  if (multi) {
    // editrectn is put back after updateUndoBuffer because the callback attaches to the object it
    // names.
    const int keep = editrectn;
    updateUndoBuffer();
    editrectn = keep;
    g_UndoStorageRequired = false;
    g_snapshotTaken = true;
  }
  const int before = ndrawn;
  attach();
  g_snapshotTaken = false;
  // Lines and slurs set nedmults to 0 and so leave here, as does a callback that stored nothing.
  // Only a multi-selection still held gets the redraw and page store below.
  if (!multi || nedmults == 0 || ndrawn == before) return;
  applyDocumentBorders(openScan);
  EditorRedrawWholeScore();
  EditorUpdateOutImage();
  storePageData(false, true, nullptr);
  EditorSetSaved(false);
  EditorUpdateEditedFlag(CurrentPage);
  currUndoStored = false;
}

}  // namespace create

using namespace create;

namespace {

struct Box {
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

Box RectOf(int n) {
  Box r;
  DrawnRect(n, &r.x1, &r.x2, &r.y1, &r.y2);
  return r;
}

// Takes the scan's resolution, then the page record's, then 300, so the result is above 0 and the
// offsets divided from it stay usable.
int Dpi() {
  if (openScan.dpi > 0) return openScan.dpi;
  if (CurrentPage >= 1 && CurrentPage <= kMaxPages && PageList[CurrentPage - 1].dpi > 0)
    return PageList[CurrentPage - 1].dpi;
  return 300;
}

// The first byte holds the kind in its low three bits and the code in the upper five: 39 is kind
// 7, code 4.
int MiscCode(const uint8_t* item) { return item[0] >> 3; }
bool IsText(const uint8_t* item) { return item && (item[0] & 7) == kItemMisc; }
bool IsGroup(const uint8_t* item) { return item && (item[0] & 7) == kItemGroup; }

void SetPlace(const Box& r) {
  pagedatax1 = r.x1;
  pagedatax2 = r.x2;
  pagedatay1 = r.y1;
  pagedatay2 = r.y2;
}

// Stores `item` as a new item beside editrectn (before it with
// InsertBefore) through the edit chain. While the cut buffer is pasted the
// paste took the undo snapshot already. False when nothing was stored.
bool StoreNew(const uint8_t* item) {
  const int kind = item[0] & 7;
  // Measured before anything is copied: an item too long for the template buffer of its kind gives
  // 0, and the edit state stays as it was.
  const int length = OwnLength(item, TemplateCapacity(kind));
  if (length <= 0) return false;
  uint8_t* b = TemplateBlock(kind);
  // A newly created item already lies in this buffer; one from elsewhere is copied in.
  if (b != item) std::memmove(b, item, size_t(length));
  editBlock = b;
  editMode = kind;
  // A new item replaces no stored bytes, so OrigBytes is 0 during the store and takes the item's
  // length once it is in.
  OrigBytes = 0;
  const int before = ndrawn;
  updateEditor(false, false, !g_PastingObject && !SnapshotTaken(), true, false);
  // A grown ndrawn is the sign of success; callers rely on it before they use editrectn as the new
  // item.
  if (ndrawn == before) return false;
  OrigBytes = EditBlockLength();
  return true;
}

// A multi-selection takes the new item as well (the store moved the held
// indices after it).
void HoldNew() {
  // When the selection already has kMaxMultiSelect entries, the item stays stored but is not added
  // to it.
  if (nedmults > 0 && nedmults < kMaxMultiSelect) editmultn[nedmults++] = int16_t(editrectn);
}

void Dialog(void (*open)()) {
  if (!g_PastingObject) open();
}

// The chords of voice v on the stave of `from` that follow it: without a
// multi-selection the first only, with one every chord up to the last
// selected item. The answer is their written length; *end the last one
// (-1 when none follows: nothing is spanned).
int SpanOfVoice(int from, int v, int* end) {
  *end = -1;
  if (from < 0 || from >= ndrawn) return 0;
  const int slot = drawndata[from].stave;
  const int last = nedmults > 0 ? lastSelectedObject() : -1;
  int total = 0;
  for (int i = from + 1; i < ndrawn && drawndata[i].stave == slot; ++i) {
    // Chords of the voice between the first and last selected item count even if they are not
    // selected themselves. Two of them with durations 32 and 48 give 80.
    if (nedmults > 0 && i > last) break;
    const uint8_t* p = DrawnItem(i);
    if (!p || (p[0] & 7) != kItemChord || VoiceOf(p) != v) continue;
    total += WrittenDuration(p);
    *end = i;
    if (nedmults == 0) break;
  }
  // The callers split the length into 8 low and 6 high bits, so it is capped at 14 bits.
  return std::min(total, 0x3FFF);
}

bool SelectedChord() {
  const uint8_t* p = DrawnItem(editrectn);
  return p && (p[0] & 7) == kItemChord;
}

}  // namespace

// Codes 0, 1 and 21 go to the lower edge of the object, codes 4, 22 and 23 to its upper edge;
// other codes are refused.
void AddStaffTextToNote(const uint8_t* item) {
  if (editrectn < 0 || !IsText(item) || item[0] >= 192) return;
  const int code = MiscCode(item);
  const bool bottom = code == 0 || code == 1 || code == 21;
  const bool top = code == 4 || code == 22 || code == 23;
  if (!bottom && !top) return;
  SetCreationScale();
  const Box r = RectOf(editrectn);
  InsertBefore = false;
  const int y = bottom ? r.y2 : r.y1;
  SetPlace({r.x1, int(r.x2 + 50 * mm0_1topix), y, y});
  if (!StoreNew(item)) return;
  HoldNew();
  Dialog(OpenTextEditDlg);
}

// The fingering is stored before the note in the stream, whereas staff texts and chord diagrams
// are stored after it.
void AddFingeringToNote(const uint8_t* item) {
  if (editrectn < 0 || !IsText(item) || MiscCode(item) != kMiscFingering) return;
  SetCreationScale();
  const Box r = RectOf(editrectn);
  InsertBefore = true;
  SetPlace({r.x1, int(r.x2 + 25 * mm0_1topix), r.y1 - 40, r.y1 - 40});
  if (!StoreNew(item)) return;
  HoldNew();
  Dialog(OpenFingeringDlg);
}

void AddChordDiagramToNote(const uint8_t* item) {
  if (editrectn < 0 || !IsText(item) || MiscCode(item) != kMiscChordDiagram) return;
  SetCreationScale();
  const Box r = RectOf(editrectn);
  InsertBefore = false;
  SetPlace({r.x1, int(r.x2 + 50 * mm0_1topix), r.y1, r.y1});
  if (!StoreNew(item)) return;
  HoldNew();
  Dialog(OpenChordDiagramDlg);
}

// A text needs no chord and takes the selected object's own rectangle. A group needs a selected
// chord and a later chord of the same voice to span.
void AddSymbolToNote(const uint8_t* item, const uint8_t*) {
  if (editrectn < 0 || !item) return;
  SetCreationScale();
  const Box r = RectOf(editrectn);
  if (IsText(item)) {
    InsertBefore = false;
    SetPlace(r);
    if (!StoreNew(item)) return;
    HoldNew();
    Dialog(OpenTextEditDlg);
    return;
  }
  if (!IsGroup(item) || !SelectedChord()) return;
  const int v = VoiceOf(DrawnItem(editrectn));
  int end = -1;
  const int length = SpanOfVoice(editrectn, v, &end);
  if (end < 0) return;
  uint8_t group[5], original[5];
  // StoreNew leaves the filled-in group in the template buffer, so the original bytes are kept to
  // restore it afterwards.
  std::memcpy(original, item, 5);
  std::memcpy(group, item, 5);
  // Byte 1 takes the low 8 bits of the length; byte 2 the next 6 bits and the voice on top. Length
  // 300 in voice 2 gives 44 and 1 + 128 = 129.
  group[1] = uint8_t(length);
  group[2] = uint8_t(((length >> 8) & 63) | (v << 6));
  const int dpi = Dpi();
  const Box e = RectOf(end);
  InsertBefore = true;
  // At 300 dpi the mark ends 15 pixels past the last chord and lies 20 above the first.
  SetPlace({r.x1, e.x2 + dpi / 20, r.y1 - dpi / 15, r.y1 - dpi / 15});
  const bool stored = StoreNew(group);
  std::memcpy(edgroupingBlock, original, 5);
  if (!stored) return;
  HoldNew();
  // The mark went in before the chord, so the next object is the chord again. HoldNew has to read
  // editrectn before this step.
  ++editrectn;
}

void AddLineToNote(const uint8_t* item) {
  if (editrectn < 0 || !IsText(item)) return;
  const int code = MiscCode(item);
  if (code != kMiscEnding && code != kMiscCrescendo && code != kMiscDiminuendo && code != kMiscSegno)
    return;
  const int length = OwnLength(item, kMiscBlockBytes);
  if (length <= 0) return;
  // The shape is changed in a copy, because `item` may be the cut buffer.
  std::vector<uint8_t> line(item, item + length);
  const int data = TextDataOffset();
  // A pasted line keeps its own shape.
  if (!g_PastingObject) {
    if (code == kMiscEnding && length >= data + 2) {
      line[size_t(data)] = 0;
      line[size_t(data + 1)] = 5;
    } else if ((code == kMiscCrescendo || code == kMiscDiminuendo) && length >= data + 7) {
      const uint8_t shape[7] = {0, 0, 5, 30, 0, 5, 1};
      std::copy(shape, shape + 7, line.begin() + data);
    }
  }
  SetCreationScale();
  const Box r = RectOf(editrectn);
  // Endings and hairpins go before the object in the stream, a segno after it.
  InsertBefore = code != kMiscSegno;
  SetPlace({r.x1, int(r.x2 + 150 * mm0_1topix), r.y2, r.y2 + 8});
  // A line is stored once and does not join a multi-selection, so the selection is dropped before
  // the store.
  nedmults = 0;
  if (!StoreNew(line.data())) return;
  if (code == kMiscEnding) Dialog(OpenTextEditDlg);
}

void AddSlurToNote(const uint8_t* item, const uint8_t*) {
  if (editrectn < 0 || !IsGroup(item) || !SelectedChord()) return;
  const int v = VoiceOf(DrawnItem(editrectn));
  int end = -1;
  const int length = SpanOfVoice(editrectn, v, &end);
  if (end < 0) return;
  uint8_t slur[5], original[5];
  std::memcpy(original, item, 5);
  std::memcpy(slur, item, 5);
  slur[1] = uint8_t(length);
  slur[2] = uint8_t(((length >> 8) & 63) | (v << 6));
  const int lift = Dpi() / 50;
  const Box r = RectOf(editrectn), e = RectOf(end);
  // Bit 7 of byte 4 puts the slur above the chords: CreateLine writes 136 for above and 8 for
  // below.
  const bool above = slur[4] & 0x80;
  InsertBefore = true;
  // The slur runs from the middle of the first chord to the middle of the last, each end following
  // its own chord's edge, so it can slope.
  SetPlace({(r.x1 + r.x2) / 2, (e.x1 + e.x2) / 2, above ? r.y1 - lift : r.y2 + lift,
            above ? e.y1 - lift : e.y2 + lift});
  // Cleared only now, since SpanOfVoice needed the multi-selection to find the last chord.
  nedmults = 0;
  StoreNew(slur);
  std::memcpy(edgroupingBlock, original, 5);
}

void AddSystemTextToPage(const uint8_t* item, int x, int y) {
  if (editrectn != -1 || !IsText(item) || !IsAbsoluteTextSubtype(MiscCode(item))) return;
  const int data = TextDataOffset();
  const int length = OwnLength(item, kMiscBlockBytes);
  if (length < data + 4) return;
  SetCreationScale();
  EditorRedrawWholeScore();
  if (editstore::PageFull()) return;
  const double unit = mm0_1topix > 0 ? mm0_1topix : 1;
  // The position is kept in 0.1 mm as 16-bit numbers, low byte first, hence the clamp: 300 becomes
  // the bytes 44 and 1.
  const int px = std::clamp(int(x / unit), 0, 0xFFFF);
  const int py = std::clamp(int(y / unit), 0, 0xFFFF);
  if (item != edmiscBlock) std::memmove(edmiscBlock, item, size_t(length));
  editBlock = edmiscBlock;
  editMode = kItemMisc;
  edmiscBlock[data] = uint8_t(px);
  edmiscBlock[data + 1] = uint8_t(px >> 8);
  edmiscBlock[data + 2] = uint8_t(py);
  edmiscBlock[data + 3] = uint8_t(py >> 8);
  // CurrentPage counts from 1, so PagePtr[CurrentPage] is the following page's start and the text
  // goes just ahead of it. On the last page it goes 2 bytes before the end of stream 0.
  int32_t o = CurrentPage >= 1 && CurrentPage < NumPages && CurrentPage < kMaxPages
                  ? PagePtr[CurrentPage][0] - 1
                  : manuscriptPtr[0] - 2;
  o = std::max(o, int32_t(0));
  if (!manuscriptArea[0] || o >= manuscriptPtr[0]) return;
  double zoom = ShownPage().outimageZoom;
  if (!(zoom > 0)) zoom = 100;
  // The object's rectangle is wanted without the zoom: x = 300 at zoom 150 becomes 200.
  const int ix = int(x * 100 / zoom), iy = int(y * 100 / zoom);
  crectx1 = x;
  crecty1 = y;
  crectx2 = int(x + 100 * mm0_5topix);
  crecty2 = y + 32;
  editcrectx1 = x / 2 + 1024;
  editcrecty1 = y / 2 + 132;
  editcrectx2 = crectx2 / 2;
  editcrecty2 = (y + 32) / 2 + 132;
  currStave = editstave = -2;

  const int keep = editrectn;
  // The snapshot has to come before the stream changes below, and editrectn is kept across it.
  updateUndoBuffer();
  editrectn = keep;
  g_UndoStorageRequired = false;
  if (!editstore::Grow(0, length)) return;
  const int n = ndrawn;
  // The new object takes the index ndrawn had before the insertion, and its bytes are then written
  // at the same offset.
  editstore::InsertObject(n, 0, o, length, -1, ix, ix, iy, iy);
  editstore::ReplaceBytes(0, o, 0, edmiscBlock, length);
  editrectn = n;
  OrigBytes = length;
  HoldNew();
  applyDocumentBorders(openScan);
  EditorUpdateOutImage();
  storePageData(false, true, nullptr);
  EditorSetSaved(false);
  EditorUpdateEditedFlag(CurrentPage);
  currUndoStored = false;
  Dialog(OpenTextEditDlg);
}
