// The stave editor in the running program on an X server with a window
// manager: a page opened with reading off is shown by a click on its
// thumbnail, and xdotool draws new staves on it, drags a stave's end
// handles and the whole stave, Option-clicks a copy and types 5, 6 and
// Delete in the scanned window. Each change is read back from the page
// store; the selected stave's handles and label match their golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
  ASSERT_TRUE(onx::FindWindow(".*", &pane, 260)) << "the pane, by its width";
  onx::ShowFirstScan(pane);
  std::string id;
  ASSERT_TRUE(onx::FindWindow("p1.tif .*", &scan_, 0, &id)) << "the scanned window";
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
