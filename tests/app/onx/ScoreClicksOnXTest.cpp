// Clicks in the score window of the running program, on an X server with a
// window manager: a page read at start-up is clicked with xdotool at
// the middles of the boxes the probe reports, with Shift, Ctrl (Command)
// and Alt (Option) held, twice, and with the right button. Each gives the
// selection the in-memory clicks give; the context menu and a stave's
// instrument menu look as their goldens, Escape closes them with nothing
// changed and the first click after a menu acts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/onx/ProgramOnX.h"
#include "host/Port.h"
#include "ui/ScreenShots.h"

namespace {

using onx::Field;
using onx::Ints;
using onx::Pause;
using onx::Program;
using onx::XDo;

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

// Asks the probe for a dump and reads it.
State Dump(Program& p) {
  State s;
  s.line = p.State(p.Dump());
  const std::string edit = Field(s.line, "edit");
  if (!edit.empty()) s.edit = std::stoi(edit);
  s.multi = Ints(Field(s.line, "multi"));
  s.notes = Ints(Field(s.line, "notes"));
  s.streams = Field(s.line, "streams");
  s.beeps = Field(s.line, "beeps");
  s.windows = Field(s.line, "windows");
  for (const auto& [n, o] : onx::Objects(s.line)) s.middles[n] = o.middle;
  const std::vector<int> buttons = Ints(Field(s.line, "buttons"));
  for (size_t i = 0; i + 1 < buttons.size(); i += 2) s.buttons.push_back({buttons[i], buttons[i + 1]});
  return s;
}

class ScoreClicksOnX : public onx::ReadPageOnX {
 protected:
  ScoreClicksOnX() : ReadPageOnX("tm-clicks-x") {}
  // Starts the program on the score and finds its window and boxes.
  void Start() {
    StartWithScoreInFront();
    if (HasFatalFailure()) return;
    first_ = Dump(*p_);
    ASSERT_FALSE(first_.middles.empty()) << first_.line;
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
    const State before = Dump(*p_);
    ClickAt(port, "", 1, 3);
    Pause(500);
    const int x = window_.left + port.first, y = window_.top + port.second;
    const long changed = uitest::DifferFromGolden({x, y, x + w, y + h}, std::string(TM_TEST_DATA) + "/ui/" + golden);
    EXPECT_GE(changed, 0) << golden;
    EXPECT_LE(changed, w * h / 100) << golden;
    XDo({"key", "Escape"});
    Pause(700);
    State now = Dump(*p_);
    EXPECT_EQ(before.Selection(), now.Selection()) << now.line;
    EXPECT_EQ(before.streams, now.streams);
    EXPECT_EQ(before.beeps, now.beeps);
    EXPECT_EQ(before.windows, now.windows);
    Click(1);
    now = Dump(*p_);
    EXPECT_EQ("edit=1 multi=[]", now.Selection()) << now.line;
  }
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
    const State now = Dump(*p_);
    EXPECT_EQ(s.want, now.Selection()) << now.line;
    EXPECT_EQ(was.streams, now.streams) << "selections change no stream";
  }
  // A double click on the note of chord 5 chooses every note.
  Click(5, "", 2);
  State now = Dump(*p_);
  EXPECT_EQ("edit=5 multi=[]", now.Selection()) << now.line;
  ASSERT_GE(now.notes.size(), 3u) << now.line;
  EXPECT_EQ((std::vector<int>{0, 1, 2}), std::vector<int>(now.notes.begin(), now.notes.begin() + 3));
  EXPECT_EQ(was.streams, now.streams);
  // Alt-click: the barline copied over a chord beeps and changes nothing;
  // the clef copied over the clef of the stave below replaces it.
  Click(8);
  Click(10, "alt");
  now = Dump(*p_);
  EXPECT_EQ(std::to_string(std::stoi(was.beeps) + 1), now.beeps) << now.line;
  EXPECT_EQ(was.streams, now.streams);
  Click(1);
  Click(44, "alt");
  now = Dump(*p_);
  EXPECT_EQ(44, now.edit) << now.line;
  EXPECT_NE(was.streams, now.streams) << "the clef is replaced";
}

TEST_F(ScoreClicksOnX, TheContextMenuLooksAsItsGoldenAndEscapeClosesIt) {
  Start();
  if (HasFatalFailure()) return;
  // The right button on chord 5, the edit item: the context menu shows.
  Click(5);
  const State before = Dump(*p_);
  ASSERT_EQ("edit=5 multi=[]", before.Selection()) << before.line;
  MenuLooksAsGoldenAndEscapes(first_.middles.at(5), 178, 212, "score-clicks-context-menu.png");
}

TEST_F(ScoreClicksOnX, TheStaveInstrumentMenuLooksAsItsGoldenAndActs) {
  Start();
  if (HasFatalFailure()) return;
  // The six instrument buttons of the page's three piano systems.
  ASSERT_EQ(6u, first_.buttons.size()) << first_.line;
  const State before = Dump(*p_);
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
  const State now = Dump(*p_);
  EXPECT_EQ(before.streams, now.streams);
  EXPECT_NE(before.windows, now.windows) << now.line;
  EXPECT_NE(std::string::npos, now.windows.find("\"window-")) << now.line;
}

}  // namespace
