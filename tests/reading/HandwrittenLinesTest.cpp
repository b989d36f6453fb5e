/*
 * Draws staves and strokes into 1-bit bitmaps, has the stave lines taken out, and counts which ink
 * went and which stayed. A page is lent to the global readScan before a probe or remover runs and
 * must stay lent until it is done. A second global, the dotted-paper flag, chooses between two
 * removers behind the same call. The early tests use hand-drawn pages whose pixels are known
 * exactly; the last one measures generated pages against their separate line and symbol layers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "GeneratedPage.h"
#include "pagegen/lib/Erasure.h"
#include "pagegen/lib/HandwrittenPage.h"
#include "reading/HandwrittenLines.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"

using readingtest::Bitmap;
using readingtest::DrawStave;
using readingtest::LentPage;

namespace {

// A straight stroke `pen` px wide from (x0, y0) to (x1, y1).
void Stroke(Bitmap* b, double x0, double y0, double x1, double y1, int pen) {
  // Two steps per pixel of length leave no gaps, and the added one keeps steps above zero for a
  // stroke of no length. The pen is laid vertically: 3 px at row 60 inks rows 59 to 61, so a steep
  // stroke comes out narrower across.
  const int steps = int(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
  for (int i = 0; i <= steps; ++i) {
    const double x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    for (int k = 0; k < pen; ++k) b->Set(int(x), int(y) + k - pen / 2);
  }
}

// Each call reads the untouched page b and writes into the same out, so the erasures of several
// staves add up. The third argument is the index of a row's last word: 700 columns take 22 words,
// giving 21.
Bitmap Removed(const Bitmap& b, const stave* staves, int count) {
  Bitmap out = b;
  for (int s = 0; s < count; ++s) {
    unsigned rows = 0;
    EXPECT_EQ(HNP_RemoveStaveLines(reinterpret_cast<const char*>(b.bits.data()),
                                   reinterpret_cast<char*>(out.bits.data()), unsigned(b.rowBytes / 4 - 1), nullptr,
                                   staves, count, unsigned(s), &rows),
              0);
  }
  return out;
}

// The destructor sets false, not the former value, so two of these must not be nested.
struct DottedPreference {
  explicit DottedPreference(bool on) { g_ReadingDottedStavelinePaper = on; }
  ~DottedPreference() { g_ReadingDottedStavelinePaper = false; }
};

TEST(HandwrittenLines, AngledProbeFindsStrokesAndTheirStart) {
  Bitmap b(300, 200);
  Stroke(&b, 100, 100, 140, 60, 3);  // 45 degrees up to the right from (100, 100)
  b.Box(0, 99, 299, 101);            // a line through its foot
  LentPage lent(&readScan, b, 300);
  const char* bits = reinterpret_cast<const char*>(b.bits.data());
  int at = -1;
  EXPECT_GE(AngledLinePresentAt(bits, b.rowBytes, 100, 100, 0, 3, 40, 50, 40, 1, 0, true, 0.9, at), 0.9);
  EXPECT_EQ(at, 100);
  // The stroke rises to the right; the same probe turned to 130 to 140 degrees leans the other way
  // and meets little of it.
  EXPECT_LT(AngledLinePresentAt(bits, b.rowBytes, 100, 100, 0, 3, 130, 140, 40, 1, 0, true, 0.9, at), 0.2);
  // Searching leftwards from a start right of the stroke finds its foot.
  const double q = AngledLinePresentAt(bits, b.rowBytes, 106, 100, -12, 3, 40, 50, 40, 1, 0, true, 0.9, at, 2);
  EXPECT_GE(q, 0.9);
  EXPECT_LE(at, 102);
  // A ray whose samples near the line are paper scores nothing.
  b.Box(0, 99, 299, 101);
  for (int x = 90; x < 110; ++x) b.Set(x, 97, false), b.Set(x, 96, false);
  EXPECT_EQ(AngledLinePresentAt(bits, b.rowBytes, 200, 100, 0, 3, 85, 95, 30, 2, 0, false, 0.9, at), 0.0);
}

TEST(HandwrittenLines, ErasesLinesKeepsAngledStrokes) {
  Bitmap b(700, 200);
  DrawStave(&b, 50, 650, 5, 20, 2, [](int) { return 50.0; });  // line rows 50-51, 70-71, ...
  // The strokes are kept on a bitmap of their own as well, so that ink can still be told as stroke
  // or line after the two are merged.
  Bitmap strokes(700, 200);
  Stroke(&strokes, 200, 95, 240, 55, 3);   // 45 degrees across two lines
  Stroke(&strokes, 330, 120, 420, 80, 3);  // shallow, about 24 degrees
  Stroke(&strokes, 500, 40, 510, 140, 3);  // steep
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (strokes.Ink(x, y)) b.Set(x, y);
  LentPage lent(&readScan, b, 300);
  stave st[1] = {readingtest::LevelStave(50, 650, 50, 20, 2)};
  for (bool dotted : {false, true}) {
    SCOPED_TRACE(dotted ? "dotted remover" : "handwritten remover");
    DottedPreference pref(dotted);
    const Bitmap out = Removed(b, st, 1);
    long strokeInk = 0, kept = 0, lineLeft = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        if (strokes.Ink(x, y)) ++strokeInk, kept += out.Ink(x, y);
        bool near = false;
        // Ink within 3 px of a stroke is not charged as line left over. Ink() checks no bounds, so
        // abs and % fold the coordinates back onto the page: -3 becomes 3, and column 702 becomes
        // 2.
        for (int dy = -3; dy <= 3 && !near; ++dy)
          for (int dx = -3; dx <= 3 && !near; ++dx) near = strokes.Ink(std::abs(x + dx) % 700, std::abs(y + dy) % 200);
        if (!near && out.Ink(x, y)) ++lineLeft;
      }
    // Only the handwritten remover must clear these solid lines completely; the dotted one is held
    // to the stroke check alone.
    if (!dotted) { EXPECT_EQ(lineLeft, 0); }
    EXPECT_GE(kept * 100.0 / strokeInk, 97.0);
  }
}

TEST(HandwrittenLines, DottedLinesGoWhatCrossesThemStays) {
  Bitmap b(700, 200);
  for (int k = 0; k < 5; ++k)
    for (int x = 50; x < 650; ++x)
      if ((x - 50) % 6 < 3) b.Set(x, 50 + 20 * k), b.Set(x, 51 + 20 * k);
  b.Box(300, 30, 302, 150);  // a stem across the stave
  LentPage lent(&readScan, b, 300);
  stave st[1] = {readingtest::LevelStave(50, 650, 50, 20, 2)};
  DottedPreference pref(true);
  const Bitmap out = Removed(b, st, 1);
  long left = 0;
  // Columns 296 to 306 are left out of the count: the stem at 300 to 302 with 4 px on either side.
  for (int y = 40; y < 140; ++y)
    for (int x = 50; x < 650; ++x)
      if (out.Ink(x, y) && (x < 296 || x > 306)) ++left;
  EXPECT_EQ(left, 0);
  for (int y = 30; y <= 150; ++y) EXPECT_TRUE(out.Ink(301, y)) << y;
}

TEST(HandwrittenLines, ShortRemnantsBetweenBreaksGo) {
  // Lines 4 px thick with a short piece 5 px thick between two breaks: the
  // first pass keeps it (thicker than the line, it waits for a stretch of a
  // spacing that never comes); the remnant and stroke-end passes clear it.
  Bitmap b(600, 200);
  DrawStave(&b, 50, 550, 5, 24, 4, [](int) { return 48.0; });
  // Columns 290 to 299 are cleared but for 293 to 296, which gain row 52 below the line's rows 48
  // to 51: a 5 px piece with a 3 px break on each side.
  for (int y = 48; y < 53; ++y)
    for (int x = 290; x < 300; ++x) b.Set(x, y, x >= 293 && x < 297);
  b.Set(293, 52), b.Set(294, 52), b.Set(295, 52), b.Set(296, 52);
  LentPage lent(&readScan, b, 300);
  stave st[1] = {readingtest::LevelStave(50, 550, 50, 24, 4)};
  const Bitmap out = Removed(b, st, 1);
  for (int x = 293; x < 297; ++x)
    for (int y = 44; y < 58; ++y) EXPECT_FALSE(out.Ink(x, y)) << x << "," << y;
}

TEST(HandwrittenLines, BandFormAndBandFailure) {
  Bitmap b(300, 120);
  DrawStave(&b, 0, 300, 5, 12, 2, [](int) { return 40.0; });
  LentPage lent(&readScan, b, 300);
  stave st[1] = {readingtest::LevelStave(0, 300, 40, 12, 2)};
  char* band = nullptr;
  unsigned rows = 0;
  // With no output image and a band pointer, the call hands back a band and returns the page row
  // it starts at, so page row y is band row y - first. Row 40 + 24 = 64, tested below, is the top
  // of the third line. The caller owns the band and frees it.
  const int first = HNP_RemoveStaveLines(reinterpret_cast<const char*>(b.bits.data()), nullptr,
                                         unsigned(b.rowBytes / 4 - 1), &band, st, 1, 0, &rows);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(int(rows), 120);  // the band would run to row 136; the image ends at 120
  for (int x = 30; x < 270; ++x) EXPECT_FALSE((band[(40 + 24 - first) * b.rowBytes + x / 8] >> (x % 8)) & 1) << x;
  std::free(band);
}

// Handwriting-like generated pages (thickened, sheared, some dotted), the
// removers given the true staves: the small fixed sample of the sweep in
// bench/reading (handwritten_lines_bench).
TEST(HandwrittenLines, HandwritingLikePagesKeepStrokesAndLoseLines) {
  struct Page {
    uint64_t seed;
    double spacing;
    int thickness, pen, thicken;
    double shear;
    bool dotted;
  };
  const Page pages[] = {{901, 20, 2, 3, 1, 0.12, false}, {902, 16, 1, 2, 1, -0.08, true}};
  for (const Page& p : pages) {
    SCOPED_TRACE(p.seed);
    pagegen::HandwrittenOptions o;
    o.seed = p.seed;
    o.staves = 4;
    o.spacing = p.spacing;
    o.thickness = p.thickness;
    o.pen = p.pen;
    o.thicken = p.thicken;
    o.shear = p.shear;
    o.dotted = p.dotted;
    const pagegen::StavePage page = pagegen::MakeHandwrittenPage(o);
    const Bitmap b = readingtest::PageBitmap(page);
    LentPage lent(&readScan, b, o.dpi);
    std::vector<stave> st;
    for (const auto& t : page.truth) st.push_back(readingtest::TruthStaveRecord(t));
    DottedPreference pref(p.dotted);
    const Bitmap out = Removed(b, st.data(), int(st.size()));
    pagegen::Bitmap erased(b.width, b.height);
    std::memcpy(erased.bits.data(), out.bits.data(), out.bits.size());
    // The last argument grows with the drawn line: 2 + 1 = 3 for the first page, 1 + 1 = 2 for the
    // second.
    const auto cmp = pagegen::CompareErasure(page.lines, page.symbols, erased, std::max(2, p.thickness + p.thicken));
    std::printf("seed %d: erased %.2f%% of line pixels, kept %.2f%% of stroke pixels (%.2f%% of all)\n",
                int(p.seed), 100 * cmp.LineErased(), 100 * cmp.SymbolsKept(), 100 * cmp.SymbolsKeptAll());
    EXPECT_GE(cmp.LineErased(), 0.97);
    EXPECT_GE(cmp.SymbolsKept(), 0.98);
  }
}

}  // namespace
