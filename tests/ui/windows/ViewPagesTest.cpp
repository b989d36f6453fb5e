/*
 * Checks the pane that lists scans, unread ones above a divider and read ones below it grouped by
 * document. Most tests fill the global ScanList, set the globals that pointer handling would set,
 * call one pane function, and read back the list, the globals or the pixels of an off-screen port.
 * The fixture fixes the pane at 260 x 600 with the divider at 290, and the expected coordinates
 * follow from those figures. Scans are tied to the pages of the open score through pageids, which
 * holds each page's globalId, so tests about pages set both. The reader is kept from starting, so
 * tests of the queue set ReadingThread by hand to act as if a read were running.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Screen.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/CarbonWindow.h"
#include "platform/NullEvents.h"
#include "platform/ReadingState.h"
#include "reading/task/ReadingTask.h"
#include "ui/Choices.h"
#include "ui/ClickKeys.h"
#include "ui/Scrolling.h"
#include "ui/ViewPages.h"

namespace {

// The test clock in microseconds. It moves when a test adds to it, so the time between two clicks
// is exact.
uint64_t g_us = 0;
std::vector<std::string> g_alerts;

// A short form of ScanRecord for the tables. Status 0 is unread and 3 is read; a read scan also
// needs a document path and page, which decide its group and its place there.
struct Scan {
  const char16_t* name;
  int status;
  const char16_t* doc = u"";
  int page = 0;
  uint32_t flags = 0;
};

// Replaces the list from index 0 and sets nScans to match. Ids follow the position: the third scan
// gets scanId 3 and globalId 102, so tests can put ScanList[i].globalId into pageids and still
// find the scan after a sort. No terminators are copied, so the strings must be shorter than their
// arrays and rely on those starting out zeroed.
void Fill(const std::vector<Scan>& scans) {
  nScans = int(scans.size());
  for (int i = 0; i < nScans; ++i) {
    ScanRecord r;
    r.scanId = int16_t(i + 1);
    std::u16string n(scans[size_t(i)].name);
    std::copy(n.begin(), n.end(), r.scanName);
    r.status = uint8_t(scans[size_t(i)].status);
    std::u16string d(scans[size_t(i)].doc);
    std::copy(d.begin(), d.end(), r.docPath);
    r.docPage = int16_t(scans[size_t(i)].page);
    r.flags = scans[size_t(i)].flags;
    r.globalId = 100 + i;
    r.dpi = 300;
    ScanList[i] = r;
  }
}

// Sorting and dragging move records between indices, so tests identify a scan by its name.
std::u16string Name(int i) { return ScanList[i].scanName; }

// Holds the off-screen port that drawing and text measuring use. No window exists unless a test
// creates one; the other tests call the pane's functions directly.
class ViewPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    host::SetClockForTesting([] { return g_us; });
    g_us = 10000000;
    GFX_Setup();
    g_alerts.clear();
    host::SetAlertObserver([](const host::AlertRequest& r, int) { g_alerts.push_back(r.text); });
    // The reset comes before the pane size and divider are set, so that the values below are the
    // ones the tests start from.
    ResetViewPagesForTesting();
    ViewPagesClient() = PaneClient{260, 600};
    g_Display_ViewPagesDividerPos = 290;
    // Every path but /gone.opt exists, which lets the sorting test lose one document without
    // touching the disk.
    ViewPagesLinksInUse().fileExists = [](const char16_t* p) { return std::u16string(p) != u"/gone.opt"; };
    nScans = 0;
    currScan = -1;
    NumPages = 0;
    CurrentPage = 0;
    ReadingThread.store(0);
    StopReading.store(false);
    ReadingPage = -1;
    FindingStaves.store(0);
    g_ReaderHooks = ReaderHooks{};
    g_ReaderHooks.failStartStep = 2;  // a read is picked but no task runs
    viewpagesPane = 0;
    port_ = std::make_unique<host::Port>(260, 600);
    // Text is measured through GlobalDC, so it must point at a live port before the font is chosen
    // and before a name is abbreviated.
    GlobalDC = port_.get();
    Font_SetFont(0, 0, 11);
  }
  void TearDown() override {
    // Cleared here because the port goes away with the fixture, and the global would otherwise
    // point at freed memory.
    GlobalDC = nullptr;
    ReadingThread.store(0);
    StopReading.store(false);
    g_ReaderHooks = ReaderHooks{};
    host::SetAlertObserver(nullptr);
    host::SetClockForTesting(nullptr);
    // A test that made no window has nothing to dispose of, hence the check.
    if (HostWindow(viewpagesPane)) FW_DisposeWindow(viewpagesPane);
    WindowLayerHooksInUse() = WindowLayerHooks{};
    viewpagesPane = 0;
    nScans = 0;
    NumPages = 0;
  }
  // Gives list coordinates with the scroll offset not yet taken off. With expanded set, the result
  // is the preview area below the row instead of the row.
  Rect Row(int i, bool expanded = false) {
    Rect r;
    GetViewPagesItemRect(i, &r, expanded);
    return r;
  }
  // Takes pane coordinates and returns the row index or -1. The header flag tells a hit on a
  // group's header from one on the row itself, since both return a row.
  int At(int x, int y, bool* header = nullptr, bool preview = false) {
    Point p;
    p.h = int16_t(x);
    p.v = int16_t(y);
    return GetViewPagesItemFromPoint(p, preview, header);
  }
  std::unique_ptr<host::Port> port_;
};

// Lower rows start at divider 290 + top 1 + divider 7 + 38 = 336.
TEST_F(ViewPagesTest, RowRectanglesTable) {
  // Rows are 16 pixels high and unread ones start at 57. A new document adds 18 for its header:
  // after a row ending at 368 the next starts at 386. A collapsed row adds nothing, so the group
  // after it starts at 336 + 18 = 354.
  struct Case {
    const char* what;
    std::vector<Scan> scans;
    std::vector<int> tops, bottoms;
  } cases[] = {
      {"unread only", {{u"a", 0}, {u"b", 0}, {u"c", 0}}, {57, 73, 89}, {73, 89, 105}},
      {"all read, one document", {{u"a", 3, u"/s.opt", 1}, {u"b", 3, u"/s.opt", 2}}, {336, 352}, {352, 368}},
      {"mixed with two groups",
       {{u"a", 0}, {u"b", 3, u"/s.opt", 1}, {u"c", 3, u"/s.opt", 2}, {u"d", 3, u"/t.opt", 1}},
       {57, 336, 352, 386},
       {73, 352, 368, 402}},
      {"a collapsed group takes no height",
       {{u"a", 3, u"/s.opt", 1, SCANFLAG_COLLAPSED}, {u"b", 3, u"/s.opt", 2, SCANFLAG_COLLAPSED},
        {u"c", 3, u"/t.opt", 1}},
       {336, 336, 354},
       {336, 336, 370}},
      {"paths differing in case are two groups",
       {{u"a", 3, u"/S.opt", 1}, {u"b", 3, u"/s.opt", 1}},
       {336, 370},
       {352, 386}},
  };
  for (const Case& c : cases) {
    Fill(c.scans);
    for (size_t i = 0; i < c.tops.size(); ++i) {
      const Rect r = Row(int(i));
      EXPECT_EQ(r.top, c.tops[i]) << c.what << " row " << i;
      EXPECT_EQ(r.bottom, c.bottoms[i]) << c.what << " row " << i;
      EXPECT_EQ(r.left, 4);
      // The pane width less 7 and 16 puts the right edge at 237.
      EXPECT_EQ(r.right, 260 - 7 - 16);
    }
  }
  Fill({{u"a", 0}, {u"b", 0}});
  const Rect preview = Row(0, true);
  // The preview begins where row 0 ends, at 57 + 16.
  EXPECT_EQ(preview.top, 73);
  EXPECT_EQ(preview.bottom, 73 + g_TMViewPagesItemMouseOverHeight);
}

TEST_F(ViewPagesTest, HitTestsTable) {
  Fill({{u"a", 0}, {u"b", 0}, {u"c", 3, u"/s.opt", 1}, {u"d", 3, u"/s.opt", 2}});
  // Rows a to d cover 57-73, 73-89, 336-352 and 352-368, from x = 4 to 237. The point at y = 325
  // lies in the header above row 2, so it returns that row with header set.
  struct Case {
    int x, y;
    int row;
    bool header;
  } cases[] = {
      {10, 60, 0, false},  {10, 80, 1, false},  {10, 100, -1, false}, {10, 340, 2, false},
      {10, 356, 3, false}, {10, 325, 2, true},  {2, 60, -1, false},   {255, 60, -1, false},
      {10, 40, -1, false},  // the reading-mode box
      {10, 599, -1, false}, // the bottom border
      {10, 295, -1, false}, // the divider band
  };
  for (const Case& c : cases) {
    // Starts as true, so a miss passes only if the function itself writes false.
    bool header = true;
    EXPECT_EQ(At(c.x, c.y, &header), c.row) << c.x << "," << c.y;
    EXPECT_EQ(header, c.header) << c.x << "," << c.y;
  }
  // The upper section scrolled by 16: the point over row 0 finds row 1.
  viewpages1VScroll = 16;
  // The offset is added to the point: 60 + 16 = 76, which falls in row 1's 73 to 89.
  EXPECT_EQ(At(10, 60), 1);
  viewpages1VScroll = 0;
  // The hovered row's preview (narrowed by its insets) counts with the flag.
  SetViewPagesExtent();
  // The extent call before this works out the preview height that the hit test needs. The preview
  // hangs below row 0, so y = 100 is inside it; with insets of 20, x = 30 hits and x = 10 does
  // not.
  g_TMViewPagesMouseOverIndex = 0;
  g_Display_ViewPagesMouseOverBorderLeft = g_Display_ViewPagesMouseOverBorderRight = 20;
  EXPECT_EQ(At(30, 100, nullptr, true), 0);
  EXPECT_EQ(At(10, 100, nullptr, true), -1);
}

TEST_F(ViewPagesTest, ExtentsTable) {
  // Each extent comes from the bottom of the last row plus room for a 156-pixel preview. One read
  // scan gives 352 - 2 - 290 - 7 + 156 - 16 = 193 for the lower list. One unread scan gives 211
  // above and a negative sum below, which the comparison expects as 0.
  struct Case {
    const char* what;
    std::vector<Scan> scans;
    int upper, lower;
    bool upperBar, lowerBar;
  } cases[] = {
      {"no scans", {}, 0, 0, false, false},
      {"all read", {{u"a", 3, u"/s.opt", 1}}, 0, 352 - 2 - 290 - 7 + 156 - 16, false, false},
      {"one unread", {{u"a", 0}}, 73 - 2 + 156 - 16, 73 - 2 - 290 - 7 + 156 - 16, false, false},
  };
  for (const Case& c : cases) {
    Fill(c.scans);
    SetViewPagesExtent();
    EXPECT_EQ(g_TMViewPagesItemMouseOverHeight, 156) << c.what;
    EXPECT_EQ(viewpages1VMax, std::max(0, c.upper)) << c.what;
    EXPECT_EQ(viewpages2VMax, std::max(0, c.lower)) << c.what;
    EXPECT_EQ(viewpages1WinData.enabled, c.upperBar) << c.what;
    EXPECT_EQ(viewpages2WinData.enabled, c.lowerBar) << c.what;
  }
  // 1,024 scans: the upper list scrolls, and its offset stays in range.
  std::vector<Scan> many(1024, Scan{u"page", 0});
  Fill(many);
  // Far past the end on purpose: setting the extent has to pull the offset back to the maximum.
  viewpages1VScroll = 1 << 20;
  SetViewPagesExtent();
  EXPECT_TRUE(viewpages1WinData.enabled);
  EXPECT_EQ(viewpages1VScroll, viewpages1WinData.maximum);
  EXPECT_EQ(viewpages1WinData.maximum, viewpages1VMax - g_Display_ViewPagesDividerPos);
  Viewpages_ScrollToScan(0);
  EXPECT_EQ(viewpages1VScroll, 0);
  Viewpages_ScrollToScan(500);
  const Rect r = Row(500);
  // Row 500 has its top at 57 + 500 x 16 = 8057 and must appear at 73, so the offset is 7984. That
  // is one row lower than the first row's place.
  EXPECT_EQ(r.top - viewpages1VScroll, 1 + 72);
  // The preview height follows the width, within 80 .. 480.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{100, 80}, {300, 180}, {1000, 480}}) {
    // The height is six tenths of the width: 300 gives 180, while 100 gives 60, raised to 80, and
    // 1000 gives 600, cut to 480.
    ViewPagesClient().width = w;
    SetViewPagesExtent();
    EXPECT_EQ(g_TMViewPagesItemMouseOverHeight, h);
  }
}

TEST_F(ViewPagesTest, GlassyBandsAndOneRowGradient) {
  // The drawing calls count y upwards, so a rectangle from -16 with height 16 covers pixel rows 0
  // to 15.
  Wimp_SetColour(RGB(200, 100, 50));
  GFX_GlassyRectangle(0, -16, 10, 16, false);
  // 16 rows: 9 from c to 0.9 c, then 7 from 0.84 c to 0.88 c.
  EXPECT_EQ(port_->Pixel(5, 0), host::Rgb(200 << 16 | 100 << 8 | 50));
  EXPECT_EQ(port_->Pixel(5, 8), host::Rgb(180 << 16 | 90 << 8 | 45));
  EXPECT_EQ(port_->Pixel(5, 9), host::Rgb(168 << 16 | 84 << 8 | 42));
  EXPECT_EQ(port_->Pixel(5, 15), host::Rgb(176 << 16 | 88 << 8 | 44));
  EXPECT_EQ(port_->Pixel(5, 16), host::Rgb(0xFFFFFF));
  // The bands are drawn in other shades, so the caller's colour has to be put back afterwards.
  EXPECT_EQ(CurrColour, RGB(200, 100, 50));
  // Three rows: one row in each band, each its first colour; 3 x 14 / 32
  // leaves the last row unfilled.
  GFX_GlassyRectangle(20, -3, 10, 3, true);
  EXPECT_EQ(port_->Pixel(25, 0), host::Rgb(200 << 16 | 100 << 8 | 50));
  EXPECT_EQ(port_->Pixel(25, 1), host::Rgb(180 << 16 | 90 << 8 | 45));
  EXPECT_EQ(port_->Pixel(25, 2), host::Rgb(0xFFFFFF));
}

TEST_F(ViewPagesTest, AbbreviationsTable) {
  // Uses the font chosen in SetUp, the one in force when AbbreviateStringToWidth measures, so a
  // room of exactly the expected width is a true edge case.
  auto width = [](const std::u16string& t) {
    SIZE s{0, 0};
    UniGetTextExtentPoint32(GlobalDC, t.c_str(), int(t.size()), &s);
    return s.cx;
  };
  // The steps go from mild to severe: a name that fits is kept; then the extension goes, with any
  // spaces before it; then the middle gives way to an ellipsis while closing digits stay. Even
  // with 1 pixel of room the ellipsis and digits remain.
  struct Case {
    std::u16string text;
    int room;  // pixels; -1: the width of `expected`
    std::u16string expected;
  } cases[] = {
      {u"Short.tif", 500, u"Short.tif"},
      {u"Sonata in D.tif", -1, u"Sonata in D"},
      {u"Sonata in D  .tif", -1, u"Sonata in D"},
      {u"Sonata in D major 12.tif", -1, u"Sonata in D maj\u202612"},
      {u"Sonata in D major 12.tif", 1, u"\u202612"},
      {u".hidden", 1, u"\u2026"},
      {u"Nocturne", -1, u"Nocturne"},
  };
  for (const Case& c : cases) {
    std::u16string t = c.text;
    // The text is changed in place, so it gets a zero-filled buffer of 64 units; c_str() then
    // reads up to the first zero.
    t.resize(64, u'\0');
    const int room = c.room >= 0 ? c.room : width(c.expected);
    AbbreviateStringToWidth(&t[0], room);
    EXPECT_EQ(std::u16string(t.c_str()), c.expected) << std::string(c.text.begin(), c.text.end());
  }
  // A 40-unit name with no terminator is drawn without reading past it.
  Fill({{u"x", 0}});
  // Every unit is overwritten, the last one included, so no zero is left to stop at.
  for (int k = 0; k < kScanNameUnits; ++k) ScanList[0].scanName[k] = u'W';
  RedrawViewPages(0, 0, port_.get(), {0, 0, 260, 600});
}

TEST_F(ViewPagesTest, ReadingQueue) {
  Fill({{u"a", 0}, {u"b", 0}, {u"c", 0}, {u"d", 0, u"", 0, SCANFLAG_STAVE_MESSAGE}});
  // Idle: the first marked scan is read.
  ScanList[1].flags |= SCANFLAG_READ_NEXT;
  ViewpagesTestReadNextsForReading();
  // The scan is chosen but ReadingThread stays 0, because the start is made to fail.
  EXPECT_EQ(ReadingPage, 1);
  // Reading scan 1: a mark below only queues; one above stops the read.
  ReadingThread.store(1);
  ScanList[2].flags |= SCANFLAG_READ_NEXT;
  ViewpagesTestReadNextsForReading();
  EXPECT_FALSE(StopReading.load());
  ScanList[0].flags |= SCANFLAG_READ_NEXT;
  ViewpagesTestReadNextsForReading();
  EXPECT_TRUE(StopReading.load());
  ScanList[0].flags &= ~SCANFLAG_READ_NEXT;
  // With the mark above gone, the same call must also withdraw the stop it asked for.
  ViewpagesTestReadNextsForReading();
  EXPECT_FALSE(StopReading.load());
  // Unmarking the scan being read stops it, and its bar turns red.
  ScanList[1].flags &= ~SCANFLAG_READ_NEXT;
  ViewpagesTestReadNextsForReading();
  EXPECT_TRUE(StopReading.load());
  // Progress of 40 out of 100 makes the bar long enough to cover the pixel tested, 10 from the
  // row's left.
  ngreyblocks.store(100);
  greyblockn.store(40);
  RedrawViewPages(0, 0, port_.get(), {0, 0, 260, 600});
  const Rect row = Row(1);
  EXPECT_EQ(port_->Pixel(row.left + 10, row.top), host::Rgb(0xFF0000));
  // Ends the pretended read, so that the calls below choose a scan again.
  ReadingThread.store(0);
  StopReading.store(false);
  // A marked scan with a deferred message is passed over with a target page.
  for (int i = 0; i < 3; ++i) ScanList[i].flags &= ~SCANFLAG_READ_NEXT;
  NumPages = 2;
  ScanList[3].flags |= SCANFLAG_READ_NEXT;
  ScanList[2].flags |= SCANFLAG_READ_NEXT;
  ReadingPage = -1;
  ViewpagesTestReadNextsForReading();
  // Scan 2 is chosen and the marked scan 3, which has its message waiting, is left alone.
  EXPECT_EQ(ReadingPage, 2);
  ScanList[2].flags &= ~SCANFLAG_READ_NEXT;
  ReadingPage = -1;
  ViewpagesTestReadNextsForReading();
  EXPECT_EQ(ReadingPage, -1);
  EXPECT_FALSE(ScanList[3].flags & SCANFLAG_READ_NEXT);
  EXPECT_TRUE(ScanList[3].flags & SCANFLAG_TARGET_PAGE);
  // The upper 16 bits of the flags hold the target page. None was set, so it becomes the page
  // after the last: 2 + 1 = 3.
  EXPECT_EQ(int(ScanList[3].flags >> 16), 3);
  // A target already set within the score is kept.
  ScanList[3].flags = (ScanList[3].flags & 0xFFFF) | SCANFLAG_READ_NEXT | (2u << 16);
  ViewpagesTestReadNextsForReading();
  EXPECT_EQ(int(ScanList[3].flags >> 16), 2);
}

// The bar's colour shows the reader's state: green while reading, red once a stop is asked for,
// pale yellow while staves are being found.
TEST_F(ViewPagesTest, ProgressBarColours) {
  Fill({{u"a", 0, u"", 0, SCANFLAG_READ_NEXT}, {u"b", 0}});
  ReadingThread.store(1);
  ReadingPage = 0;
  ngreyblocks.store(100);
  greyblockn.store(40);
  struct Case {
    bool stop;
    int finding;
    host::Rgb top;
  } cases[] = {{false, 0, 0x00FF00}, {true, 0, 0xFF0000}, {false, 1, 0xFFFFBF}};
  const Rect row = Row(0);
  // The row is 237 - 4 = 233 pixels wide, and 40 percent of it is 93, so offset 92 is the last
  // filled pixel. Testing it and offset 2 checks the length as well as the colour.
  const int width = row.right - row.left;
  for (const Case& c : cases) {
    StopReading.store(c.stop);
    FindingStaves.store(c.finding);
    // Each case is drawn over the one before, so a bar that failed to repaint would show the old
    // colour.
    RedrawViewPages(0, 0, port_.get(), {0, 0, 260, 600});
    EXPECT_EQ(port_->Pixel(row.left + 2, row.top), c.top);
    EXPECT_EQ(port_->Pixel(row.left + width * 40 / 100 - 1, row.top), c.top);
  }
}

TEST_F(ViewPagesTest, EmptyPaneFills) {
  // SetUp left no scans, so the points below show plain backgrounds and not rows.
  RedrawViewPages(0, 0, port_.get(), {0, 0, 260, 600});
  EXPECT_EQ(port_->Pixel(0, 100), RgbOf(WimpColour[16]));               // left border
  EXPECT_EQ(port_->Pixel(100, 120), host::Rgb(0xE0E0EF));               // upper section
  EXPECT_EQ(port_->Pixel(100, 1 + 290 + 3), RgbOf(WimpColour[16]));     // divider
  EXPECT_EQ(port_->Pixel(100, 450), host::Rgb(0xE0E0EF));               // lower section
  EXPECT_EQ(port_->Pixel(200, 5), host::Rgb(0xC8C8D8));                 // title bar
  EXPECT_EQ(port_->Pixel(100, 599), RgbOf(WimpColour[16]));             // bottom border
  // A pane no wider than its border draws its border and the edge line.
  g_TMViewPagesPaneSizeX = 4;
  // The client width has to agree with the pane size, and the clip passed to the redraw is
  // narrowed to the same 4 pixels.
  ViewPagesClient().width = 4;
  RedrawViewPages(0, 0, port_.get(), {0, 0, 4, 600});
  EXPECT_EQ(port_->Pixel(3, 100), RgbOf(WimpColour[18]));
}

TEST_F(ViewPagesTest, SelectionTable) {
  // With Shift inside the selected range, the nearer end moves to the clicked row: in 1 to 5, a
  // click on 2 leaves 2 to 5 and a click on 4 leaves 1 to 4.
  struct Case {
    const char* what;
    std::set<int> before;
    int clicked;
    uint32_t mods;
    std::set<int> after;
  } cases[] = {
      {"a click selects one row", {1, 3}, 2, 0, {2}},
      {"a click on the only selected row clears it", {2}, 2, 0, {}},
      {"Command toggles one row", {1}, 3, host::kModCommand, {1, 3}},
      {"Command on a selected row", {1, 3}, 3, host::kModCommand, {1}},
      {"Shift beyond the range extends it", {1, 2}, 4, host::kModShift, {1, 2, 3, 4}},
      {"Shift before the range extends it", {3, 4}, 1, host::kModShift, {1, 2, 3, 4}},
      {"Shift inside near the start shrinks from the start", {1, 2, 3, 4, 5}, 2, host::kModShift, {2, 3, 4, 5}},
      {"Shift inside near the end shrinks from the end", {1, 2, 3, 4, 5}, 4, host::kModShift, {1, 2, 3, 4}},
      {"a click on no row clears", {1, 2}, -1, 0, {}},
      {"a modified click on no row keeps", {1, 2}, -1, host::kModShift, {1, 2}},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so that no selection carries over.
    Fill(std::vector<Scan>(6, Scan{u"s", 0}));
    for (int i : c.before) ScanList[i].flags |= SCANFLAG_SELECTED;
    // Six rows end at 57 + 6 x 16 = 153, so 200 is below them and still above the divider.
    const int y = c.clicked < 0 ? 200 : Row(c.clicked).top + 4;
    // The click handler takes the row and the modifiers from these globals. They are set by hand
    // because no mouse move comes first.
    g_TMViewPagesMouseOverIndex = c.clicked;
    g_TMViewPagesMouseOverItem = 0;
    g_ViewPagesModifiers = c.mods;
    event_pollblock b;
    b.data[kClickX] = 20 + 1;
    // The event block counts y upwards, hence the minus sign. For row 2 the point is 89 + 4 = 93,
    // stored as -95.
    b.data[kClickY] = -(y + 2);
    b.data[kClickButtons] = kClickSingle;
    viewpagesClicked(&b);
    std::set<int> got;
    for (int i = 0; i < nScans; ++i)
      if (ScanList[i].flags & SCANFLAG_SELECTED) got.insert(i);
    EXPECT_EQ(got, c.after) << c.what;
  }
}

TEST_F(ViewPagesTest, DoubleClickAgainstTwoSlowClicks) {
  Fill({{u"a", 0}, {u"b", 0}});
  // Here clicks travel as host events through a real window, so the timing of double clicks is
  // tested along with the selection.
  CreateViewPagesPane();
  ASSERT_NE(HostWindow(viewpagesPane), nullptr);
  HostWindow(viewpagesPane)->SetContent({0, 0, 260, 600});
  std::vector<int> shown;
  // Collects each scan the pane asks to have shown; a single click must add nothing.
  ViewPagesLinksInUse().displayScanned = [&](int i) { shown.push_back(i); };
  host::SetFrontProcess(true);
  // Sends a left-button event with no modifiers at a point local to the pane's window.
  auto send = [](uint32_t kind, int x, int y) {
    host::Event e(host::kMouseClass, kind);
    e.Set(host::kParamLocal, host::PortPoint{x, y});
    e.Set(host::kParamButton, 1);
    e.Set(host::kParamModifiers, uint32_t(0));
    host::SendEvent(HostWindow(viewpagesPane), e);
  };
  const int y = Row(0).top + 6;
  // The move comes first because a click acts on the row last hovered.
  send(host::kMouseMoved, 30, y);
  ASSERT_EQ(g_TMViewPagesMouseOverIndex, 0);
  // Two presses 60 cs apart are two single clicks: select, then deselect.
  send(host::kMouseDown, 30, y);
  send(host::kMouseUp, 30, y);
  EXPECT_TRUE(ScanList[0].flags & SCANFLAG_SELECTED);
  // Adds 60 cs, too long for the next press to pair with the last one.
  g_us += 600000;
  send(host::kMouseDown, 30, y);
  send(host::kMouseUp, 30, y);
  EXPECT_FALSE(ScanList[0].flags & SCANFLAG_SELECTED);
  EXPECT_TRUE(shown.empty());
  // 30 cs and 5 pixels apart: a double click shows the scan.
  g_us += 600000;
  send(host::kMouseDown, 30, y);
  send(host::kMouseUp, 30, y);
  g_us += 300000;
  send(host::kMouseDown, 35, y);
  send(host::kMouseUp, 35, y);
  // One entry shows that the pair of clicks opened the scan once.
  EXPECT_EQ(shown, std::vector<int>{0});
}

TEST_F(ViewPagesTest, WidthDragAndToggle) {
  // The number says what is being dragged: 1 the pane's width, 2 the divider, 3 a row.
  g_DraggingObject = 1;
  // The width is the pointer's x plus 4. Below 64 the pane snaps shut to its 4-pixel border: 60
  // gives 64, while 59 would give 63 and so gives 4. The last pair shows that the same drag can
  // open it again.
  for (auto [x, width] : std::vector<std::pair<int, int>>{{200, 204}, {60, 64}, {59, 4}, {100, 104}}) {
    g_ViewPagesPointerX = x;
    Viewpagesdragupdate();
    EXPECT_EQ(g_TMViewPagesPaneSizeX, width) << x;
  }
  g_ViewPagesPointerX = 30;
  Viewpagesdragupdate();
  Viewpagesdragend();
  EXPECT_EQ(g_DraggingObject, 0);
  EXPECT_EQ(g_TMViewPagesPaneSizeX, 4);
  ToggleViewPagesPane();
  // Opening from shut gives 260, not the 104 that the last open drag had reached.
  EXPECT_EQ(g_TMViewPagesPaneSizeX, 260);
  ToggleViewPagesPane();
  EXPECT_EQ(g_TMViewPagesPaneSizeX, 4);
}

TEST_F(ViewPagesTest, DividerLimitsTable) {
  // The divider sits 2 above the pointer and keeps 64 pixels from either end, so a height of 600
  // allows 64 to 536. A height of 100 can't keep both limits, and the divider goes to the middle,
  // 50.
  struct Case {
    int height, y, pos;
  } cases[] = {
      {600, 300, 298}, {600, 10, 64}, {600, 590, 536}, {100, 10, 50}, {100, 90, 50}, {600, -500, 64},
  };
  for (const Case& c : cases) {
    ViewPagesClient().height = c.height;
    g_DraggingObject = 2;
    g_ViewPagesPointerY = c.y;
    Viewpagesdragupdate();
    EXPECT_EQ(g_Display_ViewPagesDividerPos, c.pos) << c.height << " " << c.y;
  }
  g_DraggingObject = 0;
}

TEST_F(ViewPagesTest, RowDragKeepsReadingPageAndCurrentScan) {
  // Four unread rows that can change places, and one read row that can't be dropped on.
  Fill({{u"a", 0}, {u"b", 0}, {u"c", 0}, {u"d", 0}, {u"e", 3, u"/s.opt", 1}});
  ReadingThread.store(1);
  ReadingPage = 1;  // b
  currScan = 3;     // d
  ScanList[1].flags |= SCANFLAG_READ_NEXT;
  // The hovered row is the one being dragged, so the drag starts from d.
  g_TMViewPagesMouseOverIndex = 3;
  g_DraggingObject = 3;
  g_ViewPagesPointerX = 20;
  g_ViewPagesPointerY = Row(0).top + 4;
  Viewpagesdragupdate();
  EXPECT_EQ(Name(0), u"d");
  // d going to the front pushes a, b and c down one, so ReadingPage must go from 1 to 2 and
  // currScan from 3 to 0. An index left as it was would name another scan.
  EXPECT_EQ(Name(ReadingPage), u"b");
  EXPECT_EQ(Name(currScan), u"d");
  // The index follows the dragged row, so the next move still carries d and not the row that took
  // its place.
  EXPECT_EQ(g_TMViewPagesMouseOverIndex, 0);
  // A read row is no place to drop.
  g_ViewPagesPointerY = Row(4).top + 4;
  Viewpagesdragupdate();
  EXPECT_EQ(Name(0), u"d");
  Viewpagesdragend();
  EXPECT_EQ(g_DraggingObject, 0);
  // The drop ahead of the scan being read (still marked) stops nothing; a
  // marked scan moved ahead of it does.
  EXPECT_FALSE(StopReading.load());
  ScanList[0].flags |= SCANFLAG_READ_NEXT;
  // d now stands ahead of b, so marking it gives the queue something to read first.
  ViewpagesTestReadNextsForReading();
  EXPECT_TRUE(StopReading.load());
}

TEST_F(ViewPagesTest, SortingKeepsEntriesAndSendsVanishedPagesBack) {
  // The list is out of order on purpose: pages reversed, unread scans between read ones, and one
  // scan whose document is missing.
  Fill({{u"p2", 3, u"/s.opt", 2, SCANFLAG_NOT_EDITED},
        {u"u1", 0},
        {u"g1", 3, u"/gone.opt", 1, SCANFLAG_ACCURACY_WARNING | SCANFLAG_STAVE_MESSAGE | (5u << 8)},
        {u"p1", 3, u"/s.opt", 1},
        {u"u2", 0},
        {u"t1", 3, u"/t.opt", 1}});
  // Pages 1 and 2 of the open score are p1 and p2, which makes /s.opt the current document.
  NumPages = 2;
  pageids[0] = ScanList[3].globalId;
  pageids[1] = ScanList[0].globalId;
  currScan = 3;
  ReadingThread.store(1);
  ReadingPage = 4;
  // The second argument is a row to follow; the result is its index after the sort, here that of
  // p2.
  const int tracked = SortViewPages(true, 0);
  std::vector<std::u16string> order;
  for (int i = 0; i < nScans; ++i) order.push_back(Name(i));
  // Unread scans come first in their old order. g1 has lost its file, so it counts as unread and
  // keeps its place between u1 and u2. The read ones follow by document and then page, which puts
  // p1 before p2.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"u1", u"g1", u"u2", u"p1", u"p2", u"t1"}));
  EXPECT_EQ(Name(tracked), u"p2");
  EXPECT_EQ(Name(currScan), u"p1");
  EXPECT_EQ(Name(ReadingPage), u"u2");
  EXPECT_EQ(ScanList[1].status, SCAN_NOT_READ);
  // The mask covers bits 3 to 5 and everything from bit 8 up, so the waiting messages and their
  // number must be gone; the other low bits are not checked.
  EXPECT_EQ(ScanList[1].flags & 0xFFFFFF38u, 0u);
  EXPECT_TRUE(ScanList[5].flags & SCANFLAG_COLLAPSED);   // another document
  EXPECT_FALSE(ScanList[3].flags & SCANFLAG_COLLAPSED);  // the current score
}

TEST_F(ViewPagesTest, QueueInPlaceOfTheCurrentPage) {
  Fill({{u"a", 0}, {u"b", 3, u"/s.opt", 1}, {u"c", 3, u"/s.opt", 2}});
  NumPages = 2;
  CurrentPage = 2;
  pageids[0] = ScanList[1].globalId;
  pageids[1] = ScanList[2].globalId;
  int deleted = 0;
  // Does what the queueing code depends on: one page fewer, and the deleted page's id out of
  // pageids, so that the scan no longer belongs to a page.
  ViewPagesLinksInUse().DeletePage = [&] {
    ++deleted;
    --NumPages;
    pageids[CurrentPage - 1] = -1;
  };
  currScan = 2;
  Viewpages_SetupScanToRead(currScan, CurrentPage);  // command 21705
  EXPECT_EQ(deleted, 1);
  // No longer read, c moves up among the unread scans and to the front of them, and currScan
  // follows it from 2 to 0.
  EXPECT_EQ(Name(0), u"c");
  EXPECT_EQ(currScan, 0);
  EXPECT_EQ(ScanList[0].status, SCAN_NOT_READ);
  EXPECT_TRUE(ScanList[0].flags & SCANFLAG_READ_NEXT);
  // The scan keeps its old place as target page, so the new reading goes back in as page 2.
  EXPECT_EQ(int(ScanList[0].flags >> 16), 2);
  EXPECT_EQ(ReadingPage, 0);  // and it is read next
  // Queuing a scan that already is another page asks; Cancel changes nothing.
  Fill({{u"a", 3, u"/s.opt", 1}, {u"b", 0}});
  NumPages = 1;
  CurrentPage = 1;
  pageids[0] = ScanList[0].globalId;
  // Answers the question with its second button, Cancel, before it is asked.
  host::SetScriptedAnswers({2});
  Viewpages_SetupScanToRead(0, 2);
  EXPECT_EQ(Name(0), u"a");
  EXPECT_EQ(ScanList[0].status, SCAN_READ);
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(g_alerts.empty());
  EXPECT_NE(g_alerts.back().find("page 1"), std::string::npos);
}

TEST_F(ViewPagesTest, DocumentLinks) {
  Fill({{u"a", 3, u"/old.opt", 4}, {u"b", 0}, {u"c", 3, u"/other.opt", 1, SCANFLAG_NOT_EDITED}});
  // The pages are set against the list order: page 1 is c and page 2 is a.
  NumPages = 2;
  pageids[0] = ScanList[2].globalId;
  pageids[1] = ScanList[0].globalId;
  UpdateViewPagesCurrentFilename(u"/new.opt", true);
  EXPECT_EQ(std::u16string(ScanList[0].docPath), u"/new.opt");
  // The page number comes from the place in pageids, so a's stored 4 becomes 2.
  EXPECT_EQ(ScanList[0].docPage, 2);
  EXPECT_EQ(ScanList[2].docPage, 1);
  char16_t path[130];
  ASSERT_TRUE(GetCurrentFilenameFromScans(path));
  EXPECT_EQ(std::u16string(path), u"/new.opt");
  // The argument is a page number, and page 1 leads to c, whose flag is then cleared.
  Viewpages_UpdateEditedFlag(1);
  EXPECT_FALSE(ScanList[2].flags & SCANFLAG_NOT_EDITED);
  // Page 2 now belongs to b, which has no document of its own; mending has to give it one.
  pageids[1] = ScanList[1].globalId;
  std::u16string doc = u"/new.opt";
  std::copy(doc.begin(), doc.end(), manscrptPath);
  // std::copy brings no terminator, so it is added by hand.
  manscrptPath[doc.size()] = 0;
  ManFileChecked[0] = 0;
  Viewpages_MendBrokenFileAssociations();
  EXPECT_EQ(ScanList[1].status, SCAN_LINKED);
  EXPECT_EQ(ScanList[1].docPage, 2);
  // SetUp does not reset this global, so it is emptied here for later tests.
  manscrptPath[0] = 0;
  // Runs of digits compare as numbers, so 9 comes before 10, where plain text order would put it
  // after. Without their digits the two names are equal.
  EXPECT_EQ(ViewPages_CompareNames(u"Scan 9", u"Scan 10"), -1);
  EXPECT_EQ(ViewPages_CompareDigitlessNames(u"Scan 9", u"Scan 10"), 0);
  char16_t padded[64];
  PadOutDigits(u"p7-12345", padded);
  // Digit runs are filled with zeros to four places: 7 becomes 0007, while 12345 is longer already
  // and stays.
  EXPECT_EQ(std::u16string(padded), u"p0007-12345");
}

TEST_F(ViewPagesTest, DeferredMessages) {
  // Two kinds of message wait on one scan, with a number in the bits from 8 up.
  Fill({{u"a", 3, u"/s.opt", 1, SCANFLAG_ACCURACY_WARNING | SCANFLAG_STAVE_MESSAGE | (4u << 8)}});
  NumPages = 1;
  pageids[0] = ScanList[0].globalId;
  Viewpages_ShowMessagesForPage(1);
  EXPECT_EQ(g_alerts.size(), 2u);
  // Showing the messages clears both marks and the number, which is what keeps them from appearing
  // twice.
  EXPECT_EQ(ScanList[0].flags & 0xFF30u, 0u);
  Viewpages_ShowMessagesForScan(0);  // nothing left to show
  EXPECT_EQ(g_alerts.size(), 2u);
}

}  // namespace
