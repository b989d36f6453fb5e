// The 1-bit page image: record layout, set-up, queries, copies, 8-bit
// rectangles and the 1-bit BMP loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vertsegs.h"
#include "VardenFixture.h"

// Small pages drawn as rows of '#' and '.' are set up in the engine, and each answer of the page
// routines is compared with a value worked out by hand. Calls without "gen" in their name work on
// one page that the module holds, so a test sets one up through Page, PageBits or the BMP loader
// before it asks about pixels, and onebpp_tidyup drops it. The "gen" calls take the record as an
// argument and need no page. Broken preconditions are expected to fail a check, which FailsCheck
// catches so that the test can go on.
class OnebppTest : public VardenTest {
 protected:
  // Sets up a page from rows of '#' and '.'.
  const char* Page(const std::vector<std::string>& rows, int dotted = 0) {
    // The width comes from the first string, so there must be at least one row, and the others
    // must be no shorter or the loop below reads past their end.
    PageBits p(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c)
        if (rows[r][c] == '#') p.set(r, c);
    // Null means the page was accepted; otherwise the result is a tag such as "Xnovsegs", which is
    // why callers assert on nullptr before using the page.
    return onebpp_tallowmerebmpsetup(p.data(), p.w, p.h, dotted);
  }
};

namespace {
// Builds a little-endian word from four bytes, so the offset need not be aligned. The top byte is
// widened to unsigned first, because 0x80 or more shifted left by 24 as an int would reach the
// sign bit.
uint32_t Word(const std::vector<unsigned char>& rec, int offset) {
  return rec[offset] | (rec[offset + 1] << 8) | (rec[offset + 2] << 16) | (uint32_t(rec[offset + 3]) << 24);
}
}  // namespace

TEST_F(OnebppTest, RecordLayout) {
  // wordsm1 is the number of 32-bit words in a row less one, and lastbit is the place of the last
  // column in its word. Both come from w - 1: for 2480, 2479 / 32 = 77 and 2479 % 32 = 15; width
  // 32 still fits one word, width 33 needs a second.
  struct { int w, h; uint32_t wordsm1, lastbit; } cases[] = {{33, 3, 1, 0}, {32, 2, 0, 31}, {1, 1, 0, 0}, {2480, 5, 77, 15}};
  for (auto c : cases) {
    int64_t bytes = onebpp_memoryforimage(c.w, c.h);
    // The pixels follow a 76-byte header: 33 x 3 takes 3 rows of 2 words, 24 bytes, and so 100 in
    // all.
    EXPECT_EQ(bytes, int64_t(c.h) * (c.wordsm1 + 1) * 4 + 76);
    // The buffer starts as 0xAB, so a checked field that makeblankimage left unwritten would not
    // pass for a zero.
    std::vector<unsigned char> rec(bytes, 0xAB);
    onebpp_makeblankimage(rec.data(), c.w, c.h, "onebpp");
    uint32_t image = static_cast<uint32_t>(bytes - 76);
    EXPECT_EQ(Word(rec, 0), bytes);
    EXPECT_EQ(Word(rec, 4), 1u);
    EXPECT_EQ(Word(rec, 8), 16u);
    // This word is the whole record size again, and the next one is 16 less: 100 and 84 for the 33
    // x 3 case.
    EXPECT_EQ(Word(rec, 12), 76 + image);
    EXPECT_EQ(Word(rec, 16), 60 + image);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&rec[20])), "onebpp");
    // The name field runs from byte 20 to byte 31, and its last byte stays zero even for a short
    // name.
    EXPECT_EQ(rec[31], 0);
    EXPECT_EQ(Word(rec, 32), c.wordsm1);
    EXPECT_EQ(Word(rec, 36), uint32_t(c.h - 1));
    EXPECT_EQ(Word(rec, 44), c.lastbit);
    EXPECT_EQ(Word(rec, 48), 60u);
    EXPECT_EQ(Word(rec, 56), 18u);
    EXPECT_EQ(Word(rec, 60), 0xFFFFFF00u);
    EXPECT_EQ(Word(rec, 68), 0u);
    EXPECT_EQ(rec[76], 0) << "the image is white";
    EXPECT_EQ(onebpp_gen_getwidth(rec.data()), c.w);
    EXPECT_EQ(onebpp_gen_getheight(rec.data()), c.h);
    EXPECT_EQ(onebpp_gen_getnofwordsinrow(rec.data()), int(c.wordsm1 + 1));
  }
  std::vector<unsigned char> rec(onebpp_memoryforimage(8, 1));
  onebpp_makeblankimage(rec.data(), 8, 1, "a-name-longer-than-eleven");
  // Eleven characters are kept and the twelfth byte is the terminator. The explicit length of 12
  // makes the comparison include that zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&rec[20]), 12), std::string("a-name-long\0", 12));
}

TEST_F(OnebppTest, SetUpRefusesPagesWithoutAVerticalRun) {
  struct { const char* what; int w, h; std::vector<std::pair<int, int>> black; } cases[] = {
      {"zero width", 0, 10, {}},
      {"zero height", 10, 0, {}},
      {"white page", 40, 30, {}},
      {"one black pixel", 1, 1, {{0, 0}}},
      {"runs only in the last row", 5, 3, {{2, 0}, {2, 4}}},
  };
  for (auto& c : cases) {
    // PageBits gets at least one row and one column, while the set-up call below still receives
    // the zero size under test.
    PageBits p(c.w > 0 ? c.w : 1, c.h > 0 ? c.h : 1);
    for (auto [r, col] : c.black) p.set(r, col);
    EXPECT_STREQ(onebpp_tallowmerebmpsetup(p.data(), c.w, c.h, 0), "Xnovsegs") << c.what;
    EXPECT_EQ(onebpp_haveimage(), 0) << c.what;
    EXPECT_EQ(vertsegs_numberof(), 0) << c.what;
    // With no page held, reading a pixel answers 0 instead of failing a check.
    EXPECT_EQ(onebpp_getpixel(0, 0), 0);
  }
  EXPECT_EQ(Page({".", "#", "."}), nullptr) << "a one-pixel run above a white row";
  EXPECT_EQ(onebpp_getwidth(), 1);
  EXPECT_EQ(vertsegs_numberof(), 1);
}

TEST_F(OnebppTest, PixelsAndCounts) {
  // Forty columns take two words, so column 32 is the first pixel of the second word. Row 1 holds
  // 3 black pixels and row 2 holds 39, the totals used below.
  ASSERT_EQ(Page({"........................................",
                  ".#..............................#.....#.",
                  ".#######################################",
                  "........................................"}),
            nullptr);
  EXPECT_EQ(onebpp_getnofwordsinrow(), 2);
  EXPECT_EQ(onebpp_getpixel(1, 1), 1);
  EXPECT_EQ(onebpp_getpixel(1, 32), 1);
  // Column 40 still falls inside the row's second word, in its padding, and column 64 lies past
  // both words. Each must read as white.
  for (auto [r, c] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {4, 0}, {0, 40}, {1, 64}})
    EXPECT_EQ(onebpp_getpixel(r, c), 0);
  onebpp_setpixel(4, 0, 1);
  onebpp_setpixel(0, 40, 1);
  onebpp_setpixel(-1, 3, 1);
  EXPECT_EQ(onebpp_blackinrect(-5, -5, 100, 100), 3 + 39) << "setting outside the page changes nothing";
  // Ends are exclusive and ranges are cut to the page: -10..5 on row 2 leaves columns 0 to 4, of
  // which column 0 is white, so 4. An empty or reversed range gives 0, and 0..33 on row 1 has to
  // cross the word boundary to find column 32.
  struct { int row, c0, c1, want; } rows[] = {{2, 0, 40, 39}, {2, -10, 5, 4}, {2, 30, 99, 10}, {2, 5, 5, 0},
                                              {2, 9, 3, 0},   {-1, 0, 40, 0}, {4, 0, 40, 0},  {1, 0, 33, 2}};
  for (auto c : rows) EXPECT_EQ(onebpp_blackinrow(c.row, c.c0, c.c1), c.want) << c.row << ":" << c.c0 << ".." << c.c1;
  struct { int col, r0, r1, want; } cols[] = {{1, 0, 4, 2}, {1, -9, 99, 2}, {1, 2, 2, 0}, {40, 0, 4, 0}, {-1, 0, 4, 0}};
  for (auto c : cols) EXPECT_EQ(onebpp_blackincol(c.col, c.r0, c.r1), c.want);
  // The end is cut to the width, so columns 35 to 39 go and 39 - 5 = 34 remain.
  onebpp_erasehorizline(2, 35, 999);
  EXPECT_EQ(onebpp_blackinrow(2, 0, 40), 34);
  onebpp_erasehorizline(9, 0, 40);  // outside: nothing
  // A row pointer has no harmless answer for a row outside the page, so this call fails its check
  // where getpixel would return 0.
  EXPECT_TRUE(FailsCheck([] { onebpp_getrowptr(4); }));
  EXPECT_TRUE(FailsCheck([] { onebpp_getrowptr(-1); }));
}

TEST_F(OnebppTest, RowAndColumnSearches) {
  // Columns 0..69, rows 0..5.
  ASSERT_EQ(Page({"......................................................................",
                  "..####################################################....############",
                  "......................................................................",
                  "...#..................................................................",
                  "...#..................................................................",
                  "...#.................................................................."}),
            nullptr);
  const int W = 70, H = 6;
  // Row 1 is black in columns 2..53 and 58..69, and column 3 in rows 3..5. Searches to the right
  // or down answer the first place past the run, or the limit if that comes sooner; searches to
  // the left or up answer the run's own first place. A white run that reaches column 0 answers -1
  // to the left, yet upwards one that reaches row 0 answers 0. Starting at column 64, the first of
  // the third word, makes the search continue into the word before it.
  struct { const char* what; int got, want; } cases[] = {
      {"right of black", onebpp_findrightofblack(1, 2, W), 54},
      {"right of black, limit", onebpp_findrightofblack(1, 2, 40), 40},
      {"right of black to the edge", onebpp_findrightofblack(1, 60, W), W},
      {"right of black, limit past the width", onebpp_findrightofblack(1, 60, 500), W},
      {"left of black", onebpp_findleftofblack(1, 50, 0), 2},
      {"left of black, limit", onebpp_findleftofblack(1, 50, 33), 33},
      {"left of black at a word edge", onebpp_findleftofblack(1, 64, 0), 58},
      {"right of white", onebpp_findrightofwhite(1, 55, W), 58},
      {"right of white, limit", onebpp_findrightofwhite(1, 55, 57), 57},
      {"right of white, open", onebpp_findrightofwhite(2, 0, W), W},
      {"left of white", onebpp_findleftofwhite(1, 57, 0), 54},
      {"left of white to column 0", onebpp_findleftofwhite(1, 1, 0), -1},
      {"left of white to a negative limit", onebpp_findleftofwhite(2, 40, -9), -1},
      {"left of white, limit", onebpp_findleftofwhite(2, 40, 7), 7},
      {"top of black", onebpp_findtopofblack(5, 3, 0), 3},
      {"top of black, minrow", onebpp_findtopofblack(5, 3, 4), 4},
      {"bottom of black to the last row", onebpp_findbottomofblack(3, 3, H), H},
      {"bottom of black, limit", onebpp_findbottomofblack(3, 3, 4), 4},
      {"top of white", onebpp_findtopofwhite(2, 3, 0), 2},
      {"top of white to row 0", onebpp_findtopofwhite(0, 3, -5), 0},
      {"bottom of white", onebpp_findbottomofwhite(0, 2, 99), 1},
      {"bottom of white, black on the last row", onebpp_findbottomofwhite(2, 3, 99), 3},
      {"bottom of white, white to the last row", onebpp_findbottomofwhite(2, 0, 99), H},
      {"bottom of white, limit", onebpp_findbottomofwhite(2, 0, 4), 4},
  };
  // The searches already ran while the table was being built, so this loop just compares their
  // results.
  for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The starting pixel must lie on the page and have the colour being followed: (0, 0) is white,
  // (1, 2) is black and row -1 does not exist, so these three calls fail.
  EXPECT_TRUE(FailsCheck([] { onebpp_findrightofblack(0, 0, 10); }));
  EXPECT_TRUE(FailsCheck([] { onebpp_findtopofwhite(1, 2, 0); }));
  EXPECT_TRUE(FailsCheck([] { onebpp_findbottomofwhite(-1, 0, 3); }));
}

TEST_F(OnebppTest, BottomOfWhiteAnswersTheHeightWhenTheLastRowIsBlack) {
  ASSERT_EQ(Page({"....", ".#..", ".#..", "#..."}), nullptr);
  // Column 0 is white in rows 0 to 2 and black in row 3, the last. The answer is 4 and not 3, so a
  // result equal to the height does not tell a caller that the last row is white.
  EXPECT_EQ(onebpp_findbottomofwhite(0, 0, 99), 4);
}

TEST_F(OnebppTest, DottedLinesJoin) {
  PageBits p(64, 4);
  p.set(1, 4);   // byte 0x10 in byte 0 of row 1
  p.set(1, 40);  // byte 1 of word 1
  p.vline(20, 0, 3);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(p.data(), 64, 4, 1), nullptr);
  // Columns run from the low bit up, so on a little-endian machine byte i of the row holds columns
  // 8i to 8i + 7. With the dotted flag set, a byte of row 1 with one black pixel becomes fully
  // black: column 40 fills byte 5, while byte 6 stays white.
  const unsigned char* row1 = reinterpret_cast<const unsigned char*>(onebpp_getrowptr(1));
  EXPECT_EQ(row1[0], 0xFF);
  EXPECT_EQ(row1[1], 0x00);
  EXPECT_EQ(row1[2], 0xFF) << "column 20";
  EXPECT_EQ(row1[5], 0xFF);
  EXPECT_EQ(row1[6], 0x00);
  const unsigned char* row3 = reinterpret_cast<const unsigned char*>(onebpp_getrowptr(3));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(row3[i], 0) << "a white row stays white";
}

TEST_F(OnebppTest, GapCosts) {
  ASSERT_EQ(Page({"....................",
                  "....................",
                  "###...####..#####..#",
                  "....................",
                  "...................."}),
            nullptr);
  // Along row 2: the columns whose three-pixel window (rows 1..3) is white.
  EXPECT_EQ(onebpp_threewidegapcount(2, 0, 2, 20), 3 + 2 + 2);
  // The end column is left out: column 20 is off the page and would otherwise add an eighth white
  // window.
  EXPECT_EQ(onebpp_threewidegapcount(2, 20, 2, 0), 3 + 2 + 2) << "the points are ordered";
  // The table is indexed by the number of white pixels in a window, so a window of 3 needs four
  // entries. Here the cost equals that number, which makes the expected totals plain counts of
  // white pixels.
  const int costs[] = {0, 1, 2, 3};
  // A window of 3 centred on row 2 sees 2 whites where row 2 is black.
  EXPECT_EQ(onebpp_mostlyhorizgapcost(2, 0, 2, 3, 3, costs), 6);
  // Start and end are the same column, so there is no window to charge for.
  EXPECT_EQ(onebpp_mostlyhorizgapcost(2, 5, 2, 5, 3, costs), 0);
  // Off the page every pixel counts as white.
  EXPECT_EQ(onebpp_mostlyhorizgapcost(-10, 0, -10, 4, 3, costs), 12);
  // The window's offset rounds -1.5 away from zero: columns -2..0, and
  // column 0 is black only on row 2.
  EXPECT_EQ(onebpp_mostlyvertgapcost(0, 0, 5, 0, 3, costs), 3 + 3 + 2 + 3 + 3);
  // These two insist that the end does not come before the start along their main direction, while
  // threewidegapcount puts its points in order itself.
  EXPECT_TRUE(FailsCheck([&] { onebpp_mostlyhorizgapcost(0, 5, 0, 4, 3, costs); }));
  EXPECT_TRUE(FailsCheck([&] { onebpp_mostlyvertgapcost(5, 0, 4, 0, 3, costs); }));
  // Steep: only the vertical count (rows 0..3, columns 3..5, all white).
  EXPECT_EQ(onebpp_threewidegapcount(0, 5, 4, 5), 4);
  EXPECT_EQ(onebpp_threewidegapcount(0, 0, 4, 0), 3) << "only row 2 touches black (column 0)";
}

TEST_F(OnebppTest, EightBitRectanglesAtThePageEdges) {
  ASSERT_EQ(Page({"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}), nullptr);
  // The page is an X, black where row equals column or where the two add up to 4. Expected bytes
  // go row by row, and places off the page read 0: in the 1 x 11 case columns run from -3 to 7, so
  // black column 2 lands at index 5.
  struct { int top, left, rows, cols; std::vector<int> want; } cases[] = {
      {0, 0, 2, 2, {1, 0, 0, 1}},
      {-1, -1, 3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 1}},
      {3, 3, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {10, 10, 2, 2, {0, 0, 0, 0}},
      {-5, 0, 2, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, -3, 1, 11, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {0, 0, 0, 4, {}},
  };
  for (auto& c : cases) {
    // One spare byte follows the rectangle to catch a write past its end. Because 0xEE is neither
    // 0 nor 1, a byte inside the rectangle that was skipped shows up too.
    std::vector<unsigned char> buf(c.want.size() + 1, 0xEE);
    onebpp_getarea8bpp(buf.data(), c.top, c.left, c.rows, c.cols);
    std::vector<int> got(buf.begin(), buf.end() - 1);
    EXPECT_EQ(got, c.want) << c.top << "," << c.left;
    EXPECT_EQ(buf.back(), 0xEE) << "no write past the rectangle";
  }
  // Page pixel (3 + r, c - 1) lands in rows[r][c]. Both pointers start null because the call
  // refuses a record that already has tables, and the tables stay with the record until
  // onebpp_kill8bppsubimage.
  subimage8bpp sub = {3, -1, 3, 3, nullptr, nullptr};
  onebpp_create8bppsubimage(&sub);
  ASSERT_NE(sub.rows, nullptr);
  EXPECT_EQ(sub.rows[0][2], 1);  // page (3, 1)
  EXPECT_EQ(sub.rows[1][1], 1);  // page (4, 0)
  EXPECT_EQ(sub.rows[2][0], 0);  // below the page
  EXPECT_TRUE(FailsCheck([&] { onebpp_create8bppsubimage(&sub); })) << "already has tables";
  onebpp_kill8bppsubimage(&sub);
  EXPECT_EQ(sub.pixels, nullptr);
  // A size of zero is refused here, though onebpp_getarea8bpp accepts zero rows and writes
  // nothing.
  subimage8bpp none = {0, 0, 0, 5, nullptr, nullptr};
  EXPECT_TRUE(FailsCheck([&] { onebpp_create8bppsubimage(&none); }));
  onebpp_tidyup();
  unsigned char b[4];
  EXPECT_TRUE(FailsCheck([&] { onebpp_getarea8bpp(b, 0, 0, 2, 2); })) << "no page image";
}

TEST_F(OnebppTest, SaveAndRestoreAroundErasing) {
  ASSERT_EQ(Page({"...", ".#.", "..."}), nullptr);
  EXPECT_TRUE(FailsCheck([] { onebpp_restorecopyofimage(); })) << "no copy yet";
  onebpp_makecopyofimage();
  EXPECT_TRUE(FailsCheck([] { onebpp_makecopyofimage(); })) << "a second copy";
  onebpp_setpixel(1, 1, 0);
  EXPECT_EQ(onebpp_getpixel(1, 1), 0);
  onebpp_restorecopyofimage();
  EXPECT_EQ(onebpp_getpixel(1, 1), 1);
  // This copy succeeds because the restore used up the first one; two at the same time would fail
  // the check.
  onebpp_makecopyofimage();
  onebpp_tidyup();  // a cancelled run's copy goes with the page
  EXPECT_EQ(onebpp_haveimage(), 0);
  EXPECT_TRUE(FailsCheck([] { onebpp_makecopyofimage(); })) << "no page image";
  ASSERT_EQ(Page({"...", ".#.", "..."}), nullptr);
  // Had tidying left the earlier copy behind, this call would fail as a second copy.
  onebpp_makecopyofimage();
  onebpp_tidyup();
}

TEST_F(OnebppTest, GenericRecords) {
  // A record in the caller's own buffer skips the page set-up, so it may be entirely white.
  std::vector<unsigned char> rec(onebpp_memoryforimage(40, 3));
  onebpp_makeblankimage(rec.data(), 40, 3, "small");
  onebpp_gen_setpixel(rec.data(), 2, 39, 1);
  onebpp_gen_setpixel(rec.data(), 0, 0, 1);
  EXPECT_EQ(onebpp_gen_getpixel(rec.data(), 2, 39), 1);
  EXPECT_EQ(onebpp_gen_getpixel(rec.data(), 2, 40), 0);
  EXPECT_EQ(onebpp_gen_getpixel(rec.data(), -1, 0), 0);
  EXPECT_EQ(onebpp_gen_blackinrow(rec.data(), 2, 0, 40), 1);
  EXPECT_EQ(onebpp_gen_blackinrect(rec.data(), 0, 0, 3, 40), 2);
  onebpp_gen_setpixel(rec.data(), 0, 0, 0);
  EXPECT_EQ(onebpp_gen_getrowptr(rec.data(), 0)[0], 0u);
  // Setting outside the record fails a check, whereas onebpp_setpixel ignores such a place and
  // onebpp_gen_getpixel reads it as 0.
  EXPECT_TRUE(FailsCheck([&] { onebpp_gen_setpixel(rec.data(), 3, 0, 1); }));
  EXPECT_TRUE(FailsCheck([&] { onebpp_gen_setpixel(rec.data(), 0, 40, 1); }));
  EXPECT_TRUE(FailsCheck([&] { onebpp_gen_getrowptr(rec.data(), 3); }));
  // Forty columns occupy two words, 64 bits, so an end of 65 is the first that would need a third
  // word.
  EXPECT_TRUE(FailsCheck([&] { onebpp_gen_blackinrow(rec.data(), 0, 0, 65); })) << "past the row's words";
}

// --- 1-bit BMP files ---

namespace {

// Builds a 1-bit BMP file in memory. The defaults give a well-formed file and single fields spoil
// one aspect each. rows must hold h strings of at least w characters before bytes() is called.
struct Bmp {
  Bmp(int width, int height) : w(width), h(height) {}
  int w, h;
  bool blackfirst = false;  // palette entry 0 black
  std::vector<std::string> rows;  // top row first
  uint16_t bpp = 1;
  // Replaces just the height written in the header; the size field and the pixel rows still follow
  // h, so the two can be made to disagree.
  int32_t heightfield = 0;  // 0: h
  size_t cut = 0;           // bytes dropped from the end

  std::string bytes() const {
    std::string out;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // BMP rows are padded to a multiple of four bytes: width 6 gives 4 bytes and width 40 gives 8.
    int rowbytes = (w + 31) / 32 * 4;
    put(0x4D42, 2);
    // The pixels start at byte 62, after the 14-byte file header, the 40-byte info header and two
    // 4-byte palette entries.
    put(62 + rowbytes * h, 4);
    put(0, 2);
    put(0, 2);
    put(62, 4);
    put(40, 4);
    put(w, 4);
    put(heightfield ? uint32_t(heightfield) : uint32_t(h), 4);
    put(1, 2);
    put(bpp, 2);
    put(0, 4);
    for (int i = 0; i < 5; ++i) put(0, 4);
    uint32_t white = 0x00FFFFFF, black = 0;
    put(blackfirst ? black : white, 4);
    put(blackfirst ? white : black, 4);
    // Rows are stored bottom row first, as a positive height means in a BMP.
    for (int r = h - 1; r >= 0; --r) {
      std::string row(rowbytes, '\0');
      for (int c = 0; c < w; ++c) {
        bool ink = rows[r][c] == '#';
        // A set bit selects palette entry 1, so it stands for ink when white comes first and for
        // paper when black comes first. Column 0 is the top bit, 0x80. Padding bits stay 0, which
        // means black when blackfirst is set.
        if (ink != blackfirst) row[c / 8] = static_cast<char>(row[c / 8] | (0x80 >> (c % 8)));
      }
      out += row;
    }
    out.resize(out.size() - cut);
    return out;
  }
};

std::string WriteFile(const std::string& name, const std::string& bytes) {
  // The process id keeps test processes that run side by side from writing the same file. The
  // caller removes the file.
  std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

TEST_F(OnebppTest, LoadsBottomUpMsbFirstFilesWithAWhiteFrame) {
  for (bool blackfirst : {false, true}) {
    Bmp b(6, 4);
    b.blackfirst = blackfirst;
    b.rows = {"######", "#.#..#", "#..#.#", "######"};
    std::string path = WriteFile("page.bmp", b.bytes());
    ASSERT_EQ(onebpp_loadsetup(path.c_str()), nullptr) << blackfirst;
    EXPECT_EQ(onebpp_getwidth(), 6);
    EXPECT_EQ(onebpp_getheight(), 4);
    std::vector<std::string> got;
    for (int r = 0; r < 4; ++r) {
      std::string row;
      for (int c = 0; c < 6; ++c) row += onebpp_getpixel(r, c) ? '#' : '.';
      got.push_back(row);
    }
    // The outermost rows and columns come back white whatever the file holds: row 1, "#.#..#",
    // keeps just its inner pixel at column 2.
    EXPECT_EQ(got, (std::vector<std::string>{"......", "..#...", "...#..", "......"})) << blackfirst;
    // Six columns use bits 0 to 5, so everything above them must be 0. With black first the file's
    // own padding reads as black, and the loader has to clear it.
    EXPECT_EQ(onebpp_getrowptr(1)[0] >> 6, 0u) << "padding bits cleared";
    std::remove(path.c_str());
  }
}

TEST_F(OnebppTest, LoaderRefusesBadFiles) {
  Bmp good(40, 3);
  good.rows = {std::string(40, '#'), std::string(40, '.'), std::string(40, '#')};
  Bmp truncated = good;
  truncated.cut = 3;
  Bmp oversized = good;
  oversized.heightfield = 1000000;
  Bmp topdown = good;
  // A negative height in a BMP means that the top row is stored first, a layout the loader
  // refuses.
  topdown.heightfield = -3;
  Bmp eightbit = good;
  eightbit.bpp = 8;
  // Thirty bytes end just after the bits-per-pixel field, so the fields so far are valid but the
  // rest of the header, the palette and the pixels are absent.
  std::string header = good.bytes().substr(0, 30);
  struct { const char* what; std::string bytes; const char* tag; } cases[] = {
      {"truncated pixels", truncated.bytes(), "Xread1bpp"},
      {"height beyond the file", oversized.bytes(), "Xread1bpp"},
      {"top-down", topdown.bytes(), "Xread1bpp"},
      {"8 bits a pixel", eightbit.bytes(), "Xread1bpp"},
      {"header only", header, "Xread1bpp"},
      {"empty file", "", "Xread1bpp"},
      {"not a BMP", "GIF89a" + std::string(100, '\0'), "Xread1bpp"},
  };
  for (auto& c : cases) {
    std::string path = WriteFile("bad.bmp", c.bytes);
    EXPECT_STREQ(onebpp_loadsetup(path.c_str()), c.tag) << c.what;
    EXPECT_EQ(onebpp_haveimage(), 0) << c.what;
    std::remove(path.c_str());
  }
  // A path that cannot be opened has its own tag, distinct from the one for a file that opens but
  // cannot be used.
  EXPECT_STREQ(onebpp_loadsetup((::testing::TempDir() + "no-such.bmp").c_str()), "Xopen1bpp");
  EXPECT_STREQ(onebpp_loadsetup(""), "Xopen1bpp");
}
