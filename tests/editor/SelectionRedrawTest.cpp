// The redraw requests around a selection, from the headless redraw log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/Editor.h"
#include "editor/Selection.h"
#include "editor/SelectionRedraw.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "support/editor/EditorFixture.h"

namespace {

using testsupport::EditorFixture;

// The box (document units, depths) the last request covers, read back
// from window pixels.
std::vector<int> LastBox() {
  if (ForcedRedraws().empty()) return {};
  const ForcedRedraw& r = ForcedRedraws().back();
  return {int(CScoreRenderer::WindowXToDocX(r.x0)), int(CScoreRenderer::WindowYToDocY(r.y0)),
          int(CScoreRenderer::WindowXToDocX(r.x1)), int(CScoreRenderer::WindowYToDocY(r.y1))};
}

class SelectionRedraw : public ::testing::Test {
 protected:
  SelectionRedraw() : page_("two-voices") {}
  EditorFixture page_;
};

TEST_F(SelectionRedraw, BandAroundOneItemByKind) {
  // A box far below every stave: only the item's own widening applies
  // (x2 + 1 and 2 above and below for every kind).
  const struct {
    std::vector<uint8_t> block;
    std::vector<int> box;  // x1, y1, x2, y2 requested for 100, 5000, 120, 5010
    const char* what;
  } cases[] = {
      {{0x00}, {99, 4998, 121, 5012}, "barline"},
      {{0x09, 0x00}, {100, 4995, 121, 5015}, "clef"},
      {{0x0C, 0x14, 0, 0, 0x20, 16}, {100, 4998, 121, 5028}, "stem-down quarter"},
      {{0x0C, 0x14, 0, 0, 0x00, 16}, {100, 4982, 121, 5012}, "stem-up quarter"},
      {{0x0C, 0x10, 0, 0, 0x00, 16}, {100, 4982, 126, 5012}, "flagged quaver"},
      {{0x0C, 0x10, 0, 0, 0x40, 16}, {100, 4982, 121, 5012}, "beamed quaver"},
      {{0x0C, 0x1C, 0, 0, 0x00, 16}, {100, 4998, 121, 5012}, "semibreve"},
      {{0x0C, 0x14, 0, 0, 0x20, 0x50}, {84, 4992, 121, 5034}, "accidental"},
      {{0x0C, 0x14, 0x20, 0, 0x20, 16}, {97, 4998, 124, 5028}, "fermata"},
      {{0x4D, 0x00}, {96, 4978, 125, 5012}, "multi-bar rest of 4"},
      {{0x1D, 0x00}, {100, 4998, 121, 5012}, "multi-bar rest of 1"},
      {{0x55, 0x00}, {100, 4998, 121, 5012}, "quarter rest"},
      {{0x86, 0x20, 0, 0x83, 15}, {91, 4990, 130, 5020}, "tuplet"},
      {{0x8E, 0x02, 0, 0, 0}, {100, 4998, 121, 5012}, "slur"},
      {{0x07, 0x02, 0x00, 0, 0}, {96, 4994, 125, 5016}, "text"},
  };
  for (const auto& c : cases) {
    uint8_t block[8] = {};
    std::copy(c.block.begin(), c.block.end(), block);
    editBlock = block;
    ForcedRedraws().clear();
    drawObjectSel(100, 5000, 120, 5010);
    ASSERT_EQ(1u, ForcedRedraws().size()) << c.what;
    EXPECT_EQ(c.box, LastBox()) << c.what;
  }
  editBlock = nullptr;
}

TEST_F(SelectionRedraw, BandReachesTheStavesItMeets) {
  uint8_t barline[] = {0};
  editBlock = barline;
  ForcedRedraws().clear();
  // A box inside drawn stave 0's band, ending left of the stave's end.
  const int y = dstavey[0];
  drawObjectSel(dstavexst[0] + 40, y - 2, dstavexst[0] + 50, y + 2);
  int top = y - 4, bottom = y + 4;
  for (int i = 0; i < ndstaves; ++i)
    if (dstavey1[i] - 32 <= y + 4 && dstavey2[i] + 32 >= y - 4) {
      top = std::min(top, dstavey1[i] - 32);
      bottom = std::max(bottom, dstavey2[i] + 32);
    }
  EXPECT_EQ((std::vector<int>{dstavexst[0], top, 8191, bottom}), LastBox());
  editBlock = nullptr;
}

TEST_F(SelectionRedraw, MultiSelectionOverVisibleAndInvisibleStaves) {
  // The invisible stave (slot 4) has no drawn stave: its objects are
  // redrawn by their own boxes.
  const int half = CScoreRenderer::OutImageHeight() / 2;
  const int treble = 3, treble2 = 5, page = ndrawn - 1;
  int invisible = -1;
  for (int i = ndrawn - 1; i >= 0; --i)
    if (drawndata[i].stave == 4) invisible = i;
  ASSERT_GE(invisible, 0);
  const struct {
    std::vector<int> multi;
    std::vector<int> box;  // empty: nothing redrawn
  } cases[] = {
      {{treble, treble2},
       {std::min({int(drawndata[treble].x1), int(drawndata[treble2].x1), instbuttx[0]}),
        dstavey[0] - half, 8191, dstavey[0] + half}},
      {{invisible},
       {0, drawndata[invisible].y1 - 8, 8191, drawndata[invisible].y2 + 8}},
      {{page}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    clearSelection();
    for (int n : c.multi) editmultn[nedmults++] = int16_t(n);
    ForcedRedraws().clear();
    redrawMultStaves();
    EXPECT_EQ(c.box, LastBox());
  }
}

}  // namespace
