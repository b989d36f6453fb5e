// The running program's performance view, driven by xdotool: from the View
// menu, full screen, left by the third button with the page and zoom as
// before. The program's probe (SIGUSR1) gives its state and its
// windows' surfaces.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

bool Geometry(const std::string& title, host::PortRect* out) {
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
    *out = {x, y, x + w, y + h};
    return true;
  }
  return false;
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
