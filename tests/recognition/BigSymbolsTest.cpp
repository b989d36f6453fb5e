#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "LineFreePage.h"
#include "platform/ReadingState.h"
#include "recognition/BigSymbols.h"
#include "recognition/SymbolList.h"

namespace {

using symboltest::LineFreePage;

constexpr int kSpace = 20;
constexpr int kWindow = 2 * kSpace;  // the finder's window at this spacing

// A ring with a bar through its lower half: ink that only matches itself
// when the window sits on it.
void DrawShape(pagegen::Bitmap* b, int x0, int y0) {
  for (int y = 0; y < kWindow; ++y)
    for (int x = 0; x < kWindow - 4; ++x) {
      const int dx = x - 18, dy = y - 20, d = dx * dx + dy * dy;
      if ((d <= 15 * 15 && d >= 9 * 9) || (y >= 26 && y < 31 && x >= 4 && x < 32)) b->set(y0 + y, x0 + x);
    }
}

// A template group of the shape: code, position class, part and weight.
void AddGroup(std::vector<uint8_t>* records, int code, int positionClass, int part = 0) {
  if (records->empty()) records->assign(8 * 72, 0);  // group 0 is never searched
  pagegen::Bitmap win(kWindow, kWindow);
  DrawShape(&win, 0, 0);
  std::vector<uint8_t> group(8 * 72, 0);
  group[0] = uint8_t(code);
  group[1] = uint8_t(positionClass | part << 4);
  group[2] = 2;  // the ink ends a quarter of the window short of its right edge
  group[5] = 4 << 4;
  ASSERT_TRUE(convertSymbolMultiple(win.data(), kWindow, kWindow, win.words - 1, 8, 16, 8, 4, 2, 1, group.data()));
  records->insert(records->end(), group.begin(), group.end());
}

struct Found {
  int code, topPos, x1;
};

std::vector<Found> Read(LineFreePage& p, int accuracy) {
  const int saved = Accuracy;
  Accuracy = accuracy;
  p.count = 0;
  EXPECT_TRUE(FindBigSymbols(p.image(), p.rowWords(), p.rows(), p.staves, p.staveCount, 0, p.symbols.data(), &p.count,
                             0, p.notes.data(), &p.noteCount, 0));
  Accuracy = saved;
  std::vector<Found> out;
  for (int i = 0; i < p.count; ++i) out.push_back({p.symbols[size_t(i)].code, p.symbols[size_t(i)].topPos, p.symbols[size_t(i)].x1});
  return out;
}

TEST(BigSymbols, BandsSearchedFollowAccuracyAndPositionClass) {
  const struct {
    int accuracy, positionClass;
    std::set<int> bands;
  } cases[] = {
      {2, 15, {4, 6, 8}},
      {4, 15, {0, 2, 4, 6, 8, 10, 12}},
      {4, 14, {4, 8}},
      {4, 10, {10}},
  };
  for (const auto& c : cases) {
    LineFreePage p(1100, 360, 60, 1000, 120);
    std::vector<uint8_t> templates;
    AddGroup(&templates, 69, c.positionClass);
    p.LendBig(&templates);
    // One shape in every band, each in its own columns.
    for (int b = 0; b <= 12; b += 2) DrawShape(&p.page, 100 + b * 60, p.Row(b));
    std::set<int> bands;
    for (const Found& f : Read(p, c.accuracy)) {
      EXPECT_EQ(f.code, 69);
      EXPECT_NEAR(f.x1, 100 + f.topPos * 60, 4) << "band " << f.topPos;
      bands.insert(f.topPos);
    }
    EXPECT_EQ(bands, c.bands) << "accuracy " << c.accuracy << " class " << c.positionClass;
  }
}

TEST(BigSymbols, ClefsOnlyNearTheStaveStartAndSmallClefsOnlyBeyond) {
  for (int code : {2, 81}) {
    LineFreePage p(1100, 360, 60, 1000, 120);
    std::vector<uint8_t> templates;
    AddGroup(&templates, code, 15);
    p.LendBig(&templates);
    DrawShape(&p.page, 100, p.Row(4));  // within twelve spaces of the left end (x 300)
    DrawShape(&p.page, 600, p.Row(4));
    const std::vector<Found> found = Read(p, 4);
    ASSERT_EQ(found.size(), 1u) << code;
    EXPECT_NEAR(found[0].x1, code == 2 ? 100 : 600, 4) << code;
  }
}

TEST(BigSymbols, StavesOfFewerThanFourLinesCompareOnlyTimeSignatures) {
  LineFreePage p(1100, 360, 60, 1000, 160, 1);
  std::vector<uint8_t> templates;
  AddGroup(&templates, 69, 15);
  AddGroup(&templates, 43, 15);
  p.LendBig(&templates);
  DrawShape(&p.page, 300, p.staves[0].y1 - kSpace);
  int matches = 0;
  for (const Found& f : Read(p, 4)) {
    if (f.code >= kSymBarline && f.code <= kSymBarlineLast) continue;  // the barline finder's
    EXPECT_EQ(f.code, 43);
    ++matches;
  }
  EXPECT_GT(matches, 0);
}

TEST(BigSymbols, TheBarlineFinderRunsOffFiveLineStavesOnly) {
  const struct {
    int lines;
    bool barline;
  } cases[] = {{5, false}, {4, true}, {6, true}, {1, true}};
  for (const auto& c : cases) {
    LineFreePage p(1100, 400, 60, 1000, 160, c.lines);
    std::vector<uint8_t> none;
    p.LendBig(&none);
    const int top = c.lines == 1 ? p.staves[0].y1 - 2 * kSpace : p.staves[0].y1;
    const int bottom = c.lines == 1 ? p.staves[0].y1 + 2 * kSpace : p.staves[0].y2;
    p.page.fill(top, 500, bottom + 1, 503);
    bool barline = false;
    for (const Found& f : Read(p, 4)) barline = barline || f.code == kSymBarline;
    EXPECT_EQ(barline, c.barline) << c.lines << " lines";
  }
}

TEST(BigSymbols, RepeatedMatchesKeepTheBestWithinThreeQuartersOfASpace) {
  const float h = kSpace / 2.0f;
  const struct {
    int dx, first, second;
    std::vector<int> kept;  // scores left, in order
  } cases[] = {
      {14, 92, 95, {95}},      // 0.7 space: the better later match replaces the earlier
      {14, 95, 92, {95}},      // the earlier, better one stands
      {14, 94, 94, {94}},      // equal: the earlier stays
      {16, 92, 95, {92, 95}},  // beyond 0.75 space both stay
  };
  for (const auto& c : cases) {
    std::vector<symbol> symbols(8);
    syminfo table;
    ResetSymInfo(&table);
    int count = 0;
    const uint8_t header[8] = {69, 15, 0, 0, 0, 4 << 4, 0, 0};
    const int xs[2] = {100, 100 + c.dx}, scores[2] = {c.first, c.second};
    for (int k = 0; k < 2; ++k)
      if (isBest(xs[k], scores[k], &count, 69, 0, h, &table, symbols.data())) {
        ASSERT_TRUE(storeSymbol(symbols.data(), &count, header, xs[k], 40, 6, 0, scores[k], 93, 91, h, 0));
      }
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) kept.push_back(symbols[size_t(i)].certainty);
    EXPECT_EQ(kept, c.kept) << c.dx << " " << c.first << " " << c.second;
    EXPECT_EQ(table.index[69][0], count - 1);
  }
}

TEST(BigSymbols, SkipPastASymbolOnlyWhenAllItsPartsAreSure) {
  syminfo table;
  ResetSymInfo(&table);
  int16_t saved = NumComponents[8];
  NumComponents[8] = 1;  // two parts
  table.x[8][0] = table.x[8][1] = 200;
  table.score[8][0] = 98;
  table.score[8][1] = 93;
  int x = 205;
  EXPECT_FALSE(newStx(&x, 8, 10.0f, 96, &table, 30));  // (98 + 93) / 2 = 95
  table.score[8][1] = 95;
  EXPECT_TRUE(newStx(&x, 8, 10.0f, 96, &table, 30));
  EXPECT_EQ(x, 235);
  x = 216;  // the parts lie beyond 1.5 h
  EXPECT_FALSE(newStx(&x, 8, 10.0f, 96, &table, 30));
  NumComponents[8] = saved;
}

TEST(BigSymbols, AreasHoldTheInkOfEachBandAndStopAtAHundred) {
  LineFreePage p(3500, 360, 40, 3400, 120);
  // Short blobs in band 6 only (rows of positions 7 to 9), gaps of three
  // spaces between them.
  for (int k = 0; k < 110; ++k) p.page.fill(p.Row(7), 60 + k * 30, p.Row(9), 70 + k * 30);
  SearchAreas areas;
  getSymbolSearchAreas(p.image(), p.rowWords(), p.rows(), 40, 3400, p.staves, 1, 0, 10.0f, &areas);
  EXPECT_EQ(areas.counts[6], kAreasPerBand);
  EXPECT_EQ(areas.counts[0], 0);
  EXPECT_EQ(areas.counts[12], 0);
  EXPECT_NEAR(areas.starts[6][0], 60, 2);
  EXPECT_NEAR(areas.ends[6][0], 69, 2);
  EXPECT_EQ(areas.tops[6][0], p.Row(7) - p.Row(6));
  EXPECT_EQ(areas.bottoms[6][0], p.Row(9) - 1 - p.Row(6));
}

TEST(BigSymbols, VerticalAreaPassesOverTheMiddleLine) {
  const struct {
    int inkTop, inkBottom;  // rows of ink besides some in the dead band round row 70
    int top, bottom;
  } cases[] = {{60, 63, 60, 63}, {80, 83, 80, 83}, {0, -1, 100, 100}};
  for (const auto& c : cases) {
    LineFreePage p(200, 200, 10, 190, 40);
    p.page.fill(68, 50, 71, 60);
    if (c.inkBottom >= c.inkTop) p.page.fill(c.inkTop, 50, c.inkBottom + 1, 60);
    int top = 40, bottom = 100;
    setVerticalAreaSize(p.image(), p.rowWords(), p.rows(), 50, 60, &top, &bottom, 3);
    EXPECT_EQ(top, c.top) << c.inkTop;
    EXPECT_EQ(bottom, c.bottom) << c.inkTop;
  }
}

TEST(BigSymbols, AStopStillSortsTheRecordsAndAnswersFalse) {
  LineFreePage p(1100, 360, 60, 1000, 120);
  std::vector<uint8_t> templates;
  AddGroup(&templates, 69, 15);
  p.LendBig(&templates);
  DrawShape(&p.page, 300, p.Row(6));
  // Records of an earlier stave of the group, out of order.
  p.symbols[0].stave = 1;
  p.symbols[0].code = 48;
  p.symbols[1].stave = 0;
  p.symbols[1].code = 69;
  int count = 2;
  StopReading.store(true);
  EXPECT_FALSE(FindBigSymbols(p.image(), p.rowWords(), p.rows(), p.staves, 1, 0, p.symbols.data(), &count, 0,
                              p.notes.data(), &p.noteCount, 0));
  StopReading.store(false);
  ASSERT_EQ(count, 2);  // nothing searched
  EXPECT_EQ(p.symbols[0].stave, 0);
  EXPECT_EQ(p.symbols[1].stave, 1);
}

TEST(BigSymbols, AFullArrayEndsTheSearchAsDone) {
  LineFreePage p(1100, 360, 60, 1000, 120);
  std::vector<uint8_t> templates;
  AddGroup(&templates, 69, 15);
  p.LendBig(&templates);
  DrawShape(&p.page, 300, p.Row(6));
  int count = kSymbolLimit;
  EXPECT_TRUE(FindBigSymbols(p.image(), p.rowWords(), p.rows(), p.staves, 1, 0, p.symbols.data(), &count, 0,
                             p.notes.data(), &p.noteCount, 0));
  EXPECT_EQ(count, kSymbolLimit);
}

TEST(BigSymbols, WindowsLeavingTheImageAreNotCompared) {
  // The stave runs to the image's last columns and rows; the shape at its
  // right end and the one below the page's last rows leave no room for a
  // whole window.
  LineFreePage p(1024, 216, 60, 1020, 120);
  std::vector<uint8_t> templates;
  AddGroup(&templates, 69, 15);
  p.LendBig(&templates);
  DrawShape(&p.page, 300, p.Row(6));
  DrawShape(&p.page, 1024 - 30, p.Row(6));
  DrawShape(&p.page, 600, p.Row(12));
  const std::vector<Found> found = Read(p, 4);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].x1, 300, 4);
}

TEST(BigSymbols, WithoutTemplatesNothingIsFound) {
  LineFreePage p(1100, 360, 60, 1000, 120);
  std::vector<uint8_t> none;
  p.LendBig(&none);
  DrawShape(&p.page, 300, p.Row(6));
  EXPECT_TRUE(Read(p, 4).empty());
}

}  // namespace

// The solid-block rule of whole, half and breve rests, on a window of two
// spaces (20 px) at (100, 100): the rests' blocks pass, what their
// templates also take (a sharp, a filled head, a digit's slanted stroke, a
// block joined to a stroke) does not; other codes are not tested.
TEST(BigSymbols, WholeHalfAndBreveRestsNeedASolidBlock) {
  enum Ink { kBreveBlock, kHalfBlock, kSharp, kHead, kSlant, kJoined, kNothing };
  const struct {
    Ink ink;
    int code;
    bool kept;
  } cases[] = {
      {kBreveBlock, 72, true}, {kHalfBlock, 70, true}, {kHalfBlock, 71, true}, {kHalfBlock, 72, false},
      {kBreveBlock, 70, false}, {kSharp, 72, false},   {kSharp, 70, false},    {kHead, 72, false},
      {kSlant, 72, false},     {kJoined, 72, false},   {kNothing, 71, false},  {kNothing, 68, true},
      {kSharp, 67, true},
  };
  for (const auto& c : cases) {
    LineFreePage p(300, 300, 10, 290, 100);
    pagegen::Bitmap& b = p.page;
    const int x = 112, y = 110;
    switch (c.ink) {
      case kBreveBlock:  // 0.6 x 1.05 spaces
        b.fill(y, x, y + 21, x + 12);
        break;
      case kHalfBlock:  // 1.5 x 0.6 spaces
        b.fill(y + 8, x, y + 20, x + 30);
        break;
      case kSharp:  // two upright strokes and two thick rising beams
        b.fill(y - 10, x + 4, y + 45, x + 7);
        b.fill(y - 14, x + 14, y + 41, x + 17);
        for (int k = 0; k < 22; ++k) {
          b.fill(y + 6 - k / 3, x + k, y + 15 - k / 3, x + k + 1);
          b.fill(y + 26 - k / 3, x + k, y + 35 - k / 3, x + k + 1);
        }
        break;
      case kHead:  // a tilted filled oval 1.3 x 1 spaces
        for (int r = -12; r <= 12; ++r)
          for (int q = -16; q <= 16; ++q) {
            const double u = (q * 0.94 + r * 0.34) / 14.0, v = (-q * 0.34 + r * 0.94) / 9.5;
            if (u * u + v * v <= 1) b.set(y + 12 + r, x + 14 + q);
          }
        break;
      case kSlant:  // a stroke 0.4 spaces thick leaning two to one
        for (int r = 0; r < 40; ++r) b.fill(y + r, x + 20 - r / 2, y + r + 1, x + 28 - r / 2);
        break;
      case kJoined:  // the breve's block with a stroke against its side
        b.fill(y, x, y + 21, x + 12);
        b.fill(y - 15, x + 12, y + 40, x + 15);
        break;
      case kNothing:
        break;
    }
    EXPECT_EQ(solidRestBlock(p.image(), p.rowWords(), p.rows(), 100, 100, 44, 44, 20.0, c.code), c.kept)
        << "ink " << c.ink << " code " << c.code;
  }
}

// A breve rest fills the space under the second line, the middle line of
// band 4, whose dead band leaves its area less than half a window high: it
// is compared there all the same (a quarter rest's template of that shape,
// code 69, is not). Two thin strokes as tall as the rest are no rest.
TEST(BigSymbols, BreveRestsAreComparedInLowAreas) {
  for (int code : {72, 69}) {
    LineFreePage p(1100, 360, 60, 1000, 120);
    // The template: the rest's block, a space high, in the window of band 4.
    pagegen::Bitmap win(kWindow, kWindow);
    win.fill(kSpace, 5, 2 * kSpace, 17);
    std::vector<uint8_t> templates(8 * 72, 0);
    std::vector<uint8_t> group(8 * 72, 0);
    group[0] = uint8_t(code);
    group[1] = 4;
    group[2] = 4;  // the ink ends half the window short of its right edge
    group[5] = 4 << 4;
    ASSERT_TRUE(convertSymbolMultiple(win.data(), kWindow, kWindow, win.words - 1, 8, 16, 8, 4, 2, 1, group.data()));
    templates.insert(templates.end(), group.begin(), group.end());
    p.LendBig(&templates);
    p.page.fill(p.Row(6), 414, p.Row(8), 426);
    // Two thin upright strokes side by side, as tall as the rest.
    p.page.fill(p.Row(6), 714, p.Row(8), 716);
    p.page.fill(p.Row(6), 722, p.Row(8), 724);
    std::vector<int> xs;
    for (const Found& f : Read(p, 4))
      if (f.code == code) xs.push_back(f.x1);
    if (code == 72) {
      ASSERT_EQ(xs.size(), 1u);
      EXPECT_NEAR(xs[0], 409, 6);
    } else {
      EXPECT_TRUE(xs.empty());
    }
  }
}
