// Ports: which pixels the pen, frames and fills touch, exclusive-or, the
// grey pattern, the clip, 16-bit coordinates, copying and the recorder.
#include "host/Port.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr host::Rgb kWhite = 0xFFFFFF;
constexpr host::Rgb kInk = 0x112233;

// Counts over the whole port, so a pixel inked in the wrong place shows up as well as a missing
// one.
int CountColour(const host::Port& port, host::Rgb colour) {
  int n = 0;
  for (int y = 0; y < port.Height(); ++y) {
    for (int x = 0; x < port.Width(); ++x) n += port.Pixel(x, y) == colour;
  }
  return n;
}

// Every pixel is paper or ink: nothing drawn is anti-aliased.
bool TwoColours(const host::Port& port) {
  for (int y = 0; y < port.Height(); ++y) {
    for (int x = 0; x < port.Width(); ++x) {
      const host::Rgb p = port.Pixel(x, y);
      if (p != kWhite && p != kInk) return false;
    }
  }
  return true;
}

struct ShapeCase {
  const char* what;
  std::function<void(host::Port&)> draw;
  int inked;  // pixels in the ink colour
};

TEST(PortTest, ShapesTouchExactlyTheirPixelsInTheForeColour) {
  // Rectangles leave out their right and bottom edges, while lines include both ends: x from 2 to
  // 12 is 11 pixels, and a 3-pixel pen reaches two further, 13 by 3. The 2-pixel frame is the 10
  // by 8 area less its 6 by 4 inside, 56. The triangle's rows hold 10, 9 and so on down to 1,
  // together 55. Had 100000 wrapped to 16 bits it would be -31072, and the line would run left and
  // ink one pixel instead of 40.
  const ShapeCase cases[] = {
      {"line of a 1-pixel pen covers both ends",
       [](host::Port& p) { p.MoveTo(2, 5); p.LineTo(12, 5); }, 11},
      {"a 3-pixel pen sweeps its square",
       [](host::Port& p) { p.SetPenSize(3); p.MoveTo(2, 5); p.LineTo(12, 5); }, 13 * 3},
      {"diagonal line, one pixel a step",
       [](host::Port& p) { p.MoveTo(0, 0); p.LineTo(9, 9); }, 10},
      {"frame 10 x 8", [](host::Port& p) { p.FrameRect({5, 5, 15, 13}); }, 2 * 10 + 2 * 6},
      {"frame of a 2-pixel pen",
       [](host::Port& p) { p.SetPenSize(2); p.FrameRect({5, 5, 15, 13}); }, 80 - 6 * 4},
      {"paint 10 x 8", [](host::Port& p) { p.PaintRect({5, 5, 15, 13}); }, 80},
      {"empty rectangle", [](host::Port& p) { p.PaintRect({5, 5, 5, 13}); }, 0},
      {"inverted rectangle", [](host::Port& p) { p.FrameRect({15, 5, 5, 13}); }, 0},
      {"clip cuts the fill",
       [](host::Port& p) { p.SetClip({0, 0, 10, 10}); p.PaintRect({5, 5, 15, 13}); }, 25},
      {"triangle: pixel centres inside or on its edges",
       [](host::Port& p) { p.PaintPolygon({{0, 0}, {10, 0}, {0, 10}}); }, 55},
      {"a 16-bit coordinate is clamped, not wrapped",
       [](host::Port& p) { p.MoveTo(0, 3); p.LineTo(100000, 3); }, 40},
      {"a pen wider than the port covers it, at once",
       [](host::Port& p) { p.SetPenSize(100000); p.MoveTo(-5, -5); p.LineTo(30000, 20000); },
       40 * 30},
      {"grey pattern: every other pixel",
       [](host::Port& p) {
         p.SetPenPattern(host::PenPattern::Grey50);
         p.PaintRect({0, 0, 10, 10});
       },
       50},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new port for each case, so that pen size, clip and pattern do not carry over.
    host::Port port(40, 30);
    port.SetForeColour(kInk);
    c.draw(port);
    EXPECT_EQ(CountColour(port, kInk), c.inked);
    EXPECT_TRUE(TwoColours(port));
  }
}

TEST(PortTest, OvalsAreSymmetricAndNotAntiAliased) {
  host::Port port(40, 40);
  port.SetForeColour(kInk);
  port.PaintOval({5, 5, 25, 25});
  EXPECT_TRUE(TwoColours(port));
  for (int y = 5; y < 25; ++y) {
    for (int x = 5; x < 25; ++x) {
      // The box covers pixels 5 to 24, so x mirrors to 29 - x, as 5 + 24 = 29. Being square, it
      // must also look the same with x and y exchanged.
      EXPECT_EQ(port.Pixel(x, y), port.Pixel(29 - x, y)) << x << "," << y;
      EXPECT_EQ(port.Pixel(x, y), port.Pixel(y, x)) << x << "," << y;
    }
  }
  EXPECT_EQ(port.Pixel(15, 15), kInk);
  EXPECT_EQ(port.Pixel(5, 5), kWhite);
  host::Port ring(40, 40);
  ring.SetForeColour(kInk);
  ring.FrameOval({5, 5, 25, 25});
  EXPECT_EQ(ring.Pixel(15, 15), kWhite);
  // The middle of the left edge, which the 1-pixel ring has to touch.
  EXPECT_EQ(ring.Pixel(5, 15), kInk);
  EXPECT_TRUE(TwoColours(ring));
}

TEST(PortTest, ExclusiveOrTwiceRestoresAndTurnsOneColourIntoAnother) {
  host::Port port(30, 30);
  port.SetForeColour(0x00FF00);
  port.PaintRect({0, 0, 30, 10});
  // fore = green ^ red: green becomes red, white becomes its inverse mix.
  port.SetPenMode(host::PenMode::Xor);
  // The ink is 0xFFFF00. Over green it gives 0xFF0000, over white 0x0000FF.
  port.SetForeColour(0x00FF00 ^ 0xFF0000);
  port.SetPenSize(4);
  // Drawn twice unchanged. Each call must flip a pixel once, however often the 4-pixel pen passes
  // over it along the line, or flips could cancel within one call.
  auto draw = [&port] {
    port.MoveTo(2, 2);
    port.LineTo(20, 17);
    port.FrameRect({1, 1, 29, 29});
    port.PaintOval({8, 8, 20, 20});
  };
  draw();
  // The frame's 4-pixel band ends before x 9 and y 7, and the oval starts at 8, 8.
  EXPECT_EQ(port.Pixel(9, 7), 0xFF0000u);  // under the line only
  draw();
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The second pass has to bring back both grounds: green in rows 0 to 9, white below.
      ASSERT_EQ(port.Pixel(x, y), y < 10 ? 0x00FF00u : kWhite) << x << "," << y;
    }
  }
}

TEST(PortTest, CopyClipsBothSidesAndMayOverlap) {
  host::Port from(10, 10);
  from.SetForeColour(kInk);
  from.PaintRect({0, 0, 2, 2});
  host::Port to(10, 10);
  // Cutting the source at 0 has to move the target by the same 5 pixels, from 7 to 12. Without
  // that shift the ink would land at 7, 7.
  to.CopyFrom(from, {-5, -5, 5, 5}, 7, 7);  // from's (0, 0) lands at (12, 12): off the port
  EXPECT_EQ(CountColour(to, kInk), 0);
  // Only columns and rows 8 and 9 are on the port, just enough for the 2 by 2 ink.
  to.CopyFrom(from, {0, 0, 5, 5}, 8, 8);
  EXPECT_EQ(CountColour(to, kInk), 4);
  // Only the source pixel (8, 8) lands on the port, at (9, 9), which is itself part of the source.
  to.CopyFrom(to, {8, 8, 10, 10}, 9, 9);  // onto itself, overlapping
  EXPECT_EQ(to.Pixel(9, 9), kInk);
  EXPECT_EQ(to.Pixel(8, 8), kInk);
}

TEST(PortTest, RecorderLinesQuoteTextAndControlCodes) {
  host::DrawCall shape;
  shape.op = "GFX_Rectangle";
  shape.coords = {10, -20, -5, 8, 0};
  shape.colour = 0xDD0000;
  host::DrawCall text;
  text.op = "Font_TextOut";
  text.coords = {3, 4};
  text.font = "Nimbus Roman";
  text.size = 14;
  text.style = 1;
  // A quote, a backslash and a control code: the first two get a backslash before them, the last
  // is written as \x01, so a call stays on one line.
  text.text = "a\"b\\c\x01";
  text.hasText = true;
  host::DrawRecorder recorder;
  recorder.Record(shape);
  recorder.Record(text);
  // The shape leaves hasText unset, and its line carries no font or text fields. The text call
  // sets no colour and shows #000000.
  EXPECT_EQ(recorder.Text(),
            "GFX_Rectangle 10 -20 -5 8 0 #dd0000\n"
            "Font_TextOut 3 4 #000000 font=\"Nimbus Roman\" size=14 style=1 "
            "text=\"a\\\"b\\\\c\\x01\"\n");
}

}  // namespace
