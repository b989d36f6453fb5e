// Clicks in the score window of the running program, on an X server with a
// window manager: a page read at start-up is clicked with xdotool at
// the middles of the boxes the probe reports, with Shift, Ctrl (Command)
// and Alt (Option) held, twice, and with the right button. Each gives the
// selection the in-memory clicks give; the context menu and a stave's
// instrument menu look as their goldens, Escape closes them with nothing
// changed and the first click after a menu acts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// One field of the probe's line: a number, or a list with its brackets.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  if (line[from] == '[') {
    int depth = 0;
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] == '[') ++depth;
      if (line[i] == ']' && --depth == 0) return line.substr(from, i + 1 - from);
    }
  }
  return line.substr(from, line.find_first_of(",}", from) - from);
}

std::vector<int> Ints(const std::string& list) {
  std::vector<int> v;
  std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoi(it->str()));
  return v;
}

// What one dump of the probe said.
struct State {
  std::string line;
  int edit = -2;
  std::vector<int> multi, notes;
  std::string streams, beeps, windows;
  std::map<int, std::pair<int, int>> middles;  // object -> port point
  std::vector<std::pair<int, int>> buttons;
  std::string Selection() const {
    std::string s = "edit=" + std::to_string(edit) + " multi=[";
    for (size_t i = 0; i < multi.size(); ++i) s += (i ? "," : "") + std::to_string(multi[i]);
    return s + "]";
  }
};

// The program with its own home, the probe writing into "dumps".
class Program {
 public:
  Program(const std::string& home, std::vector<std::string> args) : home_(home) {
    fs::create_directories(home + "/dumps");
    args.insert(args.begin(), {TM_PROGRAM, "--trace"});
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open((home + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  std::string Err() const { return testsupport::ReadFileText(home_ + "/stderr.txt"); }
  bool WaitFor(const std::string& text, int seconds = 60) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      Pause(50);
    }
    return false;
  }
  // Asks the probe for a dump and reads it.
  State Dump() {
    char name[32];
    std::snprintf(name, sizeof name, "/dumps/%03d-state.json", ++dumps_);
    kill(pid_, SIGUSR1);
    State s;
    for (int i = 0; i < 200 && (s.line.empty() || s.line.back() != '\n'); ++i) {
      Pause(50);
      s.line = testsupport::ReadFileText(home_ + name);
    }
    const std::string edit = Field(s.line, "edit");
    if (!edit.empty()) s.edit = std::stoi(edit);
    s.multi = Ints(Field(s.line, "multi"));
    s.notes = Ints(Field(s.line, "notes"));
    s.streams = Field(s.line, "streams");
    s.beeps = Field(s.line, "beeps");
    s.windows = Field(s.line, "windows");
    const std::vector<int> objects = Ints(Field(s.line, "objects"));
    for (size_t i = 0; i + 3 < objects.size(); i += 4) s.middles[objects[i]] = {objects[i + 2], objects[i + 3]};
    const std::vector<int> buttons = Ints(Field(s.line, "buttons"));
    for (size_t i = 0; i + 1 < buttons.size(); i += 2) s.buttons.push_back({buttons[i], buttons[i + 1]});
    return s;
  }

 private:
  std::string home_;
  pid_t pid_ = -1;
  int dumps_ = 0;
};

// The content of the shown window whose title matches `title`.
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

class ScoreClicksOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.Path("config/tallowmere"));
    testsupport::WriteFileText(home_.Path("config/tallowmere/preferences"), "[Tallowmere]\nSplash screen=False\n");
    score_ = home_.Path("page.tif");
    fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", score_);
  }
  // Starts the program on the score and finds its window and boxes.
  void Start() {
    p_ = std::make_unique<Program>(home_.Path(), std::vector<std::string>{score_});
    ASSERT_TRUE(p_->WaitFor("first idle")) << p_->Err();
    Pause(1500);
    ASSERT_TRUE(Geometry("Score .*", &window_)) << "the opened score is shown\n" << p_->Err();
    // The pointer over the score brings its window to the front and lays
    // the page out for the pointer tracking.
    XDo({"mousemove", std::to_string(window_.left + 700), std::to_string(window_.top + 700)});
    Pause(200);
    XDo({"mousemove", std::to_string(window_.left + 710), std::to_string(window_.top + 710)});
    Pause(2500);
    // The page's scan comes up over the score: it is moved off the page.
    const auto scans = testsupport::RunProgram("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^page.tif .*$"});
    std::istringstream ids(scans.out);
    for (std::string id; ids >> id;) XDo({"windowmove", id, "880", "60"});
    Pause(500);
    XDo({"mousemove", std::to_string(window_.left + 300), std::to_string(window_.top + 600), "click", "1"});
    Pause(800);
    first_ = p_->Dump();
    ASSERT_FALSE(first_.middles.empty()) << first_.line;
  }
  // The screen point of a port point of the score window.
  std::vector<std::string> At(std::pair<int, int> port) const {
    return {std::to_string(window_.left + port.first), std::to_string(window_.top + port.second)};
  }
  // Hovers the point (the pointer tracking finds the object under it), then
  // presses `button` `times` times with `modifier` held.
  void ClickAt(std::pair<int, int> port, const std::string& modifier = "", int times = 1, int button = 1) {
    std::vector<std::string> move = {"mousemove"}, near = {"mousemove"};
    for (const std::string& s : At({port.first - 2, port.second})) near.push_back(s);
    for (const std::string& s : At(port)) move.push_back(s);
    XDo(near);
    Pause(150);
    XDo(move);
    Pause(350);
    if (!modifier.empty()) XDo({"keydown", modifier});
    XDo({"click", "--repeat", std::to_string(times), "--delay", "60", std::to_string(button)});
    if (!modifier.empty()) XDo({"keyup", modifier});
    Pause(500);
  }
  void Click(int object, const std::string& modifier = "", int times = 1, int button = 1) {
    ASSERT_TRUE(first_.middles.count(object)) << object << " " << first_.line;
    ClickAt(first_.middles.at(object), modifier, times, button);
  }
  // The right button at `port` pops up a menu whose w x h pixels from there
  // look as `golden`; Escape closes it with the selection, the streams, the
  // beeps and the windows as they were, and the first click after it acts
  // (it chooses the clef).
  void MenuLooksAsGoldenAndEscapes(std::pair<int, int> port, int w, int h, const std::string& golden) {
    const State before = p_->Dump();
    ClickAt(port, "", 1, 3);
    Pause(500);
    const int x = window_.left + port.first, y = window_.top + port.second;
    const long changed = uitest::DifferFromGolden({x, y, x + w, y + h}, std::string(TM_TEST_DATA) + "/ui/" + golden);
    EXPECT_GE(changed, 0) << golden;
    EXPECT_LE(changed, w * h / 100) << golden;
    XDo({"key", "Escape"});
    Pause(700);
    State now = p_->Dump();
    EXPECT_EQ(before.Selection(), now.Selection()) << now.line;
    EXPECT_EQ(before.streams, now.streams);
    EXPECT_EQ(before.beeps, now.beeps);
    EXPECT_EQ(before.windows, now.windows);
    Click(1);
    now = p_->Dump();
    EXPECT_EQ("edit=1 multi=[]", now.Selection()) << now.line;
  }
  testsupport::TempFolder home_{"tm-clicks-x"};
  std::string score_;
  std::unique_ptr<Program> p_;
  host::PortRect window_{};
  State first_;
};

TEST_F(ScoreClicksOnX, ClicksDoubleClicksAndHeldKeysChooseAsInMemory) {
  Start();
  if (HasFatalFailure()) return;
  const State was = first_;
  struct Step {
    const char* name;
    int object;
    const char* modifier;
    int times;
    const char* want;
  } steps[] = {
      {"a click chooses the clef", 1, "", 1, "edit=1 multi=[]"},
      // Clef 1 to chord 5: the key and the chords join, the time does not.
      {"Shift-click ranges up to the chord", 5, "shift", 1, "edit=-1 multi=[1,2,4,5]"},
      {"a plain click drops the multi-selection", 5, "", 1, "edit=5 multi=[]"},
      {"Ctrl-click adds a chord", 6, "ctrl", 1, "edit=-1 multi=[5,6]"},
      {"Ctrl-click on the last entry leaves one", 6, "ctrl", 1, "edit=5 multi=[]"},
      {"a barline", 8, "", 1, "edit=8 multi=[]"},
      {"a barline does not join", 5, "ctrl", 1, "edit=5 multi=[]"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Click(s.object, s.modifier, s.times);
    const State now = p_->Dump();
    EXPECT_EQ(s.want, now.Selection()) << now.line;
    EXPECT_EQ(was.streams, now.streams) << "selections change no stream";
  }
  // A double click on the note of chord 5 chooses every note.
  Click(5, "", 2);
  State now = p_->Dump();
  EXPECT_EQ("edit=5 multi=[]", now.Selection()) << now.line;
  ASSERT_GE(now.notes.size(), 3u) << now.line;
  EXPECT_EQ((std::vector<int>{0, 1, 2}), std::vector<int>(now.notes.begin(), now.notes.begin() + 3));
  EXPECT_EQ(was.streams, now.streams);
  // Alt-click: the barline copied over a chord beeps and changes nothing;
  // the clef copied over the clef of the stave below replaces it.
  Click(8);
  Click(10, "alt");
  now = p_->Dump();
  EXPECT_EQ(std::to_string(std::stoi(was.beeps) + 1), now.beeps) << now.line;
  EXPECT_EQ(was.streams, now.streams);
  Click(1);
  Click(44, "alt");
  now = p_->Dump();
  EXPECT_EQ(44, now.edit) << now.line;
  EXPECT_NE(was.streams, now.streams) << "the clef is replaced";
}

TEST_F(ScoreClicksOnX, TheContextMenuLooksAsItsGoldenAndEscapeClosesIt) {
  Start();
  if (HasFatalFailure()) return;
  // The right button on chord 5, the edit item: the context menu shows.
  Click(5);
  const State before = p_->Dump();
  ASSERT_EQ("edit=5 multi=[]", before.Selection()) << before.line;
  MenuLooksAsGoldenAndEscapes(first_.middles.at(5), 178, 212, "score-clicks-context-menu.png");
}

TEST_F(ScoreClicksOnX, TheStaveInstrumentMenuLooksAsItsGoldenAndActs) {
  Start();
  if (HasFatalFailure()) return;
  // The six instrument buttons of the page's three piano systems.
  ASSERT_EQ(6u, first_.buttons.size()) << first_.line;
  const State before = p_->Dump();
  // The right button on the lower stave's button of the second system: its
  // stave's entry is marked, the upper stave's disabled.
  const std::pair<int, int> button = first_.buttons.at(3);
  MenuLooksAsGoldenAndEscapes(button, 188, 80, "score-clicks-stave-menu.png");
  // The last entry opens the instrument set-up dialog: one window more, the
  // score as it was.
  ClickAt(button, "", 1, 3);
  Pause(500);
  XDo({"key", "Up"});
  Pause(200);
  XDo({"key", "Return"});
  Pause(1500);
  const State now = p_->Dump();
  EXPECT_EQ(before.streams, now.streams);
  EXPECT_NE(before.windows, now.windows) << now.line;
  EXPECT_NE(std::string::npos, now.windows.find("\"window-")) << now.line;
}

}  // namespace
