// Ledger lines: what counts as one, the cascade outward, their points in
// the index, and erasing one past a stem.
#include <vector>

#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

// Draws a stave and short strokes on a bitmap, then checks which strokes the search takes as
// ledger lines, in what order, and what removing or erasing one leaves behind. The stave model is
// written by hand from the same constants as the drawing, so finding staves plays no part in the
// results. Staves, ledger lines and index points outlive a call, so tests that loop over pages
// tidy the engine before a new one. Column ranges include their left end and exclude their right.
constexpr int kTop = 100;    // top line of the stave
constexpr int kSpace = 12;   // spacing, pixels
constexpr int kWidth = 640;

class Findledg : public VardenTest {
 protected:
  void TearDown() override {
    TidyEngineFrame();
    VardenTest::TearDown();
  }
  // One stave of `lines` lines from column 40 to 600 on `bits`, given to
  // the engine with the point index started.
  void Prepare(PageBits& bits, int lines = 5) {
    // Strokes a test wants searched are drawn on `bits` before this call, because the page is
    // handed to the engine here.
    for (int k = 0; k < lines; ++k) bits.hline(kTop + kSpace * k, 40, 600);
    // A failed ASSERT in a helper leaves only the helper; the test that called it runs on.
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = lines;
    m->left = 40;
    m->right = 600;
    // Spacing, thickness and row positions are in 1/1024 pixel, while left and right are whole
    // columns.
    m->spacing = kSpace * 1024;
    m->thickness = 1024;
    // Rows are filled for the full page width, not just for columns 40 to 600 where the lines are
    // drawn.
    for (int k = 0; k < lines; ++k)
      for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (kTop + kSpace * k) * 1024;
    keepnewstavelinemodel();
    findscal_setdominant(kSpace * 1024);
    findscal_setmaximum(kSpace * 1024);
    lnheadpt_init();
  }
  static int Bottom() { return kTop + 4 * kSpace; }
  // One ledger line as reported; p counts half spacings from the middle line, positive downward.
  // With the middle line at row 124, row 160 gives (160 - 124) / 6 = 6.
  struct found {
    int row, left, right, p;
    bool operator==(const found& o) const { return row == o.row && left == o.left && right == o.right && p == o.p; }
  };
  // Collects the lines in the order they were found, so comparing the result also tests that
  // order. On the way it checks that both row getters agree and that the cost is 500 whatever the
  // width.
  static std::vector<found> Lines() {
    std::vector<found> out;
    for (int i = 0; i < findledg_nofllines(); ++i) {
      int row, stave, p;
      findledg_getllinevertposn(i, &row, &stave, &p);
      EXPECT_EQ(stave, 0);
      EXPECT_EQ(findledg_getrposn(i), row);
      EXPECT_EQ(findledg_getcomparablecost(i), 500);
      out.push_back({row, findledg_getleftposn(i), findledg_getrightposn(i), p});
    }
    return out;
  }
};

TEST_F(Findledg, RunsAtLeastASpacingLongAreLinesOnFiveLineStavesOnly) {
  struct {
    int lines, length, thickness, count;
  } cases[] = {
      {5, kSpace - 1, 1, 0},  // one pixel short
      {5, kSpace, 1, 1},
      {5, 20, 2, 1},  // two rows: runs on four offsets, one cluster
      {4, 20, 1, 0},
      {6, 20, 1, 0},
  };
  for (auto& c : cases) {
    TidyEngineFrame();
    PageBits bits(kWidth, 300);
    // One spacing below the bottom line for any number of lines: row 160 for five, 148 for four,
    // 172 for six.
    int row = kTop + kSpace * (c.lines - 1) + kSpace;
    for (int t = 0; t < c.thickness; ++t) bits.hline(row + t, 300, 300 + c.length);
    Prepare(bits, c.lines);
    findledg_find();
    EXPECT_EQ(findledg_nofllines(), c.count) << c.lines << " lines, length " << c.length;
    // Two points a line, one for either end; a rejected stroke must leave none.
    EXPECT_EQ(lnheadpt_nofpoints(), 2 * c.count);
    if (c.count == 1) {
      // For a stroke two rows thick either row is accepted.
      EXPECT_GE(findledg_getrposn(0), row);
      EXPECT_LE(findledg_getrposn(0), row + c.thickness - 1);
      EXPECT_EQ(findledg_getleftposn(0), 300);
      EXPECT_EQ(findledg_getrightposn(0), 300 + c.length);
    }
  }
}

TEST_F(Findledg, LinesFurtherOutAreFoundStepByStepOnBothSides) {
  PageBits bits(kWidth, 300);
  for (int n = 1; n <= 3; ++n) bits.hline(Bottom() + n * kSpace, 300, 320);
  bits.hline(Bottom() + 4 * kSpace, 298, 322);  // widened by up to 13 % a side: still found
  bits.hline(kTop - kSpace, 400, 420);
  bits.hline(kTop - 3 * kSpace, 400, 420);  // no line at -8 before it: not reached
  Prepare(bits);
  findledg_find();
  // The search goes outward a step at a time, taking both sides before the next step: 6, -6, then
  // 8, 10, 12. The stroke at row 64 would be -10, but nothing at -8 leads to it.
  std::vector<found> want = {{Bottom() + kSpace, 300, 320, 6},
                             {kTop - kSpace, 400, 420, -6},
                             {Bottom() + 2 * kSpace, 300, 320, 8},
                             {Bottom() + 3 * kSpace, 300, 320, 10},
                             {Bottom() + 4 * kSpace, 298, 322, 12}};
  EXPECT_EQ(Lines(), want);
  int32_t* list = nullptr;
  EXPECT_EQ(lnheadpt_search(3, 320, Bottom() + 2 * kSpace, 321, Bottom() + 2 * kSpace + 1, &list), 1);
  // The index answers with the line's place in the list: 2 is the third one found, at position 8.
  EXPECT_EQ(list[0], 2);
  heapmem_free(reinterpret_cast<void**>(&list));
  // Removing takes the line's points out of the index but leaves the list as it is, so later
  // indices do not shift.
  findledg_remove(2);
  EXPECT_EQ(lnheadpt_search(3, 320, Bottom() + 2 * kSpace, 321, Bottom() + 2 * kSpace + 1, &list), 0);
  heapmem_free(reinterpret_cast<void**>(&list));
  EXPECT_EQ(findledg_getrposn(2), Bottom() + 2 * kSpace);  // the record stays

  // A second search replaces the list.
  findledg_find();
  EXPECT_EQ(findledg_nofllines(), 5);
}

TEST_F(Findledg, ALineReachingTheLastColumnEntersItsEndOnThePage) {
  PageBits bits(kWidth, 300);
  // Covers columns 610 to 639, wholly to the right of the stave that Prepare models, which ends at
  // 600.
  bits.hline(Bottom() + kSpace, kWidth - 30, kWidth);
  Prepare(bits);
  // The stave reaches the page's edge too.
  findstav_tidyup();
  stavelinemodel* m = newstavelinemodel();
  initlinemodelhiresposns(m);
  m->noflines = 5;
  m->left = 40;
  m->right = kWidth;
  m->spacing = kSpace * 1024;
  m->thickness = 1024;
  for (int k = 0; k < 5; ++k)
    for (int c = 0; c < kWidth; ++c) m->rposns[k][c] = (kTop + kSpace * k) * 1024;
  keepnewstavelinemodel();
  findledg_find();
  ASSERT_EQ(findledg_nofllines(), 1);
  // The right end is exclusive, so it is 640, a column the page does not have. The search below
  // covers column 639 alone and must still find the end point there.
  EXPECT_EQ(findledg_getrightposn(0), kWidth);
  int32_t* list = nullptr;
  EXPECT_EQ(lnheadpt_search(3, kWidth - 1, 0, kWidth, 300, &list), 1);
  heapmem_free(reinterpret_cast<void**>(&list));
}

TEST_F(Findledg, ErasingKeepsAStemWhereItGoesOn) {
  PageBits bits(kWidth, 300);
  int row = Bottom() + kSpace;
  bits.hline(row, 300, 330);
  bits.vline(310, row - 30, row + 1);  // a stem from above ending on the line
  bits.vline(320, row, row + 25);      // one going on downward
  Prepare(bits);
  findledg_find();
  ASSERT_EQ(findledg_nofllines(), 1);
  findledg_eraselline(0);
  // The line's own row is cleared across its full length, the two stem columns included; the stems
  // keep only their rows above or below it.
  EXPECT_EQ(onebpp_blackinrow(row, 300, 330), 0);
  // Rows 130 to 159 of the upper stem, all 30 still black.
  EXPECT_EQ(onebpp_blackincol(310, row - 30, row), 30);
  EXPECT_EQ(onebpp_blackincol(320, row + 1, row + 25), 24);
}

TEST_F(Findledg, IndicesOutsideTheListAreFailedChecks) {
  PageBits bits(kWidth, 300);
  Prepare(bits);
  findledg_find();
  // With an empty list even index 0 is out of range, which the checks below rely on.
  EXPECT_EQ(findledg_nofllines(), 0);
  EXPECT_TRUE(FailsCheck([] { findledg_getrposn(0); }));
  EXPECT_TRUE(FailsCheck([] { findledg_remove(-1); }));
  EXPECT_TRUE(FailsCheck([] { findledg_eraselline(0); }));
}

}  // namespace

namespace {

// Staves touching the page's edges, at the smallest and largest spacings:
// both finders give defined results and read nothing outside the image.
TEST_F(Findledg, StavesAtThePageEdgesReadNothingOutside) {
  for (int space : {8, 69}) {
    for (bool attop : {true, false}) {
      TidyEngineFrame();
      // The page is only half a spacing higher than the stave: at spacing 8 it has 37 rows for a
      // stave of 33. Neither side has room for a full spacing, so looking for ledger lines there
      // leads past the image.
      int w = 400, h = 4 * space + 1 + space / 2;
      int top = attop ? 0 : h - 4 * space - 1;
      PageBits bits(w, h);
      for (int k = 0; k < 5; ++k) bits.hline(top + space * k, 0, w);
      // Barlines in the very first and last columns, so that the barline search also works against
      // the page's sides.
      bits.vline(0, top, top + 4 * space + 1);
      bits.vline(w - 1, top, top + 4 * space + 1);
      int ledger = attop ? top + 5 * space : top - space;
      if (ledger >= 0 && ledger < h) bits.hline(ledger, w - 2 * space, w);
      ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), w, h, 0), nullptr);
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 0;
      m->right = w;
      m->spacing = space * 1024;
      m->thickness = 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < w; ++c) m->rposns[k][c] = (top + space * k) * 1024;
      keepnewstavelinemodel();
      findscal_setdominant(space * 1024);
      findscal_setmaximum(space * 1024);
      lnheadpt_init();
      findledg_find();
      findbarl_find();
      // Checked before and again after erasing, so a failed check can be traced to the searches or
      // to the erasing.
      EXPECT_EQ(g_failedChecks, 0) << space << (attop ? " top" : " bottom");
      for (int i = 0; i < findledg_nofllines(); ++i) findledg_eraselline(i);
      EXPECT_EQ(g_failedChecks, 0);
      EXPECT_GE(findbarl_count(), 1) << space;
    }
  }
}

}  // namespace
