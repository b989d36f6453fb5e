// Slurs, dynamics, hairpins, flow controls and floating symbols into the
// score model: the stave each goes to, merged dynamics, and what is dropped.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Slurtext.h"
#include "VardenFixture.h"

namespace {

constexpr int kSpace = 16;  // px
constexpr int kWidth = 640, kHeight = 520;
// Stave 0 is system 0; staves 1 and 2 are system 1.
constexpr int kTops[3] = {60, 240, 400};

// Symbol codes of the dynamics.
constexpr int Code(int type) { return MOC_FIRSTDYNAMIC + type - Dyn_pppp; }
constexpr int kP = Code(Dyn_p), kF = Code(Dyn_f), kSf = Code(Dyn_sf), kFz = Code(Dyn_fz);

// An arc three pixels thick from (r0, c0) to (r1, c1), its middle `bulge`
// rows above the chord (below for a negative bulge).
void Arc(PageBits& bits, int r0, int c0, int r1, int c1, int bulge) {
  const double m = (c0 + c1) / 2.0, hw = (c1 - c0) / 2.0;
  for (int c = c0; c <= c1; ++c) {
    const double x = (c - m) / hw;
    const double chord = r0 + (r1 - r0) * double(c - c0) / double(c1 - c0);
    const int y = int(std::lround(chord - bulge * (1 - x * x)));
    bits.vline(c, y - 1, y + 2);
  }
}

class Slurtext : public VardenTest {
 protected:
  // The three staves drawn with `draw`'s extra ink, the finders of slurs
  // and stems run when asked, then the model's page made.
  template <class Draw>
  void Page(Draw draw, bool slurs = false, bool stems = false) {
    TidyEngineFrame();
    PageBits bits(kWidth, kHeight);
    for (int top : kTops)
      for (int k = 0; k < 5; ++k) bits.hline(top + kSpace * k, 40, 600);
    draw(bits);
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    for (int s = 0; s < 3; ++s) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 40;
      m->right = 600;
      m->systemnum = s == 0 ? 0 : 1;
      m->spacing = kSpace * 1024;
      m->thickness = 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < bits.w; ++c) m->rposns[k][c] = (kTops[s] + kSpace * k) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(kSpace * 1024);
    findscal_setmaximum(kSpace * 1024);
    findskew_calcfromstaves();
    lnheadpt_init();
    if (slurs) findslur_find();
    if (stems) findstem_find();
  }
  void Page() {
    Page([](PageBits&) {});
  }
  static void Model() {
    mscript_makeemptyscore("marks");
    mscript_addpage("page.tif");
  }
  // A symbol centred at (row, column), w x h.
  static void Symbol(int code, int row, int column, int w = 10, int h = 12) {
    fxdszsym_storeclassification(column - w / 2, row - h / 2, column - w / 2 + w, row - h / 2 + h, code, 100, 0);
  }
  // Page stave s's (system, stave) in the model.
  static std::pair<int, int> Place(int s) { return {s == 0 ? 0 : 1, s == 0 ? 0 : s - 1}; }
  // The dynamics of every page stave: "stave:type" in order.
  static std::vector<std::string> Dynamics() {
    std::vector<std::string> out;
    for (int s = 0; s < 3; ++s) {
      const auto [y, k] = Place(s);
      for (int i = 0; i < mscript_nofdynamicsinstave(0, y, k); ++i)
        out.push_back(std::to_string(s) + ":" + mscript_dynamictypename(mscript_getdynamic(0, y, k, i).type));
    }
    return out;
  }
};

TEST_F(Slurtext, SlursGoToTheStaveOfTheirHeads) {
  Page(
      [](PageBits& b) {
        Arc(b, 150, 150, 236, 300, -10);  // from stave 0 down to stave 1
        Arc(b, 226, 380, 226, 520, 20);   // over stave 1, a head at its right end only
        Arc(b, 388, 150, 388, 300, 20);   // over stave 2, heads at both ends
        Arc(b, 20, 380, 20, 520, 10);     // above stave 0, no head at all
      },
      true);
  ASSERT_EQ(findslur_count(), 4);
  // Semibreve heads near the ends (centre rows on pitch positions).
  auto head = [](int row, int left) { findhead_addstemlesshead(MOC_SEMIBREVEHEAD, left, row - 7, left + 22, row + 7, 100); };
  head(124, 138);  // stave 0, bottom line: the first slur's left end
  head(232, 300);  // above stave 1: its right end
  head(248, 500);  // stave 1: the second slur's right end
  head(408, 140);  // stave 2: the third slur's ends
  head(408, 290);
  ASSERT_EQ(findhead_count(), 5);
  Model();
  slurtext_interpretslurs();
  EXPECT_EQ(mscript_nofslursinsystem(0, 0), 0);  // between staves, or no head
  ASSERT_EQ(mscript_nofslursinsystem(0, 1), 2);
  // In system 1's frame (from stave 1's top), each on its own stave.
  for (int i = 0; i < 2; ++i) {
    const MScriptSlurEtc slur = mscript_getslur(0, 1, i);
    EXPECT_LT(slur.radius, 0) << i;  // bulges upward
    const int s = slur.pageleft.row < 300 ? 1 : 2;
    const int drop = mscript_scaletooutput(kTops[s] - kTops[1]);
    EXPECT_EQ(slur.leftpt.row, mscript_convertstaverposn(s, slur.pageleft.row, slur.pageleft.column) + drop) << i;
  }
  EXPECT_NE(mscript_getslur(0, 1, 0).pageleft.row < 300, mscript_getslur(0, 1, 1).pageleft.row < 300);
}

TEST_F(Slurtext, DynamicsMergeAndFindTheirStave) {
  struct Case {
    const char* what;
    struct mark {
      int code, left, top = 150;  // 12 rows high
    };
    std::vector<mark> marks;
    std::vector<std::string> found;
  } cases[] = {
      {"p p p", {{kP, 200}, {kP, 212}, {kP, 224}}, {"0:Dyn_ppp"}},
      {"f p", {{kF, 200}, {kP, 220}}, {"0:Dyn_fp"}},
      {"f p 1.5 spacings apart", {{kF, 200}, {kP, 234}}, {"0:Dyn_f", "0:Dyn_p"}},
      {"p then f: no pair", {{kP, 200}, {kF, 212}}, {"0:Dyn_p", "0:Dyn_f"}},
      {"f p on other rows", {{kF, 200}, {kP, 212, 170}}, {"0:Dyn_f", "0:Dyn_p"}},
      {"sf fz", {{kSf, 200}, {kFz, 212}}, {"0:Dyn_sffz"}},
      {"sf p p", {{kSf, 200}, {kP, 212}, {kP, 224}}, {"0:Dyn_sfpp"}},
  };
  for (const Case& c : cases) {
    Page();
    for (const auto& m : c.marks) fxdszsym_storeclassification(m.left, m.top, m.left + 10, m.top + 12, m.code, 100, 0);
    Model();
    slurtext_interpdynamics();
    EXPECT_EQ(Dynamics(), c.found) << c.what;
  }
  // The merged mark takes both boxes.
  Page();
  for (int left : {200, 212, 224}) fxdszsym_storeclassification(left, 150, left + 10, 162, kP, 100, 0);
  Model();
  slurtext_interpdynamics();
  ASSERT_EQ(mscript_nofdynamicsinstave(0, 0, 0), 1);
  const MScriptDynamic d = mscript_getdynamic(0, 0, 0, 0);
  EXPECT_EQ(d.box.left, mscript_convertpageposn(geometry_point{150, 200}).column);
  EXPECT_EQ(d.box.right, mscript_convertpageposn(geometry_point{150, 234}).column);
}

TEST_F(Slurtext, TheStaveOfADynamic) {
  // Stave 0 ends at row 124, stave 1 spans 240-304, stave 2 400-464.
  struct Case {
    const char* what;
    int row;
    int stave;  // -1 dropped
  } cases[] = {
      {"above the first stave", 40, 0},
      {"between systems, nearer the upper", 170, 0},
      {"between systems, halfway", 182, 0},
      {"between systems, nearer the lower", 200, 1},
      {"in a system, halfway", 352, 1},
      {"in a system, hugging the lower", 388, 2},
      {"in a system, near the lower but not three times nearer", 370, 1},
      {"far below the last stave", 464 + 12 * kSpace + 8, -1},
  };
  for (const Case& c : cases) {
    Page();
    Symbol(kF, c.row, 300);
    Model();
    slurtext_interpdynamics();
    const std::vector<std::string> want = c.stave < 0 ? std::vector<std::string>{}
                                                      : std::vector<std::string>{std::to_string(c.stave) + ":Dyn_f"};
    EXPECT_EQ(Dynamics(), want) << c.what;
  }
}

TEST_F(Slurtext, EndingsNeedTheirHookAndMarksTheirStave) {
  // An ending's number two spacings over stave 1 with its bracket's hook
  // (a vertical line) just left of it, another without one, a coda over
  // stave 2, and a segno too far above any stave.
  Page([](PageBits& b) { b.vline(280, 200, 236), b.vline(281, 200, 236); }, false, true);
  ASSERT_GE(findstem_count(), 1);
  Symbol(MOC_FIRSTFLOW + Ending1, 212, 292);
  Symbol(MOC_FIRSTFLOW + Ending2, 212, 450);
  Symbol(MOC_FIRSTFLOW + Coda, 370, 300);
  Symbol(MOC_FIRSTFLOW + Segno, 464 + 40, 300);  // below the last stave: none below
  // Floating symbols: a pedal mark under stave 0, a trill over stave 1, a
  // turn under the last stave (no stave below it).
  Symbol(160, 140, 200);
  Symbol(170, 225, 200);
  Symbol(173, 480, 200);
  Model();
  slurtext_interpflowcontrol();
  slurtext_interpfloatingsymbols();
  EXPECT_EQ(mscript_nofflowcontrolsinstave(0, 0, 0), 0);
  ASSERT_EQ(mscript_nofflowcontrolsinstave(0, 1, 0), 1);
  EXPECT_EQ(mscript_getflowcontrol(0, 1, 0, 0).type, Ending1);
  ASSERT_EQ(mscript_nofflowcontrolsinstave(0, 1, 1), 1);
  EXPECT_EQ(mscript_getflowcontrol(0, 1, 1, 0).type, Coda);
  ASSERT_EQ(mscript_noffloatingsymbolsinstave(0, 0, 0), 1);
  EXPECT_EQ(mscript_getfloatingsymbol(0, 0, 0, 0).type, PedalEngage);
  ASSERT_EQ(mscript_noffloatingsymbolsinstave(0, 1, 0), 1);
  EXPECT_EQ(mscript_getfloatingsymbol(0, 1, 0, 0).type, OrnamentTrill);
  EXPECT_EQ(mscript_noffloatingsymbolsinstave(0, 1, 1), 0);
}

TEST_F(Slurtext, HairpinsAndOddInput) {
  // A crescendo under stave 0 (between systems, nearer stave 0) and a
  // diminuendo between staves 1 and 2 (the upper one).
  Page([](PageBits& b) {
    auto wedge = [&](int top, int left, bool cres) {
      const int w = 130, h = 24;
      for (int c = 0; c <= w; ++c) {
        const double open = (cres ? c : w - c) * (h / 2.0) / w;
        for (int d : {-1, 1})
          for (int t = 0; t < 2; ++t) b.set(top + h / 2 + int(std::lround(d * open)) + t, left + c);
      }
    };
    wedge(160, 200, true);
    wedge(330, 200, false);
  });
  concmpts_init();
  concmpts_findall(5000, 500, 500);
  findhpin_find();
  ASSERT_EQ(findhpin_count(), 2);
  Model();
  slurtext_interpdynamics();
  EXPECT_EQ(Dynamics(), (std::vector<std::string>{"0:Hairpincres", "1:Hairpindim"}));

  // A page with no marks adds nothing.
  Page();
  Model();
  slurtext_interpretslurs();
  slurtext_interpdynamics();
  slurtext_interpflowcontrol();
  slurtext_interpfloatingsymbols();
  EXPECT_TRUE(Dynamics().empty());
  EXPECT_EQ(mscript_nofslursinsystem(0, 0) + mscript_nofslursinsystem(0, 1), 0);
}

}  // namespace
