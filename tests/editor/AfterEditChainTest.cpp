// What follows an edit, on small one-bar pages whose rectangles each case
// sets: the same-time flags and their tolerance rules, chords moved in
// front of the rests they sound with, the anchors of slurs, pedals and
// texts, notes moving between voices, rests hidden and chords set against
// another stave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/RestVisibility.h"
#include "editor/Selection.h"
#include "editor/VoiceChange.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "support/core/TempFolder.h"
#include "support/editor/EditorFixture.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::ChordFields;
using testsupport::EditorFixture;
using testsupport::NoteByte;
using testsupport::RestFields;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;

// A private page store for the page data the edits store.
class AfterEditChain : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
    const std::u16string work = testsupport::ProgramPath(dir.Path("store"));
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    EditedFlagCalls().clear();
    g_MaintainNotePitches = false;
  }
  void TearDown() override {
    g_EditorWindows.keypadVoice = nullptr;
    TabStave[1] = 0;
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
  }
  testsupport::TempFolder dir;
};

ChordFields Chord(std::vector<uint8_t> notes, int duration = 5, int voice = 0) {
  ChordFields c;
  c.notes = std::move(notes);
  c.duration = duration;
  c.voice = voice;
  return c;
}

// A page of one stave in slot 1: a stave position, an opening barline, a
// clef, the items `add` writes, a closing barline. Laid out; the drawn
// objects before the items get rectangles at the far left, those after
// them at the far right (a layout keeps them in order), and the items get
// rects[k] (x1, x2; rows 100-160), in order. Answers the drawn indices of
// the items written.
std::vector<int> OneBar(const std::function<void(StreamBuilder&)>& add,
                        const std::vector<std::pair<int, int>>& rects, bool tab = false) {
  EditorFixture f("two-voices");
  ScoreBuilder s(2);
  StreamBuilder& one = s.Slot(1).StavePosition(100, 100).Barline(9).Clef(1);
  add(one);
  one.Barline(0);
  s.EndSystem();
  s.EndPage();
  s.EndScore();
  s.Install();
  TabStave[1] = tab ? 1 : 0;
  openScan.nObjRects = 0;
  LayOutShownPage();
  std::vector<int> items;
  for (int i = 0; i < ndrawn; ++i)
    if (drawndata[i].stave == 1) items.push_back(i);
  // The stave position, the barline and the clef; the closing barline.
  items.erase(items.begin(), items.begin() + 3);
  items.pop_back();
  openScan.nObjRects = ndrawn;
  for (int i = 0; i < ndrawn; ++i) {
    const int x = i < items.front() ? 10 * i : 2000 + 10 * i;
    openScan.objRects[i] = ObjRect{int16_t(x), int16_t(x + 5), 100, 160};
    openScan.objConfidence[i] = 1.0f;
  }
  for (size_t k = 0; k < rects.size() && k < items.size(); ++k)
    openScan.objRects[items[k]] =
        ObjRect{int16_t(rects[k].first), int16_t(rects[k].second), 100, 160};
  openScan.dpi = 300;
  return items;
}

const uint8_t* Item(int n) { return EditorFixture::Item(n); }

// Object n selected as a click selects it, with those of its notes.
void Select(int n, const std::vector<int>& notes = {}) {
  clearSelection();
  selrectn = n;
  ASSERT_TRUE(seteditBlock());
  for (int k : notes) selectNoteInChord(k);
}

bool Flagged(int n) {
  const uint8_t* p = Item(n);
  return (p[0] & 7) == 4 ? (p[1] & 1) != 0 : (p[0] & 0x80) != 0;
}

// Two chords of different voices, the second overlapping the first's box
// by less than the tolerance two thirds of its width give (boxes 100-130
// and 135-165: a 5-pixel gap inside a 20-pixel tolerance).
TEST_F(AfterEditChain, SameTimeUnlessASeparationRuleSaysOtherwise) {
  ChordFields quarterUp = Chord({NoteByte(18)});
  ChordFields lowQuarterUp = Chord({NoteByte(10)}, 5, 1);
  ChordFields eighth = Chord({NoteByte(18)}, 4);
  ChordFields beamedOn = Chord({NoteByte(18)}, 4);
  beamedOn.beamed = true;
  ChordFields beamedStart = beamedOn;
  beamedStart.beamStart = true;
  ChordFields lowBeamedOn = Chord({NoteByte(10)}, 4, 1);
  lowBeamedOn.beamed = true;
  ChordFields lowBeamedStart = lowBeamedOn;
  lowBeamedStart.beamStart = true;
  ChordFields sameRange = Chord({NoteByte(18)}, 5, 1);
  ChordFields lowDown = Chord({NoteByte(10)}, 5, 1);
  lowDown.stemDown = true;
  ChordFields closeDown = Chord({NoteByte(17)}, 5, 1);
  closeDown.stemDown = true;
  ChordFields whole = Chord({NoteByte(18)}, 7);
  ChordFields highQuarterUp = Chord({NoteByte(22)}, 5, 1);
  ChordFields crossed = lowQuarterUp;
  crossed.crossStave = 2;
  ChordFields sameVoice = Chord({NoteByte(10)});
  const struct {
    const char* name;
    ChordFields first, second;
    int x1, x2;
    bool together;
  } cases[] = {
      {"plain tolerance", quarterUp, lowQuarterUp, 135, 165, true},
      {"apart beyond the tolerance", quarterUp, lowQuarterUp, 151, 181, false},
      {"b: an unbeamed quaver before", eighth, lowQuarterUp, 135, 165, false},
      {"b: a quaver starting a beam before", beamedStart, lowQuarterUp, 135, 165, false},
      {"b: a quaver inside a beam before", beamedOn, lowQuarterUp, 135, 165, true},
      {"c: a quaver inside a beam", quarterUp, lowBeamedOn, 135, 165, false},
      {"c: both quavers beamed", beamedOn, lowBeamedStart, 135, 165, false},
      {"c: the same notes", quarterUp, sameRange, 135, 165, false},
      {"a/d: opposite stems, two lines below", quarterUp, lowDown, 135, 165, false},
      {"a/d: opposite stems, close", quarterUp, closeDown, 135, 165, true},
      {"c/d: no stem, the other above", whole, highQuarterUp, 135, 165, false},
      {"c/d: no stem, the other below", whole, lowQuarterUp, 135, 165, true},
      {"other staves", quarterUp, crossed, 135, 165, false},
      {"one voice, not overlapping", quarterUp, sameVoice, 135, 165, false},
      {"one voice, overlapping", quarterUp, sameVoice, 110, 150, true},
  };
  for (const auto& c : cases) {
    ChordFields first = c.first;
    first.sameTime = true;  // the first of a bar never sounds with one before it
    const std::vector<int> items = OneBar(
        [&](StreamBuilder& b) { b.Chord(first).Chord(c.second); }, {{100, 130}, {c.x1, c.x2}});
    editrectn = items[1];
    updateSameTimeFlagsInBar();
    EXPECT_FALSE(Flagged(items[0])) << c.name;
    EXPECT_EQ(c.together, Flagged(items[1])) << c.name;
  }
  // On a tablature stave nothing sounds together by tolerance.
  const std::vector<int> tab = OneBar(
      [&](StreamBuilder& b) { b.Chord(quarterUp).Chord(lowQuarterUp); }, {{100, 130}, {135, 165}},
      true);
  editrectn = tab[0];
  updateSameTimeFlagsInBar();
  EXPECT_FALSE(Flagged(tab[1]));
}

TEST_F(AfterEditChain, OtherItemsNeitherOpenNorJoinASlot) {
  RestFields rest;
  rest.duration = 5;
  rest.voice = 1;
  const std::vector<int> items = OneBar(
      [&](StreamBuilder& b) {
        b.Chord(Chord({NoteByte(18)})).MultiRest(2).Clef(7).KeySig(2, true);
        b.RelativeText(kMiscStaffText, 0, 4, u"dolce");
        b.Rest(rest);
      },
      {{100, 130}, {300, 330}, {400, 430}, {500, 530}, {600, 630}, {135, 165}});
  const std::vector<uint8_t> multi(Item(items[1]), Item(items[1]) + 3);
  editrectn = items[0];
  updateSameTimeFlagsInBar();
  EXPECT_TRUE(Flagged(items[5]));
  EXPECT_EQ(multi, std::vector<uint8_t>(Item(items[1]), Item(items[1]) + 3));
}

TEST_F(AfterEditChain, AChordGoesInFrontOfTheRestItSoundsWith) {
  RestFields rest;
  rest.duration = 5;
  rest.voice = 1;
  const std::vector<int> items = OneBar(
      [&](StreamBuilder& b) { b.Rest(rest).Chord(Chord({NoteByte(18)})).Chord(Chord({NoteByte(16)})); },
      {{100, 130}, {104, 134}, {200, 230}});
  const std::vector<uint8_t> restBytes(Item(items[0]), Item(items[0]) + 2);
  const std::vector<uint8_t> chordBytes(Item(items[1]), Item(items[1]) + 6);
  editrectn = selrectn = items[0];  // the rest
  int tracked = items[1];
  EXPECT_TRUE(updateNoteRestOrderingInBar(&tracked));
  updateSameTimeFlagsInBar();
  // The chord first, the rest after it, flagged; the selection on the rest.
  EXPECT_EQ(items[0] + 1, editrectn);
  EXPECT_EQ(items[0] + 1, selrectn);
  EXPECT_EQ(items[0], tracked);
  EXPECT_EQ(4, Item(items[0])[0] & 7);
  EXPECT_EQ(5, Item(items[1])[0] & 7);
  EXPECT_EQ(104, openScan.objRects[items[0]].x1);
  EXPECT_EQ(100, openScan.objRects[items[1]].x1);
  EXPECT_EQ(drawndata[items[0]].offset + 6, drawndata[items[1]].offset);
  EXPECT_FALSE(Flagged(items[0]));
  EXPECT_TRUE(Flagged(items[1]));
  EXPECT_FALSE(Flagged(items[2]));
  EXPECT_EQ(chordBytes[0], Item(items[0])[0]);
  EXPECT_EQ(restBytes[1], Item(items[1])[1]);
  // In order already: nothing moves.
  EXPECT_FALSE(updateNoteRestOrderingInBar(nullptr));
  // Nothing selected: nothing.
  editrectn = -1;
  EXPECT_FALSE(updateNoteRestOrderingInBar(nullptr));
}

itemcodec::GroupFields GroupAt(int n) {
  itemcodec::GroupFields g;
  itemcodec::DecodeGroup(Item(n), 5, &g);
  return g;
}

TEST_F(AfterEditChain, ASlurSpansTheChordsToTheOneNearestItsEnd) {
  testsupport::GroupFields slur;
  slur.type = kGroupSlur;
  slur.length = 7;
  // The slur's end over the second chord, then over the third: one quarter
  // of the voice after the first chord, then two (setSTTiming's lengths).
  for (const auto& c : {std::pair<int, int>{210, 32}, {310, 64}}) {
    const std::vector<int> items = OneBar(
        [&](StreamBuilder& b) {
          b.Group(slur).Chord(Chord({NoteByte(18)})).Chord(Chord({NoteByte(18)}));
          b.Chord(Chord({NoteByte(18)}));
        },
        {{100, c.first}, {100, 120}, {200, 220}, {300, 320}});
    openScan.objRects[items[0]].y1 = 90;
    openScan.objRects[items[0]].y2 = 90;
    recalcSlursTiesText(1, drawndata[items[1]].dstave);
    EXPECT_EQ(kGroupSlur, GroupAt(items[0]).type) << c.first;
    EXPECT_EQ(c.second, GroupAt(items[0]).length) << c.first;
  }
  // A slur written after the chord it starts at moves in front of it; the
  // selection follows.
  const std::vector<int> items = OneBar(
      [&](StreamBuilder& b) {
        b.Chord(Chord({NoteByte(18)})).Group(slur).Chord(Chord({NoteByte(18)}));
      },
      {{100, 120}, {100, 210}, {200, 220}});
  editrectn = items[0];
  selrectn = items[2];
  recalcSlursTiesText(1, drawndata[items[0]].dstave);
  EXPECT_EQ(0x8E, Item(items[0])[0]);
  EXPECT_EQ(items[1], editrectn);
  EXPECT_EQ(items[2], selrectn);
  EXPECT_EQ(32, GroupAt(items[0]).length);
}

TEST_F(AfterEditChain, PedalsAndTextsFindTheirChords) {
  testsupport::GroupFields pedal;
  pedal.type = kGroupPedal;
  pedal.length = 9;
  // No chord or rest on the stave: byte 1 becomes 0, the pedal stays.
  std::vector<int> items = OneBar([&](StreamBuilder& b) { b.Group(pedal); }, {{100, 130}});
  const int32_t at = drawndata[items[0]].offset;
  recalcSlursTiesText(1, drawndata[items[0]].dstave);
  EXPECT_EQ(0, Item(items[0])[1]);
  EXPECT_EQ(at, drawndata[items[0]].offset);

  // A pedal's rectangle starts at its chord and runs on over the chord it
  // lasts for: it belongs to the chord at its start, whether it is in front
  // of it already or written between the two (and keeps its length).
  using Rects = std::vector<std::pair<int, int>>;
  for (bool between : {false, true}) {
    SCOPED_TRACE(between ? "written between" : "in front");
    items = OneBar(
        [&](StreamBuilder& b) {
          if (!between) b.Group(pedal);
          b.Chord(Chord({NoteByte(18)}));
          if (between) b.Group(pedal);
          b.Chord(Chord({NoteByte(16)}));
        },
        between ? Rects{{100, 120}, {100, 245}, {200, 220}} : Rects{{100, 245}, {100, 120}, {200, 220}});
    recalcSlursTiesText(1, drawndata[items[0]].dstave);
    EXPECT_EQ(0xD6, Item(items[0])[0]);
    EXPECT_EQ(9, GroupAt(items[0]).length);
    EXPECT_EQ(4, Item(items[1])[0] & 7);
    EXPECT_EQ(100, openScan.objRects[items[0]].x1);
  }

  // A lyric right of the first chord, written after the second: behind the
  // first, its offset the distance of the left edges (40 pixels at 300 dpi
  // is 3.4 mm), the one selected still selected.
  items = OneBar(
      [&](StreamBuilder& b) {
        b.Chord(Chord({NoteByte(18)})).Chord(Chord({NoteByte(16)}));
        b.RelativeText(kMiscLyric, 0, -10, u"la");
      },
      {{100, 120}, {200, 220}, {140, 170}});
  selrectn = editrectn = items[2];
  recalcSlursTiesText(1, drawndata[items[0]].dstave);
  EXPECT_EQ(kMiscLyric, Item(items[1])[0] >> 3);
  EXPECT_EQ(3, Item(items[1])[3]);
  EXPECT_EQ(4, Item(items[2])[0] & 7);
  EXPECT_EQ(items[1], selrectn);
  EXPECT_EQ(140, openScan.objRects[items[1]].x1);

  // A text before every chord and rest of its stave stays where it is.
  items = OneBar(
      [&](StreamBuilder& b) {
        b.RelativeText(kMiscStaffText, 9, 4, u"dolce");
        b.Chord(Chord({NoteByte(18)}));
      },
      {{210, 240}, {200, 220}});
  const std::vector<uint8_t> text(Item(items[0]), Item(items[0]) + 5);
  recalcSlursTiesText(1, drawndata[items[1]].dstave);
  EXPECT_EQ(text, std::vector<uint8_t>(Item(items[0]), Item(items[0]) + 5));
  // Negative or unknown staves: nothing.
  recalcSlursTiesText(-1, 0);
  recalcSlursTiesText(1, -1);
  recalcSlursTiesText(1, 99);
  EXPECT_EQ(text, std::vector<uint8_t>(Item(items[0]), Item(items[0]) + 5));
}

// The offset stored for a text, in the renderer's units, lands within one
// stored unit of where its rectangle is, at every resolution (the page's
// zoom as loading its page data sets it).
TEST_F(AfterEditChain, TextOffsetsDrawBackOntoTheirRectangles) {
  for (int dpi : {150, 300, 600}) {
    for (int dx : {-37, 45, 161}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(dx) + " pixels");
      const std::vector<int> items = OneBar(
          [&](StreamBuilder& b) {
            b.Chord(Chord({NoteByte(18)})).RelativeText(kMiscStaffText, 0, 6, u"dolce");
          },
          {{400, 420}, {400 + dx, 400 + dx + 20}});
      openScan.dpi = dpi;
      ShownPage().outimageZoom = 1200.0 / (double(dpi) / 254.0 * StaveSize);
      SetUnitFactors();
      recalcSlursTiesText(1, drawndata[items[0]].dstave);
      const uint8_t stored = Item(items[1])[3];
      const int u = (stored & 0x7F) * ((stored & 0x80) ? -1 : 1);
      EXPECT_NEAR(dx * ScanScaleX(), u * mm0_5topix, mm0_5topix);
    }
  }
  ShownPage().outimageZoom = 100;
}

TEST_F(AfterEditChain, SplittingLeavesTheUnselectedNotesInTheOldVoice) {
  std::vector<int> items = OneBar(
      [&](StreamBuilder& b) { b.Chord(Chord({NoteByte(12), NoteByte(14), NoteByte(16)})); },
      {{100, 130}});
  static int voice = 1;
  g_EditorWindows.keypadVoice = [] { return voice; };
  Select(items[0], {0, 1});
  handleNoteVoiceChange_NoteSplitting();
  // The new chord after it holds the third note, in voice 0, with its box.
  ASSERT_EQ(4, Item(items[0] + 1)[0] & 7);
  EXPECT_EQ(1, Item(items[0] + 1)[0] >> 3);
  EXPECT_EQ(16, Item(items[0] + 1)[5] & 31);
  EXPECT_EQ(0, (Item(items[0] + 1)[4] >> 3) & 3);
  EXPECT_EQ(openScan.objRects[items[0]].x1, openScan.objRects[items[0] + 1].x1);
  EXPECT_EQ(openScan.objRects[items[0]].x2, openScan.objRects[items[0] + 1].x2);
  // The edit block: the two moved notes, flagged, the stem down.
  EXPECT_EQ(items[0], editrectn);
  EXPECT_EQ(2, editBlock[0] >> 3);
  EXPECT_EQ(12, editBlock[5] & 31);
  EXPECT_EQ(14, editBlock[6] & 31);
  EXPECT_TRUE(selectedNote[0] && selectedNote[1]);
  EXPECT_NE(0, editBlock[4] & 0x20);
  updateEditor(true, true, false, true, false);
  EXPECT_EQ(1, (Item(items[0])[4] >> 3) & 3);

  // Every note selected: the chord changes voice whole.
  items = OneBar([&](StreamBuilder& b) { b.Chord(Chord({NoteByte(12), NoteByte(14)})); },
                 {{100, 130}});
  const int before = ndrawn;
  Select(items[0], {0, 1});
  handleNoteVoiceChange_NoteSplitting();
  EXPECT_EQ(before, ndrawn);
  EXPECT_EQ(2, editBlock[0] >> 3);
}

TEST_F(AfterEditChain, JoiningMergesTheChordsOfOneVoiceInASlot) {
  ChordFields high = Chord({NoteByte(20)});
  ChordFields other = Chord({NoteByte(8)}, 5, 1);
  other.sameTime = true;
  ChordFields low = Chord({NoteByte(12)});
  low.sameTime = true;
  ChordFields lower = low;
  lower.notes = {NoteByte(10)};
  // Three of voice 0 and one of voice 1 in one slot; a chord after it.
  std::vector<int> items = OneBar(
      [&](StreamBuilder& b) { b.Chord(high).Chord(other).Chord(low).Chord(lower).Chord(high); },
      {{100, 130}, {100, 130}, {100, 130}, {100, 130}, {200, 230}});
  nedmults = 3;
  editmultn[0] = int16_t(items[0]);
  editmultn[1] = int16_t(items[2]);
  editmultn[2] = int16_t(items[4]);
  const int32_t last = drawndata[items[4]].offset;
  editrectn = selrectn = items[2];
  MultSelAdjustment = 0;
  handleNoteVoiceChange_NoteJoining();
  // One chord of voice 0 at the first one's place, lowest note first.
  const uint8_t* joined = Item(items[0]);
  ASSERT_EQ(3, joined[0] >> 3);
  EXPECT_EQ(10, joined[5] & 31);
  EXPECT_EQ(12, joined[6] & 31);
  EXPECT_EQ(20, joined[7] & 31);
  EXPECT_EQ(1, (Item(items[1])[4] >> 3) & 3);
  EXPECT_EQ(items[0], editrectn);
  // The multi-selection keeps naming the first chord and the last one.
  EXPECT_EQ(2, nedmults);
  EXPECT_EQ(items[0], editmultn[0]);
  EXPECT_EQ(items[2], editmultn[1]);
  EXPECT_EQ(last - 6 - 6 + 2, drawndata[items[2]].offset);
  EXPECT_EQ(-1, MultSelAdjustment);
  nedmults = 0;
}

TEST_F(AfterEditChain, JoiningLeavesSlotsOfTheirOwnAndFullChords) {
  ChordFields a = Chord({NoteByte(20)});
  ChordFields b = Chord({NoteByte(12)});
  ChordFields flagged = b;
  flagged.sameTime = true;
  std::vector<uint8_t> many, more;
  for (int k = 0; k < 20; ++k) many.push_back(NoteByte(k));
  for (int k = 0; k < 12; ++k) more.push_back(NoteByte(k + 3));
  ChordFields big = Chord(many);
  ChordFields big2 = Chord(more);
  big2.sameTime = true;
  const struct {
    const char* name;
    std::function<void(StreamBuilder&)> add;
    int edited;
    bool tab;
  } cases[] = {
      {"a slot of its own", [&](StreamBuilder& s) { s.Chord(a).Chord(b); }, 0, false},
      {"a barline between", [&](StreamBuilder& s) { s.Chord(a).Barline(0).Chord(flagged); }, 2, false},
      {"a tablature stave", [&](StreamBuilder& s) { s.Chord(a).Chord(flagged); }, 1, true},
      {"more than 31 notes", [&](StreamBuilder& s) { s.Chord(big).Chord(big2); }, 1, false},
  };
  for (const auto& c : cases) {
    const std::vector<int> items = OneBar(c.add, {{100, 130}, {100, 130}, {100, 130}}, c.tab);
    const std::string before = EditorFixture::StreamHex(1);
    const int count = ndrawn;
    editrectn = selrectn = items[size_t(c.edited)];
    handleNoteVoiceChange_NoteJoining();
    EXPECT_EQ(before, EditorFixture::StreamHex(1)) << c.name;
    EXPECT_EQ(count, ndrawn) << c.name;
  }
}

TEST_F(AfterEditChain, RestsHiddenAndChordsMovedAcrossStaves) {
  RestFields rest;
  rest.duration = 5;
  ChordFields pinned = Chord({NoteByte(14)});
  std::vector<int> items = OneBar(
      [&](StreamBuilder& b) {
        b.Chord(Chord({NoteByte(18)})).Rest(rest).MultiRest(3);
        rest.hidden = true;
        b.Rest(rest);
        b.Chord(pinned);
      },
      {{100, 130}, {200, 230}, {300, 330}, {400, 430}, {500, 530}});
  // The last chord's stave reference set to 3 by hand.
  manuscriptArea[1][drawndata[items[4]].offset + 2] |= 0x18;
  resetUndoBuffer();
  currUndoStored = false;
  outputSaved = true;
  const std::string original = EditorFixture::StreamHex(1);

  // A chord selected: the rest command changes nothing, stores nothing.
  Select(items[0]);
  ToggleNotesVisibility();
  EXPECT_EQ(original, EditorFixture::StreamHex(1));
  EXPECT_FALSE(canUndo());
  EXPECT_TRUE(outputSaved);

  // A mixed multi-selection: each single rest flips, nothing else.
  clearSelection();
  for (int n : items) addMultiSelection(n);
  ToggleNotesVisibility();
  EXPECT_EQ(0x20, Item(items[1])[1] & 0x20);
  EXPECT_EQ(0, Item(items[3])[1] & 0x20);
  EXPECT_FALSE(outputSaved);
  EXPECT_FALSE(EditedFlagCalls().empty());
  // Twice in a row: one undo step brings the streams back.
  ToggleNotesVisibility();
  EXPECT_EQ(original, EditorFixture::StreamHex(1));
  ToggleNotesVisibility();
  undoUndoBuffer();
  EXPECT_EQ(original, EditorFixture::StreamHex(1));
  EXPECT_FALSE(canUndo());

  // Up, up, down, down: above, above, own stave, below; 3 never moves.
  items = OneBar([&](StreamBuilder& b) { b.Chord(Chord({NoteByte(18)})).Chord(pinned); },
                 {{100, 130}, {200, 230}});
  manuscriptArea[1][drawndata[items[1]].offset + 2] |= 0x18;
  const std::vector<int> directions = {-1, -1, 1, 1};
  const std::vector<int> expected = {1, 1, 0, 2};
  for (size_t k = 0; k < directions.size(); ++k) {
    clearSelection();
    addMultiSelection(items[0]);
    addMultiSelection(items[1]);
    AdjustNotesStaff(directions[k]);
    EXPECT_EQ(expected[k], (Item(items[0])[2] >> 3) & 3) << k;
    EXPECT_EQ(3, (Item(items[1])[2] >> 3) & 3) << k;
  }
  EXPECT_EQ(0, AdjustNoteStaff(unsigned(items[1]), -1));
  EXPECT_EQ(1, AdjustNoteStaff(unsigned(items[0]), 0));
  EXPECT_EQ(0, AdjustNoteStaff(9999u, 1));
  EXPECT_EQ(0, ToggleNoteVisibility(-1));
  clearSelection();
}

}  // namespace
