// The set-up the beam and stem finders' tests share: a page of 20-px
// spacing (set as the dominant and greatest) and 2-px stave lines, with no
// staves, on which the beams are found.
#ifndef TALLOWMERE_TESTS_CODE_VARDEN_BEAMPAGEFIXTURE_H
#define TALLOWMERE_TESTS_CODE_VARDEN_BEAMPAGEFIXTURE_H

#include <gtest/gtest.h>

#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Lnheadpt.h"
#include "Code/Varden/Onebpp.h"
#include "VardenFixture.h"

class BeamPageTest : public VardenTest {
 public:
  static constexpr int kSpace = 20;

 protected:
  void SetUp() override {
    VardenTest::SetUp();
    findscal_setdominant(kSpace * 1024);
    findscal_setmaximum(kSpace * 1024);
    stafflinethickness = 2 * 1024;
  }
  void TearDown() override {
    stafflinethickness = 0;
    VardenTest::TearDown();
  }
  // Sets the page up, with an empty point index, and finds its beams.
  void FindBeams(PageBits& bits) {
    ASSERT_EQ(onebpp_tallowmerebmpsetup(bits.data(), bits.w, bits.h, 0), nullptr);
    lnheadpt_init();
    findbeam_find();
  }
};

#endif
