// The engine object mask over a small model: one system of one stave with
// a key signature, a head on a stem and a closing barline.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "reading/EngineMask.h"

namespace {

constexpr int kSpacing = 16;
constexpr int kTop = 100;  // lines at rows 100-164, middle 132

// Takes the place of the engine's insist handler and returns at once, so a check raised over this
// hand-made model does not interrupt the test.
void IgnoreCheck(const char*, int) {}

// Builds the engine's model through its global stores, which TearDown releases so that the next
// test doesn't start with the objects of the last. The two stave records are the reading side's
// view of the same page, passed with each query.
class EngineMask : public ::testing::Test {
 protected:
  void SetUp() override {
    environ_setinsisthandler(IgnoreCheck);
    // 600 columns at 32 to a word take 18.75 words, hence 19 a row. Static storage outlives SetUp
    // but also keeps its content between tests, so it is cleared each time.
    static uint32_t bits[19 * 400];
    std::memset(bits, 0, sizeof bits);
    bits[0] = 2;
    ASSERT_EQ(onebpp_tallowmerebmpsetup(reinterpret_cast<const unsigned char*>(bits), 600, 400, 0), nullptr);
    stavelinemodel* m = newstavelinemodel();
    initlinemodelhiresposns(m);
    m->noflines = 5;
    m->left = 20;
    m->right = 520;
    m->systemnum = 0;
    // Spacing and line rows are in 1024ths of a pixel: the middle line, 100 + 2 * 16 = 132, is
    // stored as 135168.
    m->spacing = kSpacing * 1024;
    for (int k = 0; k < 5; ++k)
      for (int c = 0; c < 600; ++c) m->rposns[k][c] = (kTop + k * kSpacing) * 1024;
    keepnewstavelinemodel();
    findscal_setdominant(kSpacing * 1024);
    lnheadpt_init();
    mscript_makeemptyscore("mask");
    mscript_addpage("page.tif");
    mscript_addemptybar(0, 0);
    MScriptKeySig key{};
    key.key = 2;
    // The box goes in as left, top, right, bottom, so a hit on the key signature answers 80.
    key.symbol = MusicObjectIndex{MOC_SHARPKEYSIG + 2, fxdszsym_storeclassification(60, 95, 80, 140, MOC_SHARPKEYSIG + 2, 0, 0)};
    mscript_addkeysig(0, 0, &key);
    // A head at columns 120-131 on the middle line, its stem up at 130.
    MScriptChord chord;
    mscrptio_filldefaultchord(&chord);
    chord.notes[0].notehead = MusicObjectIndex{MOC_NOTEHEAD, findhead_storehead(FINDHEAD_SOLID, 120, 131, 132, 0)};
    chord.notes[0].accidental = chord.notes[0].accidental2 = MusicObjectIndex{-1, -1};
    chord.stem = 0;
    // Points are row first, then column: the stem runs from row 80 to row 132 in column 130.
    chord.stemtop = geometry_point{80, 130};
    chord.stembottom = geometry_point{132, 130};
    mscript_addbarchords(0, 0, &chord, 1);
    MScriptBarline bar{};
    bar.type = Single;
    mscript_addbarlineset(0, 0, &bar, 298, 302);
    staves.assign(2, stave{});
    for (int s = 0; s < 2; ++s) {
      staves[s].xst = 20;
      staves[s].xen = 520;
      staves[s].y1 = int16_t(kTop + 200 * s);
      staves[s].y2 = int16_t(staves[s].y1 + 4 * kSpacing);
      staves[s].nlines = 5;
      staves[s].group = int16_t(s);  // the second is no system of the engine's
      staves[s].ingroup = 1;
    }
  }
  void TearDown() override {
    mscript_tidyup();
    findhead_tidyup();
    fxdszsym_tidyup();
    lnheadpt_tidyup();
    findstav_tidyup();
    onebpp_tidyup();
    environ_setinsisthandler(nullptr);
  }
  int Mask(int s, int x1, int y1, int x2, int y2, unsigned flags = 0) {
    return Varden_RectWithinVardenObject(staves.data(), int(staves.size()), s, x1, y1, x2, y2, flags);
  }
  std::vector<stave> staves;
};

TEST_F(EngineMask, AnswersTheRightEdgeOfTheFirstObjectMet) {
  struct Case {
    const char* what;
    int s, x1, y1, x2, y2;
    unsigned flags;
    int answer;
  };
  // The head spans columns 120 to 131. Its left edge counts as met, its right edge alone does not:
  // x2 = 120 answers 131, x1 = 131 answers -1. The box from 40 to 400 also covers the key
  // signature at 60 to 80, yet answers 131, because the order of the search is not the order of
  // columns.
  const Case cases[] = {
      {"inside the head", 0, 122, 128, 128, 136, 0, 131},
      {"touching the head's right edge only", 0, 131, 128, 140, 136, 0, -1},
      {"x2 on the head's left edge", 0, 110, 128, 120, 136, 0, 131},
      {"the stem above the head", 0, 126, 84, 134, 90, 0, 130},
      {"the stem left out", 0, 126, 84, 134, 90, kMaskStems, -1},
      {"the head left out, its stem met", 0, 122, 128, 132, 136, kMaskHeads, 130},
      {"over the key signature", 0, 62, 110, 70, 120, 0, 80},
      {"over the key signature, flags 8", 0, 62, 110, 70, 120, kMaskKeySignatures, -1},
      {"a barline is met on its columns alone", 0, 300, 0, 301, 5, 0, 302},
      {"empty space", 0, 200, 110, 220, 120, 0, -1},
      {"a stave outside the engine's systems", 1, 122, 328, 128, 336, 0, 0},
      {"a wide box: the first of the objects met in the engine's order", 0, 40, 0, 400, 200, 0, 131},
      {"a wide box past the head and stem", 0, 140, 0, 400, 200, 0, 302},
      {"columns given right to left, within the head", 0, 125, 128, 121, 136, 0, 131},
      {"beyond every object's columns", 0, 560, 0, 590, 200, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Mask(c.s, c.x1, c.y1, c.x2, c.y2, c.flags), c.answer) << c.what;
}

// The boxes of a stave are kept while the model stays the same, and
// gathered again once it changes.
TEST_F(EngineMask, FollowsTheModelAsItChanges) {
  // This first query makes the mask gather its boxes, so the dynamic added next is found only if
  // the change of model is noticed.
  EXPECT_EQ(Mask(0, 200, 110, 220, 120), -1);
  mscript_adddynamic(0, Dyn_f, 205, 170, 230, 190);
  EXPECT_EQ(Mask(0, 200, 175, 220, 185), 230);
  EXPECT_EQ(Mask(0, 200, 175, 220, 185, kMaskDynamics), -1);
}

// Handwritten reading has no engine model: nothing is the engine's, and no
// getter of the model is called.
TEST_F(EngineMask, NoModelMeetsNothing) {
  // TearDown calls this a second time, so it has to accept a model already gone. Stave 1, which
  // answered 0 while there was a model, now answers -1 like stave 0.
  mscript_tidyup();
  EXPECT_EQ(Mask(0, 122, 128, 128, 136), -1);
  EXPECT_EQ(Mask(1, 122, 128, 128, 136), -1);
}

}  // namespace
