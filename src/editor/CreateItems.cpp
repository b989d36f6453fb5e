/*
 * Builds a template item for each creating command and sends it on to the score. Template and
 * BuildText write the bytes into the buffer of the item's kind and make it the edit block. From
 * there executeObjectEdit replaces a compatible selected item or starts placing, while
 * AttachOrPlace hands the item to an attaching operation when something is selected. Loading the
 * selection changes the edit block, so both take care of the new item before or around that step.
 * The helpers in namespace create read item bytes and drawn objects for the attaching code as
 * well.
 */
#include "editor/CreateItems.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/pagebuild/ChordDiagramItem.h"
#include "editor/AfterEdit.h"
#include "editor/CreateText.h"
#include "editor/CutBuffer.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "editor/StoreEdit.h"
#include "reading/task/ReadPage.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

bool CavAdjust = false;
bool CavCreate = false;
bool g_QuickEdit = false;

void SetCreationScale() { SetUnitFactors(); }

namespace create {

int OwnLength(const uint8_t* item, int capacity) {
  if (!item || capacity < 1) return 0;
  // The header has to fit before ItemLengthV reads a text's length field, whose size depends on
  // the format version.
  if ((item[0] & 7) == kItemMisc && capacity < MiscHeaderSize(CurrentScoreVersion.load())) return 0;
  const int n = ItemLengthV(item, CurrentScoreVersion.load());
  return n <= capacity ? n : 0;
}

// The result points into the stream itself, not to a copy, so it should be fetched again after a
// store has shifted bytes. Slot, offset and item length are checked first, and a failure gives
// null.
uint8_t* DrawnItem(int n) {
  if (n < 0 || n >= ndrawn || n >= kMaxDrawn) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.stave < 0 || e.stave >= kManSlots || !manuscriptArea[e.stave]) return nullptr;
  if (e.offset < 0 || e.offset >= manuscriptPtr[e.stave]) return nullptr;
  if (editstore::LengthAt(e.stave, e.offset) <= 0) return nullptr;
  return manuscriptArea[e.stave] + e.offset;
}

void DrawnRect(int n, int* x1, int* x2, int* y1, int* y2) {
  ObjRect r{0, 0, 0, 0};
  if (n >= 0 && n < openScan.nObjRects) r = openScan.objRects[n];
  *x1 = r.x1;
  *x2 = r.x2;
  *y1 = r.y1;
  *y2 = r.y2;
}

// Code 5 gives 1 << 5 = 32, a quarter note; with two dots it is 32 + 16 + 8 = 56. Multi-bar rests,
// marked by bit 3 of byte 0, give -1.
int WrittenDuration(const uint8_t* item) {
  int code = 0, dots = 0;
  if ((item[0] & 7) == kItemChord) {
    code = (item[1] >> 2) & 15;
    dots = (item[1] >> 6) & 3;
  } else if ((item[0] & 7) == kItemRest && !(item[0] & 0x08)) {
    code = (item[0] >> 4) & 7;
    dots = item[1] & 3;
  } else {
    return -1;
  }
  // The cap at 14 gives codes 14 and 15 the same length.
  const int d = 1 << std::min(code, 14);
  int total = d;
  for (int k = 1; k <= dots; ++k) total += d >> k;
  return total;
}

// The voice sits in bits 3-4 of byte 4 for a chord, but in the top two bits of byte 1 for a rest
// and of byte 2 for a group.
int VoiceOf(const uint8_t* item) {
  switch (item[0] & 7) {
    case kItemChord: return (item[4] >> 3) & 3;
    case kItemRest: return (item[1] >> 6) & 3;
    case kItemGroup: return (item[2] >> 6) & 3;
    default: return -1;
  }
}

// Returns the whole length, header included, while the length field counts only prefix and text.
// From version 3 the text "1." with a 3-byte prefix has a payload of 3 + 2 * 2 = 7 and a total of
// 10; before it, 5 and 7.
int BuildText(int code, const std::vector<uint8_t>& prefix, const std::u16string& text) {
  const int version = CurrentScoreVersion.load();
  const int unit = version < 3 ? 1 : 2;
  const int maxPayload = version < 3 ? kMaxMiscPayloadV2 : kMaxMiscPayloadV3;
  // The prefix is written whole, and only the text is cut to the room left in whole characters.
  const int room = (maxPayload - int(prefix.size())) / unit;
  const int chars = std::max(0, std::min(int(text.size()), room));
  const int payload = int(prefix.size()) + chars * unit;
  uint8_t* b = edmiscBlock;
  int at = 0;
  b[at++] = uint8_t(code * 8 + 7);
  b[at++] = uint8_t(payload);
  if (version >= 3) b[at++] = uint8_t(payload >> 8);
  for (uint8_t v : prefix) b[at++] = v;
  for (int i = 0; i < chars; ++i) {
    const char16_t c = text[size_t(i)];
    if (unit == 1) {
      // The older format has one byte per character, so a character above 255 becomes a question
      // mark.
      b[at++] = c < 256 ? uint8_t(c) : uint8_t('?');
    } else {
      b[at++] = uint8_t(c);
      b[at++] = uint8_t(c >> 8);
    }
  }
  editBlock = edmiscBlock;
  editMode = kItemMisc;
  return at;
}

std::u16string DefaultText(int id) {
  // The buffer starts zeroed, so the text is empty if the load writes nothing.
  char16_t buffer[257] = {};
  UniLoadString(nullptr, unsigned(id), buffer, 257);
  return buffer;
}

int TextDataOffset() { return MiscHeaderSize(CurrentScoreVersion.load()); }

}  // namespace create

using namespace create;

namespace {

// The bytes stay in the buffer of their kind until something overwrites them; CreateClef and
// CreateBarline reuse them for choices outside their tables.
void Template(int kind, std::initializer_list<uint8_t> bytes) {
  uint8_t* b = TemplateBlock(kind);
  std::copy(bytes.begin(), bytes.end(), b);
  editBlock = b;
  editMode = kind;
}

// The new item in the edit block goes with the selection: attached to a
// selected chord or rest, or placed with the pointer when nothing is
// selected.
void AttachOrPlace(const std::function<void(const uint8_t* item, const uint8_t* note)>& attach) {
  if (editrectn < 0 && nedmults == 0) {
    CavAdjust = false;
    PlaceObject();
    return;
  }
  // Taken before seteditBlock moves editBlock to the selected object. The new item is a text or
  // group and the selection must be a chord or rest, so the two use different buffers.
  const uint8_t* item = editBlock;
  const int keep = selrectn;
  // selrectn is lent to seteditBlock to name the first selected object and then put back.
  selrectn = firstSelectedObject();
  const bool loaded = selrectn >= 0 && selrectn < ndrawn && seteditBlock();
  selrectn = keep;
  // Cleared so that the attaching operation opens its dialog and asks for an undo snapshot as for
  // a fresh item.
  g_PastingObject = false;
  const uint8_t* note = loaded ? DrawnItem(editrectn) : nullptr;
  if (!note || ((note[0] & 7) != kItemChord && (note[0] & 7) != kItemRest)) return;
  // placeobject is on only while the operation runs, then returns to its earlier state.
  const bool placing = placeobject;
  placeobject = true;
  const uint8_t* chord = editBlock;
  AttachAsOneStep([&] { attach(item, chord); });
  placeobject = placing;
}

}  // namespace

void executeObjectEdit() {
  if (!editBlock) return;
  if (!g_QuickEdit && (editrectn >= 0 || nedmults > 0)) {
    const int kind = editBlock[0] & 7;
    const int length = EditBlockLength();
    // The new item is saved first, because loading a selected item of the same kind writes over
    // the template buffer it lies in.
    std::memmove(editBuf, editBlock, size_t(length));
    const int keep = selrectn;
    selrectn = firstSelectedObject();
    const bool loaded = selrectn >= 0 && selrectn < ndrawn && seteditBlock();
    selrectn = keep;
    if (loaded) {
      editstave = editstore::DrawnStaveOf(editrectn);
      // At this point editBlock is the selected item and editBuf the new one, so the test has to
      // come before the new item is put back.
      if (compatibleObjects(editBlock, editBuf)) g_QuickEdit = true;
    }
    editBlock = TemplateBlock(kind);
    std::memcpy(editBlock, editBuf, size_t(length));
    editMode = kind;
  }
  // Replacement needs exactly one selected item; with a multi-selection the new item goes to
  // placing mode.
  if (g_QuickEdit && editrectn >= 0 && nedmults == 0) {
    updateEditor(true, false, true, true, false);
    // The replaced item now has the new length, which a following edit takes as the old size.
    OrigBytes = EditBlockLength();
    g_QuickEdit = false;
    return;
  }
  CavAdjust = false;
  PlaceObject();
}

// Beats fill the upper five bits of the first byte, hence the limit of 31. Six beats with code 3,
// hidden, give 6 * 8 + 3 = 51 and 3 + 8 = 11.
void CreateTimesig(int beats, int code, bool common, bool hidden) {
  if (beats < 0 || beats > 31 || code < 0 || code > 7) return;
  Template(kItemTimeSig, {uint8_t(beats * 8 + 3), uint8_t(code + (common ? 32 : 0) + (hidden ? 8 : 0))});
  executeObjectEdit();
}

void CreateClef(int choice) {
  static const uint8_t kClefs[17][2] = {{9, 0},  {33, 0}, {41, 0}, {57, 0}, {9, 4},  {9, 2},
                                        {9, 1},  {1, 0},  {17, 0}, {25, 0}, {41, 1}, {57, 2},
                                        {57, 1}, {49, 0}, {73, 0}, {65, 0}, {81, 0}};
  if (choice >= 0 && choice < 17) {
    Template(kItemClef, {kClefs[choice][0], kClefs[choice][1]});
  } else {
    // Any other choice uses the bytes the clef template already holds.
    editBlock = edclefBlock;
    editMode = kItemClef;
  }
  executeObjectEdit();
}

void CreateBarline(int choice) {
  // Choice 3 leaves before the table is read, so its entry of -1 never becomes a byte.
  if (choice == 3) return;
  static const int kCodes[7] = {0, 6, 7, -1, 2, 3, 4};
  if (choice >= 0 && choice < 7) {
    Template(kItemBarline, {uint8_t(kCodes[choice] * 8)});
  } else {
    editBlock = edbarlineBlock;
    editMode = kItemBarline;
  }
  executeObjectEdit();
}

void CreateRest(int bars) {
  if (bars < 1 || bars > 1023) return;
  // The bar count is split into its low 4 bits in the first byte and its high 6 bits in the
  // second, below the voice, hence the limit of 1,023. Twenty bars in voice 1 give 333, stored as
  // 77, and 1 + 64 = 65.
  Template(kItemRest, {uint8_t(bars * 16 + 13), uint8_t(bars / 16 + 64 * EditorVoice())});
  executeObjectEdit();
}

void CreateKeysig(int code) {
  if (code < 0 || code > 14) return;
  // Bits 4-6 hold the number of accidentals and bit 3 marks sharps. Code 0 gives 114 (seven
  // flats), code 6 gives 18 (one flat), code 8 gives 26 (one sharp) and code 14 gives 122 (seven
  // sharps).
  const int b = code < 7 ? 114 - 16 * code : code == 7 ? 2 : 16 * code - 102;
  Template(kItemKeySig, {uint8_t(b)});
  executeObjectEdit();
}

// A key signature item has no mode: major and minor keys of one code are
// the same item.
void CreateMinKeysig(int code) { CreateKeysig(code); }
void CreateMajKeysig(int code) { CreateKeysig(code); }

void CreateFingering() {
  BuildText(kMiscFingering, {1, 0, 0, 0, 0}, u"");
  AttachOrPlace([](const uint8_t* item, const uint8_t*) { AddFingeringToNote(item); });
}

void CreateSymbol(int code) {
  if (code == 208 || code == 209) {
    // Bytes 1 and 2 are left 0 for the length and voice, which AddSymbolToNote fills in from the
    // chords spanned. Byte 3 picks the mark within its group.
    Template(kItemGroup, {214, 0, 0, uint8_t(code - 208), 0});
  } else if (code >= 211 && code <= 215) {
    Template(kItemGroup, {230, 0, 0, uint8_t(code - 211), 0});
  } else if (code == 224) {
    BuildText(kMiscCoda, {0, 7}, u"To Coda");
  } else if (code == 225) {
    BuildText(kMiscSegno, {0, 7}, u"D.S. al coda");
  } else {
    return;
  }
  AttachOrPlace([](const uint8_t* item, const uint8_t* note) { AddSymbolToNote(item, note); });
}

// Shares its item code and attaching operation with the chord diagram; the third prefix byte is 2
// here and 1 there.
void CreateChordSymbol() {
  BuildText(kMiscChordDiagram, {0, 7, 2, 0, 0, 0, 0}, u"");
  AttachOrPlace([](const uint8_t* item, const uint8_t*) { AddChordDiagramToNote(item); });
}

void CreateChordDiagram() {
  const int length = BuildText(kMiscChordDiagram, {0, 7, 1, 0, 0, 0, 0}, u"");
  guitarframe frame{};
  frame.firstFret = 0;
  const uint8_t strings[6] = {7, 3, 2, 0, 1, 0};
  std::copy(strings, strings + 6, frame.strings);
  // The frame is added to the finished text item in place, so BuildText has to run first and
  // supply the length.
  pagebuild::SetGuitarChordBlockSymbol(edmiscBlock, length, CurrentScoreVersion.load(), true, frame);
  AttachOrPlace([](const uint8_t* item, const uint8_t*) { AddChordDiagramToNote(item); });
}

void CreateStaffText(int type) {
  struct Kind {
    int type, code, y, text;
  };
  static const Kind kKinds[] = {
      {0, kMiscDynamic, 135, kDefaultDynamic}, {1, kMiscTechnique, 5, kDefaultTechnique},
      {2, kMiscTempo, 5, kDefaultTempo},       {3, kMiscLyric, 135, kDefaultLyric},
      {4, kMiscStaffText, 135, kDefaultStaff}, {256, kMiscRehearsal, 5, kDefaultRehearsal},
  };
  const Kind* k = nullptr;
  for (const Kind& c : kKinds)
    if (c.type == type) k = &c;
  // An unknown type leaves before the template or edit block is touched.
  if (!k) return;
  // AddStaffTextToNote accepts codes by number, so a new row in the table also needs its code in
  // that test.
  BuildText(k->code, {0, uint8_t(k->y)}, DefaultText(k->text));
  AttachOrPlace([](const uint8_t* item, const uint8_t*) { AddStaffTextToNote(item); });
}

void CreateLine(int type) {
  const int dpi = openScan.dpi > 0 ? openScan.dpi : 0;
  // Millimetres per image pixel, about 0.085 at 300 dpi; the earlier value stays when the scan has
  // no resolution.
  if (dpi > 0) impixtomm0_5 = 25.4 / dpi;
  switch (type) {
    case 0:
    case 1:
      // These shape bytes hold for a line placed with the pointer; AddLineToNote writes its own
      // when the line is attached.
      BuildText(type == 0 ? kMiscCrescendo : kMiscDiminuendo, {0, 0, 20, 40, 0, 20, 10}, u"");
      break;
    case 2:
    case 3:
      Template(kItemGroup, {142, 0, 0, 64, uint8_t(type == 2 ? 136 : 8)});
      break;
    case 4:
      BuildText(kMiscEnding, {0, 30, 1}, u"1.");
      break;
    default:
      return;
  }
  AttachOrPlace([type](const uint8_t* item, const uint8_t* note) {
    if (type == 2 || type == 3) AddSlurToNote(item, note);
    else AddLineToNote(item);
  });
}

void CreateSystemText(int type) {
  static const int kCodes[5][2] = {{kMiscTitle, kDefaultTitle},
                                   {kMiscSubtitle, kDefaultSubtitle},
                                   {kMiscComposer, kDefaultComposer},
                                   {kMiscLyricist, kDefaultLyricist},
                                   {kMiscCopyright, kDefaultCopyright}};
  if (type < 5 || type > 9) return;
  // The four zero bytes reserve the position that AddSystemTextToPage fills in.
  BuildText(kCodes[type - 5][0], {0, 0, 0, 0}, DefaultText(kCodes[type - 5][1]));
  CavAdjust = false;
  PlaceObject();
}
