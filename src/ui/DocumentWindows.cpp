/*
 * Builds the program's windows and keeps the score's view steady when the zoom changes. Each
 * window is made from a numbered description, its handle goes into a global and a handler is
 * installed; a failed creation leaves the global as it was. CreateOutput and CreateScanned add
 * placing, toolbar filling, showing and a private initialise event sent straight to the handler,
 * in that order. Zooming reads the document point at the window's centre, changes the renderer's
 * scale, then turns the same point back into scroll values. The renderer's zoom and origin are
 * shared state, so the scanned-image window loads its own view there first.
 */
#include "ui/DocumentWindows.h"

#include <cmath>
#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/ScrollBars.h"
#include "rendering/PageImageAA.h"
#include "rendering/ScoreRenderer.h"
#include "ui/Scrolling.h"
#include "ui/Toolbars.h"
#include "ui/WindowStandIns.h"

WindowRef performanceWin = 0, loaderWin = 0, loadingscreen = 0;
char16_t currpageText[8] = u"", numpagesText[8] = u"";
Rect outputBarDentRect;

// A single instance for the whole run, made at the first call. Its hooks start empty, so callers
// here test a hook before using it.
WindowLinks& WindowLinksInUse() {
  static WindowLinks links;
  return links;
}

namespace {

// Values up to 9 are refused before the lookup, so an unset handle (0) never counts as a window.
// Most creators and helpers here rely on this test to skip a window that failed to open.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

bool Partner(int which) {
  const auto& hook = WindowLinksInUse().partnerInstalled;
  return hook ? hook(which) : false;
}

// The available area with its top 21 pixels lower: the document windows'
// standard state.
Rect DocumentArea() {
  Rect area;
  GetClientRect(0, &area);
  area.top = int16_t(area.top + 21);
  return area;
}

// Sizes are raised to at least 1: a work area that has shrunk to nothing still gives a 1 by 1
// window, not a zero or negative size.
void Place(WindowRef w, int x, int y, int width, int height) {
  if (Exists(w)) SetWindowPos(w, 0, x, y, std::max(1, width), std::max(1, height), 4 | 8);
}

void ShowAndInvalidate(WindowRef w) {
  if (!Exists(w)) return;
  FW_ShowWindow(w);
  HostWindow(w)->InvalidateAll();
}

}  // namespace

// Delivers the event before returning and passes back the handler's answer; a handle without a
// window answers as not handled.
int SendWindowEvent(WindowRef window, uint32_t kind) {
  host::Window* w = HostWindow(window);
  if (!w) return host::kEventNotHandled;
  host::Event e(host::kWindowClass, kind);
  return host::SendEvent(w, e);
}

void SelectDocumentWindow(WindowRef window) {
  if (!Exists(window)) return;
  FW_SelectWindow(window);
  SendWindowEvent(window, host::kWindowActivated);
}

// Makes the score window and the performance window, which share one handler. Each is tested
// separately, so a call with one of them open makes just the other.
void CreateOutputWin() {
  if (!Exists(outputWin)) {
    WindowRef w = 0;
    if (FW_GetNewCWindow(&w, 128, nullptr, nullptr, false, 0) == noErr) {
      outputWin = w;
      InstallOutputHandler(w);
    }
  }
  if (!Exists(performanceWin)) {
    WindowRef w = 0;
    if (FW_GetNewCWindow(&w, 135, nullptr, nullptr, false, 0) == noErr) {
      performanceWin = w;
      InstallOutputHandler(w);
    }
  }
}

// Has no test for an existing bar: each successful call makes a window and replaces the handle.
// CreateOutput therefore comes here after finding that the score window is missing.
void CreateOutputBar() {
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 134, nullptr, nullptr, false, 0) != noErr) return;
  outputBar = w;
  InstallToolbarHandler(w, false);
}

void CreateOutimageWin() {
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 131, nullptr, nullptr, false, 0) != noErr) return;
  outimageWin = w;
  InstallOutImageHandler(w);
}

WindowRef CreateDetailWin() {
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 130, nullptr, nullptr, true, 0) != noErr) return 0;
  detailWin = w;
  InstallDetailHandler(w);
  return w;
}

WindowRef CreatePaletteWin() {
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 132, nullptr, nullptr, true, 0) != noErr) return 0;
  paletteWin = w;
  InstallToolbarHandler(w, true);
  return w;
}

// Maps a kind name to its window, reusing one that exists. A kind other than these two gives 0.
void InstallWindowCreators() {
  g_MakeFloatingKind = [](const std::u16string& kind) -> WindowRef {
    if (kind == u"Detail") return Exists(detailWin) ? detailWin : CreateDetailWin();
    if (kind == u"CavKeypad") return Exists(paletteWin) ? paletteWin : CreatePaletteWin();
    return 0;
  };
}

// The floating windows are dealt with before the score window is tested, so a repeated call brings
// them back even when the score window is already open and merely gets selected.
void CreateOutput() {
  const bool cantavel = Partner(1), q4 = Partner(2);
  if (Exists(detailWin)) ShowWindow2(detailWin);
  else detailWin = CreateFloatingToolWindow(&detailToolWin, u"Detail", int16_t(157));
  // The size fits the keypad that createKeypad lays out: four columns of 28 make 112, and the
  // lower row at 165 with height 24 ends at 189. It is set before the window is created from this
  // record.
  paletteToolWin.width = 112;
  paletteToolWin.height = 189;
  if (Exists(paletteWin)) ShowWindow2(paletteWin);
  else paletteWin = CreateFloatingToolWindow(&paletteToolWin, u"CavKeypad", int16_t(739));
  if (Exists(outputWin)) {
    SelectDocumentWindow(outputWin);
    return;
  }
  CreateOutputWin();
  const Rect area = DocumentArea();
  const int width = area.right - area.left;
  Place(outputWin, area.left, area.top, width, area.bottom - area.top);
  // A fresh record, so that scroll values of an earlier score window do not carry over.
  outputWinData = DocWinData{};
  CreateOutputBar();
  Place(outputBar, area.left + 1, area.top + 1, width, 26);
  EmptyToolbar(outputTB, &outputTBn);
  // Zero-filled and one character longer than the limit passed on, so the word stays terminated
  // even at full length.
  char16_t pageWord[257] = {};
  Msgs_Lookup(158, pageWord, 256);
  const int pageWidth = CaptionWidth(pageWord), ofWidth = stringFromIDWidth(159);
  AddToOwnToolBar(outputTB, &outputTBn, 6, pageWidth, 22, 0, pageWord, 1, 0, 0);
  AddToOwnToolBar(outputTB, &outputTBn, 37, ofWidth, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(outputTB, &outputTBn, 25, 22, 22, 19, 1, 1, 1);
  AddToOwnToolBarNew(outputTB, &outputTBn, 0, 22, 22, 20, 1, 1, 1);
  AddToOwnToolBar(outputTB, &outputTBn, 2, 0, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(outputTB, &outputTBn, 2, 22, 22, 26, 1, 1, 1);
  AddToOwnToolBarNew(outputTB, &outputTBn, 0, 22, 22, 27, 1, 1, 1);
  AddToOwnToolBarNew(outputTB, &outputTBn, 0, 22, 22, 28, 1, 1, 1);
  AddToOwnToolBar(outputTB, &outputTBn, 2, 0, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(outputTB, &outputTBn, 2, 22, 22, 21, 1, 1, 1);
  if (cantavel) AddToOwnToolBarNew(outputTB, &outputTBn, 0, 22, 22, 22, 1, 1, 1);
  if (q4) AddToOwnToolBarNew(outputTB, &outputTBn, 0, 22, 22, 23, 1, 1, 1);
  AddToOwnToolBarNew(outputTB, &outputTBn, 0, 22, 22, 24, 1, 1, 1);
  AddToOwnToolBar(outputTB, &outputTBn, 2, 0, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(outputTB, &outputTBn, 2, 27, 22, 29, 1, 1, 1);
  AddToOwnToolBar(outputTB, &outputTBn, 2, 0, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(outputTB, &outputTBn, 2, 22, 22, 35, 1, 1, 1);
  AddToOwnToolBarNew(outputTB, &outputTBn, 0, 27, 22, 30, 1, 1, 1);
  // The frame for the page numbers starts one pixel after the first item, so that item must
  // already be in the table. With left 6, width 30 and an "of" width of 12, it runs from 37 to 37
  // + 12 + 69 = 118.
  const int L = outputTB[0].left + outputTB[0].width + 1;
  outputBarDentRect.left = int16_t(L);
  outputBarDentRect.right = int16_t(L + ofWidth + 69);
  outputBarDentRect.top = 2;
  outputBarDentRect.bottom = 24;
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
  CreateOutimageWin();
  Place(outimageWin, area.left, area.top + 26, width, CScoreRenderer::GetScanWinHeight() + 2);
  createKeypad();
  // The keypad state is reset after its buttons are built and before ShowCavPal runs, so the hook
  // meets a complete palette with nothing held over.
  CavVoice = -1;
  CurrCavGrid = -1;
  for (bool& on : CavButtOn) on = false;
  if (WindowLinksInUse().ShowCavPal) WindowLinksInUse().ShowCavPal(0);
  fillPageNum();
  Wimp_SetScroll(outputWin);
  ShowAndInvalidate(outputWin);
  ShowAndInvalidate(outputBar);
  ShowAndInvalidate(outimageWin);
  updatePageIcons();
  // Sent last of the building steps: the handler finds the bar filled, the page fields set and the
  // windows shown.
  SendWindowEvent(outputWin, kWindowInitialise);
  SetFloatingToolWindowPos(&detailToolWin);
  SetFloatingToolWindowPos(&paletteToolWin);
  SelectDocumentWindow(outputWin);
}

void CreateScannedWin() {
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 129, nullptr, nullptr, false, 0) != noErr) return;
  scannedWin = w;
  InstallScannedHandler(w);
}

void CreateScannedBar() {
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 134, nullptr, nullptr, false, 0) != noErr) return;
  scannedBar = w;
  InstallToolbarHandler(w, false);
}

void CreateScanned(WindowRef behind) {
  // A `behind` handle that no longer names a window counts as none, and the scanned-image window
  // is then selected as usual.
  const bool quiet = Exists(behind);
  if (Exists(scannedWin)) {
    if (!quiet) SelectDocumentWindow(scannedWin);
    return;
  }
  CreateScannedWin();
  const Rect area = DocumentArea();
  const int width = area.right - area.left;
  Place(scannedWin, area.left, area.top, width, area.bottom - area.top);
  scannedWinData = DocWinData{};
  EmptyToolbar(scannedTB, &scannedTBn);
  CreateScannedBar();
  if (PreviewMode) {
    AddToOwnToolBarNew(scannedTB, &scannedTBn, 4, 27, 22, 34, 1, 1, 1);
  } else {
    // A negative row marks a separator, added with no width and no text; other rows are buttons.
    // So {2, 0, -1, ...} is a separator after a gap of 2, and {2, 22, 10, ...} a button 22 wide.
    struct Entry {
      int gap, width, row, f1, f2, f3;
    } const entries[] = {
        {4, 26, 8, 1, 1, 2},   {0, 8, 9, 1, 2, 2},    {2, 0, -1, 1, 0, 0},  {2, 22, 10, 1, 1, 1},
        {0, 22, 11, 1, 1, 1},  {2, 0, -1, 1, 0, 0},   {2, 22, 13, 1, 1, 1}, {0, 22, 14, 1, 1, 1},
        {0, 22, 15, 1, 1, 1},  {2, 0, -1, 1, 0, 0},   {2, 22, 16, 1, 1, 1}, {0, 22, 37, 1, 1, 1},
        {0, 22, 17, 1, 1, 1},  {2, 0, -1, 1, 0, 0},   {2, 27, 38, 1, 1, 1}, {2, 0, -1, 1, 0, 0},
        {2, 27, 18, 1, 1, 1},
    };
    for (const Entry& e : entries) {
      if (e.row < 0) AddToOwnToolBar(scannedTB, &scannedTBn, e.gap, 0, 22, 0, u"", e.f1, e.f2, e.f3);
      else AddToOwnToolBarNew(scannedTB, &scannedTBn, e.gap, e.width, 22, e.row, e.f1, e.f2, e.f3);
    }
  }
  Place(scannedBar, area.left + 1, area.top + 1, width, 26);
  ShowAndInvalidate(scannedWin);
  if (quiet) {
    // Behind the window given, which stays active; the bar, which sits
    // above every document window, comes with the window's activation.
    host::PlaceBehind(HostWindow(scannedWin), HostWindow(behind));
    SendWindowEvent(scannedWin, kWindowInitialise);
    return;
  }
  ShowAndInvalidate(scannedBar);
  SendWindowEvent(scannedWin, kWindowInitialise);
  SelectDocumentWindow(scannedWin);
}

void CreateMainWin() {
  if (Exists(mainWin)) {
    ShowWindow2(mainWin);
    return;
  }
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 134, nullptr, nullptr, true, 0) != noErr) return;
  mainWin = w;
  InstallToolbarHandler(w, false);
}

void CreateLoadingScreen() {
  if (Exists(loadingscreen)) {
    ShowWindow2(loadingscreen);
    return;
  }
  WindowRef w = 0;
  if (FW_GetNewCWindow(&w, 133, nullptr, nullptr, true, 0) != noErr) return;
  // Both handles name the same window, so closing it makes both stale.
  loadingscreen = loaderWin = w;
  InstallLoaderHandler(w);
}

// Empties the table first, so it can be called again when the layout changes. Both layouts add two
// rows of five before the shared keys, which keeps every key's index the same in either.
void createKeypad() {
  EmptyToolbar(paletteTB, &paletteTBn);
  if (UseQ4KeyPad) {
    for (int i = 0; i < 5; ++i) AddToOwnToolBarPal(paletteTB, &paletteTBn, 1 + 22 * i, 0, 22, 25, true, 256 + i, 16);
    // Each x is the previous one plus its width: 1 + 22 = 23, then 43, 63 and 83; the last, 28
    // wide, ends at 111, inside the palette's 112. Change the two arrays together.
    const int xs[5] = {1, 23, 43, 63, 83}, ws[5] = {22, 20, 20, 20, 28};
    for (int i = 0; i < 5; ++i) AddToOwnToolBarPal(paletteTB, &paletteTBn, xs[i], 165, ws[i], 24, true, 512 + i, 16);
  } else {
    for (int i = 0; i < 5; ++i) AddToOwnToolBarPal(paletteTB, &paletteTBn, 6 + 20 * i, 2, 20, 18, true, 256 + i, 16);
    for (int i = 0; i < 5; ++i) AddToOwnToolBarPal(paletteTB, &paletteTBn, 6 + 20 * i, 169, 20, 18, true, 512 + i, 16);
  }
  // Needs both rows in place, since item 9 is among the ten just added.
  SetTBStatus(paletteTB, 9, true);
  for (int y : {25, 53, 81})
    for (int x : {0, 28, 56, 84}) AddToOwnToolBarPal(paletteTB, &paletteTBn, x, y, 28, 28, true, 18, 19);
  for (int x : {0, 28, 56}) AddToOwnToolBarPal(paletteTB, &paletteTBn, x, 109, 28, 28, true, 18, 19);
  // This key is two rows high (109 to 165) and the next is two columns wide (0 to 56). With the
  // 28-pixel keys they fill the area without gaps or overlaps, so moving one means moving its
  // neighbours.
  AddToOwnToolBarPal(paletteTB, &paletteTBn, 84, 109, 28, 56, true, 18, 19);
  AddToOwnToolBarPal(paletteTB, &paletteTBn, 0, 137, 56, 28, true, 18, 19);
  AddToOwnToolBarPal(paletteTB, &paletteTBn, 56, 137, 28, 28, true, 18, 19);
}

// The tests for a handle above 9 matter because an unopened window's global may be 0, which would
// otherwise match a `window` of 0.
void ChangeZoomFactor(WindowRef window, double factor) {
  if (!std::isfinite(factor) || factor <= 0) return;
  if (window == outputWin && window > 9) {
    // Read before the scale changes; afterwards the same pixels would stand for another document
    // point.
    double x = 0, y = 0;
    GetCentreOfWindow(window, &x, &y);
    const double zoom = CScoreRenderer::GetAbsoluteZoomFactor() * factor;
    if (zoom >= 0.1 && zoom <= 8.0) {
      // A zoom set by hand ends fitting to the window, but a refused one leaves fitting on: 6.0
      // times 1.5 is 9.0, above the limit, so zoom and flag both stay.
      outputZoomFit = false;
      CScoreRenderer::SetAbsoluteZoomFactor(zoom, true);
    }
    SetCentreOfWindow(window, x, y);
  } else if (window == scannedWin && window > 9) {
    // Whole per cent, cut downwards before the limits are tested: 75 times 1.25 is 93.75 and
    // becomes 93, while 10 times 0.95 becomes 9 and is refused.
    const double zoom = std::trunc(scannedZoom * factor);
    if (zoom >= 10 && zoom <= 897) {
      scannedZoom = int(zoom);
      scannedZoomFit = false;
      ScaleScanned();
    }
  }
}

// Ignores its argument, so the centring functions measure and scroll the score window whichever
// window they are given.
WindowRef GetZoomTargetWin(WindowRef) { return outputWin; }

// Turns half the client size into document units and takes the origin into account: subtracted
// across, added down, because the renderer's vertical origin has the opposite sign.
void GetCentreOfWindowMain(double* x, double* y, const Rect& client) {
  const int W = client.right - client.left, H = client.bottom - client.top;
  *x = CScoreRenderer::WindowDToDocD(W / 2) - CScoreRenderer::GetWindowOriginX();
  *y = CScoreRenderer::WindowDToDocD(H / 2) + CScoreRenderer::GetWindowOriginY();
}

// The reverse of GetCentreOfWindowMain at the scale now in force. If x falls at pixel 1000 and the
// client is 800 wide, the scroll value becomes 1000 - 400 = 600. HandleScroll is what applies each
// value.
void SetCentreOfWindowMain(WindowRef, double x, double y) {
  Rect client;
  GetClientRect(outputWin, &client);
  const int W = client.right - client.left, H = client.bottom - client.top;
  outputWinData.horizontal.value = int32_t(CScoreRenderer::DocDToWindowD(x) - W / 2);
  HandleScroll(outputWin, kHorizontalBar, kBarThumb);
  outputWinData.vertical.value = int32_t(CScoreRenderer::DocDToWindowD(y) - H / 2);
  HandleScroll(outputWin, kVerticalBar, kBarThumb);
}

void GetCentreOfWindow(WindowRef window, double* x, double* y) {
  if (window == scannedWin) GetScanWindowView();
  Rect client;
  GetClientRect(GetZoomTargetWin(window), &client);
  GetCentreOfWindowMain(x, y, client);
}

void SetCentreOfWindow(WindowRef window, double x, double y) {
  if (window == scannedWin) GetScanWindowView();
  SetCentreOfWindowMain(GetZoomTargetWin(window), x, y);
}

// Loads the scanned-image window's zoom and origin into the renderer and leaves them there. The
// drawing lock, when there is one, is held throughout, so an early return added here must release
// it.
void GetScanWindowView() {
  if (GlobalDCMutex) GlobalDCMutex->Wait();
  window_redrawblock b{};
  b.window = scannedWin;
  bool more = false;
  // Starts an update pass to obtain the window's box and scroll offsets. The loop below draws
  // nothing; it fetches the remaining rectangles so that the pass is finished.
  Wimp_UpdateWindow(&b, &more);
  // The scan's zoom is kept in per cent and the renderer wants a ratio: 75 becomes 0.75.
  CScoreRenderer::SetAbsoluteZoomFactor(scannedZoom / 100.0, false);
  CScoreRenderer::SetWindowOrigin(b.minx - b.scrollx, b.maxy - b.scrolly);
  while (more) Wimp_GetRectangle(&b, &more);
  if (GlobalDCMutex) GlobalDCMutex->Signal();
}

// Stores 0 in each number asked for, whatever the name; a null pointer skips that number.
void GetAppVersionInfo(const char16_t*, int* major, int* minor, int* revision, int* build) {
  for (int* n : {major, minor, revision, build})
    if (n) *n = 0;
}

// The length is tested while still signed: a negative one turned into size_t would be a huge
// count.
void BlockMove(const void* source, void* destination, long length) {
  if (length > 0 && source && destination) std::memmove(destination, source, size_t(length));
}
void BlockMoveData(const void* source, void* destination, long length) {
  BlockMove(source, destination, length);
}
