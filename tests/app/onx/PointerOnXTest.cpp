// The running program's score window following the pointer, and its
// performance view, driven by xdotool: the page's scan loaded behind the
// score when the pointer first comes over it, a hovered chord, the stave
// cursor and the strip following a lower stave; the view from the View
// menu, full screen, left by the third button with the page and zoom as
// before. The program's probe (SIGUSR1) gives its state and its windows'
// surfaces.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/onx/ProgramOnX.h"
#include "host/Port.h"
#include "ui/ScreenShots.h"

namespace {

using onx::FindWindow;
using onx::Number;
using onx::Pause;
using onx::Program;
using onx::StackPlace;
using onx::XDo;

void MoveTo(int x, int y) { XDo({"mousemove", std::to_string(x), std::to_string(y)}); }

// Grabs of the screen fast enough to catch what shows for a fraction of a
// second.
class Grabber {
 public:
  Grabber() : display_(XOpenDisplay(nullptr)) {}
  ~Grabber() {
    if (display_) XCloseDisplay(display_);
  }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;
  std::vector<host::Rgb> Grab(const host::PortRect& r) const {
    std::vector<host::Rgb> pixels;
    if (!display_) return pixels;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), r.left, r.top, unsigned(r.right - r.left),
                              unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < r.bottom - r.top; ++y)
      for (int x = 0; x < r.right - r.left; ++x) pixels.push_back(host::Rgb(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
  }

 private:
  Display* display_;
};

long Differ(const std::vector<host::Rgb>& a, const std::vector<host::Rgb>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

void WritePng(const std::vector<host::Rgb>& pixels, int w, int h, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixels[size_t(y * w + x)];
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

class PointerOnX : public onx::ReadPageOnX {
 protected:
  PointerOnX() : ReadPageOnX("tm-pointer-x") {}
};

// After the read at start the page's scan is not loaded: the pointer's first
// move over the score loads it behind the score window, through the
// placeholder, and the score stays in front.
TEST_F(PointerOnX, ThePointerOverTheScoreLoadsItsScanBehindItThroughThePlaceholder) {
  StartOnPage();
  if (HasFatalFailure()) return;
  const std::string goldens = std::string(TM_TEST_DATA) + "/ui/";
  const bool write = std::getenv("TM_WRITE_GOLDENS") != nullptr;

  // The score aside, so that the scan's window, made where the score window
  // was, shows beside it.
  XDo({"windowmove", scoreId_, "900", std::to_string(window_.top)});
  Pause(800);
  host::PortRect aside;
  ASSERT_TRUE(FindWindow("Score .*", &aside));
  ASSERT_GE(aside.left, 900);
  // The placeholder's hourglass and words, at its own size below the band.
  const host::PortRect hourglass{window_.left + 300, window_.top + 280, window_.left + 620, window_.top + 740};
  const int W = hourglass.right - hourglass.left, H = hourglass.bottom - hourglass.top;
  Grabber grab;
  const std::vector<host::Rgb> before = grab.Grab(hourglass);
  ASSERT_EQ(before.size(), size_t(W * H)) << "the screen can be grabbed";
  MoveTo(aside.left + 100, aside.top + 400);
  Pause(100);
  MoveTo(aside.left + 110, aside.top + 410);
  // Each picture the region showed and how long it stayed.
  std::vector<std::vector<host::Rgb>> shown{before};
  std::vector<int> stayed{0};
  for (int i = 0; i < 800; ++i) {
    std::vector<host::Rgb> now = grab.Grab(hourglass);
    if (now != shown.back()) {
      shown.push_back(std::move(now));
      stayed.push_back(0);
    }
    ++stayed.back();
    Pause(5);
  }
  ASSERT_GE(shown.size(), 2u) << "the scan's window shows";
  const std::vector<host::Rgb>& loaded = shown.back();
  if (write) {
    // The placeholder: what stayed longest between the empty screen and the
    // scan loaded.
    size_t best = 0;
    for (size_t i = 1; i + 1 < shown.size(); ++i)
      if (Differ(shown[i], before) > W * H / 100 && Differ(shown[i], loaded) > W * H / 100 &&
          (best == 0 || stayed[i] > stayed[best]))
        best = i;
    ASSERT_GT(best, 0u) << "a placeholder was seen";
    WritePng(shown[best], W, H, goldens + "pointer-placeholder.png");
  }
  int gw = 0, gh = 0;
  const std::vector<host::Rgb> placeholder = uitest::PngPixels(goldens + "pointer-placeholder.png", &gw, &gh);
  ASSERT_EQ(gw, W);
  ASSERT_EQ(gh, H);
  long nearest = W * H;
  for (const std::vector<host::Rgb>& picture : shown) nearest = std::min(nearest, Differ(picture, placeholder));
  EXPECT_LE(nearest, W * H / 200) << "the placeholder showed while the scan loaded; pictures: " << shown.size();
  EXPECT_GT(Differ(loaded, placeholder), W * H / 100) << "and the scan took its place";

  host::PortRect scan;
  std::string scanId;
  ASSERT_TRUE(FindWindow("page.tif .*", &scan, 0, &scanId)) << "the scan's window";
  EXPECT_GT(StackPlace(scoreId_), StackPlace(scanId)) << "the score window stays in front of the scan's";
}

// A chord under the pointer is highlighted in the score and in the strip, a
// stave with nothing under the pointer shows the stave cursor, and the strip
// follows the pointer to a lower stave; the scan loaded by the first move
// stays behind the score.
TEST_F(PointerOnX, AHoveredChordTheStaveCursorAndTheStripFollowThePointer) {
  StartOnPage();
  if (HasFatalFailure()) return;
  const std::string goldens = std::string(TM_TEST_DATA) + "/ui/";
  MoveTo(window_.left + 100, window_.top + 400);
  Pause(100);
  MoveTo(window_.left + 110, window_.top + 410);
  Pause(2500);
  host::PortRect scan;
  std::string scanId;
  ASSERT_TRUE(FindWindow("page.tif .*", &scan, 0, &scanId)) << "the scan's window";
  EXPECT_GT(StackPlace(scoreId_), StackPlace(scanId)) << "the score window stays in front of the scan's";
  MoveTo(100, 600);  // over the pane: nothing is marked
  Pause(1000);

  // The chords the probe lists, in the part of the window shown.
  const int listed = p_->Dump();
  ASSERT_GT(listed, 0);
  const auto objects = onx::Objects(p_->State(listed));
  int top = -1, low = -1;
  const int width = window_.right - window_.left, height = window_.bottom - window_.top;
  for (const auto& [n, o] : objects) {
    const auto& [x, y] = o.middle;
    if (o.kind != 4 || x < 40 || x > width - 40 || y < 220 || y > height - 40) continue;
    if (top < 0 || y < objects.at(top).middle.second) top = n;
    if (low < 0 || y > objects.at(low).middle.second) low = n;
  }
  ASSERT_GE(top, 0) << "a chord is shown";
  ASSERT_GT(objects.at(low).middle.second, objects.at(top).middle.second + 60) << "on two staves";
  auto hover = [&](std::pair<int, int> at) {
    MoveTo(window_.left + at.first - 3, window_.top + at.second);
    Pause(200);
    MoveTo(window_.left + at.first, window_.top + at.second);
    Pause(1000);
    return p_->State(p_->Dump());
  };
  const long budget = long(width) * height / 500;

  const std::string onChord = hover(objects.at(top).middle);
  EXPECT_EQ(Number(onChord, "tracking.selrectn"), top) << onChord;
  const int row = Number(onChord, "tracking.currStave");
  EXPECT_GE(row, 0);
  long changed = uitest::DifferFromGolden(window_, goldens + "pointer-hover-chord.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, budget) << "the chord highlighted in the score and the strip";

  // Between two neighbours on the chord's stave nothing is under the
  // pointer: the stave cursor.
  std::vector<int> xs;
  for (const auto& [n, o] : objects)
    if (std::abs(o.middle.second - objects.at(top).middle.second) <= 4) xs.push_back(o.middle.first);
  std::sort(xs.begin(), xs.end());
  bool cursor = false;
  for (size_t i = 1; i < xs.size() && !cursor; ++i) {
    if (xs[i] - xs[i - 1] < 24) continue;
    const std::string between = hover({(xs[i - 1] + xs[i]) / 2, objects.at(top).middle.second});
    cursor = Number(between, "tracking.selrectn") == -1 && Number(between, "tracking.currStave") == row;
  }
  ASSERT_TRUE(cursor) << "a place on the stave with nothing under it";
  changed = uitest::DifferFromGolden(window_, goldens + "pointer-stave-cursor.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, budget) << "the stave cursor";

  const std::string lower = hover(objects.at(low).middle);
  EXPECT_EQ(Number(lower, "tracking.selrectn"), low) << lower;
  EXPECT_GT(Number(lower, "tracking.currStave"), row) << lower;
  changed = uitest::DifferFromGolden(window_, goldens + "pointer-lower-stave.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, budget) << "the strip at the lower stave";
}

TEST_F(PointerOnX, ThePerformanceViewComesFromTheViewMenuAndGoesOnTheThirdButton) {
  StartOnPage();
  if (HasFatalFailure()) return;
  const int first = p_->Dump();
  ASSERT_GT(first, 0) << "the probe answers";
  const std::string before = p_->State(first);
  // View > Performance View (the menu's last item): File's menu open,
  // two menus to the right, up from the top.
  XDo({"mousemove", "110", "10", "click", "1"});
  Pause(500);
  XDo({"key", "Right", "Right", "Up", "Return"});
  Pause(1500);
  const int on = p_->Dump();
  ASSERT_GT(on, 0);
  const std::string viewing = p_->State(on);
  ASSERT_EQ(Number(viewing, "perform.on"), 1) << viewing << "\n" << p_->Err();
  EXPECT_GE(Number(viewing, "perform.sections"), 1);
  EXPECT_LE(Number(viewing, "zoom"), 150);
  const long changed = uitest::DifferFromGolden({0, 0, 1440, 900}, std::string(TM_TEST_DATA) + "/ui/performance-view.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, 1440 * 900 / 100) << "the page full screen";

  // The third button's release: the score window again, as it was.
  MoveTo(700, 450);
  XDo({"click", "3"});
  Pause(1500);
  const int off = p_->Dump();
  ASSERT_GT(off, 0);
  const std::string after = p_->State(off);
  EXPECT_EQ(Number(after, "perform.on"), 0) << after;
  for (const char* key : {"page", "zoom", "pages"}) EXPECT_EQ(Number(after, key), Number(before, key)) << key;
  host::PortRect again;
  EXPECT_TRUE(FindWindow("Score .*", &again)) << "the score window is back";
}

}  // namespace
