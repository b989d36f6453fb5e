// Drags in the score window of the running program, on an X server with a
// window manager: xdotool presses, moves and releases the button over a
// page read at start-up, at the boxes the probe reports. A Ctrl drag from
// the paper draws the rubber band in exclusive-or (its golden) and leaves,
// at the release, the surface a fresh redraw gives; a chord dragged two
// lines up is stored two positions higher; a plain drag from the paper
// moves the page with the hand, and one taken past the window's edge and
// released outside it stops at the top and ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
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

using PortPoint = std::pair<int, int>;

// What one dump of the probe said, and the score window's surface then.
struct State {
  std::string line;
  int edit = -2, sel = -2, scrollX = -1, scrollY = -1;
  std::vector<int> multi, notes, item;
  std::string streams;
  std::map<int, PortPoint> middles;  // object -> port point
  std::vector<host::Rgb> surface;
  int width = 0, height = 0;
  // The stored positions of a chord's notes (none for another item).
  std::vector<int> Positions() const {
    std::vector<int> p;
    if (item.empty() || (item[0] & 7) != 4) return p;
    for (size_t i = 5; i < item.size() && i < size_t(5 + (item[0] >> 3)); ++i) p.push_back(item[i] & 31);
    return p;
  }
  bool Dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const host::Rgb c = surface[size_t(y) * width + x];
    return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 100;
  }
};

// Asks the probe for a dump (SIGUSR2: after a fresh redraw of the score
// window) and reads it.
State Dump(Program& p, int signal = SIGUSR1) {
  State s;
  const int n = p.Dump(signal);
  s.line = p.State(n);
  const auto number = [&](const std::string& text, int* out) {
    if (!text.empty()) *out = std::stoi(text);
  };
  number(Field(s.line, "edit"), &s.edit);
  number(Field(s.line, "sel"), &s.sel);
  const std::vector<int> scroll = Ints(Field(s.line, "scroll"));
  if (scroll.size() == 2) s.scrollX = scroll[0], s.scrollY = scroll[1];
  s.multi = Ints(Field(s.line, "multi"));
  s.notes = Ints(Field(s.line, "notes"));
  s.item = Ints(Field(s.line, "editItem"));
  s.streams = Field(s.line, "streams");
  for (const auto& [k, o] : onx::Objects(s.line)) s.middles[k] = o.middle;
  s.surface = uitest::PngPixels(p.File(n, "score.png"), &s.width, &s.height);
  return s;
}

long Differences(const std::vector<host::Rgb>& a, const std::vector<host::Rgb>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

class ScoreDragsOnX : public onx::ReadPageOnX {
 protected:
  ScoreDragsOnX() : ReadPageOnX("tm-drags-x") {}
  // Starts the program on the score and finds its window and boxes: a
  // chord chosen, then the paper clicked.
  void Start() {
    StartWithScoreInFront();
    if (HasFatalFailure()) return;
    const State s = Dump(*p_);
    ASSERT_TRUE(s.middles.count(4)) << s.line;
    Click(s.middles.at(4));
    Click(Paper({300, 600}));
    first_ = Dump(*p_);
    ASSERT_GE(first_.middles.size(), 8u) << first_.line;
  }
  void MoveTo(PortPoint port) {
    std::vector<std::string> move = {"mousemove"};
    for (const std::string& s : At(port)) move.push_back(s);
    XDo(move);
  }
  // Hovers the point (the pointer tracking finds the object under it).
  void Hover(PortPoint port) {
    MoveTo({port.first - 2, port.second});
    Pause(150);
    MoveTo(port);
    Pause(350);
  }
  void Click(PortPoint port, int times = 1) {
    Hover(port);
    XDo({"click", "--repeat", std::to_string(times), "--delay", "60", "1"});
    Pause(700);
  }
  // The press at `from` (hovered first) with `modifier` held, held past
  // the drag's start, moves through `steps` even steps to `to`, then
  // `midway` (with the button still down), the release and the modifier's.
  template <typename Midway>
  void Drag(PortPoint from, PortPoint to, int steps, const std::string& modifier, Midway midway) {
    Hover(from);
    if (!modifier.empty()) XDo({"keydown", modifier});
    XDo({"mousedown", "1"});
    Pause(300);
    // Held past 20 cs, the first move starts the drag: a one-pixel nudge
    // towards `to`, where the drag takes hold.
    const auto towards = [](int a, int b) { return a + (b > a) - (b < a); };
    MoveTo({towards(from.first, to.first), towards(from.second, to.second)});
    Pause(120);
    for (int i = 1; i <= steps; ++i) {
      MoveTo({from.first + (to.first - from.first) * i / steps, from.second + (to.second - from.second) * i / steps});
      Pause(120);
    }
    Pause(300);
    midway();
    XDo({"mouseup", "1"});
    if (!modifier.empty()) XDo({"keyup", modifier});
    Pause(900);
  }
  void Drag(PortPoint from, PortPoint to, int steps, const std::string& modifier = "") {
    Drag(from, to, steps, modifier, [] {});
  }
  // A point of the paper with no object under it: the pointer tracking
  // finds none there.
  PortPoint Paper(PortPoint near) {
    for (int dy = 0; dy < 200; dy += 8) {
      for (int sign : {-1, 1}) {
        const PortPoint p{near.first, near.second + sign * dy};
        Hover(p);
        const State s = Dump(*p_);
        if (s.sel == -1) return p;
      }
    }
    ADD_FAILURE() << "no bare paper near " << near.first << "," << near.second;
    return near;
  }

  // The top row and the line gap of the stave through `near` on the
  // surface: its lines are the rows dark over most of the stave's first
  // bar (from the clef to the first barline).
  bool StaveLines(const State& s, PortPoint near, double* top, double* gap) const {
    if (!s.middles.count(1) || !s.middles.count(8) || s.surface.empty()) return false;
    const int x1 = s.middles.at(1).first, x2 = s.middles.at(8).first;
    std::vector<int> lines;
    for (int y = std::max(0, near.second - 80); y < std::min(s.height, near.second + 80); ++y) {
      int dark = 0;
      for (int x = x1; x < x2; ++x) dark += s.Dark(x, y);
      const bool line = dark * 10 > (x2 - x1) * 6;
      if (line && !lines.empty() && lines.back() == y - 1) continue;  // one line's second row
      if (line) lines.push_back(y);
    }
    if (lines.size() != 5) {
      ADD_FAILURE() << "lines found: " << lines.size();
      return false;
    }
    *top = lines[0];
    *gap = (lines[4] - lines[0]) / 4.0;
    return *gap > 2;
  }

  State first_;
};

TEST_F(ScoreDragsOnX, TheBandShowsInExclusiveOrAndTheReleaseLeavesAFreshSurface) {
  Start();
  if (HasFatalFailure()) return;
  // A band with Ctrl (Command) held from the paper below chord 6 up to the
  // left of chord 4 (the page-image strip lies above the stave).
  ASSERT_TRUE(first_.middles.count(4) && first_.middles.count(6)) << first_.line;
  const PortPoint a = first_.middles.at(4), b = first_.middles.at(6);
  const PortPoint from = Paper({b.first + 14, std::max(a.second, b.second) + 40});
  const PortPoint to{a.first - 12, std::min(a.second, b.second) - 30};
  const host::PortRect around{window_.left + to.first - 10, window_.top + to.second - 10,
                              window_.left + from.first + 11, window_.top + from.second + 11};
  const std::vector<host::Rgb> before = uitest::Screenshot(around);
  Drag(from, to, 8, "ctrl", [&] {
    // Mid-drag: the band's frame is on the screen, and nothing inside it
    // changed.
    const std::vector<host::Rgb> banded = uitest::Screenshot(around);
    EXPECT_GT(Differences(before, banded), 2 * (from.first - to.first)) << "the band's frame shows";
    const int w = around.right - around.left;
    const size_t middle = size_t((around.bottom - around.top) / 2) * w + w / 2;
    ASSERT_EQ(before.size(), banded.size());
    EXPECT_EQ(before[middle], banded[middle]) << "only the frame is drawn";
    const long changed = uitest::DifferFromGolden(around, std::string(TM_TEST_DATA) + "/ui/score-drags-band.png");
    EXPECT_GE(changed, 0) << "no screenshot of the band, or not the golden's size";
    EXPECT_LE(changed, (from.first - to.first) / 4);
  });
  const State released = Dump(*p_);
  EXPECT_EQ(first_.streams, released.streams) << "a band changes no stream";
  EXPECT_EQ(released.multi, (std::vector<int>{4, 5, 6})) << "the chords inside the band: " << released.line;
  EXPECT_EQ(released.edit, -1);
  // The surface after the release is what a fresh redraw gives.
  const State redrawn = Dump(*p_, SIGUSR2);
  ASSERT_FALSE(released.surface.empty());
  EXPECT_EQ(Differences(released.surface, redrawn.surface), 0);
  EXPECT_EQ(released.edit, redrawn.edit);
  EXPECT_EQ(released.multi, redrawn.multi);
}

TEST_F(ScoreDragsOnX, AChordDraggedTwoLinesUpIsStoredTwoPositionsHigher) {
  Start();
  if (HasFatalFailure()) return;
  // Chord 5 with all its notes chosen (a double click).
  ASSERT_TRUE(first_.middles.count(5)) << first_.line;
  const PortPoint m = first_.middles.at(5);
  Click(m, 2);
  Pause(600);
  const State was = Dump(*p_);
  ASSERT_EQ(was.edit, 5) << was.line;
  const std::vector<int> before = was.Positions();
  ASSERT_FALSE(before.empty()) << "a chord: " << was.line;
  // The stave's lines on the surface, and the press on the line or space
  // nearest the chord's middle; the release one line gap (two positions)
  // higher.
  double top = 0, gap = 0;
  ASSERT_TRUE(StaveLines(was, m, &top, &gap)) << was.line;
  const double half = gap / 2;
  const int row = int(std::lround(top + std::round((m.second - top) / half) * half));
  Drag({m.first, row}, {m.first, int(std::lround(row - gap))}, 6);
  const State now = Dump(*p_);
  ASSERT_EQ(now.edit, 5) << now.line;
  const std::vector<int> after = now.Positions();
  ASSERT_EQ(after.size(), before.size()) << now.line;
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + 2) << "note " << i;
  EXPECT_NE(was.streams, now.streams) << "the move is stored";
  ASSERT_TRUE(now.middles.count(5));
  EXPECT_NEAR(now.middles.at(5).second, m.second - gap, 3) << "drawn a line gap higher";
  EXPECT_NEAR(now.middles.at(5).first, m.first, 1) << "a chord moves only with its notes";
}

TEST_F(ScoreDragsOnX, AHandDragMovesThePageAndOnePastTheEdgeStopsAtTheTopAndEnds) {
  Start();
  if (HasFatalFailure()) return;
  // A plain drag from the paper at the window's left edge, below the
  // instrument buttons, 60 pixels up: the page follows the pointer from
  // where the drag took hold (a pixel up).
  const PortPoint from = Paper({8, 700});
  const State was = Dump(*p_);
  ASSERT_EQ(was.scrollY, 0) << was.line;
  Drag(from, {from.first, from.second - 61}, 6);
  const State up = Dump(*p_);
  EXPECT_EQ(up.scrollY, 60) << up.line;
  EXPECT_EQ(up.scrollX, was.scrollX);
  EXPECT_EQ(up.streams, was.streams);
  // Down and out past the window's left edge, released there: the page
  // stops at its top, and the drag is over (moves afterwards scroll
  // nothing).
  Drag(from, {-120, from.second + 100}, 6);
  const State down = Dump(*p_);
  EXPECT_EQ(down.scrollY, 0) << down.line;
  EXPECT_EQ(down.scrollX, 0);
  Hover({from.first + 40, from.second - 100});
  Hover({from.first + 40, from.second - 150});
  const State after = Dump(*p_);
  EXPECT_EQ(after.scrollY, 0) << after.line;
  EXPECT_EQ(after.streams, was.streams);
}

}  // namespace
