#include "ui/Startup.h"

#include <map>
#include <string>

#include "document/ScanIndex.h"
#include "host/Clock.h"
#include "host/Events.h"
#include "host/ResourceFolder.h"
#include "host/Screen.h"
#include "host/Window.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Help.h"
#include "ui/Playback.h"
#include "ui/Toolbars.h"
#include "ui/ViewPages.h"

std::unique_ptr<GuiImageList> CavPalette, CavPaletteW, Clefs;
std::unique_ptr<Picture> aboutpict, loadingpict;

namespace {

// Ids up to 9 are placeholders (CreateWindows gives outputWin 1 and scannedWin 2), so they count
// as no window before the window layer is even asked.
bool Exists(WindowRef w) { return w > 9 && HostWindow(w) != nullptr; }

// The toolbar icons, in the order they are loaded.
constexpr int kIconIds[] = {153, 154, 353, 147, 156, 160, 157, 158, 356, 148, 149,
                            150, 161, 155, 413, 1247, 1248, 357, 358, 359, 146, 159,
                            424, 425, 752, 1217, 753, 754, 1196, 165, 166, 167};
std::map<int, std::unique_ptr<Picture>>& Icons() {
  static auto* icons = new std::map<int, std::unique_ptr<Picture>>;
  return *icons;
}

std::unique_ptr<GuiImageList> Strip(int width, int height, int picture) {
  auto list = std::make_unique<GuiImageList>(width, height);
  std::unique_ptr<Picture> p = GetPicture(picture);
  list->AddBitmap(p.get());
  return list;
}

// The stand-in pane: one line a scan.
int PaneHandler(host::Window* target, host::Event& e) {
  if (!target || target->Id() != viewpagesPane) return host::kEventNotHandled;
  if (e.Class() != host::kWindowClass || e.Kind() != host::kWindowUpdate) return host::kEventNotHandled;
  host::Port& port = target->ThePort();
  port.SetForeColour(0xFFFFFF);
  port.PaintRect({0, 0, port.Width(), port.Height()});
  // The GFX text calls draw into GlobalDC, so it points at the pane's port for the length of the
  // loop and is put back afterwards for whoever was drawing before.
  host::Port* saved = GlobalDC;
  GlobalDC = &port;
  int y = 18;
  for (const std::u16string& line : StandInPaneLines()) {
    GFX_DrawHighlightedText(6, y, line.c_str(), RGB(0, 0, 0), RGB(255, 255, 255));
    y += 18;
  }
  GlobalDC = saved;
  return host::kEventNoErr;
}

// The splash's state: when it went up, and whether its picture is to go
// with it.
host::TimerId g_SplashTimer = 0;
bool g_ReleasePictureOnClose = false;

void DrawSplashPicture() {
  host::Window* w = HostWindow(loadingscreen);
  if (!w || !loadingpict) return;
  host::Port& port = w->ThePort();
  // Both loops stop at the smaller of picture and port, so a small port crops the picture and
  // neither is indexed past its end.
  for (int y = 0; y < loadingpict->height && y < port.Height(); ++y)
    for (int x = 0; x < loadingpict->width && x < port.Width(); ++x)
      port.SetPixel(x, y, loadingpict->pixels[size_t(y) * size_t(loadingpict->width) + size_t(x)]);
}

}  // namespace

StartupHooks& StartupHooksInUse() {
  static StartupHooks hooks{StandInViewPagesPane, [] {}, StandInGetWaitScanned,
                            StandInUpdateSelPageIcons};
  return hooks;
}

std::vector<std::u16string> StandInPaneLines() {
  std::vector<std::u16string> lines;
  for (int i = 0; i < nScans && i < kMaxScans; ++i) {
    const ScanRecord& s = ScanList[i];
    int16_t msg = 134;
    switch (s.status) {
      case SCAN_BEING_READ: msg = 133; break;
      case SCAN_LINKED: msg = 135; break;
      case SCAN_READ:
      case SCAN_SAVED: msg = 132; break;
      default: break;
    }
    char16_t status[64] = {};
    Msgs_Lookup(msg, status, 63);
    std::u16string line(s.scanName);
    line += u"  ";
    line += status;
    lines.push_back(line);
  }
  return lines;
}

void StandInViewPagesPane() {
  if (Exists(viewpagesPane)) {
    ShowWindow2(viewpagesPane);
    return;
  }
  Rect bounds{};
  bounds.left = 0;
  bounds.top = 0;
  bounds.right = int16_t(g_TMViewPagesPaneSizeX);
  bounds.bottom = 400;
  WindowRef w = 0;
  if (FW_NewCWindow(&w, &bounds, "View Pages", false, 0, 0, false, 0, 0, false, 0) != noErr) return;
  // The id is stored before the handler goes in, because PaneHandler answers only for the window
  // whose id is in viewpagesPane.
  viewpagesPane = w;
  if (host::Window* hw = HostWindow(w))
    host::InstallEventHandler(hw, {{host::kWindowClass, host::kWindowUpdate}}, PaneHandler);
}

// Checks that the file is there and reports it when it is not; no page is loaded.
void StandInGetWaitScanned() {
  char16_t path[kMaxPathUnits] = {};
  MakeFullFileName(path, u"Resources:WaitImage.tif");
  if (!File_Exists(path)) Error_Report(0, u"The placeholder page \"WaitImage.tif\" is missing from the program's resources.");
}

bool StandInUpdateSelPageIcons() {
  for (int i = 0; i < nScans && i < kMaxScans; ++i)
    if (ScanList[i].flags & 1u) return true;
  return false;
}

// The synthesiser stands where the movie toolbox stood.
bool IsQuickTimeInstalled() { return PlaybackAvailable(); }

// The picture stays owned by the icon map, so the pointer is good only until CreateWindows or
// ReleaseStartupResources clears the map. Null also covers an id whose icon failed to load.
const Picture* StartupIcon(int id) {
  auto it = Icons().find(id);
  return it == Icons().end() ? nullptr : it->second.get();
}

void CreateWindows(int) {
  // Dialogs are made by their own code when first opened; the windows of
  // the window layer are marked not made, the two document windows by
  // their placeholders.
  viewpagesPane = outputBar = scannedBar = detailWin = paletteWin = 0;
  outputWin = 1;
  scannedWin = 2;
  Icons().clear();
  for (int id : kIconIds) Icons()[id] = GetColourIcon(id);
  CavPalette = Strip(18, 18, 138);
  CavPaletteW = Strip(36, 18, 139);
  Clefs = Strip(23, 58, 129);
  aboutpict = GetPicture(158);
  CantavelInstalled();
  Menu_InstallBar(166);
  SetHelpMenu();
  for (unsigned c : {20101u, 20102u, 20404u, 20405u, 20407u, 20406u}) EnableMenuItem(c, false);
  if (MenuRef view = Menu_Find(205)) CheckMenuItem(view, 1, ViewToolbar);
}

void SetUpViewPagesPane() {
  // An empty hook is skipped. Placing comes before showing, so a pane that the hook made hidden
  // first appears in its final position.
  if (StartupHooksInUse().CreateViewPagesPane) StartupHooksInUse().CreateViewPagesPane();
  PlaceViewPagesPane();
  if (Exists(viewpagesPane)) ShowWindow2(viewpagesPane);
}

void SetUpMainToolbar() {
  CreateMainWin();
  if (!Exists(mainWin)) return;
  SetWindowPos(mainWin, 0, 0, host::MenuBarHeight(), screen_size[0], 26, 4 | 8);
  // Emptied first, so that setting up again does not add the nine entries a second time. The
  // entries are built even with ViewToolbar off, which only leaves the window hidden.
  EmptyToolbar(mainTB, &mainTBn);
  AddToOwnToolBarNew(mainTB, &mainTBn, 4, 26, 22, 1, 1, 1, 2);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 8, 22, 2, 1, 2, 2);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 27, 22, 36, 1, 1, 1);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 22, 22, 0, 1, 1, 1);
  AddToOwnToolBar(mainTB, &mainTBn, 2, 0, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 22, 22, 5, 1, 1, 1);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 22, 22, 6, 1, 1, 1);
  AddToOwnToolBar(mainTB, &mainTBn, 2, 0, 22, 0, u"", 1, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 22, 22, 7, 1, 1, 1);
  if (ViewToolbar) {
    ShowWindow2(mainWin);
    Window_ForceWholeRedraw(mainWin);
  }
}

void ShowLoadingScreen(int) {
  loadingpict = GetPicture(128);
  CreateLoadingScreen();
  host::Window* w = HostWindow(loadingscreen);
  if (!w) return;
  // pw is one more than the window's width and is taken down again below: without a picture the
  // window is 420 by 260, and on a screen 1440 wide its left edge is at (1440 - 420) / 2 = 510.
  const int pw = loadingpict ? loadingpict->width + 1 : 421, ph = loadingpict ? loadingpict->height : 260;
  const host::ScreenInfo screen = host::MainScreen();
  SetWindowPos(loadingscreen, 1, (screen.width - (pw - 1)) / 2, (screen.height - ph) / 2, pw - 1, ph, 0);
  DrawSplashPicture();
  ShowWindow2(loadingscreen);
  Window_ForceWholeRedraw(loadingscreen);
  // Up for two seconds while the loop runs: a timer closes it, so nothing
  // waits and the program answers from the start.
  const uint64_t shown = host::MonotonicMicroseconds();
  // The start time is captured by value because this function has returned by the time the timer
  // fires. CloseLoadingScreen removes the timer from inside its own callback, so nothing should
  // follow that call in the lambda.
  g_SplashTimer = host::InstallLoopTimer(20000, 20000, [shown] {
    if (host::MonotonicMicroseconds() - shown >= 2000000) CloseLoadingScreen();
  });
}

bool LoadingScreenShown() { return Exists(loadingscreen); }

// Can be called again after the splash is gone: each handle is tested before use and zeroed after.
// loaderWin is compared before loadingscreen loses its id.
void CloseLoadingScreen() {
  if (g_SplashTimer) host::RemoveLoopTimer(g_SplashTimer);
  g_SplashTimer = 0;
  if (Exists(loadingscreen)) FW_DisposeWindow(loadingscreen);
  if (loaderWin == loadingscreen) loaderWin = 0;
  loadingscreen = 0;
  if (g_ReleasePictureOnClose) loadingpict.reset();
  g_ReleasePictureOnClose = false;
}

void clearLoader() {
  if (LoadingScreenShown()) {
    g_ReleasePictureOnClose = true;
    return;
  }
  loadingpict.reset();
}

int ClosePaneWindow(event_pollblock* block, void*) {
  if (block) Wimp_CloseWindow(WindowRef(block->data[3]));
  return 1;
}

void ReleaseStartupResources() {
  CloseLoadingScreen();
  loadingpict.reset();
  Icons().clear();
  CavPalette.reset();
  CavPaletteW.reset();
  Clefs.reset();
  aboutpict.reset();
  // The windows go with the program: the pane, the toolbar and whatever
  // the loop opened.
  std::vector<int> ids;
  // The ids are gathered first because disposing of windows changes the order being walked. Each
  // id is then looked up again, and whatever FW_DisposeWindow left standing is disposed of by the
  // host.
  for (host::Window* w : host::WindowOrder()) ids.push_back(w->Id());
  for (int id : ids) {
    FW_DisposeWindow(id);
    if (host::Window* w = host::WindowById(id)) host::DisposeWindow(w);
  }
  viewpagesPane = mainWin = outputBar = scannedBar = detailWin = paletteWin = outimageWin = 0;
  outputWin = 1;
  scannedWin = 2;
}
