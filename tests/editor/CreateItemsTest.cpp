// Making items on "two-voices" (and its version-2 twin): the creators'
// templates byte by byte, quick edits, placing mode and the attaching
// operations.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/ItemStream.h"
#include "document/pagebuild/ChordDiagramItem.h"
#include "editor/CreateText.h"
#include "editor/EditChain.h"
#include "editor/Selection.h"
#include "editor/Tuplets.h"
#include "support/editor/CreateFixture.h"

namespace {

using createtest::Creating;
using testsupport::EditorFixture;
using Bytes = std::vector<uint8_t>;

// A text as the version frames it: the header, then `prefix`, then the
// characters.
Bytes Text(int version, int code, Bytes prefix, const std::u16string& text) {
  const int unit = version < 3 ? 1 : 2;
  const int payload = int(prefix.size() + text.size() * size_t(unit));
  Bytes b{uint8_t(code * 8 + 7), uint8_t(payload)};
  if (version >= 3) b.push_back(uint8_t(payload >> 8));
  b.insert(b.end(), prefix.begin(), prefix.end());
  for (char16_t c : text) {
    b.push_back(uint8_t(c));
    if (unit == 2) b.push_back(uint8_t(c >> 8));
  }
  return b;
}

std::u16string Resource(int id) {
  std::u16string s;
  EXPECT_TRUE(ResStrings_Get(unsigned(id), &s)) << id;
  EXPECT_FALSE(s.empty()) << id;
  return s;
}

// With nothing selected every creator builds its template and starts
// placing mode; what it builds is the same in both framings but for the
// texts.
TEST_F(Creating, TemplatesInBothVersions) {
  for (const char* doc : {"two-voices-v2", "two-voices"}) {
    SCOPED_TRACE(doc);
    EditorFixture page(doc);
    const int v = CurrentScoreVersion.load();
    struct Case {
      const char* name;
      std::function<void()> make;
      Bytes block;
    };
    createtest::g_voice = 2;
    const std::vector<Case> cases = {
        {"seven flats", [] { CreateKeysig(0); }, {114}},
        {"no key", [] { CreateMajKeysig(7); }, {2}},
        {"seven sharps", [] { CreateMinKeysig(14); }, {122}},
        {"twenty bars", [] { CreateRest(20); }, {77, 1 + 64 * 2}},
        {"3/8 common, hidden", [] { CreateTimesig(3, 3, true, true); }, {27, 3 + 32 + 8}},
        {"final barline", [] { CreateBarline(1); }, {6 * 8}},
        {"barline choice 6", [] { CreateBarline(6); }, {4 * 8}},
        {"dynamic", [] { CreateStaffText(0); }, Text(v, 21, {0, 135}, Resource(396))},
        {"technique", [] { CreateStaffText(1); }, Text(v, 22, {0, 5}, Resource(397))},
        {"tempo", [] { CreateStaffText(2); }, Text(v, 23, {0, 5}, Resource(398))},
        {"lyric", [] { CreateStaffText(3); }, Text(v, 1, {0, 135}, Resource(399))},
        {"staff text", [] { CreateStaffText(4); }, Text(v, 0, {0, 135}, Resource(401))},
        {"rehearsal", [] { CreateStaffText(256); }, Text(v, 4, {0, 5}, Resource(400))},
        {"crescendo", [] { CreateLine(0); }, Text(v, 18, {0, 0, 20, 40, 0, 20, 10}, u"")},
        {"diminuendo", [] { CreateLine(1); }, Text(v, 19, {0, 0, 20, 40, 0, 20, 10}, u"")},
        {"slur above", [] { CreateLine(2); }, {142, 0, 0, 64, 136}},
        {"slur below", [] { CreateLine(3); }, {142, 0, 0, 64, 8}},
        {"first ending", [] { CreateLine(4); }, Text(v, 12, {0, 30, 1}, u"1.")},
        {"title", [] { CreateSystemText(5); }, Text(v, 5, {0, 0, 0, 0}, Resource(1229))},
        {"subtitle", [] { CreateSystemText(6); }, Text(v, 25, {0, 0, 0, 0}, Resource(1230))},
        {"composer", [] { CreateSystemText(7); }, Text(v, 6, {0, 0, 0, 0}, Resource(1231))},
        {"lyricist", [] { CreateSystemText(8); }, Text(v, 7, {0, 0, 0, 0}, Resource(1232))},
        {"copyright", [] { CreateSystemText(9); }, Text(v, 8, {0, 0, 0, 0}, Resource(1233))},
        {"pedal up", [] { CreateSymbol(209); }, {214, 0, 0, 1, 0}},
        {"inverted turn", [] { CreateSymbol(215); }, {230, 0, 0, 4, 0}},
        {"to coda", [] { CreateSymbol(224); }, Text(v, 9, {0, 7}, u"To Coda")},
        {"d.s. al coda", [] { CreateSymbol(225); }, Text(v, 10, {0, 7}, u"D.S. al coda")},
        {"fingering", [] { CreateFingering(); }, Text(v, 15, {1, 0, 0, 0, 0}, u"")},
        {"chord symbol", [] { CreateChordSymbol(); }, Text(v, 14, {0, 7, 2, 0, 0, 0, 0}, u"")},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      clearSelection();
      placeobject = false;
      c.make();
      EXPECT_EQ(c.block, Block());
      EXPECT_TRUE(placeobject);
      EXPECT_EQ(currStave, placestave);
    }
    // The seventeen clefs.
    const uint8_t clefs[17][2] = {{9, 0},  {33, 0}, {41, 0}, {57, 0}, {9, 4},  {9, 2},
                                  {9, 1},  {1, 0},  {17, 0}, {25, 0}, {41, 1}, {57, 2},
                                  {57, 1}, {49, 0}, {73, 0}, {65, 0}, {81, 0}};
    for (int choice = 0; choice < 17; ++choice) {
      CreateClef(choice);
      EXPECT_EQ(Bytes(clefs[choice], clefs[choice] + 2), Block()) << choice;
    }
    CreateClef(17);
    EXPECT_EQ(Bytes({81, 0}), Block()) << "choice 17 keeps the template";
    // The chord diagram's grid reads back.
    CreateChordDiagram();
    guitarframe frame{};
    ASSERT_EQ(1, pagebuild::GuitarChordBlockSymbol(editBlock, EditBlockLength(), v, &frame));
    EXPECT_EQ(0, frame.firstFret);
    EXPECT_EQ(Bytes({7, 3, 2, 0, 1, 0}), Bytes(frame.strings, frame.strings + 6));
    EXPECT_EQ(1, editBlock[MiscHeaderSize(v) + 2] & 3) << "the grid shown, not the name";

    // Arguments with no item change nothing.
    for (auto make : std::vector<std::function<void()>>{
             [] { CreateKeysig(-1); }, [] { CreateKeysig(15); }, [] { CreateStaffText(5); },
             [] { CreateSymbol(207); }, [] { CreateSymbol(210); }, [] { CreateSymbol(216); },
             [] { CreateSymbol(226); }, [] { CreateBarline(3); }, [] { CreateLine(5); },
             [] { CreateSystemText(4); }, [] { CreateRest(0); }}) {
      placeobject = false;
      const Bytes before = Block();
      make();
      EXPECT_FALSE(placeobject);
      EXPECT_EQ(before, Block());
    }
  }
}

// A text longer than the version's length field is cut to fit, whole
// characters only.
TEST_F(Creating, LongTextsAreCutToTheirLengthField) {
  EditorFixture v2("two-voices-v2");
  const std::u16string longText(300, u'x');
  EXPECT_EQ(2 + 255, create::BuildText(1, {0, 135}, longText));
  EXPECT_EQ(255, edmiscBlock[1]);
  EXPECT_EQ('x', edmiscBlock[2 + 254]);
  CurrentScoreVersion = 5;
  const std::u16string huge(40000, u'y');
  EXPECT_EQ(3 + 2 + 32766 * 2, create::BuildText(1, {0, 135}, huge));
  EXPECT_EQ(3 + 2 + 32766 * 2, EditBlockLength());
}

TEST_F(Creating, QuickEditReplacesCompatibleItemsOthersArePlaced) {
  EditorFixture page("two-voices");
  const int key = EditorFixture::FindObject(2);
  const int clef = EditorFixture::FindObject(1);
  const int n = ndrawn;
  // A clef over a key signature: replaced in place, one undo step.
  const std::vector<std::string> before = Streams();
  ASSERT_TRUE(page.Select(key));
  CreateClef(1);
  EXPECT_EQ(Bytes({33, 0}), At(key));
  EXPECT_EQ(n, ndrawn);
  EXPECT_FALSE(placeobject);
  EXPECT_FALSE(g_QuickEdit);
  undoUndoBuffer();
  EXPECT_EQ(before, Streams());

  // A barline over a clef: placed with the pointer, the clef unselected.
  ASSERT_TRUE(page.Select(clef));
  CreateBarline(1);
  EXPECT_TRUE(placeobject);
  EXPECT_EQ(-1, editrectn);
  EXPECT_EQ(before, Streams());
  EXPECT_EQ(Bytes({48}), Block());
}

// Staff texts go after the note at the bottom or top of its rectangle,
// reaching 5 mm right of it; a fingering goes before the chord; a chord
// diagram after it. Each opens its dialog.
TEST_F(Creating, TextsAttachBesideTheSelectedNote) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool before;
    int top;  // 1: the rectangle's top, 0: its bottom, -1: the fingering's
    int reach;
    const char* dialog;
  } cases[] = {
      {"dynamic", [] { CreateStaffText(0); }, false, 0, 50, "OpenTextEditDlg"},
      {"lyric", [] { CreateStaffText(3); }, false, 0, 50, "OpenTextEditDlg"},
      {"technique", [] { CreateStaffText(1); }, false, 1, 50, "OpenTextEditDlg"},
      {"rehearsal", [] { CreateStaffText(256); }, false, 1, 50, "OpenTextEditDlg"},
      {"fingering", [] { CreateFingering(); }, true, -1, 25, "OpenFingeringDlg"},
      {"chord diagram", [] { CreateChordDiagram(); }, false, 1, 50, "OpenChordDiagramDlg"},
      {"to coda", [] { CreateSymbol(224); }, false, 1, 0, "OpenTextEditDlg"},
  };
  // Each case in both framings.
  const int count = int(std::size(cases));
  for (int k = 0; k < 2 * count; ++k) {
    const char* doc = k < count ? "two-voices-v2" : "two-voices";
    const Case& c = cases[k % count];
    SCOPED_TRACE(std::string(doc) + " " + c.name);
    EditorFixture page(doc);
    ItemDialogCalls().clear();
    const int chord = EditorFixture::FindObject(4);
    const Bytes note = At(chord);
    const std::vector<std::string> before = Streams();
    ASSERT_TRUE(page.Select(chord));
    c.make();
    const int at = c.before ? chord : chord + 1;
    EXPECT_EQ(note, At(c.before ? chord + 1 : chord));
    ASSERT_EQ(7, At(at)[0] & 7);
    // The page's borders follow its content, so the note's rectangle is
    // read after the store.
    const ObjRect r = openScan.objRects[c.before ? chord + 1 : chord];
    const ObjRect t = openScan.objRects[at];
    EXPECT_EQ(r.x1, t.x1);
    EXPECT_EQ(int(r.x2 + c.reach * mm0_1topix), t.x2);
    EXPECT_EQ(c.top < 0 ? r.y1 - 40 : c.top ? r.y1 : r.y2, t.y1);
    EXPECT_EQ(std::vector<std::string>{c.dialog}, ItemDialogCalls());
    EXPECT_FALSE(placeobject);
    if (std::string(c.name) == "chord diagram") {
      guitarframe frame{};
      const Bytes d = At(at);
      ASSERT_EQ(1, pagebuild::GuitarChordBlockSymbol(d.data(), int(d.size()),
                                                     CurrentScoreVersion.load(), &frame));
      EXPECT_EQ(Bytes({7, 3, 2, 0, 1, 0}), Bytes(frame.strings, frame.strings + 6));
    }
    // (The version-2 twin holds items that format has no room for, so its
    // snapshots cannot give it back byte for byte.)
    if (k >= count) {
      undoUndoBuffer();
      EXPECT_EQ(before, Streams());
    }
  }
}

// A slur or pedal spans the chords of the voice that follow its own: the
// next one, or with a multi-selection every one up to the last item chosen.
// The anchoring after the store keeps a pedal in front of its chord (its
// rectangle starts there and runs on over the span), and a slur's length
// measured again from the chords after its first one agrees with it.
// The next chord of voice v after entry `from` on its stave (-1 none).
int NextOfVoice(int from, int v) {
  for (int i = from + 1; i < ndrawn && drawndata[i].stave == drawndata[from].stave; ++i) {
    const uint8_t* q = EditorFixture::Item(i);
    if (q && (q[0] & 7) == 4 && create::VoiceOf(q) == v) return i;
  }
  return -1;
}

TEST_F(Creating, GroupsSpanTheChordsOfTheVoice) {
  std::optional<EditorFixture> page(std::in_place, "two-voices");
  const int first = EditorFixture::FindObject(4);  // a quarter of voice 0
  const int second = EditorFixture::FindObject(4, -1, first + 1);  // voice 1, same time
  const int third = EditorFixture::FindObject(4, -1, second + 1);  // voice 0 again
  ASSERT_EQ(0, create::VoiceOf(EditorFixture::Item(third)));
  ASSERT_EQ(third, NextOfVoice(first, 0));
  const int q3 = create::WrittenDuration(EditorFixture::Item(third));

  ASSERT_TRUE(page->Select(first));
  CreateSymbol(208);
  EXPECT_EQ(Bytes({214, uint8_t(q3), 0, 0, 0}), At(first));
  EXPECT_EQ(first + 1, editrectn) << "the chord is the edit item again";
  EXPECT_EQ(4, At(first + 1)[0] & 7);
  EXPECT_EQ(Bytes({214, 0, 0, 0, 0}), Bytes(edgroupingBlock, edgroupingBlock + 5));
  {
    // The page's borders follow its content: the chords are read after the
    // store.
    const ObjRect p = openScan.objRects[first], c = openScan.objRects[first + 1];
    const ObjRect e = openScan.objRects[NextOfVoice(first + 1, 0)];
    EXPECT_EQ(c.x1, p.x1);
    EXPECT_EQ(e.x2 + openScan.dpi / 20, p.x2);
    EXPECT_EQ(c.y1 - openScan.dpi / 15, p.y1);
    // Anchoring the stave again leaves it where it is.
    const std::vector<std::string> made = Streams();
    recalcSlursTiesText(drawndata[first].stave, drawndata[first].dstave);
    EXPECT_EQ(made, Streams());
  }

  // With a multi-selection up to the third chord: the same span, the
  // ornament before the first chord.
  page.reset();
  page.emplace("two-voices");
  page->Select(first);
  addMultiSelection(first);
  addMultiSelection(third);
  CreateSymbol(211);
  EXPECT_EQ(Bytes({230, uint8_t(q3), 0, 0, 0}), At(first));

  page.reset();
  page.emplace("two-voices");
  page->Select(first);
  addMultiSelection(first);
  addMultiSelection(third);
  CreateLine(2);
  const Bytes slur = At(first);
  EXPECT_EQ(Bytes({142, uint8_t(q3), 0, 64, 136}), slur);
  EXPECT_EQ(0, nedmults);
  const ObjRect a = openScan.objRects[first + 1];
  const ObjRect b = openScan.objRects[NextOfVoice(first + 1, 0)];
  const ObjRect s = openScan.objRects[first];
  EXPECT_EQ((a.x1 + a.x2) / 2, s.x1);
  EXPECT_EQ((b.x1 + b.x2) / 2, s.x2);
  EXPECT_EQ(a.y1 - openScan.dpi / 50, s.y1);
  EXPECT_EQ(b.y1 - openScan.dpi / 50, s.y2);

  // On the last chord of its voice there is nothing to span: nothing is
  // made.
  int last = -1;
  for (int i = 0; i < ndrawn; ++i) {
    const uint8_t* q = EditorFixture::Item(i);
    if (q && drawndata[i].stave == drawndata[first].stave && (q[0] & 7) == 4 &&
        create::VoiceOf(q) == 0)
      last = i;
  }
  ASSERT_GT(last, third);
  const int count = ndrawn;
  page->Select(last);
  CreateSymbol(209);
  CreateSymbol(213);
  CreateLine(2);
  EXPECT_EQ(count, ndrawn);

  // A group needs a chord: on a rest nothing is attached.
  const int rest = EditorFixture::FindObject(5);
  const int n = ndrawn;
  page->Select(rest);
  CreateLine(3);
  CreateSymbol(211);
  EXPECT_EQ(n, ndrawn);
}

// A page text goes where the user clicked (0.1 mm of the page, never
// negative), before the page's end in slot 0, as its last drawn object.
TEST_F(Creating, PageTextsGoAtThePointGiven) {
  EditorFixture page("two-voices");
  clearSelection();
  CreateSystemText(7);
  ASSERT_TRUE(placeobject);
  const int n = ndrawn;
  const int32_t end = manuscriptPtr[0];
  const Bytes title = At(n - 2);
  AddSystemTextToPage(editBlock, int(300 * mm0_1topix + 0.5), int(450 * mm0_1topix + 0.5));
  ASSERT_EQ(n + 1, ndrawn);
  EXPECT_EQ(0, drawndata[n].stave);
  EXPECT_EQ(n, editrectn);
  const Bytes text = At(n);
  EXPECT_EQ(6 * 8 + 7, text[0]);
  // The page's borders follow its content after the store: the new text
  // moved as the title did (within the rounding of the move).
  const Bytes moved = At(n - 2);
  const auto word = [](const Bytes& b, int at) { return b[size_t(at)] | b[size_t(at) + 1] << 8; };
  EXPECT_NEAR(300 + word(moved, 3) - word(title, 3), word(text, 3), 1);
  EXPECT_NEAR(450 + word(moved, 5) - word(title, 5), word(text, 5), 1);
  EXPECT_EQ(0x88, manuscriptArea[0][end + int(text.size()) - 2]);
  EXPECT_EQ(-2, currStave);
  EXPECT_EQ(std::vector<std::string>{"OpenTextEditDlg"}, ItemDialogCalls());
  LayOutShownPage();
  EXPECT_EQ(n + 1, ndrawn);

  // A negative point is the page's corner; with something selected nothing
  // is stored.
  clearSelection();
  CreateSystemText(5);
  AddSystemTextToPage(editBlock, -40, -7);
  const Bytes corner = At(editrectn);
  EXPECT_EQ(Bytes({0, 0, 0, 0}), Bytes(corner.begin() + 3, corner.begin() + 7));
  const int now = ndrawn;
  page.Select(3);
  AddSystemTextToPage(edmiscBlock, 10, 10);
  EXPECT_EQ(now, ndrawn);
}

// Attaching needs a selection; a full page takes nothing and says so.
TEST_F(Creating, NothingSelectedAndAFullPage) {
  EditorFixture page("two-voices");
  clearSelection();
  const std::vector<std::string> before = Streams();
  create::BuildText(1, {0, 135}, u"la");
  AddStaffTextToNote(edmiscBlock);
  AddFingeringToNote(edmiscBlock);
  AddChordDiagramToNote(edmiscBlock);
  AddLineToNote(edmiscBlock);
  AddSymbolToNote(edmiscBlock, nullptr);
  AddSlurToNote(edgroupingBlock, nullptr);
  EXPECT_EQ(before, Streams());
  EXPECT_TRUE(ItemDialogCalls().empty());

  EditorFixture full("full");
  const std::vector<std::string> kept = Streams();
  ASSERT_TRUE(full.Select(EditorFixture::FindObject(4)));
  CreateStaffText(0);
  clearSelection();
  CreateSystemText(5);
  AddSystemTextToPage(editBlock, 100, 100);
  EXPECT_EQ(kept, Streams());
  EXPECT_EQ(4096, ndrawn);
  ASSERT_EQ(2u, alerts.size());
  EXPECT_NE(std::string::npos, alerts[0].find("4,096"));
  EXPECT_TRUE(ItemDialogCalls().empty());
}

}  // namespace
