// The renderer's state as the program starts, for every rendering test.
#ifndef TALLOWMERE_TESTS_RENDERING_RENDERERTESTSUPPORT_H
#define TALLOWMERE_TESTS_RENDERING_RENDERERTESTSUPPORT_H

#include <gtest/gtest.h>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/StaveChannels.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace rendertest {

// The renderer keeps its state in static members and globals that outlast a test, so each test
// needs them put back. Not everything is covered: a test that changes mm0_1topix, openScan or
// ndstaves has to restore them itself.
inline void ResetRenderer() {
  CScoreRenderer::m_ZoomFactor = 1.33;
  CScoreRenderer::m_WindowOriginX = CScoreRenderer::m_WindowOriginY = 0;
  CScoreRenderer::m_RegionOriginX = CScoreRenderer::m_RegionOriginY = 0;
  CScoreRenderer::m_MinX = CScoreRenderer::m_MaxX = 0;
  CScoreRenderer::m_MinY = CScoreRenderer::m_MaxY = 0;
  CScoreRenderer::m_fIsPrinting = false;
  CScoreRenderer::m_fDoAntiAlias = true;
  CScoreRenderer::m_OutimageHeight1To1 = 110;
  CScoreRenderer::SetCurrentStaff(0, 0);
  CScoreRenderer::SetAppoggiatura(false);
  CScoreRenderer::OnStartOfNewStaff();
  CScoreRenderer::m_nBracketStartY = 0;
  CScoreRenderer::m_drawStaffName = false;
  BlankDraw = 0;
  ShadeUnhighlightedObjects = true;
  g_PerformanceMode = false;
  HLightCol = HCol1;
  // Fresh links drop any window hooks a test installed, so later redraw requests collect in
  // ForcedRedraws() again.
  g_ScoreRendererLinks = ScoreRendererLinks();
  ForcedRedraws().clear();
  pagenstaves = 0;
  for (int s = 0; s < kPageSlots; ++s) {
    // Ending the name at its first unit is enough to make the slot unnamed.
    StaveInstrument[s][0] = 0;
    StaveNumLines[s] = 5;
    TabStave[s] = SmallStave[s] = 0;
  }
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRenderer(); }
  // Resetting afterwards as well keeps installed hooks and altered stave slots from reaching tests
  // that do not use this fixture.
  void TearDown() override { ResetRenderer(); }
};

}  // namespace rendertest

#endif
