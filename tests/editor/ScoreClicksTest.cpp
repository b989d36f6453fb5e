// The score window's click handler on the "two-voices" page, in memory:
// the clicks that must change nothing, and the stave instrument menu (its
// entries, the mark of the button's own stave, the entries that would
// break the order of the button's system, and what its choices do).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/StaveChannels.h"
#include "editor/EditBlock.h"
#include "editor/CreateItems.h"
#include "editor/Editor.h"
#include "editor/SelectionRedraw.h"
#include "document/UndoRing.h"
#include "editor/ItemDialogs.h"
#include "editor/ScoreClicks.h"
#include "host/Feedback.h"
#include "host/Keys.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

struct Shown {
  int id = 0;
  std::vector<bool> enabled, marked;
  int separators = 0;
};
Shown g_shown;
int32_t g_answer = 0;
std::vector<int> g_selected;

class ScoreClicks : public ::testing::Test {
 protected:
  ScoreClicks() : page_("two-voices") {
    g_ScoreClickLinks = ScoreClickLinks();
    g_ScoreClickLinks.popUpMenu = [](MenuRef menu, int, int) {
      g_shown = Shown();
      g_shown.id = menu->id;
      for (const MenuItem& item : menu->items) {
        g_shown.enabled.push_back(item.enabled);
        g_shown.marked.push_back(item.checked);
        if (item.separator || item.text.empty()) ++g_shown.separators;
      }
      return g_answer;
    };
    g_ScoreClickLinks.menuSelected = [](event_pollblock* b) { g_selected.push_back(b->data[0]); };
    g_shown = Shown();
    g_answer = 0;
    g_selected.clear();
    ItemDialogCalls().clear();
    openScan.nObjRects = std::max<int>(openScan.nObjRects, ndrawn);
    ShownPage().uneditable = false;
  }
  ~ScoreClicks() override { g_ScoreClickLinks = ScoreClickLinks(); }
  static event_pollblock Click(int code, int icon = -1) {
    event_pollblock b;
    b.data[0] = 10;
    b.data[1] = -10;
    b.data[2] = code;
    b.data[4] = icon;
    return b;
  }
  EditorFixture page_;
};

TEST_F(ScoreClicks, ClicksThatChangeNothing) {
  ASSERT_TRUE(page_.Select(EditorFixture::FindObject(4)));
  const std::string streams = EditorFixture::StreamHex(1) + EditorFixture::StreamHex(2);
  const std::string selection = EditorFixture::SelectionText();
  const unsigned beeps = host::BeepsSoFar();
  struct Case {
    const char* name;
    int code;
    bool performance, band, drag, noPages, result;
  } cases[] = {
      {"Option double click", 1, false, false, false, false, false},
      {"performance view", 1024, true, false, false, false, true},
      {"during a band", 1024, false, true, false, false, false},
      {"during an object drag", 256, false, false, true, false, false},
      {"no pages", 4, false, false, false, true, false},
  };
  const int pages = NumPages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_PerformanceMode = c.performance;
    DragSel = c.band;
    draggingObject = c.drag;
    NumPages = c.noPages ? 0 : pages;
    event_pollblock b = Click(c.code);
    EXPECT_EQ(c.result, ScoreWindowClicked(&b));
    g_PerformanceMode = DragSel = draggingObject = false;
    NumPages = pages;
    EXPECT_EQ(streams, EditorFixture::StreamHex(1) + EditorFixture::StreamHex(2));
    EXPECT_EQ(selection, EditorFixture::SelectionText());
    EXPECT_EQ(0, g_shown.id);
  }
  EXPECT_EQ(beeps, host::BeepsSoFar());
  EXPECT_FALSE(ScoreWindowClicked(nullptr));
}

TEST_F(ScoreClicks, StaveInstrumentMenuOfTheThirdOfFourButtons) {
  // Four buttons of one system on a score of six staves (slots 1-5); the
  // third shows slot 3.
  openScan.nScoreStaves = 6;
  InstrumentButtons& b = Buttons();
  b.ninstbutts = 5;
  const int groups[] = {0, 0, 0, 0, 1}, staves[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) b.buttgroup[i] = groups[i], b.buttstave[i] = staves[i];
  currStave = 2;
  placeobject = false;
  event_pollblock menu = Click(1024 | kScoreClickMenuBit, 6);
  EXPECT_TRUE(ScoreWindowClicked(&menu));
  ASSERT_EQ(kStaveInstrumentMenu, g_shown.id);
  // Five stave entries, the separator and the set-up entry.
  ASSERT_EQ(7u, g_shown.enabled.size());
  EXPECT_EQ(1, g_shown.separators);
  const std::vector<bool> enabled = {false, false, true, true, false, true, true};
  EXPECT_EQ(enabled, g_shown.enabled);
  const std::vector<bool> marked = {false, false, true, false, false, false, false};
  EXPECT_EQ(marked, g_shown.marked);
  EXPECT_EQ(nullptr, stinstMenu);
  EXPECT_EQ(nullptr, menuopen);
  EXPECT_EQ(6, b.menuicon);
  EXPECT_TRUE(g_selected.empty()) << "closed with no choice";

  // Choosing the fourth entry moves the stave; the last opens the set-up.
  g_answer = (kStaveInstrumentMenu << 16) | 4;
  menu = Click(1024 | kScoreClickMenuBit, 6);
  EXPECT_TRUE(ScoreWindowClicked(&menu));
  EXPECT_EQ(std::vector<int>{3}, g_selected);
  EXPECT_EQ(-1, menu.data[1]);
  g_answer = (kStaveInstrumentMenu << 16) | 7;
  menu = Click(1024 | kScoreClickMenuBit, 6);
  EXPECT_TRUE(ScoreWindowClicked(&menu));
  EXPECT_EQ(std::vector<std::string>{"OpenInstSetupDlg"}, ItemDialogCalls());
  // A double click on the button opens the set-up at once; a plain click
  // does nothing; an icon naming no button is no button.
  event_pollblock twice = Click(4, 6);
  EXPECT_FALSE(ScoreWindowClicked(&twice));
  EXPECT_EQ(2u, ItemDialogCalls().size());
  event_pollblock once = Click(1024, 6);
  EXPECT_FALSE(ScoreWindowClicked(&once));
  currStave = 60;
  event_pollblock far = Click(1024 | kScoreClickMenuBit, 64);
  g_shown = Shown();
  ScoreWindowClicked(&far);
  EXPECT_NE(kStaveInstrumentMenu, g_shown.id);
  EXPECT_EQ(1u, g_selected.size());
}

TEST_F(ScoreClicks, LineClamp) {
  // Slot 1 is a five-line stave, slot 3 a tablature of six strings.
  const struct {
    int p, slot, clamped;
  } cases[] = {{32, 1, 31}, {0, 1, 1}, {16, 1, 16}, {6, 3, 5}, {-1, 3, 0}, {3, 3, 3}};
  for (const auto& c : cases) EXPECT_EQ(c.clamped, scoreclick::ClampLine(c.p, c.slot)) << c.p << " on " << c.slot;
}

// The keypad's adjust mode with a note value lit: a click on empty paper
// in the stave makes a chord in the keypad voice, one undo step.
TEST_F(ScoreClicks, AdjustModeCreatesAChordInTheKeypadVoice) {
  static int voice = 2;
  g_EditorWindows.keypadVoice = [] { return voice; };
  g_ScoreClickLinks.keypadLit = [](int code) { return code == 2; };
  static int cleared = 0;
  cleared = 0;
  g_ScoreClickLinks.ClearCavButts = [] { ++cleared; };
  const int before = manuscriptPtr[1];
  placeobject = true;
  CavAdjust = true;
  selrectn = -1;
  currStave = 0;
  SetScoreWindowOrigin();
  event_pollblock b = Click(1024);
  b.data[0] = int(CScoreRenderer::DocXToWindowX(285));
  b.data[1] = int(CScoreRenderer::DocYToWindowY(-66));
  crectx1 = irectx1 = b.data[0];
  EXPECT_FALSE(ScoreWindowClicked(&b));
  CavAdjust = false;
  placeobject = false;
  g_EditorWindows.keypadVoice = nullptr;
  ASSERT_EQ(before + 6, manuscriptPtr[1]);
  ASSERT_GE(editrectn, 0);
  const uint8_t* made = EditorFixture::Item(editrectn);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(4, made[0] & 7);
  EXPECT_EQ(voice, (made[4] >> 3) & 3);
  EXPECT_EQ(0, cleared) << "a lit note value stays lit";
  EXPECT_TRUE(canUndo());
}

// A page of 4,096 objects: a Shift range from the first chord to one near
// the end stops at 1,024 entries, barlines left out.
TEST(ScoreClicksFull, RangeStopsAt1024Entries) {
  EditorFixture full("full");
  g_ScoreClickLinks = ScoreClickLinks();
  openScan.nObjRects = ndrawn;
  ShownPage().uneditable = false;
  const int first = EditorFixture::FindObject(4);
  int last = -1;
  for (int n = first; n >= 0; n = EditorFixture::FindObject(4, -1, n + 1)) last = n;
  ASSERT_GE(first, 0);
  ASSERT_GT(last, first + 1100) << ndrawn << " drawn objects";
  ASSERT_TRUE(full.Select(first));
  selrectn = last;
  currStave = drawndata[last].dstave;
  host::SetKeyDown(KEY_SHIFT, true);
  event_pollblock b;
  b.data[2] = 1024;
  b.data[4] = -1;
  EXPECT_FALSE(ScoreWindowClicked(&b));
  host::SetKeyDown(KEY_SHIFT, false);
  EXPECT_EQ(1024, nedmults);
  EXPECT_EQ(-1, editrectn);
  for (int i = 0; i < nedmults; ++i) EXPECT_NE(0, EditorFixture::Item(editmultn[i])[0] & 7) << editmultn[i];
  openScan.nObjRects = 0;
}

}  // namespace
