// Redrawing a full page of the score window: 13 staves (13 systems of one
// stave) holding 4,096 objects with a scan rectangle each, drawn on the
// screen path (ground and drawing passes into an off-screen picture of the
// whole page, copied once) at zoom 1.33. The goal is under 50 ms a redraw.
//
// usage: redraw_bench [ROUNDS]   (default 20; prints the median and the worst)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "document/ItemCodec.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "host/Port.h"
#include "platform/Gfx.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"

namespace {

constexpr int kStaves = 13;
constexpr int kObjects = 4096;

// The page: per stave a stave position, then chords, rests, clefs and
// barlines in turn; one rectangle per object, in walk order.
void Install() {
  itemcodec::ItemEncoder slot0, slot1;
  int objects = 0;
  const int perStave = kObjects / kStaves;
  for (int s = 0; s < kStaves; ++s) {
    const int top = 60 + s * 110;  // 0.2 mm
    slot1.StavePosition({60, top});
    openScan.objRects[objects++] = ObjRect{-100, -99, int16_t(top), int16_t(top + 40)};
    const int count = s < kObjects % kStaves ? perStave : perStave - 1;
    for (int i = 0; i < count; ++i) {
      const int kind = i % 8;
      if (kind == 7) slot1.Barline(0);
      else if (kind == 3) slot1.Rest(itemcodec::RestFields{});
      else if (i % 97 == 0) slot1.Clef(itemcodec::ClefFields{1, 0});
      else {
        itemcodec::ChordFields c;
        c.notes = {uint8_t(10 + i % 9), uint8_t(16 + i % 5)};
        c.duration = 4 + i % 3;
        slot1.Chord(c);
      }
      const int x = 100 + i * 6;
      openScan.objRects[objects++] =
          ObjRect{int16_t(x), int16_t(x + 5), int16_t(top * 2), int16_t(top * 2 + 40)};
    }
    slot1.EndOfLine();
  }
  slot0.EndOfPage().EndOfScore();
  slot1.EndOfPage().EndOfScore();
  EmptyManuscriptStore();
  const itemcodec::ItemEncoder* streams[2] = {&slot0, &slot1};
  for (int k = 0; k < 2; ++k) {
    const auto& b = streams[k]->Bytes();
    MoreManMem(k, int32_t(b.size()));
    std::memcpy(manuscriptArea[k], b.data(), b.size());
    manuscriptPtr[k] = int32_t(b.size());
    setPageStat(k);
  }
  CurrentScoreVersion = 5;
  openScan.nScoreStaves = 2;
  NumPages = 1;
  CurrentPage = 1;
  openScan.nObjRects = int16_t(objects);
  pagenstaves = kStaves;
  for (int s = 0; s < kStaves; ++s) {
    pagestaves[s] = StaveData{};
    pagestaves[s].left = 100;
    pagestaves[s].right = 2300;
    pagestaves[s].system = int16_t(s);
    pagestaves[s].lines = 5;
  }
  StaveNumLines[1] = 5;
  StaveSize = 40;
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  ShownPage().outimageZoom = 25.4;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  GFX_Setup();
  ResetEditorState();
  ShadeUnhighlightedObjects = false;
  Install();
  SetUnitFactors();
  passdraw::SetZoomFactor(1.33);
  const int width = int(DocPageSizeX * mm0_1topix * 1.33) + 1;
  const int height = int(DocPageSizeY * mm0_1topix * 1.33) + 1;
  std::unique_ptr<host::Port> window = host::NewPicture(width, height);
  const PassRect r{0, 0, height - 1, width - 1};
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    RedrawOutput(1, 1, window.get(), &r, false, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "{\"bench\":\"redraw\",\"staves\":%d,\"objects\":%d,\"ndrawn\":%d,\"ndstaves\":%d,"
      "\"passes\":%d,\"zoom\":1.33,\"width\":%d,\"height\":%d,\"rounds\":%d,"
      "\"median_ms\":%.2f,\"max_ms\":%.2f,\"goal_ms\":50}\n",
      kStaves, kObjects, ndrawn, ndstaves, LastPassSummary().passes, width, height, rounds,
      ms[ms.size() / 2], ms.back());
  return 0;
}
