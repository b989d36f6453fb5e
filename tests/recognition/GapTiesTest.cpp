// Short ties between two close chords, found in the gap between their heads
// on small drawn staves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "reading/PageRecords.h"
#include "recognition/GapTies.h"

namespace {

constexpr int kWidth = 320, kRows = 200, kRowBytes = kWidth / 8, kGap = 20;
constexpr int kTop = 40;  // top line row; lines every kGap rows, 3 rows thick

struct Page {
  std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kRowBytes) * kRows);
  std::vector<note> notes;
  std::vector<slurtie> curves = std::vector<slurtie>(16);
  int curveCount = 0;
  stave st{};

  Page() {
    st.xst = 0, st.xen = kWidth, st.y1 = kTop, st.y2 = kTop + 4 * kGap, st.nlines = 5, st.thick = 3;
    for (int l = 0; l < 5; ++l)
      for (int x = 0; x < kWidth; ++x)
        for (int t = -1; t <= 1; ++t) Set(x, kTop + l * kGap + t);
  }
  void Set(int x, int y) { bits[size_t(y) * kRowBytes + size_t(x >> 3)] |= uint8_t(1 << (x & 7)); }
  void Block(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y);
  }
  // A head at position `pos` (16 the middle line, two a spacing) from column x.
  void Head(int x, int pos) {
    const int row = kTop + 2 * kGap - (pos - 16) * kGap / 2;
    note n{};
    n.x1 = int16_t(x), n.x2 = int16_t(x + 27), n.y1 = int16_t(row - 10), n.y2 = int16_t(row + 10);
    n.pos = int16_t(pos);
    notes.push_back(n);
    Block(x, row - 9, x + 27, row + 9);
  }
  // A flat arc two rows thick from x0 to x1 whose middle rises `bulge` rows
  // above row y at its ends.
  void Arc(int x0, int x1, int y, int bulge) {
    for (int x = x0; x <= x1; ++x) {
      const int mid = (x0 + x1) / 2, half = std::max(1, (x1 - x0) / 2);
      const int r = y - bulge + bulge * (x - mid) * (x - mid) / (half * half);
      Set(x, r), Set(x, r + 1);
    }
  }
  int Find() {
    return FindGapTies(bits.data(), kRowBytes, kRows - 1, st, kGap, 0, notes.data(), int(notes.size()),
                       curves.data(), &curveCount);
  }
};

int Links(const note& n, int16_t code) {
  int c = 0;
  for (int i = 0; i < n.nItems; ++i) c += n.items[i].code == code;
  return c;
}

// Two chords of heads on the middle line and a space below the top line,
// a spacing apart; ties drawn in the spaces.
Page Chords(int second = 148) {
  Page p;
  p.Head(100, 16), p.Head(100, 19), p.Head(second, 16), p.Head(second, 19);
  return p;
}

TEST(GapTies, ATieInTheGapJoinsTheTwoChordsOnce) {
  Page p = Chords();
  p.Arc(132, 143, 74, 2);  // above the middle line's heads
  p.Arc(132, 143, 52, 2);  // in the top space, for the upper heads
  EXPECT_EQ(p.Find(), 1);
  ASSERT_EQ(p.curveCount, 1);
  const slurtie& s = p.curves[0];
  EXPECT_GE(s.x1, 132);
  EXPECT_LE(s.x2, 143);
  EXPECT_NE(s.centre, 255);
  int starts = 0, ends = 0;
  for (size_t i = 0; i < p.notes.size(); ++i) {
    (p.notes[i].x1 == 100 ? starts : ends) += Links(p.notes[i], p.notes[i].x1 == 100 ? kItemSlurStart : kItemSlurEnd);
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  // Found again, the pair is already joined.
  EXPECT_EQ(p.Find(), 0);
}

TEST(GapTies, NoTieWithoutThinInkOffTheLines) {
  struct Case {
    const char* what;
    int second;
    void (*draw)(Page&);
  } cases[] = {
      {"stave lines only", 148, [](Page&) {}},
      {"a dot, not a thin line", 148, [](Page& p) { p.Block(132, 66, 141, 75); }},
      {"a tie where the chords are three spacings apart", 208, [](Page& p) { p.Arc(132, 203, 74, 3); }},
      {"a steep stroke", 148,
       [](Page& p) {
         for (int x = 132; x <= 141; ++x) p.Set(x, 66 + 3 * (x - 132)), p.Set(x, 67 + 3 * (x - 132));
       }},
  };
  for (const Case& c : cases) {
    Page p = Chords(c.second);
    c.draw(p);
    EXPECT_EQ(p.Find(), 0) << c.what;
    EXPECT_EQ(p.curveCount, 0) << c.what;
  }
  // A band cut by the image's last row reads nothing beyond it.
  Page cut = Chords();
  EXPECT_EQ(FindGapTies(cut.bits.data(), kRowBytes, 70, cut.st, kGap, 0, cut.notes.data(), int(cut.notes.size()),
                        cut.curves.data(), &cut.curveCount),
            0);
  // Tablature numbers stand on their lines: their strokes are no ties.
  Page tab = Chords();
  tab.st.kind = 1;
  tab.Arc(132, 143, 74, 2);
  EXPECT_EQ(tab.Find(), 0);
}

TEST(GapTies, AHeadBetweenOrAnotherPositionIsNoPair) {
  Page p;
  p.Head(100, 16), p.Head(148, 17);  // not the same note
  p.Arc(132, 143, 74, 2);
  EXPECT_EQ(p.Find(), 0);
  Page q;
  q.Head(100, 16), q.Head(160, 16), q.Head(130, 12);  // a head of another chord between
  q.Arc(132, 155, 74, 2);
  EXPECT_EQ(q.Find(), 0);
}

}  // namespace
