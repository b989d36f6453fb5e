// The music-font tests' picture: a port that records every drawing call, set
// as the current port for the test's lifetime, with the renderer reset.
#ifndef TALLOWMERE_TESTS_RENDERING_MUSICFONTSUPPORT_H
#define TALLOWMERE_TESTS_RENDERING_MUSICFONTSUPPORT_H

#include <string>
#include <vector>

#include "host/Port.h"
#include "platform/Gfx.h"
#include "rendering/MusicFont.h"
#include "document/ManuscriptStore.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

namespace rendertest {

// The renderer as the program starts: screen, zoom 1.33, a normal stave.
inline void ResetRenderer() {
  CScoreRenderer::m_ZoomFactor = 1.33;
  CScoreRenderer::m_WindowOriginX = CScoreRenderer::m_WindowOriginY = 0;
  CScoreRenderer::m_RegionOriginX = CScoreRenderer::m_RegionOriginY = 0;
  CScoreRenderer::m_MinX = CScoreRenderer::m_MaxX = 0;
  CScoreRenderer::m_MinY = CScoreRenderer::m_MaxY = 0;
  CScoreRenderer::SetIsPrinting(false);
  CScoreRenderer::SetCurrentStaff(0, 0);
  CScoreRenderer::SetAppoggiatura(false);
  BlankDraw = 0;
  for (int s = 0; s < kPageSlots; ++s) SmallStave[s] = 0;
}

class MusicFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRenderer();
    CMusicFont::InitSymbols();
    ASSERT_TRUE(CMusicFont::RegisterFont()) << "the build makes the music font";
    port_.SetRecorder(&recorder_);
    saved_ = GlobalDC;
    GlobalDC = &port_;
    host::PortRect all;
    all.right = port_.Width();
    all.bottom = port_.Height();
    CScoreRenderer::SetWindowOrigin(1, 1 - 300);  // document (0, 0) at pixel (0, 300)
    CScoreRenderer::SetRedrawRegion(all);
  }
  void TearDown() override {
    GlobalDC = saved_;
    ResetRenderer();
  }
  void SetZoom(double zoom) {
    CScoreRenderer::m_ZoomFactor = zoom;
    CScoreRenderer::SetWindowOrigin(1, 1 - 300);
    host::PortRect all;
    all.right = port_.Width();
    all.bottom = port_.Height();
    CScoreRenderer::SetRedrawRegion(all);
  }
  // The music symbols drawn so far: their characters, in order.
  std::string Characters() const {
    std::string s;
    for (const host::DrawCall& c : recorder_.Calls())
      if (c.op == "MusicSymbol") s += c.text;
    return s;
  }
  std::vector<host::DrawCall> Symbols() const {
    std::vector<host::DrawCall> out;
    for (const host::DrawCall& c : recorder_.Calls())
      if (c.op == "MusicSymbol") out.push_back(c);
    return out;
  }

  host::Port port_{600, 600};
  host::DrawRecorder recorder_;
  host::Port* saved_ = nullptr;
};

}  // namespace rendertest

#endif
