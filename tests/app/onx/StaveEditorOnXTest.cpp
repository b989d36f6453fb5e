// The stave editor in the running program on an X server with a window
// manager: a page opened with reading off is shown by a click on its
// thumbnail, and xdotool draws new staves on it, drags a stave's end
// handles and the whole stave, Option-clicks a copy and types 5, 6 and
// Delete in the scanned window. Each change is read back from the page
// store; the selected stave's handles and label match their golden.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "document/PageData.h"
#include "host/Port.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/ScreenShots.h"

namespace fs = std::filesystem;

namespace {

// One run of the program with its own home; its standard error is kept.
class Program {
 public:
  Program(const std::string& home, std::vector<std::string> args) : log_(home + "/stderr.txt") {
    args.insert(args.begin(), {TM_PROGRAM, "--trace"});
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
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
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  std::string Err() const { return testsupport::ReadFileText(log_); }
  bool WaitFor(const std::string& text, int seconds = 60) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

void XDo(const std::vector<std::string>& args) { testsupport::RunProgram("/usr/bin/xdotool", args); }
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
std::string At(int v) { return std::to_string(v); }

// The shown window whose title matches: its id, its content's place.
std::string Window(const std::string& title, host::PortRect* out, int width = 0) {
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
    if (w <= 0 || (width && w != width)) continue;
    *out = {x, y, x + w, y + h};
    return id;
  }
  return "";
}

// The page: piano.tif, 2480 x 3508 at 300 dpi; the top lines of its first
// two staves at rows 132.64 and 319.44, their bottom lines 83 rows lower,
// the staves from column 296 to 2361; nothing printed below row 1400.
constexpr double kTop0 = 132.64, kTop1 = 319.44, kHeight = 83.02;

class StaveEditorInTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.Path("config/tallowmere"));
    testsupport::WriteFileText(home_.Path("config/tallowmere/preferences"),
                               "[Tallowmere]\nSplash screen=False\nAuto Read Always=False\n");
  }
  // The staves as the page store holds them (false: no readable file).
  bool Stored(PageDataIn* out) {
    const std::string bytes =
        testsupport::ReadFileText(home_.Path("data/Morvantic/ZodedUrura_v5/Dir0000/Data0000"));
    return !bytes.empty() && DecodePageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, out);
  }
  // Image pixel (x, y) on the screen.
  int SX(double x) const { return scan_.left + int(std::lround(x * zoom_ / 100.0)); }
  int SY(double y) const { return scan_.top + 26 + int(std::lround(y * zoom_ / 100.0)); }
  void MoveTo(double x, double y) { XDo({"mousemove", At(SX(x)), At(SY(y))}); }
  // A press, moves through the points in image pixels, the release; the
  // program's loop sees each move and then the release.
  void Drag(double x, double y, const std::vector<std::pair<double, double>>& through) {
    MoveTo(x, y);
    XDo({"mousedown", "1"});
    for (const auto& p : through) {
      Pause(150);
      MoveTo(p.first, p.second);
    }
    Pause(300);
    XDo({"mouseup", "1"});
    Pause(1200);
  }
  void Click(double x, double y) {
    MoveTo(x, y);
    XDo({"click", "1"});
    Pause(600);
  }
  void Key(const std::string& key) {
    XDo({"key", key});
    Pause(800);
  }

  testsupport::TempFolder home_{"tm-staves-x"};
  host::PortRect scan_{};
  int zoom_ = 0;
};

TEST_F(StaveEditorInTheProgram, StavesDrawnDraggedCopiedAndKeyedAreStored) {
  const std::string page = home_.Path("p1.tif");
  fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", page);
  auto p = std::make_unique<Program>(home_.Path(), std::vector<std::string>{page});
  ASSERT_TRUE(p->WaitFor("first idle")) << p->Err();
  Pause(500);
  host::PortRect pane;
  ASSERT_FALSE(Window(".*", &pane, 260).empty()) << "the pane, by its width";
  auto hoverAndClick = [&](int x, int y) {
    XDo({"mousemove", At(x), At(y)});
    Pause(200);
    XDo({"mousemove", At(x + 1), At(y)});
    Pause(200);
    XDo({"click", "1"});
  };
  XDo({"mousemove", At(pane.left + 100), At(pane.top + 400), "click", "1"});
  Pause(600);
  // The row opens its thumbnail; a click on the thumbnail shows the scan.
  hoverAndClick(pane.left + 60, pane.top + 57 + 10);
  Pause(1000);
  hoverAndClick(pane.left + 110, pane.top + 150);
  Pause(1500);
  const std::string id = Window("p1.tif .*", &scan_);
  ASSERT_FALSE(id.empty()) << "the scanned window";
  const std::string title = testsupport::RunProgram("/usr/bin/xdotool", {"getwindowname", id}).out;
  const size_t at = title.rfind("zoom ");
  ASSERT_NE(at, std::string::npos) << title;
  zoom_ = std::atoi(title.c_str() + at + 5);
  ASSERT_GT(zoom_, 0) << title;
  const double z = zoom_ / 100.0;
  PageDataIn s;
  ASSERT_TRUE(Stored(&s));
  ASSERT_EQ(s.nStaves, 0) << "no staves without a read";

  // A new stave drawn over the first printed one, from a little above its
  // top line to a little below its bottom one, fast to the right first:
  // locked onto its five lines.
  Drag(500, kTop0 - 6, {{900, kTop0 - 4}, {1500, kTop0 + 60}, {2000, kTop0 + kHeight + 6}});
  ASSERT_TRUE(Stored(&s));
  ASSERT_EQ(s.nStaves, 1);
  EXPECT_EQ(s.staves[0].lines, 5);
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  EXPECT_NEAR(s.staves[0].bottom, kTop0 + kHeight, 2);
  // A second one over the next printed stave; a drag with too little
  // rightward travel makes none.
  Drag(500, kTop1 - 6, {{900, kTop1 - 4}, {1500, kTop1 + 60}, {2000, kTop1 + kHeight + 6}});
  Drag(500, 1700, {{520, 1760}, {530, 1800}});
  ASSERT_TRUE(Stored(&s));
  ASSERT_EQ(s.nStaves, 2);
  EXPECT_NEAR(s.staves[1].top, kTop1, 2);

  // The first selected: its handles and label as in the golden.
  Click(1000, kTop0 + kHeight / 2);
  MoveTo(1200, 3000);
  Pause(400);
  const host::PortRect around{SX(200), SY(kTop0 - 60), SX(2460), SY(kTop0 + kHeight + 80)};
  const long changed =
      uitest::DifferFromGolden(around, std::string(TM_TEST_DATA) + "/ui/program-stave-handles.png");
  EXPECT_GE(changed, 0) << "no screenshot of the stave, or not the golden's size";
  EXPECT_LE(changed, 40);

  // Its left end's handle, just left of the stave, dragged 20 screen
  // pixels further left; then the right end's 20 to the right. Each end
  // moves with the pointer and the stave stays on its lines.
  ASSERT_TRUE(Stored(&s));
  const StaveData was = s.staves[0];
  const double middle = (was.top + was.bottom) / 2.0, step = 20 / z;
  Drag(was.left - 6 / z, middle, {{was.left - 6 / z - step / 2, middle}, {was.left - 6 / z - step, middle}});
  ASSERT_TRUE(Stored(&s));
  EXPECT_LT(s.staves[0].left, was.left - step / 2);
  EXPECT_EQ(s.staves[0].right, was.right);
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  const double rightMiddle = was.rightTop + (was.bottom - was.top) / 2.0;
  Drag(was.right + 4 / z, rightMiddle, {{was.right + 4 / z + step / 2, rightMiddle}, {was.right + 4 / z + step, rightMiddle}});
  ASSERT_TRUE(Stored(&s));
  EXPECT_NEAR(s.staves[0].right, was.right + step, 2 / z + 1);
  EXPECT_NEAR(s.staves[0].rightTop, kTop0, 2);
  // The whole stave dragged two screen rows down: locked back onto its lines.
  Drag(1000, middle, {{1000, middle + 1 / z}, {1000, middle + 2 / z}});
  ASSERT_TRUE(Stored(&s));
  ASSERT_EQ(s.nStaves, 2);
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  EXPECT_NEAR(s.staves[0].bottom, kTop0 + kHeight, 2);

  // Option-click on the blank lower part: a copy of the selected stave
  // with its middle there.
  MoveTo(1200, 1700);
  XDo({"keydown", "alt"});
  XDo({"click", "1"});
  XDo({"keyup", "alt"});
  Pause(1200);
  ASSERT_TRUE(Stored(&s));
  ASSERT_EQ(s.nStaves, 3);
  EXPECT_NEAR((s.staves[2].top + s.staves[2].bottom) / 2.0, 1700, 2 / z + 1);
  EXPECT_EQ(s.staves[2].lines, 5);

  // Keys typed in the scanned window reach the editor: 6 and 5 set the
  // copy's line count, Delete takes it away; each change is stored.
  Key("6");
  ASSERT_TRUE(Stored(&s));
  EXPECT_EQ(s.staves[2].lines, 6);
  Key("5");
  ASSERT_TRUE(Stored(&s));
  EXPECT_EQ(s.staves[2].lines, 5);
  Key("Delete");
  ASSERT_TRUE(Stored(&s));
  EXPECT_EQ(s.nStaves, 2);
  EXPECT_NEAR(s.staves[1].top, kTop1, 2);
  p.reset();
}

}  // namespace
