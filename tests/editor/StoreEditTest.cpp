// Storing edits into the streams on the "two-voices" page: the three
// primitives keep every table in step with the streams, the drivers carry
// barlines, keys and times to every stave, and the chain's refusals change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/UndoRing.h"
#include "document/transpose/NoteTails.h"
#include "editor/AfterEdit.h"
#include "editor/EditBlock.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "editor/StoreEdit.h"
#include "host/Alert.h"
#include "host/Keys.h"
#include "platform/Kbd.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "support/core/TempFolder.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

// A private page store for the page data an edit stores, and the alerts
// shown meanwhile.
class StoreEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5/Transfers"));
    const std::u16string work = testsupport::ProgramPath(dir.Path("store"));
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    host::SetAlertObserver([this](const host::AlertRequest& r, int) { alerts.push_back(r.text); });
    EditedFlagCalls().clear();
    g_MaintainNotePitches = false;
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    host::ReleaseAllKeys();
    ManStore_FailGrowthsForTesting(-1);
    g_MaintainNotePitches = false;
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
  }
  testsupport::TempFolder dir;
  std::vector<std::string> alerts;
};

struct Tables {
  std::vector<std::string> streams;
  std::vector<int32_t> lengths;
  std::string drawn;  // slot, offset and drawn stave of every object
  std::vector<int> ends;
  std::vector<int16_t> rects;
  int ndrawn = 0;
};

Tables Take(bool boxes = false) {
  Tables t;
  for (int k = 0; k < 5; ++k) {
    t.streams.push_back(EditorFixture::StreamHex(k));
    t.lengths.push_back(manuscriptPtr[k]);
  }
  for (int i = 0; i < ndrawn; ++i) {
    const DrawnEntry& e = drawndata[i];
    t.drawn += std::to_string(e.stave) + ":" + std::to_string(e.offset) + ":" +
               std::to_string(e.dstave) + (boxes ? ":" + std::to_string(e.x1) : "") + " ";
  }
  for (int k = 0; k < ndstaves; ++k) t.ends.push_back(dstaven[k]);
  for (int i = 0; i < openScan.nObjRects; ++i) {
    const ObjRect& r = openScan.objRects[i];
    t.rects.insert(t.rects.end(), {r.x1, r.x2, r.y1, r.y2});
  }
  t.ndrawn = ndrawn;
  return t;
}

// What the tables say after the edit must be what drawing the page again
// finds.
void ExpectTablesAsDrawn() {
  const Tables kept = Take();
  LayOutShownPage();
  const Tables drawn = Take();
  EXPECT_EQ(drawn.drawn, kept.drawn);
  EXPECT_EQ(drawn.ends, kept.ends);
  EXPECT_EQ(drawn.ndrawn, int(openScan.nObjRects));
}

int Item(int kind, int firstByte = -1, int from = 0) {
  return EditorFixture::FindObject(kind, firstByte, from);
}

void SetBlock(std::vector<uint8_t> bytes) {
  editBlock = TemplateBlock(bytes[0] & 7);
  std::copy(bytes.begin(), bytes.end(), editBlock);
}

TEST_F(StoreEdit, PrimitivesKeepEveryTableInStep) {
  const struct {
    const char* name;
    std::vector<uint8_t> block;  // empty: delete
    bool add;
    int delta;
  } cases[] = {
      {"shorter amend", {0x0C, 0x14, 0, 0, 0, 0x11}, false, -1},
      {"longer amend", {0x1C, 0x14, 0, 0, 0, 0x11, 0x53, 0x55}, false, 1},
      {"insertion", {0x0C, 0x14, 0, 0, 0, 0x10}, true, 6},
      {"deletion", {}, false, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture page("two-voices");
    // The chord with a sharp (two notes), and a pretend second page that
    // starts at the end-of-score marker of every slot.
    const int n = 7;
    ASSERT_TRUE(page.Select(n));
    NumPages = 2;
    for (int k = 0; k < 5; ++k) PagePtr[1][k] = manuscriptPtr[k] - 1;
    const Tables before = Take();
    const int s = drawndata[n].stave;
    const int32_t o = drawndata[n].offset;
    const ObjRect later = openScan.objRects[n + 1];
    editrectn = selrectn = 60;  // held beyond the edit point
    bool done = false;
    if (c.block.empty()) {
      done = EditorDel(manuscriptArea[s], o, s);
    } else {
      SetBlock(c.block);
      done = c.add ? EditorAdd(nullptr, o, s, n, 1, 2, 3, 4, false)
                   : EditorAmend(nullptr, o, s, 1, 2, 3, 4);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(before.lengths[s] + c.delta, manuscriptPtr[s]);
    EXPECT_EQ(before.lengths[s] + c.delta - 1, PagePtr[1][s]);
    EXPECT_EQ(before.lengths[1 + s % 4] - 1, PagePtr[1][1 + s % 4]);
    const int moved = c.add ? 1 : c.block.empty() ? -1 : 0;
    EXPECT_EQ(60 + moved, editrectn);
    EXPECT_EQ(before.ndrawn + moved, ndrawn);
    EXPECT_EQ(before.ends.back() + moved, dstaven[ndstaves - 1]);
    EXPECT_EQ(before.ends.front() + moved, dstaven[0]);
    // The rectangles stay parallel: the one after the edit point is the
    // same rectangle, in its new place.
    const ObjRect& now = openScan.objRects[n + 1 + moved];
    EXPECT_EQ(later.x1, now.x1);
    EXPECT_EQ(later.y2, now.y2);
    if (!c.block.empty()) {
      EXPECT_EQ(1, openScan.objRects[n].x1);
    }
    NumPages = 1;
    ExpectTablesAsDrawn();
  }
}

TEST_F(StoreEdit, RefusalsChangeNothing) {
  EditorFixture page("two-voices");
  ASSERT_TRUE(page.Select(7));
  const Tables before = Take();
  const int s = drawndata[7].stave;
  const int32_t o = drawndata[7].offset;
  // Not a drawn object (the middle of the chord), a marker, a full table.
  SetBlock({0x1C, 0x14, 0, 0, 0, 0x11, 0x53, 0x55});
  EXPECT_FALSE(EditorAmend(nullptr, o + 1, s, 0, 0, 0, 0));
  EXPECT_FALSE(EditorDel(nullptr, o + 2, s));
  EXPECT_FALSE(EditorAdd(nullptr, o, s, ndrawn + 1, 0, 0, 0, 0, false));
  // The stream cannot grow: one message, 434.
  ManStore_FailGrowthsForTesting(0);
  EXPECT_FALSE(EditorAmend(nullptr, o, s, 0, 0, 0, 0));
  editrectn = 7;
  OrigBytes = 7;
  updateEditor(true, false, true, true, false);
  ManStore_FailGrowthsForTesting(-1);
  ASSERT_EQ(2u, alerts.size());
  EXPECT_NE(std::string::npos, alerts[0].find("not enough memory to store the change"));
  EXPECT_EQ(alerts[0], alerts[1]);
  // The snapshot was taken before the growth failed, and stays.
  EXPECT_TRUE(canUndo());
  // An uneditable page, nothing selected, a stored end-of-line.
  ShownPage().uneditable = true;
  updateEditor(true, false, false, true, false);
  updateEditorDel(false, true);
  ShownPage().uneditable = false;
  editrectn = -1;
  updateEditor(true, false, false, true, false);
  updateEditorDel(false, true);
  editrectn = 7;
  SetBlock({0x80});
  updateEditor(true, false, false, true, false);
  const Tables after = Take(true);
  EXPECT_EQ(before.streams, after.streams);
  EXPECT_EQ(before.rects, after.rects);
  EXPECT_EQ(before.ndrawn, after.ndrawn);
  EXPECT_EQ(2u, alerts.size());
}

TEST_F(StoreEdit, AFullPageTakesNoNewObject) {
  EditorFixture page("full");
  ASSERT_EQ(4096, ndrawn);
  ASSERT_TRUE(page.Select(20));
  const Tables before = Take();
  SetBlock({0x0C, 0x14, 0, 0, 0, 0x10});
  updateEditor(false, false, false, true, false);
  EXPECT_FALSE(EditorAdd(nullptr, drawndata[20].offset, 1, 20, 0, 0, 0, 0, false));
  ASSERT_EQ(2u, alerts.size());
  EXPECT_NE(std::string::npos, alerts[0].find("as many objects as it can"));
  const Tables after = Take();
  EXPECT_EQ(before.streams, after.streams);
  EXPECT_EQ(before.drawn, after.drawn);
  EXPECT_EQ(4096, ndrawn);
}

// Item starts of line `line` of slot k.
std::vector<uint8_t> LineFirstBytes(int k, int line) {
  std::vector<uint8_t> bytes;
  int at = 0, passed = 0;
  while (at < manuscriptPtr[k]) {
    const uint8_t b = manuscriptArea[k][at];
    if (b == 0x90) break;
    if (passed == line && b != 0x80) bytes.push_back(b);
    if (b == 0x80) ++passed;
    at += ItemLengthAt(manuscriptArea[k], manuscriptPtr[k], at, 5);
  }
  return bytes;
}

int Count(const std::vector<uint8_t>& v, uint8_t b) { return int(std::count(v.begin(), v.end(), b)); }

TEST_F(StoreEdit, BarlinesKeysAndTimesReachEveryStave) {
  struct Case {
    const char* name;
    int kind, firstByte, nth;   // the object selected: the nth of its first byte
    std::vector<uint8_t> block;  // empty: delete
    bool add, command, thisStave;
    // The first byte counted, and how its count changes on slots 1-4, line 0.
    uint8_t counted;
    int change[4];
  };
  const Case cases[] = {
      // The first bar's closing barline goes on every stave, line 1 keeps its own.
      {"barline deleted", 0, 0x00, 0, {}, false, false, false, 0x00, {-1, -1, -1, -1}},
      {"barline amended", 0, 0x00, 0, {0x08}, false, false, false, 0x08, {1, 1, 1, 1}},
      // A key goes to every stave but the tablature with Command, else one.
      {"key with command", 2, -1, 0, {0x2A}, false, true, false, 0x2A, {1, 1, 0, 0}},
      {"key alone", 2, -1, 0, {0x2A}, false, false, false, 0x2A, {1, 0, 0, 0}},
      {"key on this stave only", 2, -1, 0, {0x2A}, false, true, true, 0x2A, {1, 0, 0, 0}},
      {"key added", 2, -1, 0, {0x2A}, true, true, false, 0x2A, {1, 1, 0, 1}},
      // Times go to every stave whatever the flags.
      {"time amended", 3, -1, 0, {0x1B, 0x05}, false, false, true, 0x1B, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture page("two-voices");
    int n = Item(c.kind, c.firstByte);
    for (int i = 0; i < c.nth; ++i) n = Item(c.kind, c.firstByte, n + 1);
    ASSERT_GE(n, 0);
    ASSERT_EQ(1, drawndata[n].stave);
    ASSERT_TRUE(page.Select(n));
    // Inserting puts the key where the caret's x is on each stave.
    placeposx = openScan.objRects[n].x1 + 1;
    std::vector<uint8_t> line0[5], line1[5];
    for (int k = 1; k <= 4; ++k) {
      line0[k] = LineFirstBytes(k, 0);
      line1[k] = LineFirstBytes(k, 1);
    }
    host::SetKeyDown(KEY_COMMAND, c.command);
    if (c.block.empty()) {
      updateEditorDel(false, true);
    } else {
      SetBlock(c.block);
      updateEditor(!c.add, false, false, true, c.thisStave);
    }
    host::SetKeyDown(KEY_COMMAND, false);
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(Count(line0[k], c.counted) + c.change[k - 1], Count(LineFirstBytes(k, 0), c.counted));
      EXPECT_EQ(line1[k], LineFirstBytes(k, 1));
    }
    EXPECT_EQ(std::vector<int>{1}, EditedFlagCalls());
    EditedFlagCalls().clear();
    ExpectTablesAsDrawn();
  }
}

TEST_F(StoreEdit, MatchingSkipsDeletedTimesAndShortPages) {
  EditorFixture page("two-voices");
  // Slot 2's time signature of line 0 is a deleted one: not matched, not
  // ranked.
  const int t2 = Item(3, -1, Item(3) + 1);
  ASSERT_EQ(2, drawndata[t2].stave);
  uint8_t* deleted = manuscriptArea[2] + drawndata[t2].offset;
  deleted[1] |= 0x80;
  const std::string slot2 = EditorFixture::StreamHex(2);
  ASSERT_TRUE(page.Select(Item(3)));
  SetBlock({0x1B, 0x05});
  updateEditor(true, false, false, true, false);
  EXPECT_EQ(slot2, EditorFixture::StreamHex(2));
  // A stave whose page has fewer lines than the item's gets nothing.
  EditorFixture again("two-voices");
  int last = -1;
  for (int i = Item(0, 0x00); i >= 0; i = Item(0, 0x00, i + 1))
    if (drawndata[i].stave == 1) last = i;
  ASSERT_GE(last, 0);
  // Slot 4 loses its second line: everything between its two line ends.
  int32_t first = -1, second = -1;
  for (int32_t at = 0; at < manuscriptPtr[4]; at += ItemLengthAt(manuscriptArea[4], manuscriptPtr[4], at, 5)) {
    if (manuscriptArea[4][at] != 0x80) continue;
    if (first < 0) first = at;
    else if (second < 0) second = at;
  }
  ASSERT_GT(second, first);
  RemoveManBytes(4, first + 1, second - first, 0);
  LayOutShownPage();
  last = -1;
  for (int i = Item(0, 0x00); i >= 0; i = Item(0, 0x00, i + 1))
    if (drawndata[i].stave == 1) last = i;
  const std::string slot4 = EditorFixture::StreamHex(4);
  ASSERT_TRUE(again.Select(last));
  updateEditorDel(false, true);
  EXPECT_EQ(slot4, EditorFixture::StreamHex(4));
}

TEST_F(StoreEdit, AnInsertionNeverSplitsASimultaneousGroup) {
  EditorFixture page("two-voices");
  // The caret just left of the chord that a second-voice chord sounds with.
  const int chord = 5;
  ASSERT_EQ(4, EditorFixture::Item(chord)[0] & 7);
  ASSERT_TRUE(EditorFixture::Item(chord + 1)[1] & 1);
  ASSERT_TRUE(page.Select(chord));
  placeposx = openScan.objRects[chord].x1 - 1;
  SetBlock({0x00});
  updateEditor(false, false, false, true, false);
  // Slot 1: the barline went in after the pair, not between them.
  const int bar = Item(0, 0x00);
  EXPECT_EQ(1, drawndata[bar].stave);
  const uint8_t* before = EditorFixture::Item(bar - 1);
  EXPECT_TRUE((before[0] & 7) == 7 || (before[1] & 1)) << EditorFixture::DrawnCsv();
  ExpectTablesAsDrawn();
}

TEST_F(StoreEdit, FirstClefStaysFirstKeyEmptiesAndTiesGoWithTheirChord) {
  EditorFixture page("two-voices");
  const std::string slot1 = EditorFixture::StreamHex(1);
  ASSERT_TRUE(page.Select(Item(1)));
  updateEditorDel(false, true);
  EXPECT_EQ(slot1, EditorFixture::StreamHex(1));
  const int key = Item(2);
  ASSERT_TRUE(page.Select(key));
  updateEditorDel(false, true);
  EXPECT_EQ(0x82, EditorFixture::Item(key)[0]);
  EXPECT_EQ(-1, editrectn);
  // The chord after the tie: the tie of its voice is marked deleted.
  const int tie = Item(6, 0x96);
  ASSERT_GE(tie, 0);
  ASSERT_TRUE(page.Select(tie + 1));
  updateEditorDel(false, true);
  EXPECT_EQ(0xFE, EditorFixture::Item(tie)[0]);
  // A chord whose last note went is deleted.
  LayOutShownPage();
  const int n = ndrawn;
  ASSERT_TRUE(page.Select(7));
  SetBlock({0x04, 0x14, 0, 0, 0});
  updateEditor(true, false, false, true, false);
  LayOutShownPage();
  EXPECT_EQ(n - 1, ndrawn);
  // Adding such a chord does nothing.
  ASSERT_TRUE(page.Select(7));
  SetBlock({0x04, 0x14, 0, 0, 0});
  updateEditor(false, false, false, true, false);
  LayOutShownPage();
  EXPECT_EQ(n - 1, ndrawn);
}

TEST_F(StoreEdit, AClefChangeReachesTheIdenticalClefsAfterIt) {
  const struct {
    uint8_t lineTwoClef;  // slot 1's clef of line 1
    uint8_t expected;
  } cases[] = {{0x09, 0x21}, {0x39, 0x39}};
  for (const auto& c : cases) {
    EditorFixture page("two-voices");
    // Slot 1 opens with two treble clefs in a row (its key and time give
    // way to a clef and the key), and line 1 has the clef given.
    uint8_t* a = manuscriptArea[1];
    ASSERT_EQ(0x09, a[8]);
    a[10] = 0x09;
    a[11] = 0x00;
    a[12] = 0x1A;
    ASSERT_EQ(0x09, a[139]);
    a[139] = c.lineTwoClef;
    LayOutShownPage();
    g_MaintainNotePitches = true;
    ASSERT_TRUE(page.Select(2));
    SetBlock({0x21, 0x00});
    updateEditor(true, false, false, true, false);
    // The clef directly after the stored one is examined too.
    EXPECT_EQ(0x21, a[10]);
    EXPECT_EQ(c.expected, manuscriptArea[1][139]);
    EXPECT_EQ(2, editrectn);
  }
}

TEST_F(StoreEdit, ABeamedGroupsStemsFollowItsMeanLine) {
  const struct {
    uint8_t a, b;
    bool down;
  } cases[] = {{16, 17, true}, {15, 15, false}, {16, 14, false}, {20, 13, true}};
  for (const auto& c : cases) {
    EditorFixture page("two-voices");
    // The slurred beamed pair of slot 1 (lines 16 and 15), a rest between.
    const int first = Item(4, -1, Item(6, 0x8E));
    uint8_t* p = manuscriptArea[1] + drawndata[first].offset;
    ASSERT_TRUE(p[4] & 0x80);
    p[5] = c.a;
    const int second = first + 2;
    uint8_t* q = manuscriptArea[1] + drawndata[second].offset;
    q[5] = c.b;
    updateNoteTailDirection(1, drawndata[second].offset);
    EXPECT_EQ(c.down, bool(p[4] & 0x20)) << int(c.a) << "," << int(c.b);
    EXPECT_EQ(c.down, bool(q[4] & 0x20));
  }
}

TEST_F(StoreEdit, InsideAMultiSelectionNothingIsRedrawnStoredOrMarked) {
  EditorFixture page("two-voices");
  ASSERT_TRUE(page.Select(7));
  editmultn[0] = 7;
  editmultn[1] = 12;
  nedmults = 2;
  outputSaved = true;
  ForcedRedraws().clear();
  SetBlock({0x1C, 0x14, 0, 0, 0, 0x11, 0x53, 0x55});
  updateEditor(true, false, true, true, false);
  editrectn = 12;
  updateEditorDel(true, true);
  SetBlock({0x08});
  editrectn = Item(0, 0x00);
  updateEditor(true, false, true, true, false);
  EXPECT_TRUE(ForcedRedraws().empty());
  EXPECT_TRUE(EditedFlagCalls().empty());
  EXPECT_TRUE(outputSaved);
  EXPECT_FALSE(canUndo());
  // The deleted item's entry waits for removal; the amended chord's names
  // it still (the fingering and hairpin drawn at it now stand before it).
  EXPECT_EQ(0x1C, EditorFixture::Item(editmultn[0])[0]);
  EXPECT_EQ(-1, editmultn[1]);
  nedmults = 0;
}

}  // namespace
