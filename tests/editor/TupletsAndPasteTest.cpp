// Tuplets, the cut buffer, placing mode and paste on "two-voices".
#include <gtest/gtest.h>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "editor/CreateText.h"
#include "editor/Selection.h"
#include "editor/Tuplets.h"
#include "support/editor/CreateFixture.h"
#include "support/score/StreamBuilder.h"

namespace {

using createtest::Creating;
using testsupport::EditorFixture;
using Bytes = std::vector<uint8_t>;

// The first chord from `from` on whose item passes `test`.
int FindChord(const std::function<bool(const uint8_t*)>& test, int from = 0) {
  for (int i = from; i < ndrawn; ++i) {
    const uint8_t* p = EditorFixture::Item(i);
    if (p && (p[0] & 7) == 4 && test(p)) return i;
  }
  return -1;
}

int Quarter() {
  return FindChord([](const uint8_t* p) { return ((p[1] >> 2) & 15) == 5 && !(p[4] & 0x18); });
}
int Eighth() {
  return FindChord([](const uint8_t* p) { return ((p[1] >> 2) & 15) == 4; });
}

TEST_F(Creating, QuickTupletsTakeTheNotesLength) {
  const struct {
    const char* name;
    int n, m;
    bool bracket;
    std::function<int()> find;
    Bytes tuplet;
  } cases[] = {
      {"triplet on a quarter", 3, 0, true, Quarter, {134, 64, 0, 3 + 128, 31}},
      {"quintuplet in the time of 4 on an eighth", 5, 4, false, Eighth, {134, 64, 0, 5, 15}},
      {"duplet of eighths", 2, 0, false, Eighth, {134, 48, 0, 2, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture page("two-voices");
    const int chord = c.find();
    ASSERT_GE(chord, 0);
    const Bytes note = At(chord);
    const std::vector<std::string> before = Streams();
    ASSERT_TRUE(page.Select(chord));
    CreateTuplet(c.n, c.m, c.bracket);
    EXPECT_EQ(c.tuplet, At(chord));
    EXPECT_EQ(note, At(chord + 1));
    EXPECT_EQ(chord + 1, editrectn) << "the chord is selected again";
    EXPECT_EQ(chord + 1, selrectn);
    EXPECT_EQ(note, Block());
    EXPECT_EQ(openScan.objRects[chord + 1].y1, openScan.objRects[chord].y1);
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(placeobject);
    undoUndoBuffer();
    EXPECT_EQ(before, Streams());
  }
}

TEST_F(Creating, TupletsAreRefusedInsideOrRunningIntoAnother) {
  EditorFixture page("two-voices");
  const int tuplet = EditorFixture::FindObject(6, 134);
  ASSERT_GE(tuplet, 0);
  const std::vector<std::string> before = Streams();
  // The second note of the tuplet already lies inside it.
  ASSERT_TRUE(page.Select(tuplet + 2));
  CreateTuplet(3, 0, true);
  // The rest before it would run into it.
  ASSERT_TRUE(page.Select(tuplet - 1));
  CreateTuplet(3, 0, true);
  EXPECT_EQ(before, Streams());
  ASSERT_EQ(2u, alerts.size());
  EXPECT_NE(std::string::npos, alerts[0].find("inside a tuplet"));
  EXPECT_NE(std::string::npos, alerts[1].find("run into"));
  EXPECT_TRUE(NestingTuplet(tuplet + 2, 0));
  EXPECT_FALSE(NestingTuplet(tuplet + 2, 1)) << "another voice's tuplet";
  EXPECT_TRUE(OverlappingTuplet(tuplet - 1, 0, 96));
  EXPECT_FALSE(OverlappingTuplet(tuplet - 1, 0, 32)) << "the rest fills it first";

  // With a multi-selection the refusals are silent.
  alerts.clear();
  page.Select(tuplet + 2);
  addMultiSelection(tuplet + 2);
  addMultiSelection(tuplet + 3);
  AddTupletToNote(edgroupingBlock, EditorFixture::Item(tuplet + 2));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Creating, PlacedTupletsCheckTheirNumbers) {
  EditorFixture page("two-voices");
  const struct {
    int n, m;
    bool ok;
  } cases[] = {{0, 0, false}, {1, 0, false}, {128, 0, false}, {3, 127, false},
               {3, -1, false}, {2, 0, true},  {127, 126, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + ":" + std::to_string(c.m));
    alerts.clear();
    clearSelection();
    placeobject = false;
    CreateTuplet(c.n, c.m, false);
    EXPECT_EQ(c.ok, placeobject);
    EXPECT_EQ(c.ok ? 0u : 1u, alerts.size());
    if (c.ok) {
      EXPECT_EQ(Bytes({134, 0, 0, uint8_t(c.n), uint8_t(c.m)}), Block());
    }
  }
  // A quick tuplet with a count outside 2..127 does nothing.
  const std::vector<std::string> before = Streams();
  for (int n : {0, 1, 128}) {
    page.Select(Quarter());
    CreateTuplet(n, 0, true);
    EXPECT_EQ(before, Streams()) << n;
  }
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Creating, BracketsChangeOnEveryPage) {
  testsupport::ScoreBuilder s(2);
  for (int page = 0; page < 2; ++page) {
    itemcodec::GroupFields g;
    g.type = 0;
    g.length = 32;
    g.byte3 = page ? 0x83 : 0x03;
    g.byte4 = 15;
    itemcodec::ChordFields c;
    c.notes = {uint8_t(itemcodec::NoteByteOf(14, 0))};
    c.duration = 3;
    s.Slot(1).Barline(9).Clef(1).Group(g).Chord(c).Chord(c).Chord(c).Barline(0);
    s.EndSystem();
    s.EndPage();
  }
  s.EndScore();
  s.Install();
  openScan.nScoreStaves = 2;
  const auto brackets = [] {
    std::vector<int> b;
    for (int32_t at = 0; at < manuscriptPtr[1];) {
      const uint8_t* p = manuscriptArea[1] + at;
      if (p[0] == 134) b.push_back(p[3] >> 7);
      const int n = ItemLengthAt(manuscriptArea[1], manuscriptPtr[1], at, 5);
      if (n <= 0) break;
      at += n;
    }
    return b;
  };
  ASSERT_EQ(std::vector<int>({0, 1}), brackets());
  applyTupletFormat(true);
  EXPECT_EQ(std::vector<int>({1, 1}), brackets());
  applyTupletFormat(false);
  EXPECT_EQ(std::vector<int>({0, 0}), brackets());
}

TEST_F(Creating, CopyTakesTheChosenNotesAndTupletTemplates) {
  EditorFixture page("two-voices");
  // Two of four notes chosen: a two-note chord.
  const int chord = Quarter();
  ASSERT_TRUE(page.Select(chord, {1, 3}));
  const Bytes four = {4 + 4 * 8, 20, 0, 0, 0, 10, 12, 14, 16};
  std::copy(four.begin(), four.end(), ednotesBlock);
  fillCuttingBlock();
  EXPECT_FALSE(cuttingBlockEmpty);
  EXPECT_EQ(Bytes({4 + 2 * 8, 20, 0, 0, 0, 12, 16}), Bytes(cuttingBlock, cuttingBlock + 7));
  EXPECT_EQ(7, CutBufferLength());

  // An attached triplet of eighths (unit 16, length 32) gives back 3 in
  // the time of 2.
  const int tuplet = EditorFixture::FindObject(6, 134);
  ASSERT_TRUE(page.Select(tuplet));
  fillCuttingBlock();
  EXPECT_EQ(Bytes({134, 32, 0, 0x83, 2}), Bytes(cuttingBlock, cuttingBlock + 5));
  // The first item of a multi-selection, from its stream.
  clearSelection();
  addMultiSelection(chord);
  addMultiSelection(tuplet);
  fillCuttingBlock();
  EXPECT_EQ(At(chord), Bytes(cuttingBlock, cuttingBlock + CutBufferLength()));
  // Nothing selected: the buffer keeps what it has.
  clearSelection();
  fillCuttingBlock();
  EXPECT_EQ(At(chord), Bytes(cuttingBlock, cuttingBlock + CutBufferLength()));
}

TEST_F(Creating, PlacingKeepsAChordOrRestSelected) {
  EditorFixture page("two-voices");
  const int chord = Quarter();
  ASSERT_TRUE(page.Select(chord));
  create::BuildText(0, {0, 135}, u"text");
  PlaceObject();
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(chord, editrectn);
  placeobject = false;
  ASSERT_TRUE(page.Select(EditorFixture::FindObject(0)));
  editBlock = edclefBlock;
  PlaceObject();
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(-1, editrectn);
  EXPECT_FALSE(g_PastingObject);
}

TEST_F(Creating, PasteAttachesReplacesOrPlaces) {
  EditorFixture page("two-voices");
  const int lyric = EditorFixture::FindObject(7, 1 * 8 + 7);
  const int chord = Quarter();
  const int barline = EditorFixture::FindObject(0, 0);
  ASSERT_TRUE(lyric >= 0 && chord >= 0 && barline >= 0);
  const Bytes la = At(lyric);

  // An empty buffer: nothing at all.
  const std::vector<std::string> before = Streams();
  page.Select(chord);
  pasteCuttingBlock();
  EXPECT_FALSE(canUndo());

  // A lyric on a chord attaches after it, with no dialog.
  page.Select(lyric);
  fillCuttingBlock();
  page.Select(chord);
  pasteCuttingBlock();
  EXPECT_EQ(la, At(chord + 1));
  EXPECT_TRUE(ItemDialogCalls().empty());
  EXPECT_FALSE(g_PastingObject);
  undoUndoBuffer();
  EXPECT_EQ(before, Streams());
  EXPECT_FALSE(canUndo()) << "one undo step";

  // On a barline nothing happens but the snapshot.
  page.Select(barline);
  pasteCuttingBlock();
  EXPECT_EQ(before, Streams());
  EXPECT_TRUE(canUndo());
  undoUndoBuffer();

  // A chord over a rest replaces it.
  const int rest = EditorFixture::FindObject(5);
  page.Select(chord);
  fillCuttingBlock();
  const Bytes quarter = At(chord);
  const int n = ndrawn;
  page.Select(rest);
  pasteCuttingBlock();
  // The chord sounds with the item before the rest it replaced: the same-time
  // flags after the store give it the flag (chord byte 1 bit 0).
  Bytes flagged = quarter;
  flagged[1] |= 1;
  EXPECT_EQ(flagged, At(rest));
  EXPECT_EQ(n, ndrawn);
  undoUndoBuffer();
  EXPECT_EQ(before, Streams());

  // A multi-selection takes it on its first item only, and keeps its count.
  const int rest2 = EditorFixture::FindObject(5, -1, rest + 1);
  clearSelection();
  addMultiSelection(rest);
  addMultiSelection(rest2);
  const Bytes second = At(rest2);
  pasteCuttingBlock();
  EXPECT_EQ(flagged, At(rest));
  EXPECT_EQ(second, At(rest2));
  EXPECT_EQ(2, nedmults);
  undoUndoBuffer();

  // Nothing selected: placing mode with the buffer as the edit block.
  clearSelection();
  pasteCuttingBlock();
  EXPECT_TRUE(placeobject);
  EXPECT_TRUE(g_PastingObject);
  EXPECT_EQ(quarter, Block());
  EXPECT_EQ(before, Streams());
}

TEST_F(Creating, PastedTitleKeepsThePlaceOfThePageText) {
  EditorFixture page("two-voices");
  const int title = EditorFixture::FindObject(7, 5 * 8 + 7);
  const int composer = EditorFixture::FindObject(7, 6 * 8 + 7);
  const Bytes t = At(title), c = At(composer);
  page.Select(title);
  fillCuttingBlock();
  page.Select(composer);
  pasteCuttingBlock();
  // The page's borders follow its content after the store: every page
  // text moves by the same amount as the title that stayed (within the
  // rounding of the move).
  const Bytes moved = At(title);
  const auto word = [](const Bytes& b, int at) { return b[size_t(at)] | b[size_t(at) + 1] << 8; };
  const int dx = word(moved, 3) - word(t, 3), dy = word(moved, 5) - word(t, 5);
  const Bytes pasted = At(composer);
  EXPECT_NEAR(word(c, 3) + dx, word(pasted, 3), 1);
  EXPECT_NEAR(word(c, 5) + dy, word(pasted, 5), 1);
  EXPECT_EQ(Bytes(t.begin() + 7, t.end()), Bytes(pasted.begin() + 7, pasted.end()));
  EXPECT_EQ(t[0], pasted[0]);
}

// The largest text there is, copied and pasted: its own 65,538 bytes and
// no more are read.
TEST_F(Creating, TheLongestTextCopiesAndPastesWhole) {
  EditorFixture page("two-voices");
  const int lyric = EditorFixture::FindObject(7, 1 * 8 + 7);
  ASSERT_TRUE(page.Select(lyric));
  edmiscBlock[0] = 1 * 8 + 7;
  edmiscBlock[1] = edmiscBlock[2] = 0xFF;
  edmiscBlock[3] = 0;
  edmiscBlock[4] = 135;
  for (int i = 5; i < 65538; ++i) edmiscBlock[i] = uint8_t(i % 2 ? 'a' : 0);
  ASSERT_EQ(65538, EditBlockLength());
  fillCuttingBlock();
  ASSERT_EQ(65538, CutBufferLength());
  const int chord = Quarter();
  const int32_t length = manuscriptPtr[drawndata[chord].stave];
  page.Select(chord);
  pasteCuttingBlock();
  EXPECT_EQ(length + 65538, manuscriptPtr[drawndata[chord].stave]);
  EXPECT_EQ(Bytes(cuttingBlock, cuttingBlock + 65538), At(chord + 1));
  clearSelection();
  pasteCuttingBlock();
  EXPECT_EQ(65538, EditBlockLength());
}

}  // namespace
