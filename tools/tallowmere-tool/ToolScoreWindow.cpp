/*
 * Prepares the drawing and editing state, loads a page's data and makes or disposes of the
 * windows. SetUpScoreEditor includes SetUpPageDrawing, so a caller needs only one of them.
 * g_windowsMade pairs MakeScoreWindows with CloseScoreWindows: repeating either does nothing.
 */
#include "ToolScoreWindow.h"

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "editor/EditBlock.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "rendering/EditorState.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PassDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "ui/DocumentWindows.h"
#include "ui/ScoreWindow.h"

namespace tool {

namespace {
bool g_windowsMade = false;
}  // namespace

void SetUpPageDrawing() {
  GFX_Setup();
  Font2_ClaimStartupFonts();
  CMusicFont::RegisterFont();
  CMusicFont::InitSymbols();
  InstallPageDrawing();
  SetUnitFactors();
}

void SetUpScoreEditor() {
  SetUpPageDrawing();
  setupEditor();
  InstallEditorUndoHooks();
  if (cursor_colour == 0) cursor_colour = 15;
  passdraw::SetZoomFactor(1.0);
}

void ShowPage(int page) {
  CurrentPage = page;
  openScan.nObjRects = 0;
  openScan.nStaves = 0;
  pagenstaves = 0;
  ShownPage().outimageZoom = 100;
  loadPageData(false, false);
  CScoreRenderer::ReCalculateOutimageHeight(false);
}

void MakeScoreWindows() {
  if (g_windowsMade) return;
  g_windowsMade = true;
  host::MarkMainThread();
  InstallWindowCreators();
  // CloseScoreWindows leaves outputWin at 0, so making the windows again passes through here too.
  if (outputWin <= 9) outputWin = 1;
  CreateOutput();
  setOutputSize(false);
}

void CloseScoreWindows() {
  if (!g_windowsMade) return;
  // The front window is taken until none is left. The second disposal catches a window that
  // FW_DisposeWindow left registered, which would otherwise keep the loop going for ever.
  while (!host::WindowOrder().empty()) {
    const WindowRef w = host::WindowOrder().front()->Id();
    FW_DisposeWindow(w);
    if (host::WindowById(w)) host::DisposeWindow(host::WindowById(w));
  }
  CarbonWindow::s_ToolBar = nullptr;
  outputWin = performanceWin = outimageWin = detailWin = paletteWin = outputBar = 0;
  g_windowsMade = false;
}

}  // namespace tool
