// The hit tests on the "two-voices" page: drawn staves, lines and strings
// under the pointer, and the note of a chord that was clicked. At zoom 1
// with the window origin at the document origin a window y is the document
// y (upwards), so the cases are stated from the middle line's y.
#include <gtest/gtest.h>

#include "document/ManuscriptStore.h"
#include "editor/HitTests.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

// Drawn staves of system 1: treble (slot 1), bass (2), tablature (3); the
// invisible stave (slot 4) has none. System 2 repeats them from drawn
// stave 3.
constexpr int kTreble = 0, kBass = 1, kTab = 2;

class HitTests : public ::testing::Test {
 protected:
  HitTests() : page_("two-voices") { CScoreRenderer::SetWindowOrigin(1, 1); }
  // The window y of document y `above` units above the middle line of
  // drawn stave `ds`.
  static int WindowY(int ds, int above) { return -dstavey[ds] + above; }
  EditorFixture page_;
};

TEST_F(HitTests, DrawnStavesAndItems) {
  EXPECT_EQ(0, getdstave_wrap(0));
  EXPECT_EQ(1, getdstave_wrap(dstaven[0]));
  EXPECT_EQ(65536, getdstave_wrap(dstaven[ndstaves - 1]));
  EXPECT_EQ(65536, getdstave_wrap(4096));
  const int chord = EditorFixture::FindObject(4);
  ASSERT_GE(chord, 0);
  EXPECT_EQ(chord, getrectn(drawndata[chord].stave, drawndata[chord].offset));
  EXPECT_EQ(-1, getrectn(1, 1 << 20));
  EXPECT_EQ(-1, getrectn(-1, 0));
}

TEST_F(HitTests, NoteBaseByLineCount) {
  currStave = kTreble;
  const int y = dstavey[kTreble];
  const struct {
    int lines, base;
  } cases[] = {{5, -y - 48}, {2, -y - 44}, {3, -y - 44}, {4, -y - 48}, {1, -y - 48}};
  for (const auto& c : cases) {
    StaveNumLines[1] = c.lines;
    EXPECT_EQ(c.base, noteBaseY(1)) << c.lines << " lines";
  }
  StaveNumLines[1] = 5;
  currStave = kTab;
  // Six strings 9 units apart: the lowest 23 below the middle.
  EXPECT_EQ(-dstavey[kTab] - 23, noteBaseY(3));
  currStave = -1;
  EXPECT_EQ(0, noteBaseY(1));
  currStave = ndstaves;
  EXPECT_EQ(0, noteBaseY(1));
}

TEST_F(HitTests, LinesOfANormalStave) {
  currStave = kTreble;
  // Position 16 is the middle line, 3 units a position.
  const struct {
    int above, line;
  } cases[] = {
      {0, 16},    {12, 20},  {-12, 12},  {1, 16},    {2, 17},   {13, 20},  {14, 21},
      {47, 31},   {48, 32},  {200, 32},  {-45, 1},   {-46, 0},  {-200, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.line, getNoteLine(0, WindowY(kTreble, c.above), 1, 0)) << c.above << " above";
  // The stave below through a displacement of +1.
  EXPECT_EQ(16, getNoteLine(0, WindowY(kBass, 0), 1, 1));
}

TEST_F(HitTests, StringsOfATablature) {
  currStave = kTab;
  const struct {
    int above, string;
  } cases[] = {
      {-23, 0}, {-19, 0}, {-18, 1}, {-5, 2}, {-1, 2}, {22, 5}, {26, 6}, {300, 6},
      {-27, 0}, {-28, -1}, {-300, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.string, getNoteLine(0, WindowY(kTab, c.above), 3, 0)) << c.above << " above";
}

TEST_F(HitTests, BadStavesAnswerNoLine) {
  for (int stave : {-1, -2, ndstaves, 40}) {
    currStave = stave;
    EXPECT_EQ(0, getNoteLine(0, 0, 1, 0)) << stave;
    EXPECT_EQ(-1, getNoteClicked(0, 0, 1, 0, EditorFixture::Item(EditorFixture::FindObject(4))));
  }
  currStave = kTreble;
  EXPECT_EQ(0, getNoteLine(0, 0, 1, -1));  // no drawn stave above
  EXPECT_EQ(0, getNoteLine(0, 0, 20, 0));  // no such slot
  // Zero and one line of tablature: nothing crashes, no string is found.
  TabStave[1] = 1;
  for (int lines : {0, 1}) {
    StaveNumLines[1] = lines;
    const int line = getNoteLine(0, WindowY(kTreble, 0), 1, 0);
    EXPECT_GE(line, -1);
    EXPECT_LE(line, lines);
  }
  TabStave[1] = 0;
  StaveNumLines[1] = 5;
}

// The window y that clicks the head at `position` (a string on tablature):
// the pointer sits a unit or so above the head as it is drawn.
int HeadClick(int ds, int slot, int position, int offset = 0) {
  currStave = ds;
  const int lowered = TabStave[slot] ? 1 : 2;
  const int step = TabStave[slot] ? 9 : 3;
  return noteBaseY(slot) + position * step + lowered + offset;
}

TEST_F(HitTests, NotesOfChordsUnderThePointer) {
  // Chords made by hand: on the treble, positions 13, 16 and 20; on the
  // tablature, strings 0, 2 and 4.
  const uint8_t treble[] = {4 | 3 << 3, 20, 0, 0, 0, 13, 16, 20};
  const uint8_t tab[] = {4 | 3 << 3, 20, 0, 0, 0, 0 << 5 | 3, 2 << 5 | 1, 4 << 5 | 7};
  const uint8_t empty[] = {4, 20, 0, 0, 0};
  const uint8_t rest[] = {85, 0};
  const struct {
    const uint8_t* chord;
    int ds, slot, position, offset;
    int clicked, strict;
  } cases[] = {
      {treble, kTreble, 1, 13, 0, 0, 0},   {treble, kTreble, 1, 16, 0, 1, 1},
      {treble, kTreble, 1, 20, 0, 2, 2},   {treble, kTreble, 1, 18, 0, -1, -1},
      {treble, kTreble, 1, 13, 1, 0, -1},  // nearer the line above: the head
      {treble, kTreble, 1, 15, 0, 1, -1},
      {tab, kTab, 3, 2, 0, 1, 1},          {tab, kTab, 3, 4, 0, 2, 2},
      {tab, kTab, 3, 1, 0, -1, -1},        {tab, kTab, 3, 0, -6, -1, -1},
      {empty, kTreble, 1, 16, 0, -1, -1},  {rest, kTreble, 1, 16, 0, -1, -1},
  };
  for (const auto& c : cases) {
    const int wy = HeadClick(c.ds, c.slot, c.position, c.offset);
    EXPECT_EQ(c.clicked, getNoteClicked(0, wy, c.slot, 0, c.chord))
        << "position " << c.position << " on slot " << c.slot;
    EXPECT_EQ(c.strict, getNoteClickedStrict(0, wy, c.slot, 0, c.chord))
        << "position " << c.position << " on slot " << c.slot;
  }
}

TEST_F(HitTests, CrossStaveChords) {
  const uint8_t below[] = {4 | 1 << 3, 24, 2 << 3, 0, 0, 12};
  const uint8_t above[] = {4 | 1 << 3, 24, 1 << 3, 0, 0, 12};
  const uint8_t own[] = {4 | 1 << 3, 24, 0, 0, 0, 12};
  // Slots 0-4 in the score: nothing above slot 1, nothing below slot 4.
  EXPECT_EQ(1, staffDispForCrossStaffNotes(below, 1));
  EXPECT_EQ(0, staffDispForCrossStaffNotes(below, 4));
  EXPECT_EQ(-1, staffDispForCrossStaffNotes(above, 2));
  EXPECT_EQ(0, staffDispForCrossStaffNotes(above, 1));
  EXPECT_EQ(0, staffDispForCrossStaffNotes(own, 2));
  // A chord of the treble drawn on the bass: its head is found on the
  // bass's lines, from the treble's caret.
  const int d = staffDispForCrossStaffNotes(below, 1);
  currStave = kBass;
  const int wy = noteBaseY(2) + 12 * 3 + 2;
  currStave = kTreble;
  EXPECT_EQ(0, getNoteClicked(0, wy, 1, d, below));
  EXPECT_EQ(0, getNoteClickedStrict(0, wy, 1, d, below));
  EXPECT_EQ(0, getNoteClicked(0, wy + 1, 1, d, below));  // a unit off the line
  EXPECT_EQ(-1, getNoteClickedStrict(0, wy, 1, 0, below));
  // The page's own cross-stave chord (system 1's treble, drawn on the bass).
  int found = -1;
  for (int i = 0; i < dstaven[0] && found < 0; ++i) {
    const uint8_t* p = EditorFixture::Item(i);
    if ((p[0] & 7) == 4 && ((p[2] >> 3) & 3) == 2) found = i;
  }
  ASSERT_GE(found, 0);
  const uint8_t* chord = EditorFixture::Item(found);
  ASSERT_EQ(1, staffDispForCrossStaffNotes(chord, 1));
  currStave = kBass;
  const int head = noteBaseY(2) + (chord[5] & 31) * 3 + 2;
  currStave = kTreble;
  EXPECT_EQ(0, getNoteClickedStrict(0, head, 1, 1, chord));
  EXPECT_EQ(-1, getNoteClicked(0, head + 12, 1, 1, chord));
}

TEST_F(HitTests, DrawnExtentOfAStave) {
  // A page-level object reaching above stave 3 widens it; an object of
  // another stave does not.
  const int page = ndrawn - 1;
  ASSERT_LT(drawndata[page].dstave, 0);
  const int first = dstaven[0] - 1;
  drawndata[page].y1 = -50;
  drawndata[first].y2 = 30000;
  EXPECT_EQ(-50, findMinDrawnCoordForStave(3));
  EXPECT_LT(findMaxDrawnCoordForStave(3), 30000);
  EXPECT_EQ(30000, findMaxDrawnCoordForStave(0));
  EXPECT_EQ(0, findMinDrawnCoordForStave(-1));
  EXPECT_EQ(0, findMaxDrawnCoordForStave(ndstaves));
}

}  // namespace
