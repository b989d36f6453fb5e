// The selection, the chosen notes of a chord, the item tests and the
// renumbering of held indices.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/Selection.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

// Checks the helpers that read and change the editor's selection, which live on shared global
// state: editrectn and selrectn for a single object, editmultn with nedmults for several, and
// selectedNote for the notes of a chord. The fixture gives each of its tests a drawn page, because
// an index only counts as selectable against ndrawn. Tests set the globals directly or through
// Multi, call one helper, and mostly compare the whole state as one SelectionText string, so an
// unwanted change to another part shows too. The ItemTests cases need no page, as they judge raw
// item bytes.
class Selection : public ::testing::Test {
 protected:
  Selection() : page_("two-voices") {}
  // ASSERT_TRUE leaves only this helper when an index is refused; the calling test carries on with
  // a shorter list.
  static void Multi(std::initializer_list<int> list) {
    clearSelection();
    for (int n : list) ASSERT_TRUE(addMultiSelection(n));
  }
  EditorFixture page_;
};

TEST_F(Selection, FirstAndLast) {
  editrectn = 7;
  EXPECT_EQ(7, firstSelectedObject());
  EXPECT_EQ(7, lastSelectedObject());
  // Given out of order so that the answers must come from comparing values, not from the first and
  // last entries.
  Multi({12, 3, 9});
  EXPECT_EQ(3, firstSelectedObject());
  EXPECT_EQ(12, lastSelectedObject());
  // nedmults is still 3 here, but no entry names an object. The two results are then an empty
  // range, 65536 down to -1, so a loop from first to last would not run.
  editmultn[0] = editmultn[1] = editmultn[2] = -1;
  EXPECT_EQ(65536, firstSelectedObject());
  EXPECT_EQ(-1, lastSelectedObject());
}

TEST_F(Selection, RemovingDeletedEntries) {
  Multi({4, 5, 6, 8});
  editmultn[1] = -1;
  removeDeletedSelections();
  EXPECT_EQ("edit=-1 sel=-1 multi=[4,6,8] notes=[]", EditorFixture::SelectionText());
  // The list has closed up to [4,6,8], so these two positions hold 4 and 8. The one survivor, 6,
  // turns into a single selection in editrectn instead of a list of one.
  editmultn[0] = editmultn[2] = -1;
  removeDeletedSelections();
  EXPECT_EQ("edit=6 sel=-1 multi=[] notes=[]", EditorFixture::SelectionText());
  Multi({4, 5});
  editmultn[0] = editmultn[1] = -1;
  removeDeletedSelections();
  EXPECT_EQ("edit=-1 sel=-1 multi=[] notes=[]", EditorFixture::SelectionText());
}

TEST_F(Selection, MultiSelectionRefusesWhatThePageDoesNotHold) {
  clearSelection();
  EXPECT_FALSE(addMultiSelection(ndrawn));
  EXPECT_FALSE(addMultiSelection(-1));
  // The modulo keeps every index on the page. If the limit is above ndrawn, indices repeat, and a
  // repeat must be accepted as well.
  for (int i = 0; i < kMaxMultiSelect; ++i) ASSERT_TRUE(addMultiSelection(i % ndrawn));
  // Object 0 exists, so only the full list can be the reason for this refusal.
  EXPECT_FALSE(addMultiSelection(0));
  EXPECT_EQ(kMaxMultiSelect, nedmults);
}

TEST_F(Selection, ChosenNotesOfAChord) {
  // The low three bits of byte 0 are the item's kind, 4 for a chord, and the note count sits above
  // them: 4 + 3 * 8 = 28. Five head bytes come before the notes 12, 14 and 16.
  const uint8_t three[] = {4 | 3 << 3, 20, 0, 0, 0, 12, 14, 16};
  selectAllNotesInChord();
  EXPECT_TRUE(allNotesSelected(three));
  EXPECT_EQ(0, selectedNote[31]);  // the all form touches 31 flags
  selectSingleNoteInChord(2);
  EXPECT_EQ("edit=-1 sel=-1 multi=[] notes=[2]", EditorFixture::SelectionText());
  EXPECT_EQ(2, firstSelectedNoteInChord(three));
  selectNoteInChord(31);
  selectNoteInChord(32);  // no such note
  selectNoteInChord(-1);
  EXPECT_EQ("edit=-1 sel=-1 multi=[] notes=[2,31]", EditorFixture::SelectionText());
  // A note past the chord's count does not count for it.
  selectSingleNoteInChord(5);
  // Only flag 5 is set and the chord has notes 0 to 2, so the answer falls back to 0. A result of
  // 0 therefore does not prove that note 0 is chosen.
  EXPECT_EQ(0, firstSelectedNoteInChord(three));
  EXPECT_FALSE(allNotesSelected(three));
  deselectAllNotesInChord();
  EXPECT_EQ(0, firstSelectedNoteInChord(three));
}

TEST_F(Selection, UnchoosingTheLastNoteDropsTheChord) {
  const uint8_t two[] = {4 | 2 << 3, 20, 0, 0, 0, 12, 16};
  const uint8_t none[] = {4, 20, 0, 0, 0};
  // Single selection.
  clearSelection();
  editrectn = selrectn = 9;
  selectSingleNoteInChord(1);
  // Note 1 is already chosen, so this adds note 0 and the chord stays selected. The next two
  // toggles take away 0 and then 1, and only the second of them leaves nothing chosen.
  toggleNoteInChord(0, two);
  EXPECT_EQ(9, editrectn);
  toggleNoteInChord(0, two);
  toggleNoteInChord(1, two);
  EXPECT_EQ(-1, editrectn);
  // Multi-selection: only the chord's own entry goes.
  Multi({3, 9, 11});
  // selrectn tells the toggle which entry of the list belongs to the chord; it keeps its value
  // after entry 9 is gone.
  selrectn = 9;
  selectSingleNoteInChord(0);
  toggleNoteInChord(0, two);
  EXPECT_EQ("edit=-1 sel=9 multi=[3,11] notes=[]", EditorFixture::SelectionText());
  // A chord without notes has nothing chosen once toggled; note 40 is no note.
  editrectn = selrectn = 4;
  nedmults = 0;
  toggleNoteInChord(40, none);
  EXPECT_EQ(4, editrectn);
  // Note 0 is a valid flag, but this chord's count is 0, so no note of its own can be chosen and
  // the selection is dropped.
  toggleNoteInChord(0, none);
  EXPECT_EQ(-1, editrectn);
}

TEST_F(Selection, SmallHelpers) {
  // Voices pair up as 0 with 1 and 2 with 3; a number outside 0 to 3 gives 0.
  const int voices[][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 0}, {-1, 0}};
  for (const auto& v : voices) EXPECT_EQ(v[1], oppositeVoice(v[0])) << v[0];
  // The top bit is a sign and the rest a magnitude, not two's complement: 0x85 is -5, 0xFF is -127
  // and not -1, and 0x80 is plain 0. The 16-bit form below works the same way.
  const int flags8[][2] = {{0x85, -5}, {0x05, 5}, {0x80, 0}, {0xFF, -127}};
  for (const auto& f : flags8) EXPECT_EQ(f[1], resolveNegativeFlag8(f[0]));
  const int flags16[][2] = {{0x8123, -0x123}, {0x7FFF, 0x7FFF}, {0x8000, 0}};
  for (const auto& f : flags16) EXPECT_EQ(f[1], resolveNegativeFlag16(f[0]));
  int a = 1, b = 2;
  swapints(&a, &b);
  int16_t c = 3, d = 4;
  swapsints(&c, &d);
  EXPECT_EQ(21, a * 10 + b);
  EXPECT_EQ(43, c * 10 + d);
  EXPECT_EQ(-1, objptrDisp(nullptr));
}

// A time signature (kind 3) is deleted when bit 7 of its second byte is set. A group (kind 6) is
// deleted when bits 3 to 6 of its first byte are 15, as in 0xFE. The other rows set high bits on
// the remaining kinds, where they must not count.
TEST(ItemTests, DeletedOnlyForTimeSignaturesAndGroupType15) {
  const struct {
    uint8_t bytes[2];
    bool deleted;
  } cases[] = {
      {{0x03, 0x80}, true},  {{0x23, 0x25}, false}, {{0xFE, 0x00}, true},  {{0x86, 0x60}, false},
      {{0x80, 0x00}, false}, {{0x81, 0x80}, false}, {{0x82, 0x00}, false}, {{0xFC, 0xFF}, false},
      {{0xFD, 0xFF}, false}, {{0xFF, 0xFF}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.deleted, objectDeleted(c.bytes, 2)) << int(c.bytes[0]) << "," << int(c.bytes[1]);
}

// A text item of misc code c.
struct Text {
  // The kind 7 fills the low three bits and the code the five above, so code 21 gives 7 + 168 =
  // 175. Codes up to 31 fit in the byte.
  explicit Text(int code) : bytes{uint8_t(7 | code << 3), 0, 0} {}
  uint8_t bytes[3];
};

TEST(ItemTests, CompatibleObjects) {
  const uint8_t barline[] = {0}, clef[] = {9, 0}, key[] = {18}, time[] = {35, 37};
  const uint8_t chord[] = {4, 20, 0, 0, 0}, rest[] = {85, 0};
  // All three are kind 6 and differ in the type held in bits 3 to 6: 1, 2 and 0 in this order.
  const uint8_t slur[] = {0x8E, 0, 0, 0, 0}, tie[] = {0x96, 0, 0, 0, 0}, tuplet[] = {0x86, 0, 0, 3, 2};
  const Text title(5), chordSymbol(14), dynamic(21), lyric(1), ending(12), staffText(0),
      crescendo(18), diminuendo(19), composer(6), unknown(26), fingering(15);
  // p is the selected item and q the one meant to take its place. The order matters: an ending
  // gives way to a staff text, but not the reverse.
  const struct {
    const uint8_t *p, *q;
    bool compatible;
    const char* what;
  } cases[] = {
      {title.bytes, chordSymbol.bytes, false, "title by a chord symbol"},
      {dynamic.bytes, lyric.bytes, true, "dynamic by a lyric"},
      {ending.bytes, staffText.bytes, true, "a selected ending by a staff text"},
      {staffText.bytes, ending.bytes, false, "a new ending over a staff text"},
      {ending.bytes, ending.bytes, false, "a new ending over an ending"},
      {title.bytes, composer.bytes, true, "title by composer"},
      {crescendo.bytes, diminuendo.bytes, true, "hairpins"},
      {unknown.bytes, unknown.bytes, false, "codes above 25"},
      {fingering.bytes, fingering.bytes, false, "fingering"},
      {barline, barline, true, "barlines"},
      {barline, clef, false, "barline by clef"},
      {time, time, true, "times"},
      {time, key, false, "time by key"},
      {slur, slur, true, "slurs"},
      {slur, tie, false, "slur by tie"},
      {tuplet, tuplet, false, "tuplets"},
      {clef, chord, true, "clef by chord"},
      {key, rest, true, "key by rest"},
      {chord, rest, true, "chord by rest"},
      {rest, time, false, "rest by time"},
      {chord, staffText.bytes, false, "chord by text"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.compatible, compatibleObjects(c.p, c.q)) << c.what;
}

TEST_F(Selection, HeldIndicesFollowInsertionsAndDeletions) {
  // An insertion moves up each index at or after its place, so inserting at 5 turns 5 into 6. A
  // deletion moves down those after its place and turns an equal one into -1. In the list that -1
  // keeps its position until removeDeletedSelections takes it out.
  const struct {
    int at;
    bool inserted;
    const char* after;
  } cases[] = {
      {5, true, "edit=6 sel=2 multi=[3,8,11] notes=[]"},
      {3, true, "edit=6 sel=2 multi=[4,8,11] notes=[]"},
      {20, true, "edit=5 sel=2 multi=[3,7,10] notes=[]"},
      {5, false, "edit=-1 sel=2 multi=[3,6,9] notes=[]"},
      {2, false, "edit=4 sel=-1 multi=[2,6,9] notes=[]"},
      {7, false, "edit=5 sel=2 multi=[3,-1,9] notes=[]"},
  };
  for (const auto& c : cases) {
    Multi({3, 7, 10});
    // Set after Multi, which starts by clearing the selection.
    editrectn = 5;
    selrectn = 2;
    renumberHeldIndices(c.at, c.inserted);
    EXPECT_EQ(c.after, EditorFixture::SelectionText()) << c.at << (c.inserted ? " in" : " out");
  }
}

}  // namespace
