// The edit block: the templates' defaults, loading a selected item, and the
// insertion point under the caret on the "two-voices" page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/UndoRing.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

std::vector<int> Bytes(const uint8_t* p, int n) { return std::vector<int>(p, p + n); }

TEST(Templates, DefaultsAfterStartUp) {
  edclefBlock[0] = 0x39;
  ednotesBlock[0] = 0x0C;
  setupEditor();
  const struct {
    const uint8_t* block;
    std::vector<int> bytes;
  } cases[] = {
      {edbarlineBlock, {0}},           {edclefBlock, {9, 0}},
      {edkeysigBlock, {18}},           {edtimesigBlock, {35, 37}},
      {ednotesBlock, {4, 20, 0, 0, 0}}, {edrestBlock, {85, 0}},
      {edgroupingBlock, {134, 96, 0, 3, 2}}, {edmiscBlock, {7, 0, 0}},
  };
  for (int kind = 0; kind < 8; ++kind) {
    EXPECT_EQ(cases[kind].block, TemplateBlock(kind));
    EXPECT_EQ(cases[kind].bytes, Bytes(cases[kind].block, int(cases[kind].bytes.size()))) << kind;
  }
  EXPECT_EQ(-1, editrectn);
  EXPECT_FALSE(canUndo());
}

class EditBlock : public ::testing::Test {
 protected:
  EditBlock() : page_("two-voices") {}
  // The drawn objects of drawn stave 0 (system 1's treble), in order.
  static std::vector<int> TrebleObjects() {
    std::vector<int> v;
    for (int i = 0; i < dstaven[0]; ++i) v.push_back(i);
    return v;
  }
  // The n-th chord of drawn stave 0 (from 0).
  static int TrebleChord(int n) {
    for (int i : TrebleObjects()) {
      const uint8_t* p = EditorFixture::Item(i);
      if ((p[0] & 7) == 4 && n-- == 0) return i;
    }
    return -1;
  }
  EditorFixture page_;
};

TEST_F(EditBlock, SelectedChordIsLoaded) {
  const int n = TrebleChord(2);  // the chord with a sharp
  ASSERT_TRUE(page_.Select(n));
  const uint8_t* item = EditorFixture::Item(n);
  EXPECT_EQ(4, editMode);
  EXPECT_EQ(ednotesBlock, editBlock);
  EXPECT_EQ(7, OrigBytes);
  EXPECT_EQ(Bytes(item, 7), Bytes(editBlock, 7));
  EXPECT_EQ(n, editrectn);
  EXPECT_EQ(-1, currNLine);
  const ObjRect& r = openScan.objRects[n];
  EXPECT_EQ((std::vector<int>{r.x1, r.x2, r.y1, r.y2}),
            (std::vector<int>{pagedatax1, pagedatax2, pagedatay1, pagedatay2}));
  EXPECT_EQ((r.x1 + r.x2) / 2, edimagex);
  EXPECT_EQ(r.x1 - 8, hlimagex1);
  EXPECT_EQ(drawndata[n].x2 + 4, hloutputx2);
}

TEST_F(EditBlock, EndOfTheScoreIsNeverLoaded) {
  // A drawn object moved onto slot 1's end-of-score marker.
  const int n = TrebleChord(0);
  drawndata[n].stave = 1;
  drawndata[n].offset = manuscriptPtr[1] - 1;
  ASSERT_EQ(0x90, manuscriptArea[1][manuscriptPtr[1] - 1]);
  edbarlineBlock[0] = 0x08;
  OrigBytes = 33;
  selrectn = n;
  EXPECT_TRUE(seteditBlock());
  EXPECT_EQ(0, editMode);
  EXPECT_EQ(edbarlineBlock, editBlock);
  EXPECT_EQ(0x08, edbarlineBlock[0]);
  EXPECT_EQ(33, OrigBytes);
}

TEST_F(EditBlock, SelectionsThePageDoesNotHoldAreRefused) {
  EXPECT_FALSE(page_.Select(ndrawn));
  EXPECT_FALSE(page_.Select(-5));
  // Left over from a longer page.
  selrectn = ndrawn + 3;
  EXPECT_FALSE(seteditBlock());
  EXPECT_EQ("edit=-1 sel=-1 multi=[] notes=[]", EditorFixture::SelectionText());
  // An entry past its stream's end, or of a slot that does not exist.
  const struct {
    int stave, offset;
  } bad[] = {{1, 1 << 20}, {1, -4}, {-1, 0}, {40, 0}};
  for (const auto& b : bad) {
    const DrawnEntry kept = drawndata[2];
    drawndata[2].stave = b.stave;
    drawndata[2].offset = b.offset;
    selrectn = 2;
    EXPECT_FALSE(seteditBlock()) << b.stave << " " << b.offset;
    EXPECT_EQ(-1, editrectn);
    drawndata[2] = kept;
  }
}

TEST_F(EditBlock, CaretLeftOfEverythingInsertsBeforeTheFirstItem) {
  page_.Caret(0, 1);
  ASSERT_TRUE(seteditBlock());
  EXPECT_TRUE(InsertBefore);
  // The stave position is a text; the first item the caret can take is the
  // system's opening barline.
  const uint8_t* p = EditorFixture::Item(editrectn);
  EXPECT_EQ(0, p[0] & 7);
  for (int i = 0; i < editrectn; ++i) EXPECT_EQ(7, EditorFixture::Item(i)[0] & 7) << i;
  EXPECT_EQ(0, OrigBytes);
}

TEST_F(EditBlock, CaretAfterAGroupSoundingTogether) {
  const struct {
    int chord;           // the chord the caret is right of
    int kindAfter;       // what editrectn names after the walk
    int itemsSkipped;    // how many entries after the chord it moved over
    const char* what;
  } cases[] = {
      {0, 4, 1, "a chord and its second voice"},
      {2, 7, 2, "the second voice and the staff text, not the fingering"},
      {4, 5, 1, "a beamed quaver and the rest beside it"},
      {6, 4, 0, "a tied chord alone"},
  };
  for (const auto& c : cases) {
    const int chord = TrebleChord(c.chord);
    ASSERT_GE(chord, 0) << c.what;
    page_.Caret(0, drawndata[chord].x1 + 1);
    ASSERT_TRUE(seteditBlock()) << c.what;
    EXPECT_FALSE(InsertBefore) << c.what;
    EXPECT_EQ(chord + c.itemsSkipped, editrectn) << c.what;
    EXPECT_EQ(c.kindAfter, EditorFixture::Item(editrectn)[0] & 7) << c.what;
  }
}

TEST_F(EditBlock, InvisibleStavesAndNegativeBoxesAreNeverChosen) {
  // At the page level every object is a candidate: just right of an object
  // of the invisible stave (slot 4), a visible one further left is taken.
  int hidden = -1;
  for (int i = 0; i < ndrawn && hidden < 0; ++i)
    if (drawndata[i].stave == 4 && (EditorFixture::Item(i)[0] & 7) == 5) hidden = i;
  ASSERT_GE(hidden, 0);
  drawndata[hidden].x1 += 5;  // nearer the caret than anything visible
  page_.Caret(-2, drawndata[hidden].x1 + 1);
  ASSERT_TRUE(seteditBlock());
  EXPECT_EQ(0, InvisibleStave[drawndata[editrectn].stave]);
  InvisibleStave[4] = 0;
  ASSERT_TRUE(seteditBlock());
  EXPECT_EQ(hidden, editrectn);
  InvisibleStave[4] = 1;
  // With the nearest chord's box negative, the one before it is taken.
  const int chord = TrebleChord(6), before = TrebleChord(5);
  page_.Caret(0, drawndata[chord].x1 + 1);
  drawndata[chord].x1 = -3;
  ASSERT_TRUE(seteditBlock());
  EXPECT_EQ(before, editrectn);
  // No stave at all.
  for (int stave : {-1, -3, ndstaves, 99}) {
    page_.Caret(stave, 100);
    EXPECT_FALSE(seteditBlock()) << stave;
  }
}

int g_voice = 0;

TEST_F(EditBlock, NewChordsAndRestsTakeTheKeypadVoice) {
  g_EditorWindows.keypadVoice = [] { return g_voice; };
  const struct {
    int voice, chordVoice, restVoice;
  } cases[] = {{2, 2, 2}, {3, 3, 3}, {-1, 0, 0}, {7, 0, 0}};
  for (const auto& c : cases) {
    g_voice = c.voice;
    ednotesBlock[1] |= 1;
    ednotesBlock[4] = 0x18 | 0x20;
    edrestBlock[0] = 0x55 | 0x80;
    edrestBlock[1] = 0xC0;
    page_.Caret(0, drawndata[TrebleChord(1)].x1 + 1);
    ASSERT_TRUE(seteditBlock());
    EXPECT_EQ(0, ednotesBlock[1] & 1);
    EXPECT_EQ(c.chordVoice, (ednotesBlock[4] >> 3) & 3) << c.voice;
    EXPECT_EQ(0x20, ednotesBlock[4] & 0x20);  // the stem is kept
    EXPECT_EQ(0, edrestBlock[0] & 0x80);
    EXPECT_EQ(c.restVoice, edrestBlock[1] >> 6) << c.voice;
  }
  // A multi-bar rest's top bit is its bar count, not a same-time flag.
  edrestBlock[0] = 0x8D;
  page_.Caret(0, 4000);
  ASSERT_TRUE(seteditBlock());
  EXPECT_EQ(0x8D, edrestBlock[0]);
  g_EditorWindows.keypadVoice = nullptr;
}

TEST_F(EditBlock, InsertionRectangleIsATenthOfAnInchWide) {
  page_.Caret(0, 200);
  ASSERT_TRUE(seteditBlock());
  EXPECT_EQ(edimagex + 30, pagedatax2);
  EXPECT_EQ(pagedatay1, pagedatay2);
}

}  // namespace
