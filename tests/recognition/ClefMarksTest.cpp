// The octave mark below or above a clef, read from small drawn pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "recognition/ClefMarks.h"

namespace {

constexpr int kGap = 20;
constexpr int kLine = 40;  // the stave's outer line, the scan starts below it
constexpr int kX1 = 20, kX2 = 70;

struct Page {
  int w = 120, h = 160;
  std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(16) * 160, 0);
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) bits[size_t(y) * 16 + x / 8] |= uint8_t(1 << (x % 8));
  }
  void Box(int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) Set(x, y);
  }
  void Clear(int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) bits[size_t(y) * 16 + x / 8] &= uint8_t(~(1 << (x % 8)));
  }
  // An outline ellipse two pixels thick.
  void Ring(int cx, int cy, int rx, int ry) {
    for (int y = cy - ry; y <= cy + ry; ++y)
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const double d = std::hypot(double(x - cx) / rx, double(y - cy) / ry);
        if (d <= 1.0 && d >= 0.68) Set(x, y);
      }
  }
  // A small eight whose top is at row `top`: two rings, 20 px tall in all.
  void Eight(int cx, int top) {
    Ring(cx, top + 5, 6, 5);
    Ring(cx, top + 14, 7, 6);
  }
  // A treble clef's tail: a stem from the line down 24 px into a ball.
  void Tail() {
    Box(50, kLine, 54, kLine + 18);
    Box(36, kLine + 14, 52, kLine + 24);
  }
  // An eight whose hairlines a thinned or blurred print lost: its thick
  // spine from upper left to lower right and two flecks, 18 px tall.
  void FaintEight(int cx, int top) {
    for (int k = 0; k < 18; ++k) Box(cx - 6 + k * 2 / 3, top + k, cx - 2 + k * 2 / 3, top + k + 1);
    Box(cx + 5, top + 1, cx + 6, top + 5);
    Box(cx - 7, top + 12, cx - 6, top + 16);
  }
  PageBits Image() const { return {bits.data(), 16, w, h}; }
};

TEST(ClefMarks, AFigureEightBelowOrAboveTheClef) {
  struct Case {
    const char* what;
    void (*draw)(Page&);
    bool up, want;
  } cases[] = {
      {"an eight apart from the tail", [](Page& p) { p.Tail(), p.Eight(45, kLine + 30); }, false, true},
      {"an eight touching the tail", [](Page& p) { p.Tail(), p.Eight(45, kLine + 24); }, false, true},
      {"an eight below a clef that ends inside the stave", [](Page& p) { p.Eight(45, kLine + 6); }, false, true},
      {"an eight above", [](Page& p) { p.Box(50, kLine - 12, 54, kLine + 1), p.Eight(50, kLine - 36); }, true, true},
      {"a blurred eight on the tail, its lower loop open",
       [](Page& p) { p.Tail(), p.Eight(45, kLine + 24), p.Clear(30, kLine + 42, 60, kLine + 46); }, false, true},
      {"a thinned eight apart from the tail", [](Page& p) { p.Tail(), p.FaintEight(45, kLine + 30); }, false, true},
      {"a thinned eight with a word running on beside it",
       [](Page& p) { p.Tail(), p.FaintEight(45, kLine + 30), p.Box(80, kLine + 34, 90, kLine + 44); }, false, false},
      {"a tail as long without a hole", [](Page& p) { p.Tail(), p.Box(42, kLine + 24, 48, kLine + 44); }, false,
       false},
      {"the tail alone", [](Page& p) { p.Tail(); }, false, false},
      {"a filled blob", [](Page& p) { p.Tail(), p.Box(38, kLine + 30, 52, kLine + 50); }, false, false},
      {"a single ring", [](Page& p) { p.Tail(), p.Ring(45, kLine + 40, 7, 9); }, false, false},
      {"two rings side by side", [](Page& p) { p.Ring(36, kLine + 36, 6, 6), p.Ring(52, kLine + 36, 6, 6); }, false,
       false},
      {"an eight beside other ink", [](Page& p) { p.Tail(), p.Eight(45, kLine + 30), p.Box(57, kLine + 32, 61, kLine + 48); },
       false, false},
      {"an eight too big", [](Page& p) { p.Ring(45, kLine + 20, 12, 10), p.Ring(45, kLine + 40, 12, 10); }, false,
       false},
  };
  for (const Case& c : cases) {
    Page p;
    c.draw(p);
    const bool got = c.up ? ClefOctaveMarkIn(p.Image(), kX1, kX2, kLine - 1, -1, kGap)
                          : ClefOctaveMarkIn(p.Image(), kX1, kX2, kLine, p.h, kGap);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// A mark cut by the end of the search (the next stave) is not read.
TEST(ClefMarks, AMarkCutByTheLimitIsNotRead) {
  Page p;
  p.Tail();
  p.Eight(45, kLine + 30);
  EXPECT_TRUE(ClefOctaveMarkIn(p.Image(), kX1, kX2, kLine, kLine + 52, kGap));
  EXPECT_FALSE(ClefOctaveMarkIn(p.Image(), kX1, kX2, kLine, kLine + 45, kGap));
}

}  // namespace
