#include "ui/WindowStandIns.h"

#include <algorithm>

#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/WindowLayer.h"
#include "rendering/PageImageAA.h"
#include "ui/ClickKeys.h"

int scannedZoom = 100;
bool scannedZoomFit = false, outputZoomFit = false;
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

int scannedZoomToFit() {
  Rect area;
  GetClientRect(0, &area);
  const sprite_info& image = openScanImage.imageInfo;
  return FittingZoom(area.right - area.left, area.bottom - area.top, image.width, image.height,
                     screen_delta[0], screen_delta[1], scannedZoom);
}

void RedrawScanned(int x0, int y0, host::Port* port, PageRect* r) {
  if (!ShownPage().imageexists || scannedZoom <= 0) return;
  sprite_scalefactors scale{};
  scale.xmul = scale.ymul = scannedZoom;
  scale.xdiv = scale.ydiv = 100;
  wimp_point pos{x0, y0 - openScanImage.imageInfo.height * scannedZoom / 100};
  drawSpriteAA(&openScan, &pos, &scale, port, r, true);
}
