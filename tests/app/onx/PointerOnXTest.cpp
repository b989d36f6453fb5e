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
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "host/Port.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/ScreenShots.h"

namespace fs = std::filesystem;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void XDo(const std::vector<std::string>& args) { testsupport::RunProgram("/usr/bin/xdotool", args); }
void MoveTo(int x, int y) { XDo({"mousemove", std::to_string(x), std::to_string(y)}); }

// The program with its own home and the probe writing into home/dumps.
class Program {
 public:
  explicit Program(const std::string& home, std::vector<std::string> args)
      : home_(home), log_(home + "/stderr.txt") {
    fs::create_directories(home + "/dumps");
    args.insert(args.begin(), {TM_PROGRAM, "--trace"});
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      setenv("TALLOWMERE_TEST_DUMP", (home + "/dumps").c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Err() const { return testsupport::ReadFileText(log_); }
  bool WaitFor(const std::string& text, int seconds = 60) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      Pause(50);
    }
    return false;
  }
  // A dump: its number (the files home/dumps/NNN-*), 0 when none came.
  int Dump() {
    kill(pid_, SIGUSR1);
    ++dumps_;
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(State(dumps_))) {
        Pause(100);  // the surfaces are written before the state
        return dumps_;
      }
      Pause(25);
    }
    return 0;
  }
  std::string File(int n, const std::string& what) const {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d-", n);
    return home_ + "/dumps/" + prefix + what;
  }
  std::string State(int n) const { return File(n, "state.json"); }

 private:
  std::string home_, log_;
  pid_t pid_ = -1;
  int dumps_ = 0;
};

// A number of the state line: `key` as in "tracking.selrectn".
int Field(const std::string& json, const std::string& key) {
  std::string scope = json;
  std::string name = key;
  const size_t dot = key.find('.');
  if (dot != std::string::npos) {
    const size_t at = json.find("\"" + key.substr(0, dot) + "\":{");
    if (at == std::string::npos) return -9999;
    scope = json.substr(at, json.find('}', at) - at);
    name = key.substr(dot + 1);
  }
  std::smatch m;
  if (!std::regex_search(scope, m, std::regex("\"" + name + "\":(-?[0-9]+|true|false)"))) return -9999;
  if (m[1] == "true") return 1;
  if (m[1] == "false") return 0;
  return std::stoi(m[1]);
}

// The drawn objects the probe lists: object -> (kind, port point).
std::map<int, std::pair<int, std::pair<int, int>>> Objects(const std::string& json) {
  std::map<int, std::pair<int, std::pair<int, int>>> objects;
  const size_t at = json.find("\"objects\":[");
  if (at == std::string::npos) return objects;
  const std::string list = json.substr(at, json.find("]]", at) - at);
  std::vector<int> v;
  std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoi(it->str()));
  for (size_t i = 0; i + 3 < v.size(); i += 4) objects[v[i]] = {v[i + 1], {v[i + 2], v[i + 3]}};
  return objects;
}

bool Geometry(const std::string& title, host::PortRect* out, std::string* which = nullptr) {
  const auto r = testsupport::RunProgram("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
  std::istringstream ids(r.out);
  std::string id;
  while (ids >> id) {
    const auto g = testsupport::RunProgram("/usr/bin/xwininfo", {"-id", id});
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(g.out);
    std::string line;
    while (std::getline(in, line)) {
      std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &x);
      std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &y);
      std::sscanf(line.c_str(), "  Width: %d", &w);
      std::sscanf(line.c_str(), "  Height: %d", &h);
    }
    if (w <= 0) continue;
    *out = {std::max(x, 0), std::max(y, 0), std::min(x + w, 1440), std::min(y + h, 900)};
    if (which) *which = id;
    return true;
  }
  return false;
}

// The window manager's stacking order, bottom first.
std::vector<long> Stacking() {
  const auto r = testsupport::RunProgram("/usr/bin/xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  std::vector<long> ids;
  std::regex hex("0x[0-9a-fA-F]+");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), hex); it != std::sregex_iterator(); ++it)
    ids.push_back(std::strtol(it->str().c_str(), nullptr, 16));
  return ids;
}
int StackPlace(const std::string& id) {
  const std::vector<long> order = Stacking();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == std::atol(id.c_str())) return int(i);
  return -1;
}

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

class PointerOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.Path("config/tallowmere"));
    testsupport::WriteFileText(home_.Path("config/tallowmere/preferences"), "[Tallowmere]\nSplash screen=False\n");
    fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", home_.Path("page.tif"));
  }
  testsupport::TempFolder home_{"tm-pointer-x"};
};

// After the read at start the page's scan is not loaded: the pointer's first
// move over the score loads it behind the score window, through the
// placeholder, and the score stays in front.
TEST_F(PointerOnX, ThePointerOverTheScoreLoadsItsScanBehindItThroughThePlaceholder) {
  Program p(home_.Path(), {home_.Path("page.tif")});
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(1500);
  host::PortRect score;
  std::string scoreId;
  ASSERT_TRUE(Geometry("Score .*", &score, &scoreId)) << "the read page is shown";
  const std::string goldens = std::string(TM_TEST_DATA) + "/ui/";
  const bool write = std::getenv("TM_WRITE_GOLDENS") != nullptr;

  // The score aside, so that the scan's window, made where the score window
  // was, shows beside it.
  XDo({"windowmove", scoreId, "900", std::to_string(score.top)});
  Pause(800);
  host::PortRect aside;
  ASSERT_TRUE(Geometry("Score .*", &aside));
  ASSERT_GE(aside.left, 900);
  // The placeholder's hourglass and words, at its own size below the band.
  const host::PortRect hourglass{score.left + 300, score.top + 280, score.left + 620, score.top + 740};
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
  ASSERT_TRUE(Geometry("page.tif .*", &scan, &scanId)) << "the scan's window";
  EXPECT_GT(StackPlace(scoreId), StackPlace(scanId)) << "the score window stays in front of the scan's";
}

// A chord under the pointer is highlighted in the score and in the strip, a
// stave with nothing under the pointer shows the stave cursor, and the strip
// follows the pointer to a lower stave; the scan loaded by the first move
// stays behind the score.
TEST_F(PointerOnX, AHoveredChordTheStaveCursorAndTheStripFollowThePointer) {
  Program p(home_.Path(), {home_.Path("page.tif")});
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(1500);
  host::PortRect score;
  std::string scoreId;
  ASSERT_TRUE(Geometry("Score .*", &score, &scoreId)) << "the read page is shown";
  const std::string goldens = std::string(TM_TEST_DATA) + "/ui/";
  MoveTo(score.left + 100, score.top + 400);
  Pause(100);
  MoveTo(score.left + 110, score.top + 410);
  Pause(2500);
  host::PortRect scan;
  std::string scanId;
  ASSERT_TRUE(Geometry("page.tif .*", &scan, &scanId)) << "the scan's window";
  EXPECT_GT(StackPlace(scoreId), StackPlace(scanId)) << "the score window stays in front of the scan's";
  MoveTo(100, 600);  // over the pane: nothing is marked
  Pause(1000);

  // The chords the probe lists, in the part of the window shown.
  const int listed = p.Dump();
  ASSERT_GT(listed, 0);
  const auto objects = Objects(testsupport::ReadFileText(p.State(listed)));
  int top = -1, low = -1;
  const int width = score.right - score.left, height = score.bottom - score.top;
  for (const auto& [n, o] : objects) {
    const auto& [x, y] = o.second;
    if (o.first != 4 || x < 40 || x > width - 40 || y < 220 || y > height - 40) continue;
    if (top < 0 || y < objects.at(top).second.second) top = n;
    if (low < 0 || y > objects.at(low).second.second) low = n;
  }
  ASSERT_GE(top, 0) << "a chord is shown";
  ASSERT_GT(objects.at(low).second.second, objects.at(top).second.second + 60) << "on two staves";
  auto hover = [&](std::pair<int, int> at) {
    MoveTo(score.left + at.first - 3, score.top + at.second);
    Pause(200);
    MoveTo(score.left + at.first, score.top + at.second);
    Pause(1000);
    const int d = p.Dump();
    return d > 0 ? testsupport::ReadFileText(p.State(d)) : std::string();
  };
  const long budget = long(width) * height / 500;

  const std::string onChord = hover(objects.at(top).second);
  EXPECT_EQ(Field(onChord, "tracking.selrectn"), top) << onChord;
  const int row = Field(onChord, "tracking.currStave");
  EXPECT_GE(row, 0);
  long changed = uitest::DifferFromGolden(score, goldens + "pointer-hover-chord.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, budget) << "the chord highlighted in the score and the strip";

  // Between two neighbours on the chord's stave nothing is under the
  // pointer: the stave cursor.
  std::vector<int> xs;
  for (const auto& [n, o] : objects)
    if (std::abs(o.second.second - objects.at(top).second.second) <= 4) xs.push_back(o.second.first);
  std::sort(xs.begin(), xs.end());
  bool cursor = false;
  for (size_t i = 1; i < xs.size() && !cursor; ++i) {
    if (xs[i] - xs[i - 1] < 24) continue;
    const std::string between = hover({(xs[i - 1] + xs[i]) / 2, objects.at(top).second.second});
    cursor = Field(between, "tracking.selrectn") == -1 && Field(between, "tracking.currStave") == row;
  }
  ASSERT_TRUE(cursor) << "a place on the stave with nothing under it";
  changed = uitest::DifferFromGolden(score, goldens + "pointer-stave-cursor.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, budget) << "the stave cursor";

  const std::string lower = hover(objects.at(low).second);
  EXPECT_EQ(Field(lower, "tracking.selrectn"), low) << lower;
  EXPECT_GT(Field(lower, "tracking.currStave"), row) << lower;
  changed = uitest::DifferFromGolden(score, goldens + "pointer-lower-stave.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, budget) << "the strip at the lower stave";
}

TEST_F(PointerOnX, ThePerformanceViewComesFromTheViewMenuAndGoesOnTheThirdButton) {
  Program p(home_.Path(), {home_.Path("page.tif")});
  ASSERT_TRUE(p.WaitFor("first idle")) << p.Err();
  Pause(1500);
  host::PortRect score;
  ASSERT_TRUE(Geometry("Score .*", &score)) << "the read page is shown";
  const int first = p.Dump();
  ASSERT_GT(first, 0) << "the probe answers";
  const std::string before = testsupport::ReadFileText(p.State(first));
  // View > Performance View (the menu's last item): File's menu open,
  // two menus to the right, up from the top.
  XDo({"mousemove", "110", "10", "click", "1"});
  Pause(500);
  XDo({"key", "Right", "Right", "Up", "Return"});
  Pause(1500);
  const int on = p.Dump();
  ASSERT_GT(on, 0);
  const std::string viewing = testsupport::ReadFileText(p.State(on));
  ASSERT_EQ(Field(viewing, "perform.on"), 1) << viewing << "\n" << p.Err();
  EXPECT_GE(Field(viewing, "perform.sections"), 1);
  EXPECT_LE(Field(viewing, "zoom"), 150);
  const long changed = uitest::DifferFromGolden({0, 0, 1440, 900}, std::string(TM_TEST_DATA) + "/ui/performance-view.png");
  EXPECT_GE(changed, 0);
  EXPECT_LE(changed, 1440 * 900 / 100) << "the page full screen";

  // The third button's release: the score window again, as it was.
  MoveTo(700, 450);
  XDo({"click", "3"});
  Pause(1500);
  const int off = p.Dump();
  ASSERT_GT(off, 0);
  const std::string after = testsupport::ReadFileText(p.State(off));
  EXPECT_EQ(Field(after, "perform.on"), 0) << after;
  for (const char* key : {"page", "zoom", "pages"}) EXPECT_EQ(Field(after, key), Field(before, key)) << key;
  host::PortRect again;
  EXPECT_TRUE(Geometry("Score .*", &again)) << "the score window is back";
}

}  // namespace
