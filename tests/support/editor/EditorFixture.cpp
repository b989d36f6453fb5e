/*
 * Builds small scores straight in the editor's global stores and lays them out, so that editor
 * tests start from a known document. BuildEditDocument writes the slot streams through a
 * ScoreBuilder and sets the stave tables; the two-voices documents also get matching page data,
 * encoded in g_pageData and loaded into openScan. The fixture's constructor resets the editor
 * first, then builds, then lays out the page, which the queries on drawn items rely on. The state
 * is process-wide, so building another document replaces the one before.
 */
#include "support/editor/EditorFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "support/core/TempFolder.h"
#include "support/score/StreamBuilder.h"

namespace testsupport {

namespace {

constexpr int kDpi = 300;
constexpr int kStaveSize = 40;  // 8 mm
constexpr int kLeft = 100;      // 0.2 mm
constexpr int kSystemStep = 600;
// Top of each slot's stave within a system, in 0.2 mm. Entry 0 only keeps the index equal to the
// slot number, as slot 0 holds the page's texts.
constexpr int kTop[5] = {0, 100, 220, 340, 460};
constexpr int kScoreId = 501;
constexpr int kScanId = 3;
constexpr int kGlobalId = 1001;

// Encoded page data of the current document. It stays empty for "full", and WriteEditDocument then
// writes no page data file.
std::vector<uint8_t> g_pageData;

// 0.2 mm to image pixels.
int Px(int v) { return int(v * kDpi / 127.0 + 0.5); }

ChordFields Chord(std::vector<uint8_t> notes, int duration, int voice = 0, bool sameTime = false,
                  bool down = false) {
  ChordFields c;
  c.notes = std::move(notes);
  c.duration = duration;
  c.voice = voice;
  c.sameTime = sameTime;
  c.stemDown = down;
  return c;
}

// One note of a beam: a pair is a call with start true followed by one with start false.
ChordFields Beamed(uint8_t note, bool start) {
  ChordFields c = Chord({note}, 4);
  c.beamed = true;
  c.beamStart = start;
  return c;
}

GroupFields Group(int type, int length, uint8_t byte3 = 0, uint8_t byte4 = 0) {
  GroupFields g;
  g.type = type;
  g.length = length;
  g.byte3 = byte3;
  g.byte4 = byte4;
  return g;
}

// Adds one system to slots 1 to 4, moved down by 600 units for each system before it: slot 2
// starts at 220 in system 0 and at 820 in system 1. System 0 has the cross-stave chord and the
// tuplet, system 1 the three-note chord and the dynamic. Slot 3 holds tab notes and slot 4 only
// rests, which matches the SlotAttributes(3, 4) call in BuildTwoVoices.
void TwoVoicesSystem(ScoreBuilder& s, int system) {
  const int dy = system * kSystemStep;
  RestFields sameTimeRest;
  sameTimeRest.duration = 4;
  sameTimeRest.voice = 1;
  sameTimeRest.sameTime = true;
  ChordFields cross = Chord({NoteByte(10)}, 6);
  cross.crossStave = 2;
  auto& one = s.Slot(1).StavePosition(kLeft, kTop[1] + dy).Barline(9).Clef(1);
  one.KeySig(1, true).TimeSig(4, 5);
  // Two voices: a chord with one below it, then an accidental chord and a
  // second voice, the texts that go with them, a fingering and a hairpin.
  one.Chord(Chord({NoteByte(18)}, 5)).Chord(Chord({NoteByte(12)}, 5, 1, true, true));
  one.Chord(Chord({NoteByte(17), NoteByte(19, 2)}, 5)).Chord(Chord({NoteByte(11)}, 5, 1, true, true));
  one.RelativeText(kMiscStaffText, 2, 6, system == 0 ? u"dolce" : u"cresc.");
  one.Fingering({1, 3});
  one.Hairpin(kMiscCrescendo, 0, -8, 20, -8, 2);
  // A slurred beamed pair with a quaver rest of the other voice.
  one.Group(Group(kGroupSlur, 2, 64, 0x8A)).Chord(Beamed(NoteByte(16), true))
      .Rest(sameTimeRest).Chord(Beamed(NoteByte(15), false));
  // A tie across two quarters.
  one.Group(Group(kGroupTie, 1, 64, 0x88)).Chord(Chord({NoteByte(14)}, 5))
      .Chord(Chord({NoteByte(14)}, 5));
  one.Barline(0);
  if (system == 0) {
    one.Chord(cross).RelativeText(kMiscLyric, 0, -10, u"la");
  } else {
    one.Chord(Chord({NoteByte(13), NoteByte(16), NoteByte(20, 3)}, 6))
        .RelativeText(kMiscDynamic, 0, -10, u"mf");
  }
  one.Chord(Chord({NoteByte(21)}, 6, 0, false, true)).Barline(0);

  auto& two = s.Slot(2).StavePosition(kLeft, kTop[2] + dy).Barline(9).Clef(7);
  two.KeySig(1, true).TimeSig(4, 5);
  two.Chord(Chord({NoteByte(14)}, 6)).Chord(Chord({NoteByte(10)}, 6, 1, true, true));
  if (system == 0) {
    two.Rest(5).Group(Group(kGroupTuplet, 32, 0x83, 15));
    two.Chord(Chord({NoteByte(16)}, 3)).Chord(Chord({NoteByte(17)}, 3)).Chord(Chord({NoteByte(18)}, 3));
  } else {
    two.Rest(5).Chord(Chord({NoteByte(12, 3)}, 5, 0, false, true));
  }
  two.Barline(0).MultiRest(4).Barline(0);

  auto& tab = s.Slot(3).StavePosition(kLeft, kTop[3] + dy).Barline(9).Clef(8);
  tab.Chord(Chord({TabNoteByte(0, 0), TabNoteByte(3, 2), TabNoteByte(5, 4)}, 5));
  tab.Chord(Chord({TabNoteByte(2, 1)}, 5)).Chord(Chord({TabNoteByte(7, 5)}, 6)).Barline(0);
  tab.Chord(Chord({TabNoteByte(1, 3)}, 7)).Barline(0);

  s.Slot(4).StavePosition(kLeft, kTop[4] + dy).Barline(9).Clef(1).Rest(7).Barline(0)
      .Rest(7).Barline(0);
  s.EndSystem();
}

// Resets the stave tables of every slot and the whole page list, then marks one tab stave and one
// invisible stave; 0 for either means none. The page list is cleared here, so page entries have to
// be filled in afterwards.
void SlotAttributes(int tabSlot, int invisibleSlot) {
  for (int k = 0; k < kPageSlots; ++k) {
    std::memset(StaveInstrument[k], 0, sizeof StaveInstrument[k]);
    StaveNumLines[k] = 5;
    TabStave[k] = SmallStave[k] = InvisibleStave[k] = 0;
    CurlyBracketId[k] = ThickSqBracketId[k] = ThinSqBracketId[k] = 0;
  }
  if (tabSlot > 0) {
    TabStave[tabSlot] = 1;
    StaveNumLines[tabSlot] = 6;
  }
  if (invisibleSlot > 0) InvisibleStave[invisibleSlot] = 1;
  // In 0.2 mm units: 210 by 297 mm, an A4 page.
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  StaveSize = kStaveSize;
  StaveWidth = 850;
  for (int p = 0; p < kMaxPages; ++p) {
    PageList[p] = PageListEntry{};
    PageList[p].dpi = kDpi;
    pageids[p] = ScoreId[p] = -1;
  }
}

// Whether the drawing gives the item a number of its own: everything but
// the stream markers and the barline types that have no form.
bool TakesANumber(uint8_t b) {
  // The low three bits give the kind. When they are clear, bit 7 marks a stream marker such as
  // 0x80 or 0x88, and bits 3 to 6 hold the barline type: 0x28 is type 5 and takes no number, 0x48
  // is type 9 and does.
  if ((b & 7) != 0) return true;
  if (b & 0x80) return false;
  const int type = (b >> 3) & 15;
  return !(type == 5 || type >= 10);
}

// Drawn beside the item before it: a chord or single rest sounding with
// it, and the texts that follow it (not stave positions).
bool BesidePrevious(const uint8_t* p) {
  // Kind 4 is a chord, 5 a rest and 7 a text. A rest counts only with bit 7 set and bit 3 clear; a
  // text counts unless its upper five bits say stave position.
  switch (p[0] & 7) {
    case 4:
      return p[1] & 1;
    case 5:
      return !(p[0] & 0x08) && (p[0] & 0x80);
    case 7:
      return (p[0] >> 3) != kMiscStavePosition;
    default:
      return false;
  }
}

// The page data of two-voices: the staves of the scan (slots 1-3 of both
// systems) and one rectangle per drawn object, in walk order.
void TwoVoicesPageData(int version) {
  std::vector<StaveData> staves;
  // By slot: the tab stave in slot 3 has five gaps of 15, the others four gaps of 10.
  const int height[4] = {0, 40, 40, 75};  // 0.2 mm
  for (int system = 0; system < 2; ++system)
    for (int slot = 1; slot <= 3; ++slot) {
      // For slot 1 of system 0, left and top are both 100 * 300 / 127 = 236.2, so 236. The bottom,
      // at 140, gives 330.7, so 331, and the line gap is 95 / 4 = 23.75.
      StaveData d;
      d.left = int16_t(Px(kLeft));
      d.right = int16_t(Px(kLeft) + 2000);
      d.top = int16_t(Px(kTop[slot] + system * kSystemStep));
      d.bottom = int16_t(Px(kTop[slot] + system * kSystemStep + height[slot]));
      d.system = int16_t(system);
      // Comes from the table SlotAttributes fills, which therefore has to run before this.
      d.lines = int16_t(StaveNumLines[slot]);
      d.lineGap = (d.bottom - d.top) / double(d.lines - 1);
      staves.push_back(d);
    }
  std::vector<ObjRect> rects;
  // Read position in each slot's stream, kept across systems: a walk stops just past a 0x80
  // marker, and the next system goes on from there.
  int32_t pos[5] = {};
  for (int system = 0; system < 2; ++system)
    for (int slot = 1; slot <= 4; ++slot) {
      const int top = Px(kTop[slot] + system * kSystemStep);
      int x = Px(kLeft) + 10, previous = x;
      while (pos[slot] < manuscriptPtr[slot]) {
        const int32_t at = pos[slot];
        const uint8_t* p = manuscriptArea[slot] + at;
        const int len = ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], at, version);
        // A length of zero or less would keep the walk on the same item for ever.
        if (len <= 0) break;
        pos[slot] += len;
        if (*p == 0x80) break;
        if (!TakesANumber(*p)) continue;
        // An item beside its predecessor shares that one's left edge. Others take x and move it on
        // by 100 pixels, except kind 6, which is placed at x without using it up, so the next item
        // starts at the same spot.
        int left = x;
        if (BesidePrevious(p)) {
          left = previous;
        } else if ((*p & 7) != 6) {
          previous = x;
          x += 100;
        }
        rects.push_back(ObjRect{int16_t(left), int16_t(left + 20), int16_t(top), int16_t(top + 94)});
      }
    }
  // Slot 0 comes last, after the staves of both systems, and is read up to its 0x88 marker. Its
  // numbered items all get the same fixed rectangle.
  for (int32_t at = 0; at < manuscriptPtr[0] && manuscriptArea[0][at] != 0x88;) {
    const int len = ItemLengthAt(manuscriptArea[0], manuscriptPtr[0], at, version);
    if (len <= 0) break;
    if (TakesANumber(manuscriptArea[0][at])) rects.push_back(ObjRect{1200, 1500, 80, 130});
    at += len;
  }
  std::vector<float> confidence(rects.size(), 1.0f);
  PageDataOut out;
  // These are plain pointers into the vectors above, which have to stay unchanged until
  // EncodePageData has run.
  out.staves = staves.data();
  out.nStaves = int(staves.size());
  out.rects = rects.data();
  out.confidence = confidence.data();
  out.nRects = int(rects.size());
  out.scoreId = kScoreId;
  out.pageWidth = DocPageSizeX;
  out.pageHeight = DocPageSizeY;
  EncodePageData(out, &g_pageData);

  // The same in memory, as opening the document loads it.
  openScan.nStaves = pagenstaves = int(staves.size());
  for (size_t i = 0; i < staves.size(); ++i) openScan.staves[i] = pagestaves[i] = staves[i];
  openScan.nObjRects = int16_t(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    openScan.objRects[i] = rects[i];
    openScan.objConfidence[i] = 1.0f;
  }
  openScan.dpi = kDpi;
  openScan.pageWidth = DocPageSizeX;
  openScan.pageHeight = DocPageSizeY;
  openScan.originX = openScan.originY = 0;
  // Comes to 1200 / 47.24 = 25.4 at 300 dpi and stave size 40.
  ShownPage().outimageZoom = 1200.0 / (double(kDpi) / 254.0 * kStaveSize);
  // The scan id here is the one WriteEditDocument writes the page data under, so the two have to
  // agree.
  PageList[0] = PageListEntry{int16_t(kScanId), int16_t(kDpi), kGlobalId};
  pageids[0] = kGlobalId;
  ScoreId[0] = kScoreId;
}

// The order matters: TwoVoicesPageData walks the installed streams, reads the line counts
// SlotAttributes sets, and fills the page entry that SlotAttributes clears.
void BuildTwoVoices(int version) {
  ScoreBuilder s(5, version);
  s.Slot(0).AbsoluteText(kMiscTitle, 500, 40, u"Two Voices").AbsoluteText(kMiscComposer, 900, 60, u"Anon.");
  TwoVoicesSystem(s, 0);
  TwoVoicesSystem(s, 1);
  s.EndPage();
  s.EndScore();
  s.Install();
  SlotAttributes(3, 4);
  TwoVoicesPageData(version);
}

// Twelve systems of one stave and a title: 4,096 drawn objects.
void BuildFull() {
  constexpr int kObjects = 4096, kSystems = 12;
  ScoreBuilder s(2);
  s.Slot(0).AbsoluteText(kMiscTitle, 500, 40, u"Full");
  // Objects still to place. Each system first spends three on its stave position, barline and
  // clef, then takes an even share of the rest: 4095 - 3 = 4092, and 4092 / 12 = 341 items in the
  // first system, then 3748 / 11 = 340 in the second. The last system takes whatever remains, so
  // rounding down loses nothing and the total is exact.
  int left = kObjects - 1;  // the title's
  for (int system = 0; system < kSystems; ++system) {
    auto& one = s.Slot(1).StavePosition(kLeft, 100 + system * 110).Barline(9).Clef(1);
    left -= 3;
    const int items = system == kSystems - 1 ? left : left / (kSystems - system);
    // Each fifth item is a barline. The others are one-note chords over nine pitches with
    // durations 2 to 5, as i % 5 is never 4 for them.
    for (int i = 0; i < items; ++i) {
      if (i % 5 == 4) one.Barline(0);
      else one.Chord(Chord({NoteByte(12 + i % 9)}, 2 + i % 5));
    }
    left -= items;
    s.EndSystem();
  }
  s.EndPage();
  s.EndScore();
  s.Install();
  SlotAttributes(0, 0);
  g_pageData.clear();
  openScan.nObjRects = 0;
  openScan.nStaves = pagenstaves = 0;
  openScan.dpi = kDpi;
  ShownPage().outimageZoom = 100;
}

}  // namespace

// The names listed here leave out "two-voices-v2", which BuildEditDocument also takes.
const std::vector<std::string>& EditDocumentNames() {
  static const std::vector<std::string> names = {"two-voices", "full"};
  return names;
}

// An unknown name returns false with the slot streams untouched, though the versions are already
// set to 5 and the page data is cleared.
bool BuildEditDocument(const std::string& name) {
  CurrentScoreVersion = 5;
  OutputScoreVersion = 5;
  g_pageData.clear();
  if (name == "two-voices") {
    BuildTwoVoices(5);
  } else if (name == "two-voices-v2") {
    // The builder and the item walk get version 2 as an argument; the globals follow once the
    // streams are in place.
    BuildTwoVoices(2);
    CurrentScoreVersion = 2;
    OutputScoreVersion = 2;
  } else if (name == "full") {
    BuildFull();
  } else {
    return false;
  }
  return true;
}

const std::vector<uint8_t>& EditDocumentPageData() { return g_pageData; }

// Writes the page data first, if there is some, and gives up before saving the score when that
// reports an error by a non-null result. Also false when the path has no program form.
bool WriteEditDocument(const std::string& path) {
  if (!g_pageData.empty() && WritePageDataFile(kScanId, true, g_pageData) != nullptr) return false;
  const std::u16string program = ProgramPath(path);
  return !program.empty() && SaveManscrptFile(program.c_str(), true, 0, false, false, 0);
}

EditorFixture::EditorFixture(const std::string& name) {
  ResetPagePass();
  ResetEditorState();
  openScan.nObjRects = 0;
  pagenstaves = 0;
  // A starting value that the builders replace with their own zoom, so it has to be set before
  // BuildEditDocument.
  ShownPage().outimageZoom = 100;
  passdraw::SetZoomFactor(1.0);
  passdraw::SetOutImageHeight(65536);
  Buttons().ninstbutts = 0;
  ForcedRedraws().clear();
  setupEditor();
  BuildEditDocument(name);
  SetUnitFactors();
  CurrentPage = 1;
  LayOutShownPage();
}

// Selects drawn item n and then the given notes of its chord. An n outside the drawn items returns
// false with the old selection already cleared. selrectn is set before seteditBlock is called, and
// an entry with a negative dstave gives currStave -2.
bool EditorFixture::Select(int n, const std::vector<int>& notes) {
  clearSelection();
  if (n < 0 || n >= ndrawn) return false;
  selrectn = n;
  if (!seteditBlock()) return false;
  currStave = drawndata[n].dstave >= 0 ? int(drawndata[n].dstave) : -2;
  for (int k : notes) selectNoteInChord(k);
  return true;
}

// Clears the selection and puts the caret at document position x on a drawn stave. A dstave
// outside the laid-out staves takes height 0 instead of reading past dstavey.
void EditorFixture::Caret(int dstave, int x) {
  clearSelection();
  currStave = dstave;
  crectx1 = irectx1 = int(CScoreRenderer::DocXToWindowX(x));
  const int y = dstave >= 0 && dstave < ndstaves ? dstavey[dstave] : 0;
  crecty1 = int(CScoreRenderer::DocYToWindowY(-y));
}

// Two digits for each used byte of the slot, so three bytes give six characters; an unused slot
// gives an empty string.
std::string EditorFixture::StreamHex(int slot) {
  std::string s;
  char two[3];
  for (int32_t i = 0; i < manuscriptPtr[slot]; ++i) {
    std::snprintf(two, sizeof two, "%02x", manuscriptArea[slot][i]);
    s += two;
  }
  return s;
}

std::string EditorFixture::DrawnCsv() {
  std::string csv = "index,x1,x2,y1,y2,stave,offset,dstave\n";
  for (int i = 0; i < ndrawn; ++i) {
    const DrawnEntry& e = drawndata[i];
    // Eight ints of at most 11 characters, seven commas, a newline and the null make 97, so 128
    // holds any row.
    char row[128];
    std::snprintf(row, sizeof row, "%d,%d,%d,%d,%d,%d,%d,%d\n", i, e.x1, e.x2, e.y1, e.y2,
                  int(e.stave), int(e.offset), int(e.dstave));
    csv += row;
  }
  return csv;
}

// One line that tests can compare, such as "edit=4 sel=4 multi=[] notes=[0,2]".
std::string EditorFixture::SelectionText() {
  std::string s = "edit=" + std::to_string(editrectn) + " sel=" + std::to_string(selrectn) + " multi=[";
  for (int i = 0; i < nedmults; ++i) s += (i ? "," : "") + std::to_string(editmultn[i]);
  s += "] notes=[";
  bool first = true;
  for (int i = 0; i < kSelectedNoteFlags; ++i)
    if (selectedNote[i]) {
      s += (first ? "" : ",") + std::to_string(i);
      first = false;
    }
  return s + "]";
}

// Finds the first drawn item at or after from whose low three bits equal kind; a negative
// firstByte accepts any first byte. Passing the last result plus one finds the next match, and -1
// means there is none.
int EditorFixture::FindObject(int kind, int firstByte, int from) {
  for (int i = std::max(0, from); i < ndrawn; ++i) {
    const uint8_t* p = Item(i);
    if (p && (p[0] & 7) == kind && (firstByte < 0 || p[0] == firstByte)) return i;
  }
  return -1;
}

// Points into the live stream, so the bytes can change with the next edit; copy them to keep them.
// Null when n is not drawn or its entry lies outside the used part of its slot.
const uint8_t* EditorFixture::Item(int n) {
  if (n < 0 || n >= ndrawn) return nullptr;
  const DrawnEntry& e = drawndata[n];
  if (e.stave < 0 || e.stave >= kManSlots || e.offset < 0 || e.offset >= manuscriptPtr[e.stave])
    return nullptr;
  return manuscriptArea[e.stave] + e.offset;
}

}  // namespace testsupport
