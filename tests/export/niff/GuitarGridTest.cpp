// Chord grids under transposition: scores, shifts, positions, gap filling,
// and tab chords rewritten in their stream.
#include <gtest/gtest.h>

#include <vector>

#include "document/ManuscriptStore.h"
#include "export/GuitarGrid.h"
#include "export/Transposer.h"
#include "support/score/StreamBuilder.h"

namespace {

using testsupport::TabNoteByte;

// A grid from six frets, -1 for a silent string.
CGuitarGrid Grid(std::vector<int> frets) {
  CGuitarGrid g(static_cast<int>(frets.size()));
  for (int s = 0; s < static_cast<int>(frets.size()); ++s)
    if (frets[static_cast<size_t>(s)] >= 0) g.SetFret(s, frets[static_cast<size_t>(s)]);
  return g;
}

std::vector<int> Frets(const CGuitarGrid& g) {
  std::vector<int> out;
  for (int s = 0; s < g.GetStringCount(); ++s) out.push_back(g.IsPlayed(s) ? g.GetFret(s) : -1);
  return out;
}

TEST(GuitarGrid, DifficultyAndViability) {
  struct Case {
    std::vector<int> frets;
    double difficulty, viability;
  } cases[] = {
      // Open E major, then moved up a semitone as it stands.
      {{0, 2, 2, 1, 0, 0}, 69.667, 69.667 + 60.0 / 7},
      {{1, 3, 3, 2, 1, 1}, 138.833, 138.833 + 60.0 / 7},
      // One gap (string 2) counts 100.
      {{3, 2, -1, 0, 1, 0}, 20 * 3 + 2 * 2.0 + 5 * 2.0, 100 + 74 + 60.0 / 6},
      {{-1, -1, -1, -1, -1, -1}, 0, 60},
  };
  for (const Case& c : cases) {
    CGuitarGrid g = Grid(c.frets);
    EXPECT_NEAR(g.GetDifficultyIndex(), c.difficulty, 0.01);
    EXPECT_NEAR(g.GetViabilityIndex(), c.viability, 0.01);
  }
}

TEST(GuitarGrid, RangesPositionsAndLimits) {
  CGuitarGrid none = Grid({-1, -1, -1, -1, -1, -1});
  int first, last;
  none.GetRanges(&first, &last);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(none.DetermineNewFretboardOffset(), 0);

  CGuitarGrid barre = Grid({7, 9, 9, 8, 7, 7});
  EXPECT_EQ(barre.DetermineNewFretboardOffset(), 4);  // min(7 - 1, 9 - 5)
  barre.EliminateInvalidFrets(4);
  EXPECT_EQ(Frets(barre), (std::vector<int>{7, 9, 9, 8, 7, 7}));
  EXPECT_TRUE(barre.IsTooFarAlong());
  barre.EliminateInvalidFrets(2);  // frets above 7 are silenced and kept
  EXPECT_EQ(Frets(barre), (std::vector<int>{7, -1, -1, -1, 7, 7}));
  EXPECT_EQ(barre.GetDroppedCount(), 3);

  // Open strings do not make a grid too far along.
  EXPECT_TRUE(Grid({0, 7, 7, -1, -1, 0}).IsTooFarAlong());
  EXPECT_FALSE(Grid({0, 0, -1, -1, -1, -1}).IsTooFarAlong());

  EXPECT_THROW(CGuitarGrid::GetOpenPitch(6), CNiffWriterError);
  CGuitarGrid four(4);
  CGuitarGrid six(6);
  EXPECT_THROW(four = six, CNiffWriterError);
  CGuitarGrid negative = Grid({-1, -1, -1, -1, -1, -1});
  negative.SetFret(2, -3);
  EXPECT_TRUE(negative.IsImpossibleToPlay());
  EXPECT_THROW(negative.EliminateInvalidFrets(0), CNiffWriterError);
}

TEST(GuitarGrid, DroppedNotesAndInvalidNotes) {
  CGuitarGrid g = Grid({3, 5, 7, -1, -1, -1});
  g.SilenceString(0);
  g.SilenceString(1);
  g.SilenceString(2);
  g.SilenceString(2);  // already silent: nothing more is dropped
  ASSERT_EQ(g.GetDroppedCount(), 3);
  g.RemoveDeletedNote(0);
  EXPECT_EQ(g.GetDroppedCount(), 2);
  EXPECT_EQ(g.GetDroppedNote(0), 10);
  EXPECT_EQ(g.GetDroppedNote(1), 17);

  // Below the lowest open string and above 48: removed, not kept for refilling.
  CGuitarGrid out = Grid({0, 2, -1, -1, -1, 24});
  out.OffsetFretsBy(-1);
  out.SetFret(5, 25);
  out.EliminateInvalidNotes();
  EXPECT_EQ(Frets(out), (std::vector<int>{-1, 1, -1, -1, -1, -1}));
  EXPECT_EQ(out.GetDroppedCount(), 0);
}

TEST(GuitarGrid, ShiftAcrossStrings) {
  CGuitarGrid g = Grid({-1, 2, 2, 1, 0, -1});  // strings 1-4
  g.ShiftAcrossStrings(2);
  // String 4 would land beyond string 5: dropped; strings 1-3 move to 3-5.
  EXPECT_EQ(g.GetDroppedCount(), 1);
  EXPECT_EQ(g.GetDroppedNote(0), 19);
  EXPECT_EQ(Frets(g), (std::vector<int>{-1, -1, -1, -8, -7, -8}));
  for (int s = 3; s < 6; ++s) EXPECT_TRUE(g.IsPlayed(s));
  EXPECT_EQ(g.GetAbsPitch(3), 7);
  EXPECT_EQ(g.GetAbsPitch(5), 16);
}

TEST(GuitarGrid, SimplifyAndTranspose) {
  // Up a semitone the open E shape becomes much harder: the fingering is
  // searched again, and every note still sounds a semitone higher.
  CGuitarGrid e = Grid({0, 2, 2, 1, 0, 0});
  std::vector<int> before;
  for (int s = 0; s < 6; ++s) before.push_back(e.GetAbsPitch(s) + 1);
  int offset = e.Transpose(1);
  EXPECT_GE(offset, 0);
  EXPECT_FALSE(e.IsImpossibleToPlay());
  for (int s = 0; s < 6; ++s) {
    if (!e.IsPlayed(s)) continue;
    bool known = false;
    for (int p : before) known = known || p == e.GetAbsPitch(s);
    EXPECT_TRUE(known) << "string " << s;
    if (e.IsFretted(s)) {
      EXPECT_LE(e.GetFret(s) - offset, CGuitarGrid::g_nMaxFretNumber);
    }
  }

  // A gap filled from a dropped note where it fits the position.
  CGuitarGrid gap = Grid({3, -1, 2, 0, 1, 0});
  gap.SetFret(1, 2);
  gap.SilenceString(1);  // pitch 7 dropped, string 1 is a gap
  CGuitarGrid best(gap);
  std::unique_ptr<CGuitarGrid> filled = gap.FillGaps(best, 0);
  EXPECT_EQ(Frets(*filled), (std::vector<int>{3, 2, 2, 0, 1, 0}));
  EXPECT_EQ(filled->GetDroppedCount(), 0);

  // No shift makes this playable: a broken fingering, not a silent result.
  CGuitarGrid stuck(6);
  stuck.SetAbsPitch(0, 0);
  stuck.SetAbsPitch(1, 1);
  stuck.SetAbsPitch(2, 2);
  EXPECT_THROW(stuck.SimplifyFingering(), CNiffWriterError);
}

// A tab stave in slot 1 with `lines` strings and a treble clef (which makes
// the stave transposable).
void InstallTab(testsupport::ScoreBuilder& score, int lines) {
  for (int s = 0; s < kPageSlots; ++s) {
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  StaveNumLines[1] = lines;
  TabStave[1] = 1;
  score.Install();
}

testsupport::ChordFields Tab(std::vector<uint8_t> notes, int notehead = 0) {
  testsupport::ChordFields c;
  c.notes = notes;
  c.notehead = notehead;
  return c;
}

std::vector<uint8_t> NotesAt(int32_t offset) {
  const uint8_t* item = manuscriptArea[1] + offset;
  return std::vector<uint8_t>(item + 5, item + 5 + (item[0] >> 3));
}

TEST(TabChords, TransposedInTheirStream) {
  testsupport::ScoreBuilder score(2);
  auto& s = score.Slot(1);
  s.Clef(1);
  int32_t first = s.Size();
  // Open low E and the third string's second fret: down a semitone the low
  // note leaves the instrument, so the chord shrinks by a byte.
  s.Chord(Tab({TabNoteByte(0, 0), TabNoteByte(2, 2)}));
  s.Chord(Tab({TabNoteByte(3, 0)}));     // G on the low string
  s.Chord(Tab({TabNoteByte(5, 2)}, 1));  // marked not to be transposed
  s.Barline(0);
  score.EndSystem().EndPage().EndScore();
  InstallTab(score, 6);
  int32_t length = manuscriptPtr[1];

  CTransposer t(CInterval(0, -1));  // down a semitone
  t.SetFirstBlock(manuscriptArea[1], 1);
  t.TransposePart();
  EXPECT_EQ(manuscriptPtr[1], length - 1);
  EXPECT_EQ(NotesAt(first), (std::vector<uint8_t>{TabNoteByte(1, 2)}));
  // The walk went on from the shrunk chord: the next one moved too.
  int32_t second = first + 6;
  EXPECT_EQ(NotesAt(second), (std::vector<uint8_t>{TabNoteByte(2, 0)}));
  EXPECT_EQ(NotesAt(second + 6), (std::vector<uint8_t>{TabNoteByte(5, 2)}));
}

TEST(TabChords, ByAWholeToneMovesToTheOpenString) {
  testsupport::ScoreBuilder score(2);
  score.Slot(1).Clef(1).Chord(Tab({TabNoteByte(3, 0)})).Barline(0);
  score.EndSystem().EndPage().EndScore();
  InstallTab(score, 6);
  CTransposer t(CInterval(1, 0));  // two semitones: the A is the open second string
  t.SetFirstBlock(manuscriptArea[1], 1);
  t.TransposePart();
  const uint8_t* chord = manuscriptArea[1] + 2;
  EXPECT_EQ(chord[0] & 7, kItemChord);
  EXPECT_EQ(chord[5], TabNoteByte(0, 1));
}

}  // namespace
