// The score window's frame, headless: its title, work area and bar, the
// held page button on a virtual clock, the time signature at the page
// start, changing, deleting and closing pages, and the window handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "export/MusicXMLExport.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Menu.h"
#include "platform/NullEvents.h"
#include "platform/Pointer.h"
#include "platform/ReadingState.h"
#include "platform/Time.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "rendering/WindowFurniture.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Playback.h"
#include "ui/ScoreWindow.h"
#include "ui/Scrolling.h"
#include "ui/Toolbars.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"
#include "support/ui/CloseWindows.h"

namespace {

// The score window is driven here with no real screen, clock or user. The fixture installs a fake
// clock, an alert observer and a backup hook, which feed the three variables below, and each test
// then sets the program's global score state by hand, calls the window code and reads the globals,
// streams and toolbar states back. Since nearly all of that state is global, Reset() runs both
// before and after each test. Tests answer dialogs in advance through host::SetScriptedAnswers and
// let time pass only by calling SetCs.
uint64_t g_us = 0;
// Tests count in centiseconds while the host clock counts in microseconds, hence the factor:
// SetCs(5024) makes the clock read 50,240,000.
void SetCs(uint64_t cs) { g_us = cs * 10000; }
std::vector<std::string> g_alerts;
int g_backups = 0;


// Order matters in SetUp: the clock is in place before any window code runs, and Reset() comes
// before the two Install calls because it overwrites the hook tables with empty ones. A test that
// replaces a link must do so in its own body, after SetUp has finished.
class ScoreWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    host::SetClockForTesting([] { return g_us; });
    SetCs(1000);
    GFX_Setup();
    g_alerts.clear();
    host::SetAlertObserver([](const host::AlertRequest& r, int) { g_alerts.push_back(r.text); });
    Reset();
    InstallWindowHooks();
    InstallScoreWindowHooks();
    g_backups = 0;
    // Counts backups instead of making them, so a test can tell how often the window code asked
    // for one.
    ScoreWindowLinksInUse().backup = [] { ++g_backups; };
  }
  void TearDown() override {
    // Windows are closed while the observer and the fake clock are still installed; those go last.
    Reset();
    EmptyManuscriptStore();
    host::SetScriptedAnswers({});
    host::SetAlertObserver(nullptr);
    host::SetClockForTesting(nullptr);
  }
  // Brings the globals back to a program with no score and no windows. Windows close first, while
  // their handles and hooks are still valid; only then are the handles and tables overwritten. A
  // global that a test changes and that is not set here has to be put back by the test itself.
  void Reset() {
    testsupport::CloseEveryWindow();
    // Handles of 10 or less stand for "no window yet" in these tests, which check for outputWin >
    // 10 once a window is open and <= 10 once it is gone.
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    performanceWin = loaderWin = loadingscreen = 0;
    detailToolWin = paletteToolWin = FloatingToolWindow{};
    WindowLayerHooksInUse() = WindowLayerHooks{};
    NullEventHooksInUse() = NullEventHooks{};
    ToolbarHooksInUse() = ToolbarHooks{};
    WindowLinksInUse() = WindowLinks{};
    g_EditorAnswers = EditorAnswers{};
    g_ScoreDocHooks = ScoreDocHooks{};
    ResetScoreWindowState();
    Event_Initialise();
    AutoRepeat = 0;
    ReadingThread.store(0);
    readPage = 0;
    NumPages = CurrentPage = 0;
    outputSaved = true;
    NotEverSaved = false;
    SaveFilter = 0;
    StaveSize = 40;
    openScan = readscanattr{};
    ShownPage() = ShownPageState{};
    Menu_DisposeAll();
    GlobalDC = nullptr;
  }
  // Three pages in every stream: the bytes of each page are its number.
  static void ThreePages(int streams = 3) {
    // Stream 0 holds only page ends, 88 88 88 90, with pages at 0, 1 and 2. Each other stream
    // holds 10 80 88 20 80 88 30 80 88 90, with pages at 0, 3 and 6. A page's first byte therefore
    // shows where it ended up after an edit.
    EmptyManuscriptStore();
    for (int s = 0; s < streams; ++s) {
      std::vector<uint8_t> bytes;
      for (int p = 0; p < 3; ++p) {
        // The offset is taken before the page's bytes are added, so it points at the page's first
        // byte.
        PagePtr[p][s] = int32_t(bytes.size());
        if (s > 0) bytes.insert(bytes.end(), {uint8_t(0x10 * (p + 1)), kEndOfLine});
        bytes.push_back(kEndOfPage);
      }
      bytes.push_back(kEndOfScore);
      // A gtest ASSERT returns from the function it stands in, which is why this helper returns
      // void; the calling test itself carries on.
      ASSERT_TRUE(MoreManMem(s, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[s], bytes.data(), bytes.size());
      manuscriptPtr[s] = int32_t(bytes.size());
    }
    NumPages = 3;
    CurrentPage = 1;
    // The count includes stream 0, so a value of 3 means two staves of music.
    openScan.nScoreStaves = streams;
    // Ids are distinct for each page and differ between the two arrays, so a test can see which
    // page's entry moved into which slot.
    for (int p = 0; p < 3; ++p) pageids[p] = 100 + p, ScoreId[p] = 200 + p;
  }
  // Returns a copy of the used bytes, not a view, so a stream taken before an edit can be compared
  // with the one after it.
  static std::vector<uint8_t> Stream(int s) {
    return std::vector<uint8_t>(manuscriptArea[s], manuscriptArea[s] + manuscriptPtr[s]);
  }
  // Gives 1 for a grey button, 0 for one in another state and -1 when the toolbar has no such
  // item. Comparing with 0 or 1, rather than testing for truth, makes a missing button fail the
  // test too.
  static int Grey(int item) {
    for (int i = 0; i < outputTBn; ++i)
      if (outputTB[i].code == item) return outputTB[i].state == 3;
    return -1;
  }
  static std::string Title() { return HostWindow(outputWin) ? HostWindow(outputWin)->Title() : "?"; }
};

TEST_F(ScoreWindowTest, WithNoPagesTheFieldsShowTheNoPageTextsAndEverythingPageDependentIsOff) {
  NumPages = CurrentPage = 0;
  CreateOutput();
  // Both tool windows are shown first, so finding them hidden below is the work of fillPageNum()
  // and not merely how they started.
  FW_ShowWindow(paletteWin);
  FW_ShowWindow(detailWin);
  fillPageNum();
  EXPECT_EQ(std::u16string(u"–"), std::u16string(currpageText));
  EXPECT_EQ(std::u16string(u"–"), std::u16string(numpagesText));
  for (int item : {19, 20, 21, 24, 26, 27, 28, 30}) EXPECT_EQ(1, Grey(item)) << item;
  for (int i = 2; i <= 8; ++i) EXPECT_EQ(3, paletteTB[i].state) << i;
  EXPECT_FALSE(HostWindow(paletteWin)->Visible());
  EXPECT_FALSE(HostWindow(detailWin)->Visible());
  // A score arriving ungreys them; play only where there is sound to play on.
  NumPages = 2;
  CurrentPage = 1;
  fillPageNum();
  // A score is present but playback is not available, so the play item must still be grey. Setting
  // CanPlaybackMIDI and refilling is what frees it.
  EXPECT_EQ(1, Grey(30));
  CanPlaybackMIDI = true;
  fillPageNum();
  EXPECT_EQ(std::u16string(u"1"), std::u16string(currpageText));
  EXPECT_EQ(std::u16string(u"2"), std::u16string(numpagesText));
  // Items 19 and 24 are left out on purpose: on page 1 there is no page to go back to, and print
  // stays grey even with a score.
  for (int item : {20, 21, 26, 27, 28, 30}) EXPECT_EQ(0, Grey(item)) << item;
  for (int i = 2; i <= 8; ++i) EXPECT_EQ(0, paletteTB[i].state) << i;
  // Put back by hand because Reset() does not set it; otherwise a later test would start with
  // playback on.
  CanPlaybackMIDI = false;
}

TEST_F(ScoreWindowTest, ThePageButtonsFollowThePageAndPrintStaysGrey) {
  NumPages = 3;
  CurrentPage = 1;
  CreateOutput();
  // With three pages, back is grey only on page 1 and forward only on page 3. Page 2 leaves both
  // usable.
  struct Case {
    int page, back, forward;
  } const cases[] = {{1, 1, 0}, {2, 0, 0}, {3, 0, 1}};
  for (const Case& c : cases) {
    CurrentPage = c.page;
    updatePageIcons();
    EXPECT_EQ(c.back, Grey(19)) << c.page;
    EXPECT_EQ(c.forward, Grey(20)) << c.page;
    EXPECT_EQ(1, Grey(24)) << c.page;
    EXPECT_EQ(0, Grey(21)) << c.page;
  }
}

TEST_F(ScoreWindowTest, TheTitleShowsTheLeafTheZoomAndTheUnsavedMark) {
  const char16_t name[] = u"Scores:Blues";
  // sizeof counts the array's terminating zero, so the copied path is terminated whatever was
  // there before. Only the part after the colon, "Blues", is expected in the title.
  std::memcpy(manscrptPath, name, sizeof name);
  const char16_t midi[] = u"Exports:Blues tune";
  std::memcpy(midiPath, midi, sizeof midi);
  setSaved(false);  // before the window exists: only the state
  EXPECT_FALSE(outputSaved);
  NumPages = CurrentPage = 1;
  CreateOutput();
  setSaved(false);
  // The percentage is cut off, not rounded, to match the title: a factor of 0.759 would give 75.
  const std::string zoom = std::to_string(int(CScoreRenderer::GetZoomFactor() * 100));
  EXPECT_EQ("Score Blues zoom " + zoom + "%) *", Title());
  setSaved(true);
  EXPECT_EQ("Score Blues zoom " + zoom + "%)", Title());
  // With this filter the name comes from midiPath, so the leaf changes to "Blues tune". setSaved()
  // is called again to have the title rebuilt.
  SaveFilter = 2;
  setSaved(true);
  EXPECT_EQ("Score Blues tune zoom " + zoom + "%)", Title());
}

TEST_F(ScoreWindowTest, TheWorkAreaIsSizedOnlyForAWindowAndAStaveSize) {
  openScan.pageWidth = 1000;
  openScan.pageHeight = 1400;
  // 7 is a marker: if it survives the call, nothing was computed.
  WinSizeX = WinSizeY = 7;
  setOutputSize(false);  // no window yet
  EXPECT_EQ(7, WinSizeX);
  NumPages = CurrentPage = 1;
  CreateOutput();
  StaveSize = 40;
  ShownPage().dispWinSizeY = -1;
  setOutputSize(false);
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  // At stave size 40 the scale is 0.6 pixels per page unit, so a width of 1000 gives 600 times the
  // zoom, cut to a whole number. The outer extent adds 104 to that, and the score pane starts 26
  // below the top of the window's content and is 15 narrower.
  EXPECT_EQ(int(1000 * 0.6 * z), WinSizeX);
  EXPECT_EQ(int(1400 * 0.6 * z), WinSizeY);
  EXPECT_DOUBLE_EQ(0.6, mm0_1topix);
  EXPECT_EQ(WinSizeX + 102 + 2, outputRect.right);
  const host::PortRect c = HostWindow(outputWin)->Content(), s = HostWindow(outimageWin)->Content();
  EXPECT_EQ(c.top + 26, s.top);
  EXPECT_EQ(c.left, s.left);
  EXPECT_EQ(c.right - c.left - 15, s.right - s.left);
  // A stave size of 0 is refused and the old size stays.
  const int x = WinSizeX;
  const Rect extent = outputRect;
  StaveSize = 0;
  // The page width is doubled together with the bad stave size, so a recalculation would show up
  // as a different WinSizeX.
  openScan.pageWidth = 2000;
  setOutputSize(false);
  EXPECT_EQ(x, WinSizeX);
  EXPECT_EQ(extent.right, outputRect.right);
  EXPECT_DOUBLE_EQ(0.6, mm0_1topix);
}

// A signature is two bytes. The first holds the beats above its low three bits, which are 3 here:
// 0x33 >> 3 is 6 and 0x23 >> 3 is 4. The second gives the beat type as a power of two, so 3 means
// eighths. Its position is (system, barlines passed in that system), both from 0, and the search
// compares positions across staves, not byte offsets.
TEST_F(ScoreWindowTest, TheTimeSignatureAtThePageStartIsTheLatestInAnyStave) {
  // Streams 1 and 2; page 2 starts after the first two systems.
  EmptyManuscriptStore();
  const std::vector<uint8_t> stave1 = {
      0x23, 0x02,        // 4/4 at (0, 0)
      0x00, 0x80,        // a barline, the end of system 1
      0x00, 0x1B, 0x82,  // a barline, then 3/? with bit 7 set: never taken
      0x80, 0x88,        // end of system 2 and of page 1
      0x80, 0x88, 0x90};
  const std::vector<uint8_t> stave2 = {
      0x80,                    // end of system 1
      0x00, 0x00, 0x33, 0x03,  // two barlines, then 6/8 at (1, 2): wins
      0x80, 0x88, 0x80, 0x88, 0x90};
  for (int s : {1, 2}) {
    const auto& b = s == 1 ? stave1 : stave2;
    ASSERT_TRUE(MoreManMem(s, int32_t(b.size())));
    std::memcpy(manuscriptArea[s], b.data(), b.size());
    manuscriptPtr[s] = int32_t(b.size());
  }
  // Stream 0 carries just the page ends and the end of the score; the signatures are in the
  // streams after it.
  ASSERT_TRUE(MoreManMem(0, 3));
  manuscriptArea[0][0] = 0x88, manuscriptArea[0][1] = 0x88, manuscriptArea[0][2] = 0x90;
  manuscriptPtr[0] = 3;
  PagePtr[1][1] = 9;
  PagePtr[1][2] = 6;
  openScan.nScoreStaves = 3;
  NumPages = 2;
  CurrentPage = 1;
  setPTimeSig();
  EXPECT_EQ(-1, Pnbeats);  // page 1: none precedes it
  EXPECT_EQ(-1, Pbeattype);
  CurrentPage = 2;
  setPTimeSig();
  // Stave 1's 4/4 is at (0, 0) and stave 2's 6/8 at (1, 2), so the later one is taken although it
  // is in another stave. The beat type is stored as 3, not as 8.
  EXPECT_EQ(6, Pnbeats);
  EXPECT_EQ(3, Pbeattype);
  // On equal positions the higher stave wins.
  manuscriptArea[1][4] = 0x00, manuscriptArea[1][5] = 0x00, manuscriptArea[1][6] = 0x13;
  manuscriptArea[1][7] = 0x01;  // 2/2 at (1, 2) in stave 1, before 0x80 0x88
  manuscriptArea[1][8] = 0x80;
  PagePtr[1][1] = 9;
  // Both staves now have a signature at (1, 2). A result of 2 would mean that the lower stave had
  // won the tie.
  setPTimeSig();
  EXPECT_EQ(6, Pnbeats);
  // Fewer than two streams: none.
  openScan.nScoreStaves = 1;
  setPTimeSig();
  EXPECT_EQ(-1, Pnbeats);
}

// PageButtonStep() changes the number and the waiting picture at once but puts off the costly page
// load; the handler run from Dispatch_Null() loads the page when the button has rested long
// enough.
TEST_F(ScoreWindowTest, AHeldPageButtonChangesTheNumberAtOnceAndThePageOnceAfterItRests) {
  ThreePages();
  CreateOutput();
  int messages = 0;
  // Adds the bool itself, so only calls with the first argument true are counted.
  ScoreWindowLinksInUse().updateOutImage = [&](bool all, bool) { messages += all; };
  SetCs(5000);
  PageButtonStep(1);
  EXPECT_EQ(2, CurrentPage);
  EXPECT_EQ(std::u16string(u"2"), std::u16string(currpageText));
  EXPECT_TRUE(PageHOn);
  SetCs(5008);
  PageButtonStep(1);  // the repeat, 8 cs later
  EXPECT_EQ(3, CurrentPage);
  EXPECT_EQ(std::u16string(u"3"), std::u16string(currpageText));
  EXPECT_EQ(2, messages);  // the waiting picture at each step
  // The wait is measured from the latest step, at 5008. Had it run from the first step at 5000,
  // the load would have come at about 5016, inside this loop. At 5023 exactly 15 cs have passed,
  // which is not yet enough; at 5024 it is 16.
  for (uint64_t cs = 5009; cs <= 5023; ++cs) {
    SetCs(cs);
    Dispatch_Null(0, 0);
  }
  EXPECT_EQ(0, g_ScorePageLoads);  // 15 cs after the last step: still waiting
  EXPECT_TRUE(PageHOn);
  SetCs(5024);
  Dispatch_Null(0, 0);
  EXPECT_EQ(1, g_ScorePageLoads);
  EXPECT_FALSE(PageHOn);
  SetCs(5100);
  Dispatch_Null(0, 0);
  EXPECT_EQ(1, g_ScorePageLoads);  // released: once only
  EXPECT_EQ(1, Grey(20));
  // The rate falls from 15 to 5 as the repeats grow.
  struct Case {
    int repeats, rate;
  } const cases[] = {{0, 15}, {4, 14}, {20, 10}, {40, 5}, {44, 5}, {400, 5}};
  for (const Case& c : cases) {
    AutoRepeat = c.repeats;
    // Setting the last step to the present moment means no rest time has passed when the handler
    // is called directly.
    PageTime = Time_Monotonic();
    PageHandler(nullptr, nullptr);
    EXPECT_EQ(c.rate, ARrate) << c.repeats;
    EXPECT_EQ(32, ARdelay);
  }
}

// Requests outside the score are clamped to 1..NumPages, so 9 shows page 3 and -4 shows page 1.
// Each real change loads once and, as the score was never saved, backs up once. Asking for the
// page already shown returns false and does neither, though the window is still open and visible.
// With no pages the answer is false as well.
TEST_F(ScoreWindowTest, ShowingAPageClampsItBacksUpANeverSavedScoreAndAsksForTheShownOneOnlyBringsItForward) {
  ThreePages();
  NotEverSaved = true;
  EXPECT_TRUE(DisplayPageInScore(9));
  EXPECT_EQ(3, CurrentPage);
  EXPECT_EQ(1, g_ScorePageLoads);
  EXPECT_TRUE(DisplayPageInScore(-4));
  EXPECT_EQ(1, CurrentPage);
  EXPECT_EQ(2, g_backups);
  EXPECT_FALSE(DisplayPageInScore(1));
  EXPECT_EQ(2, g_backups);
  EXPECT_EQ(2, g_ScorePageLoads);
  ASSERT_GT(outputWin, 10);
  EXPECT_TRUE(HostWindow(outputWin)->Visible());
  NumPages = CurrentPage = 0;
  EXPECT_FALSE(DisplayPageInScore(1));
}

// DeletePage() works on CurrentPage and closes the gap in each stream. Stream 1 loses the three
// bytes 20 80 88, so page 3 moves from offset 6 to 3, and its ids move from slot 2 to slot 1. The
// vacated slot gets -1. CurrentPage stays 2 and now means the former third page.
TEST_F(ScoreWindowTest, DeletingAMiddleOrTheLastPageMovesTheLaterPagesDown) {
  ThreePages();
  CreateOutput();
  CurrentPage = 2;
  host::SetScriptedAnswers({1});  // OK to the question
  DeletePage(false);
  ASSERT_EQ(1u, g_alerts.size());
  EXPECT_NE(std::string::npos, g_alerts[0].find("cannot be undone"));
  EXPECT_EQ(2, NumPages);
  // The extra parentheses keep the commas in the braces from being read as separate macro
  // arguments.
  EXPECT_EQ((std::vector<uint8_t>{0x10, 0x80, 0x88, 0x30, 0x80, 0x88, 0x90}), Stream(1));
  EXPECT_EQ((std::vector<uint8_t>{0x88, 0x88, 0x90}), Stream(0));
  EXPECT_EQ(3, PagePtr[1][1]);
  EXPECT_EQ(1, PagePtr[1][0]);
  EXPECT_EQ(102, pageids[1]);
  EXPECT_EQ(202, ScoreId[1]);
  EXPECT_EQ(-1, pageids[2]);
  EXPECT_EQ(2, CurrentPage);
  // The last page: the previous page's end, then the end of the score.
  host::SetScriptedAnswers({1});
  // There is no later page to move up this time, so CurrentPage has to drop from 2 to 1.
  DeletePage(false);
  EXPECT_EQ(1, NumPages);
  EXPECT_EQ(1, CurrentPage);
  EXPECT_EQ((std::vector<uint8_t>{0x10, 0x80, 0x88, 0x90}), Stream(1));
  EXPECT_EQ((std::vector<uint8_t>{0x88, 0x90}), Stream(0));
  EXPECT_EQ(std::u16string(u"1"), std::u16string(currpageText));
  // Cancel leaves the score as it was.
  ThreePages();
  host::SetScriptedAnswers({2});
  DeletePage(false);
  EXPECT_EQ(3, NumPages);
}

// Carries a deletion through the whole chain: load, delete, save, load again, export. Exporting
// from the reloaded file means that a badly ended stream would have to get past both the reader
// and the exporter.
TEST_F(ScoreWindowTest, AScoreWhoseLastPageWasDeletedSavesAndExportsAsValidMusicXML) {
  testsupport::TempFolder dir("tm-score-window");
  std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5"));
  // The program's path is a global buffer, so its old text is kept here and copied back at the
  // end. The buffer is zeroed before each copy, since std::copy writes no terminator.
  const std::u16string was(ZodedUruraPath);
  const std::u16string store = testsupport::ProgramPath(dir.Path("store"));
  std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
  std::copy(store.begin(), store.end(), ZodedUruraPath);
  const std::string data = std::string(TM_TEST_DATA);
  ASSERT_TRUE(LoadManscrptFile(testsupport::ProgramPath(data + "/render/pages.opt").c_str(), false, false));
  ASSERT_EQ(3, NumPages);
  CreateOutput();
  std::vector<int32_t> ends(kMaxScoreSlots);
  // Notes where page 3 starts in each stream before the deletion. Afterwards the end of the score
  // must sit exactly there, right behind page 2's end mark, making the stream one byte longer than
  // this offset. In the streams of ThreePages() that would be offset 6 and a length of 7.
  for (int s = 0; s < kMaxScoreSlots; ++s) ends[size_t(s)] = PagePtr[2][s];
  DisplayPageInScore(3);
  host::SetScriptedAnswers({1});
  DeletePage(false);
  ASSERT_EQ(2, NumPages);
  EXPECT_EQ(2, CurrentPage);
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    // Slots without music have no bytes to check, and indexing from their end would run out of
    // bounds.
    if (!manuscriptArea[s] || manuscriptPtr[s] == 0) continue;
    EXPECT_EQ(ends[size_t(s)] + 1, manuscriptPtr[s]) << s;
    EXPECT_EQ(kEndOfScore, manuscriptArea[s][manuscriptPtr[s] - 1]) << s;
    EXPECT_EQ(kEndOfPage, manuscriptArea[s][manuscriptPtr[s] - 2]) << s;
  }
  const std::u16string saved = testsupport::ProgramPath(dir.Path("two.opt"));
  ASSERT_TRUE(SaveManscrptFile(saved.c_str(), true, 0, false, false, 0));
  ASSERT_TRUE(LoadManscrptFile(saved.c_str(), false, false));
  EXPECT_EQ(2, NumPages);
  const std::string xml = dir.Path("two.xml");
  ASSERT_TRUE(SaveMusicXMLFile(testsupport::ProgramPath(xml).c_str()));
  const std::string catalog = std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml";
  struct stat st;
  std::vector<std::string> args = {"/usr/bin/xmllint", "--noout", "--nonet"};
  // Only with the shared catalog at hand is the file validated against its DTD; otherwise xmllint
  // checks that it is well formed. --nonet keeps it off the network in both cases, and env takes
  // the variable assignment ahead of the program it starts.
  if (stat(catalog.c_str(), &st) == 0) args = {"XML_CATALOG_FILES=" + catalog, "/usr/bin/xmllint", "--noout", "--nonet", "--valid"};
  args.push_back(xml);
  const testsupport::ToolResult r = testsupport::RunProgram("/usr/bin/env", args);
  EXPECT_EQ(0, r.status) << r.out << r.err;
  std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
  std::copy(was.begin(), was.end(), ZodedUruraPath);
}

// readPage must keep pointing at the same page when an earlier one disappears.
TEST_F(ScoreWindowTest, DeletingThePageBeforeThePageBeingReadLowersItsPlace) {
  ThreePages();
  CreateOutput();
  ReadingThread.store(1);
  // Page 1 cannot go while a page is read.
  CurrentPage = 1;
  DeletePage(true);
  EXPECT_EQ(3, NumPages);
  ASSERT_EQ(1u, g_alerts.size());
  // readPage drops by one only if the deleted page comes before it: deleting 2 turns 4 into 3,
  // while deleting 3 or 2 leaves a read page of 2 alone.
  struct Case {
    int page, readBefore, readAfter;
  } const cases[] = {{2, 4, 3}, {2, 3, 2}, {3, 2, 2}, {2, 2, 2}};
  for (const Case& c : cases) {
    // Each round deletes a page, so the three-page score is built anew.
    ThreePages();
    CurrentPage = c.page;
    readPage = c.readBefore;
    DeletePage(true);
    EXPECT_EQ(2, NumPages) << c.page << " " << c.readBefore;
    EXPECT_EQ(c.readAfter, readPage) << c.page << " " << c.readBefore;
  }
  // Nor can the score be closed.
  setSaved(true);
  EXPECT_FALSE(DeleteScore(0));
  EXPECT_EQ(2, NumPages);
  ReadingThread.store(0);
}

TEST_F(ScoreWindowTest, ClosingAnUnsavedScoreAsksAndCancelOrAFailedSaveKeepsIt) {
  ThreePages();
  CreateOutput();
  setSaved(false);
  int saves = 0, dialogs = 0;
  // The comma expression counts the call and then reports failure, which sends the code on to the
  // save dialog. That hook only counts, so the score remains unsaved and must be kept.
  ScoreWindowLinksInUse().save = [&] { return ++saves, false; };
  ScoreWindowLinksInUse().saveAs = [&] { ++dialogs; };
  host::SetScriptedAnswers({2});  // Cancel
  EXPECT_FALSE(DeleteScore(0));
  EXPECT_EQ(3, NumPages);
  host::SetScriptedAnswers({1});  // Save, which fails, and the dialog too
  EXPECT_FALSE(DeleteScore(0));
  EXPECT_EQ(1, saves);
  EXPECT_EQ(1, dialogs);
  EXPECT_EQ(3, NumPages);
  // Three pages of three bytes and the end of the score: nothing was removed by the failed
  // attempts.
  EXPECT_EQ(Stream(1).size(), 10u);
  EXPECT_GT(outputWin, 10);
  // Deleting the only page closes the score after the question.
  NumPages = 1;
  host::SetScriptedAnswers({3});  // Don't Save
  DeletePage(false);
  EXPECT_EQ(0, NumPages);
  EXPECT_EQ(0, CurrentPage);
  EXPECT_TRUE(outputSaved);
  EXPECT_EQ(nullptr, manuscriptArea[1]);
  EXPECT_EQ(std::u16string(u"–"), std::u16string(currpageText));
  EXPECT_LE(outputWin, 10);  // the window went
  EXPECT_EQ(1, StaveSize);
}

// The window stays open here, unlike after a completed DeleteScore(), and its title falls back to
// the bare word with no name, zoom or unsaved mark.
TEST_F(ScoreWindowTest, EmptyingTheScoreLeavesNoPagesAndASavedState) {
  ThreePages();
  CreateOutput();
  setSaved(false);
  NoManscrpt();
  EXPECT_EQ(0, NumPages);
  EXPECT_EQ(0, CurrentPage);
  EXPECT_TRUE(outputSaved);
  EXPECT_TRUE(ShownPage().uneditable);
  EXPECT_EQ(-1, pageids[0]);
  EXPECT_EQ(0, openScan.nScoreStaves);
  EXPECT_EQ("Score", Title());
  EXPECT_EQ(1, Grey(21));
}

TEST_F(ScoreWindowTest, AReadPositionChoiceSetsTheReadPageUnlessAPageIsRead) {
  ThreePages();
  // Four pages with page 2 current make the four choices give four different numbers: after the
  // last page is 5, the first is 1, after the current one is 3 and the current one itself is 2.
  NumPages = 4;
  CurrentPage = 2;
  std::vector<int> reads;
  ScoreWindowLinksInUse().readScan = [&](int scan) { reads.push_back(scan); };
  currScan = 7;
  lastmenuopen = kReadPosMenu;
  event_pollblock b{};
  struct Case {
    int choice, page;
  } const cases[] = {{0, 5}, {1, 1}, {2, 3}, {3, 2}};
  for (const Case& c : cases) {
    b.data[0] = c.choice;
    b.data[1] = -1;
    // Set again before each choice, because the choice is expected to clear it.
    MultipleRead = true;
    MenuSelected(&b, nullptr);
    EXPECT_EQ(c.page, readPage) << c.choice;
    EXPECT_FALSE(MultipleRead);
  }
  EXPECT_EQ((std::vector<int>{7, 7, 7, 7}), reads);
  b.data[0] = 4;  // no such choice
  // A marker outside the four results above; it has to survive both the unknown choice and the
  // choice made during a read. Neither may start a read, so the count stays at four.
  readPage = 9;
  MenuSelected(&b, nullptr);
  EXPECT_EQ(9, readPage);
  ReadingThread.store(1);
  b.data[0] = 0;
  MenuSelected(&b, nullptr);
  EXPECT_EQ(9, readPage);
  EXPECT_EQ(4u, reads.size());
  ReadingThread.store(0);
  // A stave menu choice with no button's menu shown does nothing.
  lastmenuopen = kStInstMenu;
  Buttons().menuicon = 0;
  MenuSelected(&b, nullptr);
  EXPECT_FALSE(canUndo());
}

// Moving the music changes two streams, yet one undo must restore both and leave nothing further
// to undo.
TEST_F(ScoreWindowTest, AStaveChosenInAButtonsMenuTakesItsChannelInOneUndoStep) {
  testsupport::TempFolder dir("tm-score-window-undo");
  std::filesystem::create_directories(dir.Path("store/ZodedUrura_v5"));
  const std::u16string was(ZodedUruraPath);
  const std::u16string store = testsupport::ProgramPath(dir.Path("store"));
  std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
  std::copy(store.begin(), store.end(), ZodedUruraPath);
  ThreePages(4);
  // Staves 2 and 3 are empty: only stave 1 has music.
  for (int s : {2, 3}) {
    const uint8_t empty[] = {0x80, 0x88, 0x80, 0x88, 0x80, 0x88, 0x90};
    std::memcpy(manuscriptArea[s], empty, sizeof empty);
    manuscriptPtr[s] = int32_t(sizeof empty);
    // An empty page takes two bytes, 80 88, so its pages start at 0, 2 and 4 instead of the
    // offsets ThreePages() recorded.
    for (int p = 0; p < 3; ++p) PagePtr[p][s] = 2 * p;
  }
  CreateOutput();
  // Starts from an empty history, so that canUndo() afterwards speaks only of the menu choice.
  resetUndoBuffer();
  const std::vector<uint8_t> before1 = Stream(1), before3 = Stream(3);
  InstrumentButtons& b = Buttons();
  b.ninstbutts = 1;
  b.buttstave[0] = 1;
  b.buttgroup[0] = 0;
  b.menuicon = 4;  // the first button's menu: stave 1
  lastmenuopen = kStInstMenu;
  event_pollblock choice{};
  choice.data[0] = 2;  // the menu's third entry: stave 3
  choice.data[1] = -1;
  MenuSelected(&choice, nullptr);
  EXPECT_NE(before1, Stream(1));
  EXPECT_EQ(0x10, Stream(3)[0]);  // the first system's music is in stave 3
  EXPECT_FALSE(currUndoStored);
  ASSERT_TRUE(canUndo());
  undoUndoBuffer();
  EXPECT_EQ(before1, Stream(1));
  EXPECT_EQ(before3, Stream(3));
  EXPECT_FALSE(canUndo());
  // A button out of range does nothing.
  b.menuicon = 4 + 7;
  MenuSelected(&choice, nullptr);
  EXPECT_EQ(before1, Stream(1));
  std::fill(std::begin(ZodedUruraPath), std::end(ZodedUruraPath), u'\0');
  std::copy(was.begin(), was.end(), ZodedUruraPath);
}

// The handlers return 1 even for handles they do not own, and inoutput must stay false for them.
// For the score window itself, entering and leaving switch it on and off.
TEST_F(ScoreWindowTest, PointerEventsForOtherWindowsAreAcceptedAndChangeNothing) {
  event_pollblock b{};
  for (WindowRef w : {WindowRef(0), WindowRef(5), WindowRef(77)}) {
    b.data[0] = w;
    EXPECT_EQ(1, PtrEnter(&b, nullptr));
    EXPECT_EQ(1, PtrLeave(&b, nullptr));
    EXPECT_EQ(1, Scroll(&b, nullptr));
  }
  EXPECT_FALSE(inoutput);
  NumPages = CurrentPage = 1;
  CreateOutput();
  SelectDocumentWindow(outputWin);
  host::SetActiveWindow(HostWindow(outputWin));
  b.data[0] = outputWin;
  PtrEnter(&b, nullptr);
  EXPECT_TRUE(inoutput);
  PtrLeave(&b, nullptr);
  EXPECT_FALSE(inoutput);
  EXPECT_FALSE(outputMOpened);
  // A dragged object keeps the pointer where it is.
  draggingObject = true;
  PtrEnter(&b, nullptr);
  EXPECT_FALSE(inoutput);
  // Cleared here so that the drag does not carry over into another test.
  draggingObject = false;
}

TEST_F(ScoreWindowTest, ThePointerShapeFollowsPlacingTheSelectionAndTheStrip) {
  int selection = 0;
  bool menu = false;
  ScoreWindowLinksInUse().selectionPointer = [&] { return selection; };
  ScoreWindowLinksInUse().menuOpen = [&] { return menu; };
  // Placing an object comes first, and the voice picks the shape. Without placing, the cross needs
  // a strip, recognised objects, an editable page and no button under the pointer. With a
  // selection the hook supplies the shape, unless a menu is open or it returns 0; both give the
  // default.
  struct Case {
    bool place;
    int voice, rects, selected, over, shape;
    bool uneditable, menu, strip;
    int want;
  } const cases[] = {
      {true, 0, 5, -1, -1, 0, false, false, true, ptr_adjust},
      {true, 3, 5, -1, -1, 0, false, false, true, ptr_adjust4},
      {true, 7, 5, -1, -1, 0, false, false, true, ptr_hand},  // unchanged
      {false, 0, 5, -1, -1, 0, false, false, true, ptr_cross},
      {false, 0, 5, -1, -1, 0, false, false, false, ptr_default},  // no strip
      {false, 0, 0, -1, -1, 0, false, false, true, ptr_default},   // not read
      {false, 0, 5, -1, 2, 0, false, false, true, ptr_default},    // over a button
      {false, 0, 5, -1, -1, 0, true, false, true, ptr_default},    // not editable
      {false, 0, 5, 3, -1, ptr_adjusth, false, false, true, ptr_adjusth},
      {false, 0, 5, 3, -1, ptr_adjusth, false, true, true, ptr_default},  // a menu is open
      {false, 0, 5, 3, -1, 0, false, false, true, ptr_default},
  };
  inoutput = true;
  for (const Case& c : cases) {
    // The hand is not among the shapes the function sets in these rows, so finding it afterwards
    // means the pointer was left alone.
    GFX_SetPtr(ptr_hand);
    placeobject = c.place;
    CavVoice = c.voice;
    openScan.nObjRects = int16_t(c.rects);
    selrectn = c.selected;
    overinst = c.over;
    selection = c.shape;
    ShownPage().uneditable = c.uneditable;
    menu = c.menu;
    CScoreRenderer::m_OutimageHeight1To1 = c.strip ? 110 : kNoScanStrip;
    setOutputPtr();
    // Prints the row's index in the table when a check fails.
    EXPECT_EQ(c.want, CurrentPtr()) << &c - cases;
  }
  // Outside the window nothing changes.
  inoutput = false;
  GFX_SetPtr(ptr_hand);
  setOutputPtr();
  EXPECT_EQ(ptr_hand, CurrentPtr());
  // Returns the globals used by the table to their idle values, as Reset() does not set them
  // itself.
  placeobject = false;
  CavVoice = -1;
  selrectn = -1;
  overinst = -1;
  CScoreRenderer::m_OutimageHeight1To1 = 110;
}

// Vertical positions are negative and fall as the view moves down, so a line down subtracts. V is
// the visible height, 600, and P is what remains of it after the strip and the 26 units above.
TEST_F(ScoreWindowTest, TheScrollStepsSnapToTheDrawnStaves) {
  screen_delta[1] = 1;
  const int G = CScoreRenderer::GetScanWinHeight(), H = CScoreRenderer::OutImageHeight();
  ScrollRequest r;
  r.x0 = 0, r.x1 = 800, r.y0 = -1000, r.y1 = -400, r.scrollx = 100, r.scrolly = -1000;
  const int V = r.y1 - r.y0, P = V - (G + 26);
  int32_t x = 0, y = 0;
  // A line down with no stave below the visible area: 64.
  ndstaves = 0;
  r.dy = -1;
  ScrollOffsets(r, &x, &y);
  EXPECT_EQ(r.scrolly - 64, y);
  // A snap of 3 or less: 64 from the snapped place.
  ndstaves = 1;
  // Chosen so that H cancels out: the stave's place is -1000 - 600 - 2 = -1602, and adding V gives
  // a snap target of -1002. That is only 2 away, too small a move to notice, so a further 64 is
  // taken, ending at -1066.
  dstavey[0] = -(r.scrolly - V - 2) - H;  // S = V + T(0) = scrolly - 2
  ScrollOffsets(r, &x, &y);
  EXPECT_EQ(r.scrolly - 2 - 64, y);
  // A stave further below snaps to it.
  dstavey[0] = -(r.scrolly - V - 300) - H;
  ASSERT_LT(-(dstavey[0] + H), r.y0);
  ScrollOffsets(r, &x, &y);
  EXPECT_EQ(r.scrolly - 300, y);
  // A page up with only the last stave above the threshold: the visible
  // height less the strip.
  ndstaves = 2;
  dstavey[0] = 100000;  // far below
  dstavey[1] = -1000000;
  r.dy = 2;
  ScrollOffsets(r, &x, &y);
  EXPECT_EQ(r.scrolly + P, y);
  // The horizontal steps.
  r.dy = 0;
  struct Case {
    // A line moves 64 and a page moves the width less 64, keeping a strip of the old view in
    // sight: 100 + 800 - 64 = 836. The opposite page gives -636, so the result is not limited to
    // the work area at this stage.
    int dx, want;
  } const cases[] = {{-1, 36}, {1, 164}, {2, 100 + 800 - 64}, {-2, 100 - 800 + 64}, {0, 100}};
  for (const Case& c : cases) {
    r.dx = c.dx;
    ScrollOffsets(r, &x, &y);
    EXPECT_EQ(c.want, x) << c.dx;
    EXPECT_EQ(r.scrolly, y);
  }
}

TEST_F(ScoreWindowTest, MaxAndMinAreSixteenBit) {
  EXPECT_EQ(int16_t(5), Max(int16_t(-3), int16_t(5)));
  EXPECT_EQ(int16_t(-3), Min(int16_t(-3), int16_t(5)));
  // The two ends of the range differ by more than 16 bits can hold, so a comparison made by a
  // 16-bit subtraction would pick the wrong one.
  EXPECT_EQ(int16_t(-32768), Min(int16_t(-32768), int16_t(32767)));
}

}  // namespace
