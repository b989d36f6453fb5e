// Deskew on engraved pages with known rotation (tools/engrave/make-pages
// --sample, made at build time: LilyPond pages at 200 and 300 dpi, straight
// and rotated, degraded; and pages with nothing to straighten by), on pages
// drawn here, and the fast paths of the rotation against the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PageTools.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

using namespace imageinput;
namespace fs = std::filesystem;

namespace {

struct Quiet {
  Quiet() { ProgressRecord().quiet = true; }
} quiet;

// The value of "key" in a flat JSON object.
std::string Field(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\": ";
  size_t p = json.find(k);
  if (p == std::string::npos) return "";
  p += k.size();
  if (json[p] == '"') return json.substr(p + 1, json.find('"', p + 1) - p - 1);
  size_t e = p;
  while (e < json.size() && json[e] != ',' && json[e] != '}') ++e;
  return json.substr(p, e - p);
}

// A page image file loaded as the program loads it; levels 0 on failure.
PreprocessState Load(const fs::path& path, int* levels) {
  PreprocessState st;
  *levels = 0;
  char16_t in[1024];
  if (!File_ProgramPath(path.string(), in, 1024)) return st;
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false)) return st;
  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, in) || !st.scannedgreyArea.Adopt(std::move(block))) return st;
  st.openScan.dpi = dpi;
  *levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_8BPP ? 256 : 0;
  return st;
}

TEST(DeskewTest, EngravedPagesComeOutStraight) {
  // Straight pages stay unrotated (under 0.05 degrees), rotated ones are
  // straightened to within 0.1 degrees, only the page lying on its side is
  // given a quarter turn, and
  // the pages with nothing to straighten by (all black, one line, text
  // only) go through whole, neither rotated nor turned.
  int pages = 0, straight = 0, rotated = 0, bad = 0, onSide = 0;
  for (const auto& e : fs::directory_iterator(TM_ENGRAVED_SAMPLE)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream f(e.path());
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string truth = ss.str();
    const double angle = std::stod(Field(truth, "angle"));
    fs::path tif = e.path();
    tif.replace_extension(".tif");
    const std::string name = tif.filename().string();
    int levels = 0;
    PreprocessState st = Load(tif, &levels);
    ASSERT_EQ(levels, std::stoi(Field(truth, "levels"))) << name;
    ASSERT_TRUE(PreProcessImage(st, levels, false)) << name;
    const bool sideways = Field(truth, "turn") == "90";
    EXPECT_EQ(st.result.turned, sideways) << name;
    onSide += sideways;
    if (angle == 0)
      EXPECT_LT(std::abs(st.result.skew), 0.05) << name;
    else
      EXPECT_NEAR(st.result.skew, angle, 0.1) << name;
    ++pages;
    if (Field(truth, "split") == "bad") {
      EXPECT_EQ(st.result.skew, 0) << name;
      ++bad;
    } else {
      ++(angle == 0 ? straight : rotated);
    }
  }
  EXPECT_GE(straight, 2);
  EXPECT_GE(rotated, 2);
  EXPECT_EQ(bad, 3);
  EXPECT_EQ(onSide, 1);
}

// A 1-bit page of `lines` lines 3 pixels thick, 2000 pixels long and 20
// apart, falling to the right by tan(angle).
PageImage Lines(int lines, double angle) {
  PageImage pic = pagetools::Filled(2400, 1200, 1, 0);
  const double t = std::tan(angle * 3.14159265358979323846 / 180);
  for (int n = 0; n < lines; ++n)
    for (int x = 200; x < 2200; ++x) {
      const int y = int(std::lround(400 + 20 * n + (x - 1200) * t));
      for (int k = 0; k < 3; ++k) SetInk(pic.row(y + k), x);
    }
  return pic;
}

TEST(DeskewTest, OnlyStavesGiveAnAngle) {
  // Five evenly spaced lines make a stave and give their angle; one line,
  // three lines or a solid black page give no evidence, so no rotation.
  struct Case { int lines; double angle, expect; } cases[] = {
      {5, 2.3, 2.3}, {5, -0.6, -0.6}, {10, 4.1, 4.1}, {1, 2.3, 0}, {3, -1.5, 0}};
  for (const auto& c : cases) {
    const PageImage pic = Lines(c.lines, c.angle);
    EXPECT_NEAR(SkewOfPicture(pic, 300, 2, 1, false), c.expect, 0.05)
        << c.lines << " lines at " << c.angle;
  }
  EXPECT_EQ(SkewOfPicture(pagetools::Filled(800, 1000, 1, 1), 300, 2, 1, false), 0);
  EXPECT_EQ(SkewOfPicture(pagetools::Filled(800, 1000, 8, 0), 300, 256, 128, false), 0);
  EXPECT_FALSE(IsAtRightAngle(pagetools::Filled(800, 1000, 1, 1), 300, 2, 1));
}

// The rotation as its definition states it, pixel by pixel: the source
// point is stepped along each row from the row's start in 16.16 fixed point
// and interpolated with 8-bit weights; points and neighbours outside are
// paper.
PageImage PlainRotation(const PageImage& src, double angle, int threshold) {
  const double th = angle * 3.14159265358979323846 / 180, c = std::cos(th), s = std::sin(th);
  const int W = src.width(), H = src.height();
  const int W2 = std::max(1, std::abs(int(W * c)) + std::abs(int((H + 1) * s)));
  const int H2 = std::max(1, std::abs(int(W * s)) + std::abs(int((H + 1) * c)));
  const double x0 = th > 0 ? W * s * s : H * s * c, y0 = th > 0 ? -W * s * c : H * s * s;
  const bool grey = src.bpp() == 8;
  PageImage out;
  out.Create(W2, H2, 1);
  auto at = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= W || y >= H) return grey ? 255 : 0;
    return grey ? src.row(y)[x] : IsInk(src.row(y), x);
  };
  const int64_t one = 1 << 16, dX = std::llround(c * one), dY = std::llround(s * one);
  for (int i = 0; i < H2; ++i) {
    int64_t X = std::llround((x0 - i * s) * one), Y = std::llround((y0 + i * c) * one);
    for (int j = 0; j < W2; ++j, X += dX, Y += dY) {
      if (X <= -one || Y <= -one || X >= int64_t(W) << 16 || Y >= int64_t(H) << 16) continue;
      const int I = int(X >> 16), J = int(Y >> 16);
      const int fx = int((X & 0xFFFF) >> 8), fy = int((Y & 0xFFFF) >> 8);
      const int64_t v = int64_t(at(I, J) * (256 - fx) + at(I + 1, J) * fx) * (256 - fy) +
                        int64_t(at(I, J + 1) * (256 - fx) + at(I + 1, J + 1) * fx) * fy;
      if (grey ? v < (int64_t(threshold & 255) << 16) : v >= (1 << 15)) SetInk(out.row(i), j);
    }
  }
  return out;
}

TEST(DeskewTest, FastRotationMatchesThePlainOne) {
  // Whole groups and spans of output pixels are decided from bit maps; the
  // result is the same, pixel for pixel, as interpolating every point, at
  // small and large angles, both signs, grey and 1-bit, near a quarter turn.
  const PageImage page = pagetools::ReadPgm(pagetools::PagePath("skew_1.pgm"));
  ASSERT_GE(page.width(), 700);
  ASSERT_GE(page.height(), 500);
  PageImage grey;  // a corner of the page with stave lines, notes and text
  ASSERT_TRUE(grey.Create(603, 397, 8));
  for (int y = 0; y < grey.height(); ++y)
    std::copy(page.row(y + 60) + 50, page.row(y + 60) + 50 + grey.width(), grey.row(y));
  const PageImage bits = pagetools::ToBits(grey);
  for (double angle : {0.07, -0.3, 1.0, -2.6, 7.9, -8.3, 84.0, 89.4, 90.0, 91.2, 97.5}) {
    for (const PageImage* src : {static_cast<const PageImage*>(&grey), &bits}) {
      PageImage copy;
      ASSERT_TRUE(copy.Adopt(src->area()));
      const PageImage want = PlainRotation(*src, angle, 128);
      PageImage got;
      if (src->bpp() == 8) {
        PreprocessState st;
        st.scannedgreyArea.Swap(copy);
        ASSERT_TRUE(RotateGreyImage(st, angle, 128));
        got.Swap(st.openScan.image);
      } else {
        ASSERT_TRUE(RotateBWImage(angle, copy, got));
      }
      EXPECT_TRUE(pagetools::SamePixels(got, want)) << angle << " at " << src->bpp() << " bits";
      EXPECT_TRUE(pagetools::PaddingClear(got));
    }
  }
}

}  // namespace
