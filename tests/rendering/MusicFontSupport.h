// The music-font tests' picture: a port that records every drawing call, set
// as the current port for the test's lifetime, with the renderer reset.
#ifndef TALLOWMERE_TESTS_RENDERING_MUSICFONTSUPPORT_H
#define TALLOWMERE_TESTS_RENDERING_MUSICFONTSUPPORT_H

#include <string>
#include <vector>

#include "host/Port.h"
#include "platform/Gfx.h"
#include "rendering/MusicFont.h"
#include "rendering/RendererTestSupport.h"

namespace rendertest {

class MusicFontTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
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
    RendererTest::TearDown();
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
