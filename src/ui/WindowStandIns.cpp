/*
 * Routes clicks in the document windows to the editor's hooks, and holds the zoom and menu state
 * that those windows share. WindowClicked compares the clicked window with the known ones in turn;
 * outputClicked and editStaves pass the event to g_EditorAnswers, where a null hook means false or
 * no action.
 */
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
bool WindowClicked(event_pollblock* block, void*) {
  if (!block) return false;
  const WindowRef window = block->data[kClickWindow];
  const int32_t code = block->data[kClickButtons];
  // No return here: the click goes on through the tests below.
  if (window != 0 && window == zoomDlg) ZoomDlgClicked(block->data[kClickIcon]);
  if (window == viewpagesPane && window > 9) {
    viewpagesClicked(block);
    return true;
  }
  // This falls through as well, so a scanned-window click ends in false even after editStaves has
  // handled it.
  if (window == scannedWin && window > 9) editStaves(block);
  if (window == outputWin && window > 9) {
    // With no object rectangles the preview is left and currStave reset first, so the hook below
    // sees the state after the preview.
    if (openScan.nObjRects == 0) {
      if (g_EditorAnswers.PreviewOff) g_EditorAnswers.PreviewOff(true);
      currStave = -1;
    }
    return outputClicked(block);
  }
  if (window == outimageWin && window != 0) {
    // A double click counts as taken even when the page has no image to open.
    if (code == kClickDouble) {
      if (ShownPage().imageexists) openImage(true);
      return true;
    }
    return false;
  }
  // While draggingdetail is set, clicks in the detail window do nothing and give false.
  if (window == detailWin && window != 0 && !draggingdetail) {
    if (code == kClickDouble && ShownPage().imageexists) openImage(true);
    else if (code == kClickOption) ResizeFloatingToolWindow(&detailToolWin, 170, 220);
  }
  return false;
}
