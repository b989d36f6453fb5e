// The reading run after the staves: its steps, progress and cancellation,
// a failed step, and the model it leaves.
#include <vector>

#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Vardread.h"
#include "VardenFixture.h"

namespace {

std::vector<int> g_progress;
int g_calls = 0;
int g_stopat = 0;  // the carry-on call that answers 0 (0 never)

void Progress(int p) { g_progress.push_back(p); }
int CarryOn(int) { return ++g_calls == g_stopat ? 0 : 1; }

class Vardread : public VardenTest {
 protected:
  void SetUp() override {
    VardenTest::SetUp();
    g_progress.clear();
    g_calls = 0;
    g_stopat = 0;
    varden_lock();
  }
  // Two braced staves of one system and one stave of another, drawn and
  // given to the engine as its stave models.
  // With `barlines`, a barline through both staves of the first system and
  // one across the third stave.
  void Page(bool barlines = false) {
    const int rows[3] = {60, 160, 300};
    PageBits bits(640, 420);
    for (int s = 0; s < 3; ++s)
      for (int k = 0; k < 5; ++k) bits.hline(rows[s] + 12 * k, 40, 600);
    bits.vline(300, rows[0], rows[0] + 49);  // something that is not a line
    for (int c = 400; barlines && c < 403; ++c) {
      bits.vline(c, rows[0], rows[1] + 49);
      bits.vline(c, rows[2], rows[2] + 49);
    }
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), 640, 420, 0), nullptr);
    for (int s = 0; s < 3; ++s) {
      stavelinemodel* m = newstavelinemodel();
      initlinemodelhiresposns(m);
      m->noflines = 5;
      m->left = 40;
      m->right = 600;
      m->systemnum = s < 2 ? 0 : 1;
      m->bracetonext = s == 0;
      m->spacing = 12 * 1024;
      m->thickness = 1024;
      for (int k = 0; k < 5; ++k)
        for (int c = 0; c < 640; ++c) m->rposns[k][c] = (rows[s] + 12 * k) * 1024;
      keepnewstavelinemodel();
    }
    findscal_setdominant(12 * 1024);
    findscal_setmaximum(12 * 1024);
  }
  void TearDown() override {
    varden_unlock();
    TidyEngineFrame();
    VardenTest::TearDown();
  }
};

TEST_F(Vardread, EveryStepRunsWithItsProgressAndACarryOnCall) {
  struct {
    float scale;
    std::vector<int> progress;
  } cases[] = {{0.8f, {24, 27, 29, 35, 46, 59, 67, 72, 77, 80}}, {1.0f, {30, 34, 37, 44, 58, 74, 84, 90, 97, 100}}};
  for (auto& c : cases) {
    TidyEngineFrame();
    g_progress.clear();
    g_calls = 0;
    Page();
    EXPECT_EQ(VardenReadAfterStaves(c.scale, Progress, CarryOn), 0);
    EXPECT_EQ(g_progress, c.progress);
    EXPECT_EQ(g_calls, VARDREAD_NOFSTEPS);
  }
  {
    // Nothing of a finished run outlives the engine's release.
    TidyEngineFrame();
    Page();
    EXPECT_EQ(VardenReadAfterStaves(0.8f, nullptr, nullptr), 0);
    vardentidyup();
    EXPECT_EQ(heapmem_blocksheld(), 0);
    Page();
    EXPECT_EQ(VardenReadAfterStaves(1.0f, nullptr, nullptr), 0);
  }
  // The model: the systems and staves found, one invented bar a stave.
  ASSERT_EQ(mscript_nofpages(), 1);
  ASSERT_EQ(mscript_nofsystems(0), 2);
  EXPECT_EQ(mscript_nofstavesinsystem(0, 0), 2);
  EXPECT_EQ(mscript_nofstavesinsystem(0, 1), 1);
  EXPECT_EQ(mscript_getsstave(0, 0, 0)->joinedtobelow, 1);
  EXPECT_EQ(mscript_getsstave(0, 0, 1)->joinedtobelow, 0);
  EXPECT_STREQ(mscript_getscore()->title$, "dummy title with \"quote\" for test");
  for (int y = 0; y < 2; ++y)
    for (int s = 0; s < mscript_nofstavesinsystem(0, y); ++s) {
      ASSERT_EQ(mscript_nofbarsinstave(0, y, s), 1);
      const MScriptBar* bar = mscript_getbar(0, y, s, 0);
      ASSERT_EQ(bar->nofitems, 1);
      EXPECT_EQ(bar->items[0].kind, MSCRIPT_BARLINE);
      EXPECT_EQ(bar->items[0].barline.invented, 1);
      EXPECT_EQ(bar->items[0].barline.leftedge, -999);
      EXPECT_EQ(bar->items[0].barline.type, Single);
      EXPECT_EQ(mscript_noflyriclines(0, y, s), 0);
      EXPECT_EQ(mscript_nofstavetexts(0, y, s), 0);
    }
  // The page image is the unerased one again.
  EXPECT_EQ(onebpp_getpixel(60, 100), 1);
  EXPECT_EQ(vardread_stepnumber("findstav_erasestaves"), 17);
  EXPECT_STREQ(vardread_stepname(38), "slurtext_interpfloatingsymbols");
  EXPECT_EQ(vardread_stepname(39), nullptr);
}

TEST_F(Vardread, BarlinesFoundBecomeBarsOfEveryStave) {
  Page(true);
  ASSERT_EQ(VardenReadAfterStaves(1.0f, nullptr, nullptr), 0);
  for (int y = 0; y < 2; ++y)
    for (int s = 0; s < mscript_nofstavesinsystem(0, y); ++s) {
      ASSERT_EQ(mscript_nofbarsinstave(0, y, s), 2) << y << s;
      int found = 0;
      const MScriptBarline b = mscript_getbarlineatendofbar(0, y, s, 0, &found);
      EXPECT_EQ(found, 1);
      EXPECT_EQ(b.type, Single);
      EXPECT_EQ(b.origcentre.column, 401);
      mscript_getbarlineatendofbar(0, y, s, 1, &found);
      EXPECT_EQ(found, 0);  // the invented one after it
    }
}

TEST_F(Vardread, StoppingAtAnyStepEndsTheRunAndTheNextPageReadsAfresh) {
  Page();
  VardenReadAfterStaves(0.8f, Progress, CarryOn);
  const std::vector<int> full = g_progress;
  for (int k = 1; k <= VARDREAD_NOFSTEPS; ++k) {
    TidyEngineFrame();
    Page();
    g_progress.clear();
    g_calls = 0;
    g_stopat = k;
    EXPECT_EQ(VardenReadAfterStaves(0.8f, Progress, CarryOn), 1) << k;
    EXPECT_EQ(g_calls, k);
    // No progress after the stop: what was reported is a prefix of the full run.
    ASSERT_LE(g_progress.size(), full.size());
    EXPECT_EQ(g_progress, std::vector<int>(full.begin(), full.begin() + long(g_progress.size()))) << k;
    if (k == 1) {
      EXPECT_EQ(g_progress, std::vector<int>{24});
    }
    // The engine's release frees everything the stopped run made.
    vardentidyup();
    EXPECT_EQ(heapmem_blocksheld(), 0) << k;
    // A new set-up reads the next page, also after a stop with the image
    // copy of step 16 held.
    Page();
    g_calls = 0;
    g_stopat = 0;
    EXPECT_EQ(VardenReadAfterStaves(0.8f, nullptr, CarryOn), 0) << k;
    EXPECT_EQ(mscript_nofsystems(0), 2);
  }
}

TEST_F(Vardread, AFailedStepUnwindsAndTidiesTheEngine) {
  Page();
  mscript_makeemptyscore("left from before");  // the run's own empty score fails
  EXPECT_EQ(VardenReadAfterStaves(0.8f, Progress, CarryOn), 2);
  EXPECT_EQ(g_calls, 28);
  EXPECT_EQ(g_progress.back(), 77);
  EXPECT_EQ(heapmem_blocksheld(), 0);
  EXPECT_EQ(onebpp_haveimage(), 0);
  // The engine goes on: a new set-up reads the page.
  Page();
  g_calls = 0;
  EXPECT_EQ(VardenReadAfterStaves(0.8f, nullptr, CarryOn), 0);
  // Without the engine lock the run does nothing but fail.
  varden_unlock();
  g_calls = 0;
  EXPECT_EQ(VardenReadAfterStaves(0.8f, nullptr, CarryOn), 2);
  EXPECT_EQ(g_calls, 0);
  varden_lock();
}

}  // namespace
