// The stave editor in the running program on an X server with a window
// manager: a page opened with reading off is shown by a click on its
// thumbnail, and xdotool draws new staves on it, drags a stave's end
// handles and the whole stave, Option-clicks a copy and types 5, 6 and
// Delete in the scanned window. Each change is read back from the page
// store; the selected stave's handles and label match their golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/onx/ProgramOnX.h"
#include "document/PageData.h"
#include "host/Port.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "ui/ScreenShots.h"
#include "ui/StaveEditor.h"

namespace fs = std::filesystem;

namespace {

using onx::Pause;
using onx::Program;
using onx::XDo;

std::string At(int v) { return std::to_string(v); }

// The page: piano.tif, 2480 x 3508 at 300 dpi; the top lines of its first
// two staves at rows 132.64 and 319.44, their bottom lines 83 rows lower,
// the staves from column 296 to 2361; nothing printed below row 1400.
constexpr double kTop0 = 132.64, kTop1 = 319.44, kHeight = 83.02;

class StaveEditorInTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    onx::WritePreferences(home_.Path(), "Splash screen=False\nAuto Read Always=False\n");
  }
  // The staves as the page store holds them (false: no readable file).
  bool Stored(PageDataIn* out) {
    const std::string bytes =
        testsupport::ReadFileText(home_.Path("data/Morvantic/ZodedUrura_v5/Dir0000/Data0000"));
    return !bytes.empty() && DecodePageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, out);
  }
  // Asks the probe until its state line passes `test` (false after about
  // `seconds`); the program has then handled every event sent before.
  bool Until(const std::function<bool(const std::string&)>& test, int seconds = 30) {
    for (int i = 0; i < seconds * 4; ++i) {
      const int n = p_->Dump();
      if (n > 0 && test(p_->State(n))) return true;
      Pause(200);
    }
    return false;
  }
  // The page store until `test` holds (false after about `seconds`).
  bool StoredUntil(PageDataIn* out, const std::function<bool(const PageDataIn&)>& test, int seconds = 30) {
    for (int i = 0; i < seconds * 5; ++i) {
      if (Stored(out) && test(*out)) return true;
      Pause(200);
    }
    return false;
  }
  // The stave editor's drag mode (-1 none) and its pointer at the last
  // update, from the probe.
  static int Dragging(const std::string& state) { return onx::Number(state, "staveEditor.dragging"); }
  static std::vector<int> DragAt(const std::string& state) {
    return onx::Ints(onx::Field(onx::Field(state, "staveEditor"), "dragAt"));
  }
  // Image pixel (x, y) on the screen.
  int SX(double x) const { return scan_.left + int(std::lround(x * zoom_ / 100.0)); }
  int SY(double y) const { return scan_.top + 26 + int(std::lround(y * zoom_ / 100.0)); }
  void MoveTo(double x, double y) { XDo({"mousemove", At(SX(x)), At(SY(y))}); }
  // A drag from (x, y) through the points in image pixels, waiting on the
  // probe at each step. Without `newStave` the press is held still until
  // the window layer takes the first move, however small, for a drag (the
  // drag of `mode` on the selected stave); with it the first move goes
  // with the press (the editor makes a new stave only when the drag is
  // first seen well to the right of the press), and `mode` -1 asks for no
  // drag at all. Each move is waited for until the editor has applied it:
  // its drag's pointer moved from the press as the screen's did. False
  // with `why` when a step was not seen.
  bool Drag(double x, double y, const std::vector<std::pair<double, double>>& through, int mode, bool newStave,
            std::string* why) {
    MoveTo(x, y);
    const auto pointer = [](const std::string& st) {
      return onx::Ints(onx::Field(onx::Field(st, "staveEditor"), "pointerAt"));
    };
    if (!knowOrigin_) {
      // The window's origin in the editor's coordinates, from the pointer
      // it reports twice alike.
      std::vector<int> last;
      if (!Until([&](const std::string& st) {
            const std::vector<int> now = pointer(st);
            const bool same = now.size() == 2 && now == last;
            last = now;
            return same;
          }))
        return *why = "no pointer in the probe's state", false;
      originX_ = SX(x) - last[0];
      originY_ = SY(y) + last[1];
      knowOrigin_ = true;
    }
    const std::vector<int> press{SX(x) - originX_, originY_ - SY(y)};
    if (!Until([&](const std::string& st) { return pointer(st) == press; }))
      return *why = "the pointer did not reach the press", false;
    size_t next = 0;
    if (newStave) {
      XDo({"mousedown", "1", "mousemove", At(SX(through[0].first)), At(SY(through[0].second))});
    } else {
      XDo({"mousedown", "1"});
      if (!Until([](const std::string&) { return true; })) return *why = "no probe", false;
      Pause(300);  // past the window layer's 20 centiseconds
    }
    const auto applied = [&](size_t k) {
      const int wantX = press[0] + SX(through[k].first) - SX(x);
      const int wantY = press[1] - (SY(through[k].second) - SY(y));
      return [=](const std::string& st) {
        const int d = Dragging(st);
        const std::vector<int> at = DragAt(st);
        return (d == mode || (mode == kDragNewStave && d == kDragSizeNewStave)) && at.size() == 2 && at[0] == wantX &&
               at[1] == wantY;
      };
    };
    for (; next < through.size(); ++next) {
      if (next > 0 || !newStave) MoveTo(through[next].first, through[next].second);
      if (mode < 0) {
        if (!Until([](const std::string&) { return true; })) return *why = "no probe", false;
      } else if (!Until(applied(next))) {
        return *why = "move " + std::to_string(next) + " was not applied in the drag of mode " + std::to_string(mode) +
                      ": " + onx::Field(p_->State(p_->Dump()), "staveEditor"),
               false;
      }
    }
    XDo({"mouseup", "1"});
    if (!Until([](const std::string& st) { return Dragging(st) == -1; })) return *why = "the drag did not end", false;
    return true;
  }

  testsupport::TempFolder home_{"tm-staves-x"};
  std::unique_ptr<Program> p_;
  bool knowOrigin_ = false;
  int originX_ = 0, originY_ = 0;
  host::PortRect scan_{};
  int zoom_ = 0;
};

TEST_F(StaveEditorInTheProgram, StavesDrawnDraggedCopiedAndKeyedAreStored) {
  const std::string page = home_.Path("p1.tif");
  fs::copy_file(std::string(TM_TEST_DATA) + "/engrave/staves/piano.tif", page);
  p_ = std::make_unique<Program>(home_.Path(), std::vector<std::string>{page});
  ASSERT_TRUE(p_->WaitFor("first idle")) << p_->Err();
  host::PortRect pane;
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i, Pause(200)) shown = onx::FindWindow(".*", &pane, 260);
  ASSERT_TRUE(shown) << "the pane, by its width";
  onx::ShowFirstScan(pane);
  std::string id;
  shown = false;
  for (int i = 0; i < 100 && !shown; ++i, Pause(200)) shown = onx::FindWindow("p1.tif .*", &scan_, 0, &id);
  ASSERT_TRUE(shown) << "the scanned window";
  const std::string title = testsupport::RunProgram("/usr/bin/xdotool", {"getwindowname", id}).out;
  const size_t at = title.rfind("zoom ");
  ASSERT_NE(at, std::string::npos) << title;
  zoom_ = std::atoi(title.c_str() + at + 5);
  ASSERT_GT(zoom_, 0) << title;
  const double z = zoom_ / 100.0;
  PageDataIn s;
  ASSERT_TRUE(StoredUntil(&s, [](const PageDataIn&) { return true; }));
  ASSERT_EQ(s.nStaves, 0) << "no staves without a read";
  std::string why;

  // A new stave drawn over the first printed one, from a little above its
  // top line to a little below its bottom one, fast to the right first:
  // locked onto its five lines.
  ASSERT_TRUE(Drag(500, kTop0 - 6, {{900, kTop0 - 4}, {1500, kTop0 + 60}, {2000, kTop0 + kHeight + 6}},
                   kDragNewStave, true, &why))
      << why;
  ASSERT_TRUE(StoredUntil(&s, [](const PageDataIn& d) { return d.nStaves == 1; }));
  EXPECT_EQ(s.staves[0].lines, 5);
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  EXPECT_NEAR(s.staves[0].bottom, kTop0 + kHeight, 2);
  // A second one over the next printed stave; a drag with too little
  // rightward travel makes none.
  ASSERT_TRUE(Drag(500, kTop1 - 6, {{900, kTop1 - 4}, {1500, kTop1 + 60}, {2000, kTop1 + kHeight + 6}},
                   kDragNewStave, true, &why))
      << why;
  ASSERT_TRUE(Drag(500, 1700, {{520, 1760}, {530, 1800}}, -1, true, &why)) << why;
  ASSERT_TRUE(StoredUntil(&s, [](const PageDataIn& d) { return d.nStaves == 2; }));
  EXPECT_NEAR(s.staves[1].top, kTop1, 2);

  // The first selected: its handles and label as in the golden.
  MoveTo(1000, kTop0 + kHeight / 2);
  XDo({"click", "1"});
  ASSERT_TRUE(Until([](const std::string& st) { return onx::Number(st, "staveEditor.selected") == 0; }));
  MoveTo(1200, 3000);
  ASSERT_TRUE(Until([](const std::string&) { return true; }));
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
  ASSERT_TRUE(Drag(was.left - 6 / z, middle, {{was.left - 6 / z - step / 2, middle}, {was.left - 6 / z - step, middle}},
                   kDragLeftEnd, false, &why))
      << why;
  ASSERT_TRUE(Stored(&s));
  EXPECT_LT(s.staves[0].left, was.left - step / 2);
  EXPECT_EQ(s.staves[0].right, was.right);
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  const double rightMiddle = was.rightTop + (was.bottom - was.top) / 2.0;
  ASSERT_TRUE(Drag(was.right + 4 / z, rightMiddle,
                   {{was.right + 4 / z + step / 2, rightMiddle}, {was.right + 4 / z + step, rightMiddle}},
                   kDragRightEnd, false, &why))
      << why;
  ASSERT_TRUE(Stored(&s));
  EXPECT_NEAR(s.staves[0].right, was.right + step, 2 / z + 1);
  EXPECT_NEAR(s.staves[0].rightTop, kTop0, 2);

  // The whole stave dragged one screen row down: within the reach of the
  // line fitting at 300 dpi (the first sample of each line's trace looks
  // dpi / 50 = 6 rows either side), so locked back onto its lines.
  ASSERT_LE(1 / z, 6.0) << "one screen row is more than 6 image rows at zoom " << zoom_;
  ASSERT_GT(2 / z, 6.0) << "two screen rows are within 6 image rows at zoom " << zoom_;
  ASSERT_LT(2 / z, 14.0) << "two screen rows reach the next line at zoom " << zoom_;
  ASSERT_TRUE(Drag(1000, middle, {{1000, middle + 1 / z}}, kDragWhole, false, &why)) << why;
  ASSERT_TRUE(Stored(&s));
  ASSERT_EQ(s.nStaves, 2);
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  EXPECT_NEAR(s.staves[0].bottom, kTop0 + kHeight, 2);
  // Two screen rows down are past that reach (and less than half a space):
  // the stave stays where the pointer put it; two rows up again, it is
  // back on its five lines.
  const StaveData on = s.staves[0];
  ASSERT_TRUE(Drag(1000, middle, {{1000, middle + 1 / z}, {1000, middle + 2 / z}}, kDragWhole, false, &why)) << why;
  ASSERT_TRUE(Stored(&s));
  EXPECT_NEAR(s.staves[0].top, on.top + 2 / z, 1.5);
  EXPECT_NEAR(s.staves[0].bottom, on.bottom + 2 / z, 1.5);
  EXPECT_NEAR(s.staves[0].rightTop, on.rightTop + 2 / z, 1.5);
  const double lower = (s.staves[0].top + s.staves[0].bottom) / 2.0;
  ASSERT_TRUE(Drag(1000, lower, {{1000, lower - 1 / z}, {1000, lower - 2 / z}}, kDragWhole, false, &why)) << why;
  ASSERT_TRUE(Stored(&s));
  EXPECT_NEAR(s.staves[0].top, kTop0, 2);
  EXPECT_NEAR(s.staves[0].bottom, kTop0 + kHeight, 2);
  EXPECT_EQ(s.staves[0].lines, 5);

  // Option-click on the blank lower part: a copy of the selected stave
  // with its middle there.
  MoveTo(1200, 1700);
  ASSERT_TRUE(Until([](const std::string&) { return true; }));
  XDo({"keydown", "alt"});
  XDo({"click", "1"});
  XDo({"keyup", "alt"});
  ASSERT_TRUE(StoredUntil(&s, [](const PageDataIn& d) { return d.nStaves == 3; }));
  EXPECT_NEAR((s.staves[2].top + s.staves[2].bottom) / 2.0, 1700, 2 / z + 1);
  EXPECT_EQ(s.staves[2].lines, 5);

  // Keys typed in the scanned window reach the editor: 6 and 5 set the
  // copy's line count, Delete takes it away; each change is stored.
  XDo({"key", "6"});
  EXPECT_TRUE(StoredUntil(&s, [](const PageDataIn& d) { return d.nStaves == 3 && d.staves[2].lines == 6; }));
  XDo({"key", "5"});
  EXPECT_TRUE(StoredUntil(&s, [](const PageDataIn& d) { return d.nStaves == 3 && d.staves[2].lines == 5; }));
  XDo({"key", "Delete"});
  ASSERT_TRUE(StoredUntil(&s, [](const PageDataIn& d) { return d.nStaves == 2; }));
  EXPECT_NEAR(s.staves[1].top, kTop1, 2);
  p_.reset();
}

}  // namespace
