#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pagegen/lib/Bitmap.h"
#include "recognition/Appenditures.h"
#include "recognition/Dots.h"

namespace {

ItemImage ViewOf(const pagegen::Bitmap& b) {
  ItemImage v;
  v.bits = b.data();
  v.words = b.words - 1;
  v.width = b.words * 32;
  v.height = b.height;
  return v;
}

note Head(int x1, int pos, int type = 5, int stave = 0) {
  note n{};
  n.x1 = int16_t(x1);
  n.x2 = int16_t(x1 + 12);
  n.pos = int16_t(pos);
  n.y1 = int16_t(200 - pos * 5);
  n.y2 = int16_t(n.y1 + 10);
  n.type = type;
  n.stave = int16_t(stave);
  n.gap = 10;
  return n;
}

TEST(Items, MaxAndMinTies) {
  EXPECT_EQ(Max(3, 2), 3);
  EXPECT_EQ(Min(3, 2), 2);
  EXPECT_EQ(Max(2, 2), 2);
  // Equal floats: Max gives its first argument, Min its second.
  EXPECT_TRUE(std::signbit(Max(-0.0f, 0.0f)));
  EXPECT_FALSE(std::signbit(Min(-0.0f, 0.0f)));
  EXPECT_FALSE(std::signbit(Max(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(Min(0.0f, -0.0f)));
}

// Area columns 20..39, rows 10..39; widest 8, tallest 10, shift 2.
TEST(Items, OneDotInAnArea) {
  const struct {
    const char* what;
    int x0, y0, x1, y1;  // an ink block (inclusive)
    bool dot;
  } cases[] = {
      {"a round blob in the middle", 24, 20, 29, 25, true},
      {"touching the area's left column", 20, 20, 25, 25, false},
      {"filling the area's right part", 30, 20, 39, 25, false},
      {"a stub in the area's last columns", 37, 24, 39, 25, false},
      {"a round blob just clear of the right", 32, 20, 37, 25, true},
      {"too tall", 24, 14, 29, 28, false},
      {"a single row", 24, 24, 29, 24, false},
      {"no blank row below it", 24, 30, 29, 39, false},
  };
  for (const auto& c : cases) {
    pagegen::Bitmap b(64, 50);
    b.fill(c.y0, c.x0, c.y1 + 1, c.x1 + 1);
    int left = 0, right = 0;
    EXPECT_EQ(DotinArea(ViewOf(b), 20, 10, 39, 39, 8, 10, 2, left, right), c.dot) << c.what;
    if (c.dot) {
      EXPECT_EQ(left, c.x0) << c.what;
      EXPECT_EQ(right, c.x1) << c.what;
    }
  }
  // A flag's end reaching in from the area's top is no dot; the dot below it is.
  pagegen::Bitmap b(64, 50);
  b.fill(10, 24, 15, 27);
  b.fill(22, 24, 27, 30);
  int left = 0, right = 0;
  EXPECT_TRUE(DotinArea(ViewOf(b), 20, 10, 39, 39, 8, 10, 2, left, right));
  EXPECT_EQ(left, 24);
  EXPECT_EQ(right, 29);
}

TEST(Items, ChordsShareTheirDots) {
  const struct {
    int d0, d1, d2, want;
  } cases[] = {{1, 1, 0, 1}, {1, 0, 0, 0}, {2, 2, 1, 2}, {0, 0, 0, 0}};
  stave st{};
  st.xst = 0;
  st.xen = 400;
  st.y1 = 100;
  st.y2 = 140;
  st.nlines = 5;
  st.ingroup = 1;
  for (const auto& c : cases) {
    std::vector<note> notes(4);
    const int d[3] = {c.d0, c.d1, c.d2};
    for (int k = 0; k < 3; ++k) {
      notes[k] = Head(100, 14 + 2 * k);
      notes[k].tailLen[1] = 3;  // one up-right stem
      notes[k].dots = int16_t(d[k]);
    }
    notes[3] = Head(200, 16);  // another chord keeps its dot
    notes[3].dots = 1;
    int count = 4;
    APequalisechords(notes.data(), &count, &st, 1, 0, true);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(notes[k].dots, c.want) << c.d0 << c.d1 << c.d2;
    EXPECT_EQ(notes[3].dots, 1);
  }
}

TEST(Items, NeighboursBoundTheSearchBoxes) {
  // restricttoNote: a stemmed quaver one step away left of the note.
  std::vector<note> notes(2);
  notes[0] = Head(100, 16);
  notes[1] = Head(60, 17, 4);
  notes[1].tailRight = 1;
  notes[1].tailLen[1] = 4;
  int count = 2, left = 40, right = 98;
  restricttoNote(&left, &right, 0, notes.data(), &count, 5.0f);
  EXPECT_EQ(left, 72 + 10);  // two half gaps past its edge: its flag
  // An unbeamed up-stemmed quaver far below the note: its flag still rises
  // beside the note; a crotchet's bare stem or one far above does not.
  struct {
    int type, pos, want;
  } below[] = {{4, 10, 82}, {5, 10, 40}, {4, 24, 40}};
  for (const auto& c : below) {
    notes[1] = Head(60, c.pos, c.type);
    notes[1].tailRight = 1;
    notes[1].tailLen[1] = 4;
    left = 40, right = 98;
    restricttoNote(&left, &right, 0, notes.data(), &count, 5.0f);
    EXPECT_EQ(left, c.want) << "type " << c.type << " at " << c.pos;
  }
  // restricttoNoteN: the next head within two steps ends the dot area.
  notes[1] = Head(130, 18);
  right = 150;
  restricttoNoteN(&right, 0, 0, 0, notes.data(), &count, 5.0f);
  EXPECT_EQ(right, 130);
  // ... but not a head three steps away.
  notes[1] = Head(130, 19);
  right = 150;
  restricttoNoteN(&right, 0, 0, 0, notes.data(), &count, 5.0f);
  EXPECT_EQ(right, 150);
  // findotherstartx: the right edge of a displaced mate, or -1.
  notes[1] = Head(110, 17);
  EXPECT_EQ(findotherstartx(notes.data(), &count, 0), 122);
  EXPECT_EQ(notes[0].isHighest, 1);
  notes[1].type = 6;
  EXPECT_EQ(findotherstartx(notes.data(), &count, 0), -1);
}

}  // namespace
