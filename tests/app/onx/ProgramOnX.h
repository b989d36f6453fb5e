// The running program for the tests that drive it on an X server as a user
// would (xdotool, xwininfo, xprop): its start in a home of its own, its
// probe's dumps and the windows it shows. Each test program defines
// TM_PROGRAM, the program's path, and TM_TEST_DATA, the test data's folder.
#ifndef TALLOWMERE_TESTS_APP_ONX_PROGRAMONX_H
#define TALLOWMERE_TESTS_APP_ONX_PROGRAMONX_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/Port.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace onx {

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
inline void XDo(const std::vector<std::string>& args) { testsupport::RunProgram("/usr/bin/xdotool", args); }
// The pointer moved to the screen point and, after a pause, a pixel to the
// right (so that the program sees it move there), then a click.
inline void HoverAndClick(int x, int y) {
  XDo({"mousemove", std::to_string(x), std::to_string(y)});
  Pause(200);
  XDo({"mousemove", std::to_string(x + 1), std::to_string(y)});
  Pause(200);
  XDo({"click", "1"});
}

// The choices the program finds in `home` at its start: the "[Tallowmere]"
// section with `lines`.
inline void WritePreferences(const std::string& home, const std::string& lines = "Splash screen=False\n") {
  std::filesystem::create_directories(home + "/config/tallowmere");
  testsupport::WriteFileText(home + "/config/tallowmere/preferences", "[Tallowmere]\n" + lines);
}

// One field of a dump's state line: a number, true or false, or an object
// or a list with its brackets; "" when the line has none.
inline std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  if (line[from] == '[' || line[from] == '{') {
    const char open = line[from], close = open == '[' ? ']' : '}';
    int depth = 0;
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] == open) ++depth;
      if (line[i] == close && --depth == 0) return line.substr(from, i + 1 - from);
    }
  }
  return line.substr(from, line.find_first_of(",}", from) - from);
}

// The integers in a field, in order.
inline std::vector<int> Ints(const std::string& field) {
  std::vector<int> v;
  const std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(field.begin(), field.end(), number); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoi(it->str()));
  return v;
}

// A number of the state line, `key` as in "zoom" or "tracking.selrectn"
// (true 1, false 0); -9999 when the line has none.
inline int Number(const std::string& line, const std::string& key) {
  const size_t dot = key.find('.');
  const std::string text =
      dot == std::string::npos ? Field(line, key) : Field(Field(line, key.substr(0, dot)), key.substr(dot + 1));
  if (text == "true") return 1;
  if (text == "false") return 0;
  if (!std::regex_match(text, std::regex("-?[0-9]+"))) return -9999;
  return std::stoi(text);
}

// A drawn object the probe lists: its kind and the middle of its box in the
// score window's port.
struct Drawn {
  int kind = 0;
  std::pair<int, int> middle;
};
// The state line's drawn objects by their numbers.
inline std::map<int, Drawn> Objects(const std::string& line) {
  std::map<int, Drawn> objects;
  const std::vector<int> v = Ints(Field(line, "objects"));
  for (size_t i = 0; i + 3 < v.size(); i += 4) objects[v[i]] = {v[i + 1], {v[i + 2], v[i + 3]}};
  return objects;
}

// One run of the program with --trace and a home of its own (HOME, and
// XDG_DATA_HOME and XDG_CONFIG_HOME below it); its standard error is kept
// in home/`log`, and its probe writes into home/dumps.
class Program {
 public:
  Program(const std::string& home, std::vector<std::string> args, const std::string& log = "stderr.txt")
      : home_(home), log_(home + "/" + log) {
    std::filesystem::create_directories(home + "/dumps");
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
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::string Err() const { return testsupport::ReadFileText(log_); }
  // Waits until standard error holds `text` (false after `seconds`).
  bool WaitFor(const std::string& text, int seconds = 60) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      Pause(50);
    }
    return false;
  }
  void Signal(int sig) const { kill(pid_, sig); }
  // The exit status once it ended (-1 after `seconds`).
  int Wait(int seconds = 60) {
    for (int i = 0; i < seconds * 20 && status_ < 0; ++i) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      else Pause(50);
    }
    return status_;
  }

  // Asks the probe for a dump (SIGUSR2: after a fresh redraw of the score
  // window) and waits for its whole state line; the windows' surfaces are
  // written before it. The dump's number (its files home/dumps/NNN-*), 0
  // when none came.
  int Dump(int signal = SIGUSR1) {
    kill(pid_, signal);
    const int n = ++dumps_;
    for (int i = 0; i < 200; ++i) {
      Pause(50);
      const std::string line = State(n);
      if (!line.empty() && line.back() == '\n') return n;
    }
    return 0;
  }
  std::string File(int n, const std::string& what) const {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d-", n);
    return home_ + "/dumps/" + prefix + what;
  }
  // The state line of dump `n` ("" for none).
  std::string State(int n) const { return n > 0 ? testsupport::ReadFileText(File(n, "state.json")) : ""; }

 private:
  std::string home_, log_;
  pid_t pid_ = -1;
  int status_ = -1;
  int dumps_ = 0;
};

// A shown window of the program whose title matches `title` whole (xdotool
// matches it without regard to case), and of that width when one is given:
// its content's place and size, within the 1440 x 900 screen, and its id.
// False when none is shown.
inline bool FindWindow(const std::string& title, host::PortRect* out, int width = 0, std::string* which = nullptr) {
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
    *out = {std::max(x, 0), std::max(y, 0), std::min(x + w, 1440), std::min(y + h, 900)};
    if (which) *which = id;
    return true;
  }
  return false;
}

// The place of window `id` in the window manager's stacking order (bottom
// first), -1 when it is not there.
inline int StackPlace(const std::string& id) {
  const auto r = testsupport::RunProgram("/usr/bin/xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  const std::regex hex("0x[0-9a-fA-F]+");
  int place = 0;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), hex); it != std::sregex_iterator(); ++it, ++place)
    if (std::strtol(it->str().c_str(), nullptr, 16) == std::atol(id.c_str())) return place;
  return -1;
}

// Brings the score window (its content at `window`) of a program started
// on a page it reads at once to the front with the pointer over it, and
// moves the page's scan, which comes up over it, aside; the first press
// after that, which chooses nothing, is given on the paper.
inline void ScoreToFront(const host::PortRect& window) {
  const auto at = [&](int x, int y) {
    return std::vector<std::string>{"mousemove", std::to_string(window.left + x), std::to_string(window.top + y)};
  };
  // The pointer over the score lays the page out for the pointer tracking.
  XDo(at(700, 700));
  Pause(200);
  XDo(at(710, 710));
  Pause(2500);
  const auto scans = testsupport::RunProgram("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^page.tif .*$"});
  std::istringstream ids(scans.out);
  for (std::string id; ids >> id;) XDo({"windowmove", id, "880", "60"});
  Pause(500);
  XDo(at(300, 600));
  XDo({"click", "1"});
  Pause(800);
}

// The tests of the program started on the engraved piano page, which it
// reads at its start (home/page.tif), with no splash.
class ReadPageOnX : public ::testing::Test {
 protected:
  explicit ReadPageOnX(const std::string& home) : home_(home) {}
  void SetUp() override {
    WritePreferences(home_.Path());
    page_ = home_.Path("page.tif");
    std::filesystem::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", page_);
  }
  // Starts the program on the page and finds its score window.
  void StartOnPage() {
    p_ = std::make_unique<Program>(home_.Path(), std::vector<std::string>{page_});
    ASSERT_TRUE(p_->WaitFor("first idle")) << p_->Err();
    Pause(1500);
    ASSERT_TRUE(FindWindow("Score .*", &window_, 0, &scoreId_)) << "the read page is shown\n" << p_->Err();
  }
  // The same, with the score window brought to the front (see ScoreToFront).
  void StartWithScoreInFront() {
    StartOnPage();
    if (!HasFatalFailure()) ScoreToFront(window_);
  }
  // The screen point of a point of the score window's port, for xdotool.
  std::vector<std::string> At(std::pair<int, int> port) const {
    return {std::to_string(window_.left + port.first), std::to_string(window_.top + port.second)};
  }

  testsupport::TempFolder home_;
  std::string page_;
  std::unique_ptr<Program> p_;
  host::PortRect window_{};  // the score window's content
  std::string scoreId_;       // and its id
};

// The scan of the pane's first page shown, in a program started with
// reading off: the program brought to the front by a click on the pane's
// empty part, the row's thumbnail opened, the thumbnail clicked.
inline void ShowFirstScan(const host::PortRect& pane) {
  XDo({"mousemove", std::to_string(pane.left + 100), std::to_string(pane.top + 400)});
  XDo({"click", "1"});
  Pause(600);
  HoverAndClick(pane.left + 60, pane.top + 57 + 10);
  Pause(1000);
  HoverAndClick(pane.left + 110, pane.top + 150);
  Pause(1500);
}

// File > Quit, and Don't Save in the alert that asks about the changed
// score.
inline void QuitWithoutSaving() {
  XDo({"mousemove", "110", "10", "click", "1"});
  Pause(500);
  XDo({"key", "Up", "Return"});
  Pause(1000);
  const auto active = testsupport::RunProgram("/usr/bin/xdotool", {"getactivewindow", "getwindowgeometry"});
  int x = 0, y = 0, w = 0, h = 0;
  std::istringstream in(active.out);
  std::string line;
  while (std::getline(in, line)) {
    std::sscanf(line.c_str(), "  Position: %d,%d", &x, &y);
    std::sscanf(line.c_str(), "  Geometry: %dx%d", &w, &h);
  }
  XDo({"mousemove", std::to_string(x + 70), std::to_string(y + h - 40), "click", "1"});
}

}  // namespace onx

#endif
