#include "ui/WindowAnswers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "document/CompressedScan.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "platform/CarbonWindow.h"
#include "platform/TextBytes.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Scrolling.h"
#include "ui/KeypadPalette.h"
#include "ui/Toolbars.h"
#include "ui/ScoreWindow.h"
#include "ui/WindowStandIns.h"


void TitleScannedWindow() { ScaleScanned(); }

void CloseScannedWindow() {
  if (scannedWin > 9) Wimp_CloseWindow(scannedWin);
}

void RedrawScoreWindows() {
  for (WindowRef w : {outputWin, outimageWin, detailWin})
    if (w > 9) Window_ForceWholeRedraw(w);
}

bool StartDeferredLoad() {
  // Nobody asked for the window: a new one goes behind the front document
  // window, which stays in front.
  WindowRef front = FW_findFrontNonFloatWindow();
  if (front <= 9)
    if (host::Window* w = host::FrontWindowOfClass(host::WindowClass::Document)) front = w->Id();
  if (scannedWin <= 9) CreateScanned(front);
  if (scannedWin <= 9) return false;
  if (!getWaitScanned()) return false;
  ScaleScanned();
  Event_Claim(0, event_ANY, event_ANYI, loadScannedHandler);
  return true;
}

void ShowOpenedScore() {
  CreateOutput();
  if (NumPages > 0 && CurrentPage == 0) CurrentPage = 1;
  // The work area follows the opened score's page size.
  ShownPage().dispWinSizeY = -1;
  setOutputSize(false);
  fillPageNum();
  updatePageIcons();
  setOutputWindowTitle();
  RedrawScoreWindows();
}

void InstallWindowHooks() {
  InstallWindowCreators();
  InstallScannedHooks();
  g_PageStoreHooks.TitleScannedWindow = TitleScannedWindow;
  g_PageStoreHooks.CloseScannedWindow = CloseScannedWindow;
  g_PageStoreHooks.RedrawScoreWindows = RedrawScoreWindows;
  g_PageStoreHooks.StartDeferredLoad = StartDeferredLoad;
  g_PageStoreHooks.setOutputSize = setOutputSize;
  g_ScoreDocHooks.setSaved = setSaved;
  g_ScoreDocHooks.setOutputWindowTitle = setOutputWindowTitle;
  g_ScoreDocHooks.fillPageNum = fillPageNum;
  g_ScoreDocHooks.ShowOpenedScore = ShowOpenedScore;
  WindowLayerHooks& layer = WindowLayerHooksInUse();
  layer.scanWinHeight = [] { return CScoreRenderer::GetScanWinHeight(); };
  layer.openOutputWin = [](window_openblock*) { CreateOutput(); };
  layer.openScannedWin = [](window_openblock*) { CreateScanned(); };
  layer.scrollBarPart = [](WindowRef w, int control, int part) { ScrollUPP(w, control, part); };
  NullEventHooks& nulls = NullEventHooksInUse();
  nulls.windowClicked = [](event_pollblock* b) { WindowClicked(b, nullptr); };
  nulls.leaveToolbars = LeaveToolbars;
  nulls.pressButton = PressButton;
  // The choices rebuild the score window, and the keypad when its layout
  // changes, through the window creators.
  g_ChoicesHooks.createOutput = CreateOutput;
  g_ChoicesHooks.remakeKeypad = [] {
    createKeypad();
    if (CavVoice >= 0 && CavVoice < 4 && kCavVoices + CavVoice < paletteTBn)
      paletteTB[kCavVoices + CavVoice].state = 6;
    ShowCavPal(CurrCavGrid);
  };
  // The keypad palette shows its pages itself.
  WindowLinksInUse().ShowCavPal = ShowCavPal;
  // The page buttons change the bar's number at once and the page once
  // the button rests.
  ToolbarHooksInUse().pageButton = PageButtonStep;
}
