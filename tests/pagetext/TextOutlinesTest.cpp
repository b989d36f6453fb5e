/*
 * Tests the search for text shapes on drawn 1-bit pages: which regions around the staves are
 * searched and which ink boxes reach the global shape table. The fixture puts Recording in the
 * g_TextRegionSearch hook, so each region FindTextOutlines asks for is logged before findcharsb
 * searches it. A test draws into a Page, calls Run with its staves, then checks g_searched or the
 * boxes that Shapes unpacks. Much of this goes through globals, so TearDown puts back the hook,
 * the image info and ReadText, and frees the table.
 */
#include "pagetext/TextOutlines.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "host/Alert.h"
#include "host/Thread.h"
#include "pagetext/TextTypes.h"
#include "platform/Mem.h"
#include "reading/PageRecords.h"
#include "recognition/OutlineTracer.h"

namespace {

constexpr int kDpi = 300, kM = kDpi / 50;

// A 1-bit page: rows of whole words, bit 0 of a byte the leftmost pixel.
struct Page {
  int width, height, words;
  std::vector<uint32_t> bits;
  Page(int w, int h) : width(w), height(h), words((w + 31) / 32), bits(size_t(words) * size_t(h), 0u) {}
  // Nothing is clipped, so the caller keeps the rectangle inside the page. Pixels are or-ed in, so
  // overlapping fills join into one shape.
  void Fill(int x0, int y0, int x1, int y1) {  // right and bottom excluded
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) bits[size_t(y) * size_t(words) + size_t(x / 32)] |= 1u << (x % 32);
  }
  // Bits set by word and read by byte name the same pixel only where a word's low byte comes first
  // in memory, as on little-endian machines.
  char* data() { return reinterpret_cast<char*>(bits.data()); }
};

// Without ymid and yend the stave is level, as both samples fall back to top; its y2 lies 80
// pixels below y1.
stave Stave(int left, int right, int top, int group, int ymid = -1, int yend = -1) {
  stave s{};
  s.xst = int16_t(left);
  s.xen = int16_t(right);
  s.y1 = int16_t(top);
  s.y2 = int16_t(top + 80);
  s.ymid = int16_t(ymid < 0 ? top : ymid);
  s.yend = int16_t(yend < 0 ? top : yend);
  s.nlines = 5;
  s.thick = 2;
  s.group = int16_t(group);
  return s;
}

using Region = std::array<int, 4>;
std::vector<Region> g_searched;
// Index of the region whose search returns false; -1 matches none, since the index is taken after
// the push.
int g_stopAt = -1;

// Records each region, then searches it as the read does.
bool Recording(const char* image, int n, int left, int top, int right, int bottom) {
  g_searched.push_back({left, top, right, bottom});
  if (int(g_searched.size()) - 1 == g_stopAt) return false;
  return findcharsb(image, n, left, top, right, bottom);
}

// A shape takes two 32-bit words, left and right in the first, top and bottom in the second, the
// smaller coordinate in the low 16 bits. Right and bottom are inclusive there; adding 1 makes them
// comparable with Fill's rectangles.
std::vector<Region> Shapes() {
  std::vector<Region> out;
  for (int i = 0; i < numShapes; ++i)
    out.push_back({int(shapeCoord[2 * i] & 0xFFFF), int(shapeCoord[2 * i + 1] & 0xFFFF),
                   int(shapeCoord[2 * i] >> 16) + 1, int(shapeCoord[2 * i + 1] >> 16) + 1});
  return out;
}

class TextOutlines : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeOutlineTable(outlTable);
    readScan.dpi = kDpi;
    saved_ = readScanImage.imageInfo;
    ReadText = true;
    g_searched.clear();
    g_stopAt = -1;
    g_TextRegionSearch = Recording;
  }
  void TearDown() override {
    g_TextRegionSearch = findcharsb;
    readScanImage.imageInfo = saved_;
    ReadText = true;
    FreeShapeTable();
  }
  bool Run(Page& p, std::vector<stave> staves) {
    readScanImage.imageInfo.width = p.width;
    int n = int(staves.size());
    return FindTextOutlines(p.data(), p.words - 1, p.height - 1, staves.empty() ? nullptr : staves.data(), &n);
  }
  sprite_info saved_{};
};

TEST(StaveEdges, TheHighestTopSampleAndTheBottomLoweredWithTheLowestSample) {
  // The bottom is y2 plus how far the lowest sample lies under y1: 180 + 3 = 183 for the first
  // stave, 180 + 1 = 181 for the second.
  const stave s[] = {Stave(0, 10, 100, 0, 98, 103), Stave(0, 10, 100, 0, 101, 96)};
  EXPECT_EQ(stavetop(s, 0), 98);
  EXPECT_EQ(stavebottom(s, 0), 183);
  EXPECT_EQ(stavetop(s, 1), 96);
  EXPECT_EQ(stavebottom(s, 1), 181);
}

TEST_F(TextOutlines, OneStaveSearchesAboveBelowAndLeftOfItsSystem) {
  Page p(1200, 1600);
  ASSERT_TRUE(Run(p, {Stave(200, 1000, 400, 0)}));
  // The left region spans x 7 to 194 and y 364 to 516: a tenth of an inch plus kM beyond the
  // stave's 400 to 480.
  const std::vector<Region> want = {{1, 1, 1198, 400},
                                    {1, 480, 1198, 1599},
                                    {1 + kM, 400 - kDpi / 10 - kM, 200 - kM, 480 + kDpi / 10 + kM}};
  EXPECT_EQ(g_searched, want);
  EXPECT_EQ(numShapes, 0);
  EXPECT_NE(shapeCoord, nullptr);
}

TEST_F(TextOutlines, RegionsAreNPlusOnePlusOneASystem) {
  struct Case {
    std::vector<int> groups;
    size_t regions;
  } cases[] = {{{0, 0, 0}, 5}, {{0, 0, 0, 0}, 6}, {{0, 0, 1, 1}, 7}, {{0, 1, 2}, 7}};
  for (const Case& c : cases) {
    Page p(1200, 1600);
    std::vector<stave> staves;
    for (size_t s = 0; s < c.groups.size(); ++s)
      staves.push_back(Stave(200 + int(s) * 10, 1000 - int(s) * 10, 200 + int(s) * 300, c.groups[s]));
    g_searched.clear();
    ASSERT_TRUE(Run(p, staves));
    ASSERT_EQ(g_searched.size(), c.regions) << c.groups.size() << " staves";
    // Between staves: inside both staves' ends by m, from one's bottom to
    // the next one's top.
    EXPECT_EQ(g_searched[1], (Region{200 + kM, 280, 1000 - kM, 500}));  // staves 200-1000 and 210-990
  }
}

TEST_F(TextOutlines, DarkBordersAndRulesBoundTheRegions) {
  // Dark columns over 560 of 1600 rows (35%) count as a border, over 400 (25%) they don't. The
  // region then starts 5 pixels inside the border: 40 gives 45, 1160 gives 1155. The rule on rows
  // 150 and 151 moves the top to 151.
  struct Case {
    const char* what;
    int x0, y0, x1, y1;  // the dark area
    Region above;        // the first region searched
  } cases[] = {
      {"left border in 35% of rows", 0, 0, 40, 560, {45, 1, 1198, 400}},
      {"left border in 25% of rows", 0, 0, 40, 400, {1, 1, 1198, 400}},
      {"right border", 1160, 0, 1200, 560, {1, 1, 1155, 400}},
      {"rule across the page", 0, 150, 1200, 152, {1, 151, 1198, 400}},
  };
  for (const Case& c : cases) {
    Page p(1200, 1600);
    p.Fill(c.x0, c.y0, c.x1, c.y1);
    g_searched.clear();
    ASSERT_TRUE(Run(p, {Stave(200, 1000, 400, 0)}));
    ASSERT_FALSE(g_searched.empty());
    EXPECT_EQ(g_searched[0], c.above) << c.what;
  }
}

TEST_F(TextOutlines, WithTextReadingOffNothingIsAllocatedOrSearched) {
  Page p(1200, 1600);
  ASSERT_TRUE(Run(p, {Stave(200, 1000, 400, 0)}));
  // The first run must leave a table, or the null check after the second run would prove nothing.
  ASSERT_NE(shapeCoord, nullptr);
  ReadText = false;
  g_searched.clear();
  EXPECT_TRUE(Run(p, {Stave(200, 1000, 400, 0)}));
  EXPECT_EQ(shapeCoord, nullptr);
  EXPECT_EQ(numShapes, 0);
  EXPECT_TRUE(g_searched.empty());
}

TEST_F(TextOutlines, NoTableMeansMessage474AndTextReadingOff) {
  host::MarkMainThread();
  std::vector<std::string> shown;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { shown.push_back(r.text); });
  Page p(1200, 1600);
  Mem_FailAllocationsForTesting(0);
  testing::internal::CaptureStderr();
  const bool ok = Run(p, {Stave(200, 1000, 400, 0)});
  testing::internal::GetCapturedStderr();
  // Lifted before the first check that can leave the test, or later tests would inherit the
  // failing allocations.
  Mem_FailAllocationsForTesting(-1);
  host::SetAlertObserver(nullptr);
  EXPECT_TRUE(ok);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("There is not enough memory to look for the texts", 0), 0u);
  EXPECT_FALSE(ReadText);
  EXPECT_EQ(shapeCoord, nullptr);
  EXPECT_EQ(numShapes, 0);
  EXPECT_TRUE(g_searched.empty());
}

TEST_F(TextOutlines, BadInputSearchesNothingOrOnlyInsideThePage) {
  struct Case {
    const char* what;
    int lastRow;  // -1: the page's
    std::vector<stave> staves;
    bool searched;
  } cases[] = {
      {"no rows", 0, {Stave(200, 1000, 400, 0)}, false},
      {"no staves", -1, {}, false},
      {"left beyond right", -1, {Stave(1000, 200, 400, 0)}, true},
      {"outside the page", -1, {Stave(5000, 9000, 7000, 0)}, true},
      {"above the page", -1, {Stave(-300, -100, -500, 0), Stave(200, 1000, 400, 1)}, true},
  };
  for (const Case& c : cases) {
    Page p(1200, 1600);
    p.Fill(100, 100, 110, 120);
    g_searched.clear();
    readScanImage.imageInfo.width = p.width;
    std::vector<stave> staves = c.staves;
    int n = int(staves.size());
    EXPECT_TRUE(FindTextOutlines(p.data(), p.words - 1, c.lastRow < 0 ? p.height - 1 : c.lastRow,
                                 staves.empty() ? nullptr : staves.data(), &n))
        << c.what;
    EXPECT_EQ(!g_searched.empty(), c.searched) << c.what;
    for (const Region& b : Shapes())
      EXPECT_TRUE(b[0] >= 0 && b[2] <= p.width && b[1] >= 0 && b[3] <= p.height) << c.what;
  }
}

TEST_F(TextOutlines, ARegionAskedToStopEndsTheSearchAtOnce) {
  Page p(1200, 1600);
  const std::vector<stave> staves = {Stave(200, 1000, 200, 0), Stave(200, 1000, 500, 0), Stave(200, 1000, 800, 1)};
  // Three staves in two systems make 3 + 1 + 2 = 6 regions, so each one gets its turn to stop the
  // run.
  for (int stop = 0; stop < 6; ++stop) {
    g_searched.clear();
    g_stopAt = stop;
    EXPECT_FALSE(Run(p, staves)) << stop;
    EXPECT_EQ(int(g_searched.size()), stop + 1);
  }
}

TEST_F(TextOutlines, ShapesWhollyInsideARegionWithinTheSizeLimitsAreBoxedOnce) {
  Page p(1200, 1600);
  p.Fill(300, 100, 320, 140);   // a letter above the stave
  p.Fill(500, 100, 700, 250);   // taller than a third of an inch: no text
  p.Fill(600, 390, 610, 420);   // reaches into the stave
  p.Fill(400, 520, 430, 560);   // a letter below the stave
  p.Fill(50, 420, 80, 440);     // an instrument name's letter
  p.Fill(800, 300, 804, 340);   // an L ...
  p.Fill(800, 336, 840, 340);
  p.Fill(825, 310, 828, 313);   // ... with a dot inside its box
  p.Fill(50, 370, 80, 390);     // above the stave and left of it: kept once
  ASSERT_TRUE(Run(p, {Stave(200, 1000, 400, 0)}));
  // The order is part of the check: shapes come region by region, above, below, then left. The dot
  // inside the L's box follows the shape at row 370, so within a region the order isn't simply top
  // to bottom.
  const std::vector<Region> want = {{300, 100, 320, 140}, {800, 300, 840, 340}, {50, 370, 80, 390},
                                    {825, 310, 828, 313}, {400, 520, 430, 560}, {50, 420, 80, 440}};
  EXPECT_EQ(Shapes(), want);
}

TEST_F(TextOutlines, ManyShapesAreKeptOnceAndNeverPastTheTable) {
  struct Case {
    // 100 x 61 squares are 6100, more than the table takes, and the last ends at row 382, still
    // above the stave. Squares are 2 pixels wide with 4 blank between, so a wider box would mean
    // merged shapes.
    int columns, rows, kept;
  } cases[] = {{50, 20, 1000}, {100, 61, kMaxShapes}};
  for (const Case& c : cases) {
    Page p(1200, 1600);
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.columns; ++k) p.Fill(200 + 6 * k, 20 + 6 * r, 202 + 6 * k, 22 + 6 * r);
    ASSERT_TRUE(Run(p, {Stave(200, 1000, 500, 0)}));
    const std::vector<Region> shapes = Shapes();
    EXPECT_EQ(int(shapes.size()), c.kept);
    EXPECT_EQ(std::set<Region>(shapes.begin(), shapes.end()).size(), shapes.size());
    for (const Region& b : shapes) EXPECT_EQ(b[2] - b[0], 2);
  }
}

}  // namespace
