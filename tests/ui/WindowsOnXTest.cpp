// The windows on a real X server (started by the test command under Xvfb).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/EventQueue.h"
#include "host/Events.h"
#include "host/Keys.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "host/gtk/Display.h"
#include "platform/Gfx.h"
#include "platform/ScrollBars.h"
#include "platform/Sprite.h"
#include "platform/SpriteTestSupport.h"
#include "platform/WindowLayer.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ScreenShots.h"
#include "support/ui/CloseWindows.h"

namespace {

using uitest::Screenshot;

// Reads row by row from the top-left pixel, so (x, y) lands at index y * width + x. The screen
// comparisons below need this order to match the one Screenshot returns.
std::vector<host::Rgb> PortPixels(host::Port& p) {
  std::vector<host::Rgb> pixels;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) pixels.push_back(p.Pixel(x, y));
  return pixels;
}

// Settles after the tool has run, so the handlers have seen the input by the time a test looks at
// its results. A test that must not handle events calls RunProgram directly instead.
void XDo(const std::vector<std::string>& args) {
  testsupport::RunProgram("/usr/bin/xdotool", args);
  host::gtk::Settle();
}

// A card of the drawing layer's primitives: colour bars, frames, an oval,
// lines and the grey pattern.
void DrawCard(host::Port& p) {
  const host::Rgb bars[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x000000};
  // Whole-number division: at a width of 640 each bar is 91 wide, the seven end at x = 637, and
  // the last three columns keep whatever the port held before.
  int w = p.Width() / 7;
  for (int i = 0; i < 7; ++i) {
    p.SetForeColour(bars[i]);
    p.PaintRect({i * w, 0, (i + 1) * w, 60});
  }
  p.SetForeColour(0x202020);
  p.SetPenSize(3);
  p.FrameRect({20, 80, 300, 220});
  p.SetPenSize(1);
  p.FrameOval({320, 80, 600, 220});
  p.MoveTo(0, 240);
  p.LineTo(p.Width() - 1, p.Height() - 1);
  p.SetPenPattern(host::PenPattern::Grey50);
  p.PaintRect({20, 300, 300, 400});
  // The pen belongs to the port and outlives this call, so the pattern goes back to solid, just as
  // the pen size went back to 1 after the frame.
  p.SetPenPattern(host::PenPattern::Solid);
}

// Shares one display connection across the suite; each test opens its own windows and pushes its
// handlers onto handlers_, and TearDown takes both away. A test reads its results in up to three
// places: the port in memory, the pixels on the screen and the X server's own window data.
class WindowsOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::MarkMainThread();
    std::string why;
    started_ = host::gtk::StartDisplay(&why);
    if (!started_) std::fprintf(stderr, "no display: %s\n", why.c_str());
    GFX_Setup();
  }
  static void TearDownTestSuite() { host::gtk::StopDisplay(); }
  // A fatal failure in SetUp makes gtest skip the test body, so no test touches windows without a
  // display.
  void SetUp() override { ASSERT_TRUE(started_); }
  void TearDown() override {
    // Handlers go before the windows close. Their lambdas hold references to locals of the test
    // body, which has already returned, so an event sent during closing must not reach them.
    for (host::HandlerId h : handlers_) host::RemoveEventHandler(h);
    testsupport::CloseEveryWindow();
    host::gtk::Settle();
  }
  // A shown window of resource 128 whose content is at (x, y), w x h.
  host::Window* Placed(int x, int y, int w, int h) {
    // Returns a value, so only the non-fatal EXPECT can be used here; gtest's ASSERT needs a void
    // function. After a failed creation the test still runs on, which is why some callers check
    // the result for null.
    WindowRef ref = 0;
    EXPECT_EQ(noErr, FW_GetNewCWindow(&ref, 128, nullptr, nullptr, false, 0));
    FW_ShowWindow(ref);
    SetWindowPos(ref, 1, x, y, w, h, 0);
    host::gtk::Settle();
    return HostWindow(ref);
  }
  static bool started_;
  std::vector<host::HandlerId> handlers_;
};
bool WindowsOnX::started_ = false;

TEST_F(WindowsOnX, APlacedWindowHasExactlyThatContentAndShowsItsPort) {
  host::Window* w = Placed(200, 150, 640, 480);
  ASSERT_NE(nullptr, w);
  // A second connection asks the server itself where the window is, independent of what the host
  // layer has recorded.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, d);
  ::Window child;
  int x = 0, y = 0;
  // The window's own attributes give x and y relative to its parent, which may be a window
  // manager's frame. Translating its (0, 0) to the root gives true screen coordinates; only width
  // and height come from the attributes.
  XTranslateCoordinates(d, host::gtk::XWindowOf(w), DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XWindowAttributes a;
  XGetWindowAttributes(d, host::gtk::XWindowOf(w), &a);
  XCloseDisplay(d);
  EXPECT_EQ((std::vector<int>{200, 150, 640, 480}), (std::vector<int>{x, y, a.width, a.height}));
  DrawCard(w->ThePort());
  w->Flush({0, 0, 640, 480});
  host::gtk::Settle();
  std::vector<host::Rgb> shot = Screenshot(w->Content());
  EXPECT_TRUE(shot == PortPixels(w->ThePort()));
  // The card itself is kept as a golden picture.
  std::string golden = std::string(TM_TEST_DATA) + "/ui/card.png";
  // With the variable set, the picture is rewritten before it is read back, so that run compares
  // the card with itself. Only a run without it checks against the stored picture.
  if (std::getenv("TM_WRITE_GOLDENS")) w->ThePort().WritePng(golden);
  cairo_surface_t* g = cairo_image_surface_create_from_png(golden.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(g)) << golden;
  // The size test comes first and guards the loops through `same`, so a picture of another size is
  // never indexed. The stride counts bytes, hence the row offset is added before the cast to
  // 32-bit pixels, and the mask drops the top byte, which is not colour.
  bool same = cairo_image_surface_get_width(g) == 640 && cairo_image_surface_get_height(g) == 480;
  for (int yy = 0; same && yy < 480; ++yy)
    for (int xx = 0; same && xx < 640; ++xx)
      same = (reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(g) +
                                                yy * cairo_image_surface_get_stride(g))[xx] &
              0xFFFFFF) == w->ThePort().Pixel(xx, yy);
  cairo_surface_destroy(g);
  EXPECT_TRUE(same);
}

TEST_F(WindowsOnX, AForcedRedrawOfABoxGivesOneUpdateAndChangesOnlyItsPixels) {
  host::Window* w = Placed(100, 100, 400, 300);
  int updates = 0;
  handlers_.push_back(host::InstallEventHandler(
      w, {{host::kWindowClass, host::kWindowUpdate}}, [&](host::Window* t, host::Event& e) {
        host::PortRect r;
        e.Get(host::kParamRegion, &r);
        ++updates;
        t->ThePort().SetForeColour(0xC00000);
        t->ThePort().PaintRect(r);
        return host::kEventNoErr;
      }));
  // Lets updates still pending from the window's creation run out before the count starts, so that
  // the one counted below belongs to the forced redraw.
  host::gtk::Settle();
  updates = 0;
  std::vector<host::Rgb> before = Screenshot(w->Content());
  // Work-area y runs negative downwards: -60 to -20 is rows 20 to 59 of the content, and x covers
  // 10 to 109. The handler fills exactly the region it is given, so a region too large or too
  // small shows up as a wrong pixel.
  Window_ForceRedraw(w->Id(), 10, -60, 110, -20);
  host::gtk::Settle();
  EXPECT_EQ(1, updates);
  std::vector<host::Rgb> after = Screenshot(w->Content());
  ASSERT_EQ(before.size(), after.size());
  ASSERT_EQ(size_t(400 * 300), after.size());
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      bool inBox = x >= 10 && x < 110 && y >= 20 && y < 60;
      size_t i = size_t(y * 400 + x);
      if (inBox)
        ASSERT_EQ(0xC00000u, after[i]) << x << "," << y;
      else
        ASSERT_EQ(before[i], after[i]) << x << "," << y;
    }
}

// A page image plotted 1:1 by the window's redraw shows on the screen in
// the buffer table's paper (32) and ink (7) colours, nothing outside it.
TEST_F(WindowsOnX, AOneToOnePlotInARedrawShowsPaperAndInkInTheBufferColours) {
  host::Window* w = Placed(120, 120, 200, 100);
  // 32 x 4 pixels: a black column every 8, row 2 all black.
  spritetest::Area a(16);
  // Created as "Scanned" but plotted as "scanned", so the plot also relies on a name lookup that
  // ignores case.
  ASSERT_EQ(Sprite_Create(a.area(), "Scanned", 32, 4, 18), nullptr);
  for (int row = 0; row < 4; ++row)
    for (int b = 0; b < 4; ++b) a.image()[row * 4 + b] = row == 2 ? 0xFF : 0x01;
  const unsigned char table[2] = {12, 7};
  handlers_.push_back(host::InstallEventHandler(
      w, {{host::kWindowClass, host::kWindowUpdate}}, [&](host::Window* t, host::Event& e) {
        host::PortRect r;
        e.Get(host::kParamRegion, &r);
        // The plot call takes no port, so GlobalDC points at this window while it runs and gets
        // its former value back before the handler returns.
        host::Port* const was = GlobalDC;
        GlobalDC = &t->ThePort();
        GlobalDC->SetForeColour(0xFFFFFF);
        GlobalDC->PaintRect(r);
        paint_rect = r;
        // Bottom-left corner at work-area (10, -24): rows 20-23.
        Sprite_PlotScaled(a.area(), "scanned", {10, -24}, {1, 1, 1, 1}, table);
        GlobalDC = was;
        return host::kEventNoErr;
      }));
  Window_ForceRedraw(w->Id(), 0, -100, 200, 0);
  host::gtk::Settle();
  const std::vector<host::Rgb> shot = Screenshot(w->Content());
  ASSERT_EQ(shot.size(), size_t(200 * 100));
  const host::Rgb paper = RgbOf(buffCTabHandle->ctTable[32].rgb);
  const host::Rgb ink = RgbOf(buffCTabHandle->ctTable[PCColour[7]].rgb);
  // If both table entries held the same colour, the pixel loop could not tell ink from paper.
  ASSERT_NE(paper, ink);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 10 && x < 42 && y >= 20 && y < 24;
      // Bit 0 of each byte is the image's leftmost pixel of that byte.
      const bool black = inside && (y == 22 || (x - 10) % 8 == 0);
      // Image row 2 falls on window row 20 + 2 = 22, and the black columns on x = 10, 18, 26 and
      // 34.
      const host::Rgb want = !inside ? 0xFFFFFF : black ? ink : paper;
      ASSERT_EQ(shot[size_t(y * 200 + x)], want) << x << "," << y;
    }
}

TEST_F(WindowsOnX, PointerMovesAndClicksArriveWithTheirPointButtonAndModifiers) {
  host::Window* w = Placed(300, 200, 400, 300);
  std::vector<std::string> seen;
  handlers_.push_back(host::InstallEventHandler(
      w,
      {{host::kMouseClass, host::kMouseDown},
       {host::kMouseClass, host::kMouseUp},
       {host::kMouseClass, host::kMouseMoved},
       {host::kMouseClass, host::kMouseEntered},
       {host::kMouseClass, host::kMouseExited}},
      [&](host::Window*, host::Event& e) {
        host::PortPoint p;
        int button = 0;
        uint32_t mods = 0;
        e.Get(host::kParamLocal, &p);
        e.Get(host::kParamButton, &button);
        e.Get(host::kParamModifiers, &mods);
        char line[96];
        // Masked to three modifiers so that other bits, such as a lock key's, cannot alter the
        // text. An entry reads kind, point, button, modifiers: "1 50,40 b2 m100" is a press at
        // (50, 40) with Ctrl held.
        std::snprintf(line, sizeof line, "%u %d,%d b%d m%x", e.Kind(), p.x, p.y, button,
                      mods & (host::kModCommand | host::kModOption | host::kModShift));
        if (seen.empty() || seen.back() != line) seen.push_back(line);
        return host::kEventNoErr;
      }));
  // Screen (350, 240) less the content's corner (300, 200) gives the local point (50, 40) expected
  // below.
  XDo({"mousemove", "350", "240"});
  XDo({"keydown", "ctrl"});
  XDo({"click", "3"});
  XDo({"keyup", "ctrl"});
  XDo({"keydown", "alt"});
  XDo({"click", "2"});
  XDo({"keyup", "alt"});
  XDo({"mousemove", "1000", "800"});
  // Buttons 2 and 3 swap on the way in: xdotool's 3 arrives as b2 and its 2 as b3. The exit
  // carries a point outside the 400 x 300 content, (1000 - 300, 800 - 200).
  std::vector<std::string> want = {"8 50,40 b0 m0",      "5 50,40 b0 m0",   "1 50,40 b2 m100",
                                   "2 50,40 b2 m100",    "1 50,40 b3 m800", "2 50,40 b3 m800",
                                   "9 700,600 b0 m0"};
  // Motion may be reported more than once; what matters is the order of kinds.
  std::vector<std::string> got;
  for (const std::string& s : seen)
    if (got.empty() || got.back() != s) got.push_back(s);
  // Drops motion entries that differ from the expected one, for instance a move reported while
  // Ctrl is down. The prefix "5 " picks out the kind, and other kinds are left alone.
  got.erase(std::remove_if(got.begin(), got.end(),
                           [](const std::string& s) { return s.rfind("5 ", 0) == 0 && s != "5 50,40 b0 m0"; }),
            got.end());
  EXPECT_EQ(want, got);
}

TEST_F(WindowsOnX, ScrollBarsShowInTheBandsAndTakeClicksAndThumbDrags) {
  host::Window* w = Placed(200, 150, 400, 300);
  ASSERT_NE(nullptr, w);
  outputWin = w->Id();
  std::vector<std::string> acted;
  // The hook only records, so the arrow and track clicks scroll nothing and the thumb is still at
  // the top when the drag begins.
  WindowLayerHooksInUse().scrollBarPart = [&](WindowRef window, int control, int part) {
    acted.push_back(std::to_string(window == outputWin) + ":" + std::to_string(control) + ":" +
                    std::to_string(part));
  };
  // 742 pixels to scroll down: the vertical thumb is 71 long at the top.
  Window_SetExtent(outputWin, 0, -1000, 800, 0);
  host::gtk::Settle();
  // Equality with the port shows that the bars are painted into the window's own surface and have
  // reached the screen.
  EXPECT_TRUE(Screenshot(w->Content()) == PortPixels(w->ThePort()));
  XDo({"mousemove", "587", "434"});  // the down arrow
  XDo({"click", "1"});
  XDo({"mousemove", "500", "442"});  // the horizontal track after its thumb
  XDo({"click", "1"});
  XDo({"mousemove", "592", "190"});  // the vertical thumb, 25 below its start
  XDo({"mousedown", "1"});
  XDo({"mousemove", "592", "282"});
  XDo({"mouseup", "1"});
  // The two 92s differ in meaning. The first is the drag, 282 - 190 pixels; the second is half of
  // 185, the thumb's travel, and rounds to the nearest: (68264 + 92) / 185 = 369.
  EXPECT_EQ((92 * 742 + 92) / 185, outputWinData.vertical.value);
  EXPECT_EQ((std::vector<std::string>{"1:0:21", "1:1:23", "1:0:129", "1:0:129"}), acted);
  EXPECT_TRUE(Screenshot(w->Content()) == PortPixels(w->ThePort()));
  // The hook refers to the local `acted`, and the globals name a window that TearDown closes. All
  // must be reset here, so a fatal ASSERT after the hook is set would skip the reset and leak into
  // later tests.
  WindowLayerHooksInUse().scrollBarPart = nullptr;
  outputWin = 1;
  outputWinData = DocWinData{};
}

TEST_F(WindowsOnX, FloatingWindowsStayAboveASelectedDocumentWindow) {
  host::Window* doc = Placed(100, 100, 400, 300);
  WindowRef palette = 0;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&palette, 132, nullptr, nullptr, true, 0));
  FW_ShowWindow(palette);
  SetWindowPos(palette, 1, 200, 150, 176, 236, 8);
  FW_SelectWindow(doc->Id());
  SetWindowPos(doc->Id(), 1, 0, 0, 0, 0, 3);
  host::gtk::Settle();
  // xwininfo lists the root's children from the top of the stack down.
  testsupport::ToolResult r = testsupport::RunProgram("/usr/bin/xwininfo", {"-root", "-children"});
  char docId[32], palId[32];
  // The trailing space keeps an id from matching the start of a longer one. Since -children lists
  // only the root's direct children, both windows must sit directly under the root to be found.
  std::snprintf(docId, sizeof docId, "0x%lx ", host::gtk::XWindowOf(doc));
  std::snprintf(palId, sizeof palId, "0x%lx ", host::gtk::XWindowOf(HostWindow(palette)));
  size_t d = r.out.find(docId), p = r.out.find(palId);
  ASSERT_NE(std::string::npos, d) << r.out;
  ASSERT_NE(std::string::npos, p) << r.out;
  EXPECT_LT(p, d) << r.out;
}

TEST_F(WindowsOnX, AMoveUnderTheToolbarIsCorrectedByAMove) {
  Rect bar;
  bar.top = int16_t(host::MenuBarHeight());
  bar.left = 0;
  bar.bottom = int16_t(bar.top + 27);
  bar.right = 1440;
  ASSERT_EQ(noErr, FW_NewCWindow(&mainWin, &bar, "", true, 0, 0, false, 0, 0, false, 0));
  host::Window* w = Placed(100, 100, 400, 300);
  handlers_.push_back(host::InstallEventHandler(
      w, {{host::kWindowClass, host::kWindowBoundsChanging}}, [](host::Window* t, host::Event& e) {
        CheckWindowSizeAndPosition(e, t->Id());
        return host::kEventNoErr;
      }));
  char id[32];
  std::snprintf(id, sizeof id, "%lu", host::gtk::XWindowOf(w));
  // Asks for y = 5, which is under the bar. The bounds handler should push the window down to the
  // bar's lower edge and leave x at 300.
  XDo({"windowmove", id, "300", "5"});
  host::gtk::Settle();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, d);
  ::Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(d, host::gtk::XWindowOf(w), DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XCloseDisplay(d);
  int below = host::MenuBarHeight() + 27;
  EXPECT_EQ((std::vector<int>{300, below}), (std::vector<int>{x, y}));
  // The server's position and the host layer's own record must agree after the correction, so both
  // are checked.
  EXPECT_EQ((std::vector<int>{300, below}), (std::vector<int>{w->Content().left, w->Content().top}));
  mainWin = 0;
}

TEST_F(WindowsOnX, KeysHeldDuringLongWorkAreReadFromTheServer) {
  // No events are handled here: the key map comes from the server itself.
  testsupport::RunProgram("/usr/bin/xdotool", {"keydown", "Escape"});
  // The map holds one bit per key code: Escape is code 53, so byte 6, bit 5.
  EXPECT_TRUE((host::CurrentKeyMap()[53 / 8] >> (53 % 8)) & 1);
  testsupport::RunProgram("/usr/bin/xdotool", {"keyup", "Escape"});
  EXPECT_FALSE((host::CurrentKeyMap()[53 / 8] >> (53 % 8)) & 1);
  // The press and release have not been handled yet; taking them now keeps them out of the next
  // test.
  host::gtk::Settle();
}

TEST_F(WindowsOnX, ReaderEventsPostedFromFourThreadsDuringTheLoopKeepEachThreadsOrder) {
  constexpr int kThreads = 4, kEach = 2500;
  constexpr uint32_t kReader = host::FourCC("MRdr");
  std::vector<std::vector<int>> seen(kThreads);
  int total = 0;
  handlers_.push_back(host::InstallEventHandler(nullptr, {{kReader, 1}}, [&](host::Window*, host::Event& e) {
    int32_t n = 0;
    e.Get(host::FourCC("numb"), &n);
    // The number carries both sender and position: 6003 is thread 2, item 1003. `seen` and `total`
    // have no lock, which relies on handlers running on the thread that runs the loop.
    seen[size_t(n / kEach)].push_back(n % kEach);
    if (++total == kThreads * kEach) host::QuitLoop();
    return host::kEventNoErr;
  }));
  std::vector<std::thread> threads;
  // Starting the threads from a timer means the loop is already running when they post, so posting
  // and dispatching overlap.
  host::InstallLoopTimer(0, 0, [&] {
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) {
          host::Event e(kReader, 1);
          e.Set(host::FourCC("numb"), int32_t(t * kEach + i));
          host::PostEvent(nullptr, std::move(e));
        }
      });
  });
  host::RunLoop();
  // The loop ends at the last event's arrival, when a thread may still be returning from its post.
  // Destroying a thread that was not joined would end the program.
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(size_t(kEach), seen[size_t(t)].size());
    // Only the order within a thread is promised; how the four streams interleave is not checked.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(i, seen[size_t(t)][size_t(i)]);
  }
}

}  // namespace
