// Stave channel moves keep every slot's framing; page borders from content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/StaveChannels.h"
#include "host/Alert.h"
#include "platform/Helpers.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "support/score/StreamBuilder.h"

using testsupport::ScoreBuilder;
using testsupport::SlotBytes;
using Bytes = std::vector<uint8_t>;

namespace {

// Alerts shown during a test, as UTF-8 texts.
std::vector<std::string> g_alerts;

std::string MessageText(int16_t msgno) {
  char16_t text[256];
  Msgs_Lookup(msgno, text, 256);
  return codepage::Encode(text, Uni_strlen(text), kTextEncodingUTF8);
}

class StaveChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_alerts.clear();
    host::SetAlertObserver([](const host::AlertRequest& r, int) { g_alerts.push_back(r.text); });
    g_ScoreWindow = DefaultScoreWindowServices();
    ReadingThread = 0;
    for (int s = 0; s < kPageSlots; ++s) {
      Uni_strlcpy(StaveInstrument[s], (u"Inst" + std::u16string(1, char16_t(u'A' + s))).c_str(),
                  kInstrumentNameUnits);
      StaveNumLines[s] = 5;
      TabStave[s] = SmallStave[s] = InvisibleStave[s] = 0;
      CurlyBracketId[s] = ThickSqBracketId[s] = ThinSqBracketId[s] = 0;
    }
  }
  void TearDown() override {
    host::SetAlertObserver(nullptr);
    EmptyManuscriptStore();
    ReadingThread = 0;
  }

  // The menu of the button showing `slot` in system `sys` of the shown page.
  void OpenMenu(int sys, int slot) {
    SetupInstrumentButtonsFromStreams();
    for (int i = 0; i < Buttons().ninstbutts; ++i) {
      if (Buttons().buttgroup[i] == sys && Buttons().buttstave[i] == slot) {
        Buttons().menuicon = 4 + i;
        return;
      }
    }
    FAIL() << "no button for system " << sys << " slot " << slot;
  }

  static bool Alerted(int16_t msgno) {
    std::string want = MessageText(msgno);
    for (const auto& a : g_alerts) {
      if (a == want) return true;
    }
    return false;
  }
};

// A stave's items in one system: its position item and a rest whose
// duration code tells the staves apart.
void Stave(ScoreBuilder& s, int slot, int top, int mark) {
  s.Slot(slot).StavePosition(10, top).Rest(mark);
}

// Every slot: NumPages pages, each with slot 1's number of systems, each
// system closed by 0x80, each page by 0x88, 0x90 last; the page table as a
// fresh walk finds it.
void ExpectFraming(const char* when) {
  int n = ScoreSlotCount();
  std::vector<int> systems;
  for (int p = 0; p < NumPages; ++p) {
    systems.push_back(CountSystems(manuscriptArea[1], manuscriptPtr[1], PagePtr[p][1], 5));
  }
  for (int s = 0; s < n; ++s) {
    const uint8_t* a = manuscriptArea[s];
    int32_t len = manuscriptPtr[s];
    ASSERT_NE(a, nullptr) << when << ": slot " << s;
    ASSERT_GT(len, 0) << when << ": slot " << s;
    EXPECT_EQ(FindEndOfScore(a, len, 5), len - 1) << when << ": slot " << s;
    int32_t starts[kMaxPages];
    int rows = FindPageStarts(a, len, 5, starts, kMaxPages);
    ASSERT_EQ(rows, NumPages) << when << ": slot " << s;
    for (int p = 0; p < NumPages; ++p) {
      EXPECT_EQ(PagePtr[p][s], starts[p]) << when << ": slot " << s << " page " << p + 1;
      PageWalk w = WalkPage(a, len, starts[p], 5);
      EXPECT_EQ(w.how, WalkEnd::kEndOfPage) << when << ": slot " << s << " page " << p + 1;
      if (s > 0) {
        EXPECT_EQ(CountSystems(a, len, starts[p], 5), systems[static_cast<size_t>(p)])
            << when << ": slot " << s << " page " << p + 1;
      }
    }
  }
}

// The rest marks (duration codes) of one system of the current page in a
// slot, or -1 for an absent stave.
int MarkIn(int slot, int page, int sys) {
  int32_t start, end;
  int32_t saved = CurrentPage;
  CurrentPage = page;
  getstaveptrs(page, sys, slot, &start, &end);
  CurrentPage = saved;
  for (int32_t off = start; off < end;) {
    const uint8_t* it = manuscriptArea[slot] + off;
    if ((it[0] & 7) == kItemRest) return (it[0] >> 4) & 7;
    int n = ItemLengthAt(manuscriptArea[slot], manuscriptPtr[slot], off, 5);
    if (n == 0) break;
    off += n;
  }
  return -1;
}

// Page 1: system 0 holds slots 1, 2; system 1 holds slots 1, 2, 3. Page 2:
// one system with slots 1 and 2. Slots up to `slots` - 1 exist.
ScoreBuilder ThreeSystems(int slots) {
  ScoreBuilder s(slots);
  s.Slot(0).AbsoluteText(kMiscTitle, 100, 20, u"Trio");
  Stave(s, 1, 100, 1);
  Stave(s, 2, 200, 2);
  s.EndSystem();
  Stave(s, 1, 400, 3);
  Stave(s, 2, 500, 4);
  Stave(s, 3, 600, 5);
  s.EndSystem().EndPage();
  Stave(s, 1, 100, 6);
  Stave(s, 2, 200, 7);
  s.EndSystem().EndPage().EndScore();
  return s;
}

TEST_F(StaveChannelsTest, EmptyStave) {
  ThreeSystems(5).Install();
  EXPECT_FALSE(emptyStave(0));
  EXPECT_FALSE(emptyStave(5));
  EXPECT_FALSE(emptyStave(-1));
  EXPECT_FALSE(emptyStave(3));
  EXPECT_TRUE(emptyStave(4));
  EXPECT_EQ(SlotBytes(4), (Bytes{0x80, 0x80, 0x88, 0x80, 0x88, 0x90}));
}

// The score window keeps the buttons: once it hands its own over, the layout
// fills them and the headless set stays as it was.
TEST_F(StaveChannelsTest, TheWindowsButtonsTakeEffect) {
  static InstrumentButtons window;
  window = InstrumentButtons();
  ThreeSystems(5).Install();
  CurrentPage = 1;
  Buttons().ninstbutts = 0;
  g_ScoreWindow.instrumentButtons = [] { return &window; };
  SetupInstrumentButtonsFromStreams();
  EXPECT_GT(window.ninstbutts, 0);
  EXPECT_EQ(&Buttons(), &window);
  g_ScoreWindow = DefaultScoreWindowServices();
  EXPECT_EQ(Buttons().ninstbutts, 0);
}

TEST_F(StaveChannelsTest, TransferChannelsKeepsFramingAndPageStarts) {
  ThreeSystems(5).Install();
  CurrentPage = 1;
  ASSERT_TRUE(transferChannels(3, 4, 1));
  ExpectFraming("after transfer");
  EXPECT_EQ(MarkIn(3, 1, 1), -1);
  EXPECT_EQ(MarkIn(4, 1, 1), 5);
  EXPECT_TRUE(emptyStave(3));
  // A system that the slot does not have is not moved.
  EXPECT_FALSE(transferChannels(1, 3, 7));
  EXPECT_FALSE(transferChannels(1, 1, 0));
  ExpectFraming("after refusals");
}

TEST_F(StaveChannelsTest, MovingToOwnChannelDoesNothing) {
  ThreeSystems(4).Install();
  OpenMenu(1, 2);
  Bytes before = SlotBytes(2);
  transferStaveChannels(2, 2);
  EXPECT_EQ(SlotBytes(2), before);
}

TEST_F(StaveChannelsTest, PlainMoveToAnEmptyChannelTakesItsAttributes) {
  ThreeSystems(5).Install();
  StaveNumLines[3] = 4;
  TabStave[3] = 1;
  OpenMenu(1, 3);
  transferStaveChannels(3, 4);
  ExpectFraming("after move");
  EXPECT_EQ(MarkIn(4, 1, 1), 5);
  EXPECT_EQ(StaveNumLines[4], 4);
  EXPECT_EQ(TabStave[4], 1);
  EXPECT_EQ(std::u16string(StaveInstrument[4]), u"InstE") << "the name stays";
}

TEST_F(StaveChannelsTest, MovingDownShiftsTheStavesBetween) {
  ThreeSystems(5).Install();
  OpenMenu(1, 1);  // neither stave 1 nor stave 2 of system 1 is a start stave
  transferStaveChannels(1, 2);
  ExpectFraming("after move down");
  // System 1: old 1 in 2, old 2 in 3, old 3 in 4; order kept.
  EXPECT_EQ(MarkIn(1, 1, 1), -1);
  EXPECT_EQ(MarkIn(2, 1, 1), 3);
  EXPECT_EQ(MarkIn(3, 1, 1), 4);
  EXPECT_EQ(MarkIn(4, 1, 1), 5);
  // Other systems are untouched.
  EXPECT_EQ(MarkIn(1, 1, 0), 1);
  EXPECT_EQ(MarkIn(2, 2, 0), 7);
}

TEST_F(StaveChannelsTest, NoRoomForTheStavesBetween) {
  struct Case {
    int slots, from, to, sys;
    int16_t msg;
  } cases[] = {
      {4, 1, 2, 1, 441},  // staves 2 and 3 would need channels 3 and 4
      {4, 2, 1, 1, 442},  // stave 1 would need a channel below 1
  };
  for (const auto& c : cases) {
    ThreeSystems(c.slots).Install();
    g_alerts.clear();
    std::vector<Bytes> before;
    for (int s = 0; s < c.slots; ++s) before.push_back(SlotBytes(s));
    OpenMenu(c.sys, c.from);
    transferStaveChannels(c.from, c.to);
    EXPECT_TRUE(Alerted(c.msg)) << "message " << c.msg;
    for (int s = 0; s < c.slots; ++s) EXPECT_EQ(SlotBytes(s), before[static_cast<size_t>(s)]);
  }
}

TEST_F(StaveChannelsTest, NewInstrumentOnALaterStaveGetsAFramedSlot) {
  ThreeSystems(4).Install();
  StaveNumLines[2] = 1;
  Uni_strlcpy(Buttons().newinstBuf, u"Oboe", 32);
  OpenMenu(1, 2);  // the viola of system 1: its instrument appeared in system 0
  transferStaveChannels(2, 4);
  ASSERT_EQ(ScoreSlotCount(), 5);
  ExpectFraming("after new instrument");
  EXPECT_EQ(std::u16string(StaveInstrument[3]), u"Oboe");
  EXPECT_EQ(StaveNumLines[3], 1);
  EXPECT_EQ(std::u16string(StaveInstrument[4]), u"InstD") << "the old slot 3 moved up";
  EXPECT_EQ(MarkIn(3, 1, 1), 4);
  EXPECT_EQ(MarkIn(2, 1, 1), -1);
  EXPECT_EQ(MarkIn(2, 1, 0), 2);
  EXPECT_EQ(MarkIn(4, 1, 1), 5);
  Bytes fresh = SlotBytes(3);
  Bytes expect{0x80};
  expect.insert(expect.end(), {0x87, 0x04, 0x00, 10, 0, 0xF4, 0x01, 0x45, 0x00});
  expect.insert(expect.end(), {0x80, 0x88, 0x80, 0x88, 0x90});
  EXPECT_EQ(fresh, expect);
}

TEST_F(StaveChannelsTest, NewInstrumentOnAStartStaveRenamesIt) {
  ThreeSystems(4).Install();
  Uni_strlcpy(Buttons().newinstBuf, u"Cello", 32);
  Bytes before = SlotBytes(3);
  OpenMenu(1, 3);
  transferStaveChannels(3, 4);
  EXPECT_EQ(ScoreSlotCount(), 4);
  EXPECT_EQ(std::u16string(StaveInstrument[3]), u"Cello");
  EXPECT_EQ(SlotBytes(3), before);
}

TEST_F(StaveChannelsTest, ExchangeIsRefusedWhileAPageIsRead) {
  ThreeSystems(4).Install();
  std::vector<Bytes> before;
  for (int s = 0; s < 4; ++s) before.push_back(SlotBytes(s));
  ReadingThread = 1;
  MoreManMemT(4, 8);  // the reading task's stream in the spare slot
  manuscriptAreaT[4][0] = 0x80;
  manuscriptPtrT[4] = 1;
  OpenMenu(1, 3);  // a start stave, moved onto the channel the viola uses
  transferStaveChannels(3, 2);
  EXPECT_TRUE(Alerted(439));
  for (int s = 0; s < 4; ++s) EXPECT_EQ(SlotBytes(s), before[static_cast<size_t>(s)]);
  EXPECT_EQ(SlotBytes(4, true), Bytes{0x80}) << "the reading stream is left alone";
}

TEST_F(StaveChannelsTest, ExchangeFromASystemOn) {
  ThreeSystems(4).Install();
  OpenMenu(1, 3);
  transferStaveChannels(3, 2);
  ExpectFraming("after exchange");
  EXPECT_TRUE(g_alerts.empty());
  // Slot 2 keeps its music from system 1 on under slot 3's instrument.
  EXPECT_EQ(std::u16string(StaveInstrument[2]), u"InstD");
  EXPECT_EQ(std::u16string(StaveInstrument[3]), u"InstC");
  EXPECT_EQ(MarkIn(2, 1, 1), 4);
  EXPECT_EQ(MarkIn(3, 1, 1), 5);
  EXPECT_EQ(MarkIn(2, 2, 0), 7);
  // Earlier systems stay with their instruments.
  EXPECT_EQ(MarkIn(3, 1, 0), 2);
  EXPECT_EQ(MarkIn(2, 1, 0), -1);
  EXPECT_EQ(manuscriptAreaT[4], nullptr) << "the scratch stream is released";
}

TEST_F(StaveChannelsTest, ExchangeRepeatsUntilTheChannelOrderHolds) {
  ThreeSystems(4).Install();
  OpenMenu(1, 3);
  // Channel 1 is used in system 1 by the violin; the exchange renumbers
  // system 0 to channels 3 and 2, out of order, so 2 and 3 are exchanged too.
  transferStaveChannels(3, 1);
  ExpectFraming("after exchanges");
  EXPECT_TRUE(g_alerts.empty());
  const int marks[3][3] = {{-1, 3, 6}, {1, 4, 7}, {2, 5, -1}};  // slot 1..3: sys 0, sys 1, page 2
  for (int slot = 1; slot <= 3; ++slot) {
    const int* m = marks[slot - 1];
    EXPECT_EQ(MarkIn(slot, 1, 0), m[0]) << "slot " << slot;
    EXPECT_EQ(MarkIn(slot, 1, 1), m[1]) << "slot " << slot;
    EXPECT_EQ(MarkIn(slot, 2, 0), m[2]) << "slot " << slot;
  }
  EXPECT_EQ(std::u16string(StaveInstrument[1]), u"InstD");
  EXPECT_EQ(std::u16string(StaveInstrument[2]), u"InstB");
  EXPECT_EQ(std::u16string(StaveInstrument[3]), u"InstC");
}

TEST_F(StaveChannelsTest, ShiftDownMovesStavesInSingleSteps) {
  ThreeSystems(5).Install();
  OpenMenu(0, 1);
  shiftStaveChannels(1, 2);
  ExpectFraming("after shift");
  EXPECT_EQ(MarkIn(1, 1, 0), -1);
  EXPECT_EQ(MarkIn(2, 1, 0), 1);
  EXPECT_EQ(MarkIn(3, 1, 0), 2);
  EXPECT_EQ(MarkIn(1, 1, 1), 3) << "another system is untouched";
}

TEST_F(StaveChannelsTest, ShiftUpMovesStavesInSingleSteps) {
  ThreeSystems(5).Install();
  ASSERT_TRUE(transferChannels(2, 4, 0));  // system 0: staves in channels 2 and 4
  ASSERT_TRUE(transferChannels(1, 2, 0));
  OpenMenu(0, 4);
  // Two free channels up: the stave above moves first, out of the way.
  shiftStaveChannels(4, 2);
  ExpectFraming("after shift up");
  EXPECT_EQ(MarkIn(1, 1, 0), 1);
  EXPECT_EQ(MarkIn(2, 1, 0), 2);
  EXPECT_EQ(MarkIn(4, 1, 0), -1);
}

class DocumentBordersTest : public StaveChannelsTest {
 protected:
  void SetUp() override {
    StaveChannelsTest::SetUp();
    ScoreBuilder s(2);
    s.Slot(0).AbsoluteText(kMiscTitle, 50, 50, u"T");
    s.Slot(1).StavePosition(75, 60).Rest(5);
    s.EndSystem().EndPage().EndScore();
    s.Install();
    openScan.dpi = 254;  // k = 0.5: one pixel is 0.1 mm
    openScan.nObjRects = 2;
    openScan.objRects[0] = {100, 200, 100, 300};
    openScan.objRects[1] = {-1, 0, 0, 0};  // not in use
    openScan.originX = openScan.originY = 0;
    openScan.pageWidth = openScan.pageHeight = 0;
    pagenstaves = 1;
    pagestaves[0] = StaveData();
    pagestaves[0].left = 150;
    pagestaves[0].right = 400;
    pagestaves[0].top = 120;
    pagestaves[0].bottom = 200;
    g_AutoPageMargins = true;
    for (auto& b : g_PageBorder) b = 100;
    Buttons().ninstbutts = 0;
  }
  void TearDown() override {
    pagenstaves = 0;
    g_AutoPageMargins = true;
    StaveChannelsTest::TearDown();
  }
};

TEST_F(DocumentBordersTest, BordersFromContent) {
  applyDocumentBorders(openScan);
  // Box: x 100..400 (the stave's 2 mm label room gives 130), y -7..327 (half
  // an inch round the stave); margins 100 pixels each.
  EXPECT_EQ(openScan.originX, 0);
  EXPECT_EQ(openScan.originY, -107);
  EXPECT_EQ(openScan.pageWidth, 250);
  EXPECT_EQ(openScan.pageHeight, 267);
  EXPECT_EQ(openScan.objRects[0].y1, 207);
  EXPECT_EQ(openScan.objRects[1].x1, -1);
  EXPECT_EQ(pagestaves[0].top, 227);
  // The title at (50, 50) in 0.2 mm: pixels (100, 100) move to (100, 207).
  Bytes t = SlotBytes(0);
  EXPECT_EQ(t[3] | (t[4] << 8), 50);
  EXPECT_EQ(t[5] | (t[6] << 8), 103);
  Bytes p = SlotBytes(1);
  EXPECT_EQ(p[5] | (p[6] << 8), 113);  // 120 + 107 = 227 pixels
}

TEST_F(DocumentBordersTest, NothingChangesWithoutWhatItNeeds) {
  struct Case {
    const char* what;
    void (*setup)();
  } cases[] = {
      {"margins off", [] { g_AutoPageMargins = false; }},
      {"dpi 0", [] { openScan.dpi = 0; }},
      {"negative dpi", [] { openScan.dpi = -300; }},
      {"no rectangles", [] { openScan.nObjRects = 0; }},
      {"rectangles not in use", [] { openScan.objRects[0].x1 = -1; }},
      {"no staves", [] { pagenstaves = 0; }},
  };
  for (const auto& c : cases) {
    SetUp();
    c.setup();
    Bytes t = SlotBytes(0);
    applyDocumentBorders(openScan);
    setupPageBorders();
    EXPECT_EQ(openScan.originY, 0) << c.what;
    EXPECT_EQ(openScan.pageWidth, 0) << c.what;
    EXPECT_EQ(SlotBytes(0), t) << c.what;
    TearDown();
  }
}

}  // namespace
