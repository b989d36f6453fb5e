// Amending a chord on the "full" page (4,096 drawn objects on twelve
// staves): a note added, stored through the whole chain after an edit
// (undo snapshot, stream and tables, stems, page data, saved mark) and the
// chord's stave drawn again into an off-screen picture of the score
// window. The goal is under 30 ms an edit.
//
// usage: store_bench FULL.opt [ROUNDS]   (default 50; prints the median and
// the worst, with and without the undo snapshot)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/UndoRing.h"
#include "editor/AfterEdit.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "host/Port.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"

namespace {

std::unique_ptr<host::Port> g_window;
int g_width = 0;

// The score window's next update: the band of the chord's stave.
void RedrawStave(int ds) {
  const PassRect r{std::max(0, dstavey1[ds]), 0, dstavey2[ds], g_width - 1};
  RedrawOutput(1, 1, g_window.get(), &r, false, nullptr);
}

// One chord amended: its first note moved a step up or down in turn.
double Edit(int n, bool undo, int round) {
  const auto t0 = std::chrono::steady_clock::now();
  selrectn = n;
  seteditBlock();
  editBlock[5] = uint8_t((editBlock[5] & ~31) | (round % 2 ? 14 : 15));
  updateEditor(true, false, undo, true, false);
  RedrawStave(getdstave(n));
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: store_bench FULL.opt [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  char temp[] = "/tmp/store-bench-XXXXXX";
  if (!mkdtemp(temp)) return 1;
  const std::string store = temp;
  std::filesystem::create_directories(store + "/ZodedUrura_v5/Transfers");
  char16_t path[kMaxPathUnits + 1];
  File_ProgramPath(store, path, kMaxPathUnits + 1);
  std::copy(path, path + kMaxPathUnits + 1, ZodedUruraPath);
  if (!File_ProgramPath(std::filesystem::absolute(argv[1]).string(), path, kMaxPathUnits + 1) ||
      !LoadManscrptFile(path, false, false)) {
    std::fprintf(stderr, "store_bench: %s cannot be opened\n", argv[1]);
    return 1;
  }
  GFX_Setup();
  InstallPageDrawing();
  setupEditor();
  InstallEditorUndoHooks();
  SetUnitFactors();
  passdraw::SetZoomFactor(1.0);
  CurrentPage = 1;
  openScan.nObjRects = 0;
  pagenstaves = 0;
  ShownPage().outimageZoom = 100;
  loadPageData(false, false);
  // The page carries no page data, which marks it uneditable for the
  // windows; its items are edited here as the fixture page is.
  ShownPage().uneditable = false;
  CScoreRenderer::ReCalculateOutimageHeight(false);
  LayOutShownPage();
  g_width = int(DocPageSizeX * mm0_1topix) + 1;
  const int height = int(DocPageSizeY * mm0_1topix) + 1;
  g_window = host::NewPicture(g_width, height);

  // A chord in the middle of the page.
  int n = ndrawn / 2;
  while (n < ndrawn && (manuscriptArea[drawndata[n].stave][drawndata[n].offset] & 7) != 4) ++n;
  std::vector<double> with, without;
  for (int i = 0; i < rounds; ++i) with.push_back(Edit(n, true, i));
  for (int i = 0; i < rounds; ++i) without.push_back(Edit(n, false, i));
  // The edits landed: the chord's first note is on the line the last one set.
  const uint8_t* chord = manuscriptArea[drawndata[n].stave] + drawndata[n].offset;
  const int line = chord[5] & 31;
  std::sort(with.begin(), with.end());
  std::sort(without.begin(), without.end());
  std::printf(
      "{\"bench\":\"store\",\"ndrawn\":%d,\"ndstaves\":%d,\"rounds\":%d,\"median_ms\":%.2f,"
      "\"max_ms\":%.2f,\"no_undo_median_ms\":%.2f,\"no_undo_max_ms\":%.2f,\"goal_ms\":30,"
      "\"line\":%d,\"undo_steps\":%d}\n",
      int(ndrawn), ndstaves, rounds, with[with.size() / 2], with.back(),
      without[without.size() / 2], without.back(), line, int(Undo.count));
  resetUndoBuffer();
  std::error_code ec;
  std::filesystem::remove_all(store, ec);
  return 0;
}
