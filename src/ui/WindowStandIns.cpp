#include "ui/WindowStandIns.h"

#include <algorithm>
#include <cstdio>

#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/ManuscriptStore.h"
#include "platform/DialogKit.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "rendering/PageImageAA.h"
#include "rendering/EditorState.h"
#include "rendering/WindowFurniture.h"
#include "ui/ClickKeys.h"
#include "ui/DocumentWindows.h"
#include "ui/PrefsDialogs.h"
#include "ui/Toolbars.h"
#include "ui/ViewPages.h"

int scannedZoom = 50;
bool scannedZoomFit = true;
bool outputMenuOn = false, scannedMenuOn = false;
EditorAnswers g_EditorAnswers;

bool outputClicked(event_pollblock* block) {
  return g_EditorAnswers.outputClicked ? g_EditorAnswers.outputClicked(block) : false;
}
void editStaves(event_pollblock* block) {
  if (g_EditorAnswers.editStaves) g_EditorAnswers.editStaves(block);
}
void KeyPressed(event_pollblock* block) {
  if (g_EditorAnswers.KeyPressed) g_EditorAnswers.KeyPressed(block);
}
void OutputHandler() {
  if (g_EditorAnswers.OutputHandler) g_EditorAnswers.OutputHandler();
}

bool DeleteScore() {
  if (g_EditorAnswers.DeleteScore) return g_EditorAnswers.DeleteScore();
  if (ReadingThread != 0) {
    Msgs_Report(0, 1226);
    return false;
  }
  if (!outputSaved) {
    // Message 509 asks whether to save first: 1 save, 2 cancel, 3 discard.
    int answer = Msgs_ReportErrorR(509);
    if (answer == 2) return false;
    if (answer == 1) {
      int saved = g_ScoreDocHooks.FileSave ? g_ScoreDocHooks.FileSave(23805) : 0;
      if (!saved && g_ScoreDocHooks.FileSaveAs) g_ScoreDocHooks.FileSaveAs(23805);
      if (!outputSaved) return false;
    }
  }
  if (g_ScoreDocHooks.NoManscrpt) g_ScoreDocHooks.NoManscrpt();
  outputSaved = true;
  return true;
}

void fillPageNum() {
  auto put = [](char16_t* out, int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%d", n);
    int i = 0;
    for (; buf[i] && i < 7; ++i) out[i] = char16_t(buf[i]);
    out[i] = 0;
  };
  put(currpageText, CurrentPage);
  put(numpagesText, NumPages);
  Window_ForceWholeRedraw(outputBar);
}

void setOutputSize(bool) {
  host::Window* w = HostWindow(outputWin);
  if (outputWin <= 9 || !w) return;
  SetUnitFactors();
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  // A page without page data of its own has the score's page size.
  const double width = openScan.pageWidth > 0 ? openScan.pageWidth : DocPageSizeX;
  const double height = openScan.pageHeight > 0 ? openScan.pageHeight : DocPageSizeY;
  WinSizeX = int(width * mm0_1topix * z);
  WinSizeY = int(height * mm0_1topix * z);
  int64_t right = WinSizeX, bottom = WinSizeY;
  if (ShownPage().dispWinSizeY == -1) ShownPage().dispWinSizeY = WinSizeY;
  bottom = std::max<int64_t>(bottom, ShownPage().dispWinSizeY);
  if (g_PerformanceMode) {
    Rect client;
    GetClientRect(outputWin, &client);
    bottom += client.bottom;
    WinSizeY += client.bottom;
    WinSizeX += client.right;
  } else {
    right += 102;
  }
  outputRect = Rect{};
  outputRect.right = int16_t(std::clamp<int64_t>(right + 2, 0, 32767));
  outputRect.bottom = int16_t(std::clamp<int64_t>(bottom + 1, 0, 32767));
  Wimp_SetScroll(outputWin);
  if (!g_PerformanceMode && HostWindow(outimageWin)) {
    const host::PortRect c = w->Content();
    SetWindowPos(outimageWin, 0, c.left, c.top + 26, std::max(1, (c.right - c.left) - 15),
                 CScoreRenderer::GetScanWinHeight() + 2, 4 | 8);
    Window_ForceWholeRedraw(outimageWin);
  }
}

void updatePageIcons() {
  // Page back and forward (the bar's third and fourth entries).
  if (outputTBn > 3) {
    SetTBStatus(outputTB, 2, CurrentPage <= 1);
    SetTBStatus(outputTB, 3, CurrentPage >= NumPages);
  }
}

void openOutput() { CreateOutput(); }

bool WindowClicked(event_pollblock* block, void*) {
  if (!block) return false;
  const WindowRef window = block->data[kClickWindow];
  const int32_t code = block->data[kClickButtons];
  if (window != 0 && window == zoomDlg) ZoomDlgClicked(block->data[kClickIcon]);
  if (window == viewpagesPane && window > 9) {
    viewpagesClicked(block);
    return true;
  }
  if (window == scannedWin && window > 9) editStaves(block);
  if (window == outputWin && window > 9) {
    if (openScan.nObjRects == 0) {
      if (g_EditorAnswers.PreviewOff) g_EditorAnswers.PreviewOff(true);
      currStave = -1;
    }
    return outputClicked(block);
  }
  if (window == outimageWin && window != 0) {
    if (code == kClickDouble) {
      if (ShownPage().imageexists) openImage(true);
      return true;
    }
    return false;
  }
  if (window == detailWin && window != 0 && !draggingdetail) {
    if (code == kClickDouble && ShownPage().imageexists) openImage(true);
    else if (code == kClickOption) ResizeFloatingToolWindow(&detailToolWin, 170, 220);
  }
  return false;
}
