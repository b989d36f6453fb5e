// Bars from barlines: sets of lines on a stave, the bars a system's staves
// share, their types by vote and repeat dots, the invented final barline,
// and systems without barlines.
#include <string>
#include <vector>

#include "Code/Varden/Barcalcs.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

namespace {

constexpr int kSpace = 12;  // px
constexpr int kLeft = 40, kRight = 600;
constexpr int kWidth = 640;

// A drawn barline on some staves of the page: columns [c0, c1).
struct line {
  std::vector<int> staves;
  int c0, c1;
};

// The barline closing bar b (the getter hides invented ones).
MScriptBarline BarlineOf(int y, int k, int b) {
  const MScriptBar* bar = mscript_getbar(0, y, k, b);
  if (bar->nofitems == 0 || bar->items[bar->nofitems - 1].kind != MSCRIPT_BARLINE) return MScriptBarline{};
  return bar->items[bar->nofitems - 1].barline;
}

// What a stave's bars end with: the barline types, "i" after an invented one.
std::string BarsOf(int y, int k) {
  std::string out;
  for (int b = 0; b < mscript_nofbarsinstave(0, y, k); ++b) {
    const MScriptBar* bar = mscript_getbar(0, y, k, b);
    if (bar->nofitems == 0 || bar->items[bar->nofitems - 1].kind != MSCRIPT_BARLINE) return out + "?";
    const MScriptBarline bl = BarlineOf(y, k, b);
    if (!out.empty()) out += " ";
    out += mscript_barlinetypename(bl.type);
    if (bl.invented) out += "i";
  }
  return out;
}

class Barcalcs : public VardenTest {
 protected:
  // Five-line staves 100 rows apart from row 40, `systems` giving each
  // stave's system; the barlines drawn and found, repeat dots (boxes) put
  // in the symbol store, the model's page made and its bars built.
  void Read(const std::vector<int>& systems, const std::vector<line>& lines,
            const std::vector<geometry_box>& dots = {}) {
    TidyEngineFrame();
    const int height = 40 + 100 * int(systems.size());
    PageBits bits(kWidth, height);
    auto top = [](int s) { return 40 + 100 * s; };
    for (size_t s = 0; s < systems.size(); ++s)
      for (int k = 0; k < 5; ++k) bits.hline(top(int(s)) + kSpace * k, kLeft, kRight);
    for (const line& l : lines)
      for (int s : l.staves)
        for (int c = l.c0; c < l.c1; ++c) bits.vline(c, top(s), top(s) + 4 * kSpace + 1);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    for (size_t s = 0; s < systems.size(); ++s) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = kLeft;
      m->right = kRight;
      m->systemnum = systems[s];
      m->spacing = kSpace * 1024;
      m->thickness = 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (top(int(s)) + kSpace * k) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(kSpace * 1024);
    findscal_setmaximum(kSpace * 1024);
    findskew_calcfromstaves();
    lnheadpt_init();
    findbarl_find();
    for (const geometry_box& d : dots) fxdszsym_storeclassification(d.left, d.top, d.right, d.bottom, MOC_REPEATDOT, 100, 0);
    mscript_makeemptyscore("bars");
    mscript_addpage("page.tif");
    barcalcs_interp();
  }
  // Repeat dots in the two middle spaces of stave s, columns [c0, c0 + 4).
  static std::vector<geometry_box> Dots(int s, int c0) {
    const int t = 40 + 100 * s;
    return {{c0, t + kSpace + 4, c0 + 4, t + kSpace + 8}, {c0, t + 2 * kSpace + 4, c0 + 4, t + 2 * kSpace + 8}};
  }
};

TEST_F(Barcalcs, BarlinesIntoSetsAndSetsIntoBars) {
  // Mean stave width 560: a last barline more than two spacings before
  // column 576 leaves an invented bar after it.
  struct Case {
    const char* what;
    std::vector<int> systems;
    std::vector<line> lines;
    std::vector<geometry_box> dots;
    std::vector<std::string> bars;  // per stave, top to bottom
  } cases[] = {
      {"1.5 spacings apart: one set", {0}, {{{0}, 300, 302}, {{0}, 318, 320}}, {}, {"Double Singlei"}},
      {"2 spacings apart: two sets", {0}, {{{0}, 300, 302}, {{0}, 324, 326}}, {}, {"Single Single Singlei"}},
      {"the opening barline is ignored", {0}, {{{0}, 44, 46}, {{0}, 300, 302}}, {}, {"Single Singlei"}},
      {"a last barline at the end: nothing invented", {0}, {{{0}, 300, 302}, {{0}, 590, 592}}, {}, {"Single Single"}},
      {"thin then thick", {0}, {{{0}, 300, 302}, {{0}, 306, 312}}, {}, {"ThinThick Singlei"}},
      {"thick then thin", {0}, {{{0}, 300, 306}, {{0}, 310, 312}}, {}, {"Double Singlei"}},
      {"dots left", {0}, {{{0}, 300, 302}, {{0}, 306, 312}}, Dots(0, 292), {"Leftrepeat Singlei"}},
      {"dots right", {0}, {{{0}, 300, 306}, {{0}, 310, 312}}, Dots(0, 316), {"Rightrepeat Singlei"}},
      {"dots a spacing away do not count", {0}, {{{0}, 300, 302}}, Dots(0, 284), {"Single Singlei"}},
      {"a set on 2 of 4 staves is no bar", {0, 0, 0, 0}, {{{0, 1}, 300, 302}}, {},
       {"Singlei", "Singlei", "Singlei", "Singlei"}},
      {"a set on 3 of 4 staves is a bar of all four", {0, 0, 0, 0}, {{{0, 1, 3}, 300, 302}}, {},
       {"Single Singlei", "Single Singlei", "Single Singlei", "Single Singlei"}},
      {"a tied vote keeps Single", {0, 0, 0}, {{{0}, 300, 302}, {{1}, 298, 300}, {{1}, 304, 306}}, {},
       {"Single Singlei", "Single Singlei", "Single Singlei"}},
      {"ThinThick over Backtobackrepeat", {0, 0, 0},
       {{{0, 1, 2}, 300, 302}, {{0, 1, 2}, 306, 312}},
       [] {
         std::vector<geometry_box> d = Dots(0, 292), r = Dots(0, 316), e = Dots(1, 292), f = Dots(1, 316);
         d.insert(d.end(), r.begin(), r.end());
         d.insert(d.end(), e.begin(), e.end());
         d.insert(d.end(), f.begin(), f.end());
         return d;
       }(),
       {"ThinThick Singlei", "ThinThick Singlei", "ThinThick Singlei"}},
      {"each system its own bars", {0, 1}, {{{0}, 300, 302}}, {}, {"Single Singlei", "Singlei"}},
  };
  for (const Case& c : cases) {
    Read(c.systems, c.lines, c.dots);
    ASSERT_EQ(g_failedChecks, 0) << c.what;
    std::vector<std::string> bars;
    for (int y = 0; y < mscript_nofsystems(0); ++y)
      for (int k = 0; k < mscript_nofstavesinsystem(0, y); ++k) bars.push_back(BarsOf(y, k));
    EXPECT_EQ(bars, c.bars) << c.what;
  }
}

TEST_F(Barcalcs, ASetKeepsFourLinesAndTheBarItsPlaceAndEdges) {
  // Five lines a spacing apart: the fifth is dropped, so the bar's middle
  // is that of the first four (columns 301 to 337).
  Read({0}, {{{0}, 300, 302}, {{0}, 312, 314}, {{0}, 324, 326}, {{0}, 336, 338}, {{0}, 348, 350}});
  ASSERT_EQ(mscript_nofbarsinstave(0, 0, 0), 2);
  MScriptBarline b = BarlineOf(0, 0, 0);
  EXPECT_EQ(b.type, Double);
  EXPECT_EQ(b.invented, 0);
  EXPECT_EQ(b.origcentre.column, 319);
  EXPECT_EQ(b.origcentre.row, 40 + 2 * kSpace);
  EXPECT_EQ(b.rightlinex - b.leftlinex, mscript_scaletooutput(36));
  EXPECT_EQ(b.leftlinex, mscript_scaletooutput(301 - kLeft));
  // The edges reach half a line's width beyond the outer lines.
  const int half = fxdpttoint(findbarl_getwidth(0) / 2);
  EXPECT_EQ(b.leftedge, 301 - half);
  EXPECT_EQ(b.rightedge, 337 + fxdpttoint(findbarl_getwidth(3) / 2));

  // The invented final barline: Single at the staves' mean end, edges -999.
  b = BarlineOf(0, 0, 1);
  EXPECT_EQ(b.type, Single);
  EXPECT_EQ(b.invented, 1);
  EXPECT_EQ(b.leftedge, -999);
  EXPECT_EQ(b.rightedge, -999);
  EXPECT_EQ(b.origcentre.column, kRight);
  EXPECT_EQ(b.leftlinex, mscript_scaletooutput(kRight - kLeft));
}

TEST_F(Barcalcs, OddPagesStillGiveEveryStaveItsBars) {
  // No barline anywhere: one invented bar a stave, in every system.
  Read({0, 0, 1}, {});
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < mscript_nofstavesinsystem(0, y); ++k) EXPECT_EQ(BarsOf(y, k), "Singlei") << y << k;

  // A system of more than 65 staves is a failed check that unwinds; the
  // engine then reads the next page.
  TidyEngineFrame();
  PageBits bits(kWidth, 66 * 40 + 40);
  bits.set(1, 1);
  ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
  for (int s = 0; s < 66; ++s) {
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = 5;
    m->left = kLeft;
    m->right = kRight;
    m->spacing = 6 * 1024;
    for (int k = 0; k < 5; ++k)
      for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (20 + 40 * s + 6 * k) * 1024;
    keepnewstavelinemodel();
  }
  findscal_setdominant(6 * 1024);
  lnheadpt_init();
  mscript_makeemptyscore("many");
  mscript_addpage("page.tif");
  EXPECT_TRUE(FailsCheck([] { barcalcs_interp(); }));
  Read({0}, {{{0}, 300, 302}});
  EXPECT_EQ(BarsOf(0, 0), "Single Singlei");
}

}  // namespace
