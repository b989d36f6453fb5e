/*
 * Shows one scan of the document in its own window. displayScanned loads a scan by index and
 * openImage fits the zoom, brings the window forward and has ScaleScanned work out the scroll
 * extent and title; RedrawScanned then paints image, overlay and reading tint through an
 * off-screen picture. getWaitScanned can put a placeholder in openScanImage, known from then on by
 * its name, and loadScannedHandler loads the current page's scan after a delay. The functions
 * share openScanImage, currScan and scannedZoom, so a new zoom has to be stored before
 * ScaleScanned is called.
 */
#include "ui/Scanned.h"

#include <algorithm>
#include <cstring>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/CompressedScan.h"
#include "document/PageData.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Screen.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogKit.h"
#include "platform/Gfx.h"
#include "platform/Helpers.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/TextBytes.h"
#include "platform/Pointer.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadingTask.h"
#include "rendering/EditorState.h"  // currStave
#include "rendering/RedrawEntry.h"
#include "ui/AppDispatch.h"
#include "ui/DocumentWindows.h"
#include "ui/StaveOverlay.h"
#include "ui/ViewPages.h"
#include "ui/WindowStandIns.h"

ScannedHooks g_ScannedHooks;
char16_t spritePath[260] = {};

namespace {

std::u16string Text(unsigned id, size_t most = 255) {
  char16_t buf[256] = {};
  UniLoadString(nullptr, id, buf, 256);
  std::u16string s(buf);
  if (s.size() > most) s.resize(most);
  return s;
}

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The search for the terminator stops after 260 units, so the argument must be a buffer of that
// size; a path without a separator comes back whole.
std::u16string Leaf(const char16_t* path) {
  std::u16string p(path, std::find(path, path + 260, u'\0'));
  const size_t cut = p.find_last_of(u":/\\");
  return cut == std::u16string::npos ? p : p.substr(cut + 1);
}

// The zoom the image is drawn at: 100 while the placeholder is shown.
int DrawnZoom() { return ShowingPlaceholder() ? 100 : std::clamp(scannedZoom, 1, 999); }

}  // namespace

// Compares the 12 name bytes that getWaitScanned stores, so the name in openScanImage is the sole
// record that the placeholder is up.
bool ShowingPlaceholder() { return std::memcmp(openScanImage.imageName, kWaitImageName, 12) == 0; }

std::u16string ScannedTitle() {
  std::u16string t = Leaf(scannedFile);
  const std::u16string gap = Text(615);
  t += Text(618, 8);
  t += Text(PreviewMode ? 526 : 523);
  if (!PreviewMode) t += gap + Number(currScan + 1) + gap + Text(524) + gap + Number(nScans);
  t += Text(619, 16);
  t += Text(525) + gap + Number(scannedZoom) + Text(620);
  return t;
}

void ScaleScanned(int* width, int* height) {
  // The extent follows the zoom the image is drawn at: the placeholder is
  // drawn at its own size whatever the zoom, and so it can be scrolled whole.
  const int z = DrawnZoom();
  const sprite_info& image = openScanImage.imageInfo;
  // The products are taken in 64 bits, and the margins of 5 and 4 are added after scaling: an
  // image of 2000 by 3000 at zoom 50 gives 1005 by 1504.
  const int64_t w = int64_t{z} * std::max(0, image.width) / 100 + 5;
  const int64_t h = int64_t{z} * std::max(0, image.height) / 100 + 4;
  if (width) *width = int(w);
  if (height) *height = int(h);
  // The caller has its extent by now, so the function also serves as a plain calculation while
  // there is no window; window numbers up to 9 count as none throughout.
  if (scannedWin <= 9) return;
  scannedRect = Rect{};
  // Rect holds 16-bit coordinates, so a larger extent is cut to 32767 here instead of wrapping to
  // a negative one; the values handed to the caller are not cut.
  scannedRect.right = int16_t(std::min<int64_t>(32767, w));
  scannedRect.bottom = int16_t(std::min<int64_t>(32767, h));
  Wimp_SetScroll(scannedWin);
  if (host::Window* win = HostWindow(scannedWin)) {
    const std::u16string title = ScannedTitle();
    std::string utf8;
    platform::Utf16ToBytes(title.c_str(), title.size(), &utf8);
    win->SetTitle(utf8);
    if (win->Visible()) Window_ForceWholeRedraw(scannedWin);
  }
}

int ScannedFitZoom(int W, int H, int w, int h) {
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 1;
  int64_t z;
  // Compares the shapes of area and image as height over width, scaled by 1024 to stay in
  // integers. For an image of 1000 by 1000, an area of 826 by 1048 gives 1266 against 1024, so the
  // width decides: (82600 - 2600) / 1000 = 80. An area of 1000 by 548 gives 534, so the height
  // decides: (54800 - 4800) / 1000 = 50. The subtracted terms keep 26 pixels of width or 48 of
  // height free.
  if ((int64_t{H} * 1024 - 26 * 1024) / W > int64_t{h} * 1024 / w)
    z = (int64_t{W} * 100 - 2600) / w;  // relatively taller: the width decides
  else
    z = (int64_t{H} * 100 - 4800) / h;
  return int(std::clamp<int64_t>(z, 1, 999));
}

int scannedZoomToFit() {
  const host::ScreenInfo screen = host::MainScreen();
  if (screen.width <= 0 || screen.height <= 0) return 1;
  Rect area;
  GetClientRect(scannedWin > 9 ? scannedWin : 0, &area);
  const sprite_info& image = openScanImage.imageInfo;
  return ScannedFitZoom(area.right - area.left, area.bottom - area.top, image.width, image.height);
}

void openImage(bool fit) {
  if (ShowingPlaceholder()) return;
  // A zoom the user set by hand survives a request to fit, unless the window is in preview mode.
  // This comes before the window work because ScaleScanned below reads scannedZoom.
  if (fit && (scannedZoomFit || PreviewMode)) scannedZoom = scannedZoomToFit();
  // Shown and activated, so that its bar comes to the front with it and
  // the other window's bars, which would cover it, go.
  if (scannedWin <= 9) {
    CreateScanned();
  } else if (host::Window* win = HostWindow(scannedWin);
             win && (!win->Visible() || host::ActiveWindow() != win)) {
    FW_ShowWindow(scannedWin);
    SelectDocumentWindow(scannedWin);
  }
  ScaleScanned();
  if (!PreviewMode && currScan >= 0 && currScan < nScans) {
    // The page image's path: its folder and the scan's name.
    std::u16string path(spritePath, std::find(spritePath, spritePath + 260, u'\0'));
    const size_t cut = path.find_last_of(u":/\\");
    path = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
    const char16_t* name = ScanList[currScan].scanName;
    path.append(name, std::find(name, name + kScanNameUnits, u'\0'));
    // Leaves room for the terminator in the 260-unit buffer. The folder part is reused from the
    // previous path, so spritePath must already hold the right folder when this runs.
    path.resize(std::min<size_t>(path.size(), 259));
    std::copy(path.begin(), path.end(), spritePath);
    spritePath[path.size()] = 0;
  }
  selStave = -1;
  // The two buttons depend on the ends of the list: with three scans, index 0 sets the status of
  // button 10 and index 2 that of button 11. Preview mode sets both.
  SetTBStatus(scannedTB, 10, currScan <= 0 || PreviewMode);
  SetTBStatus(scannedTB, 11, currScan >= nScans - 1 || PreviewMode);
  if (scannedBar > 9) Window_ForceWholeRedraw(scannedBar);
  if (g_ScannedHooks.resetScannedUndoBuffer) g_ScannedHooks.resetScannedUndoBuffer();
}

void displayScanned(int n) {
  if (n < 0 || n >= nScans) return;
  ShownPageState& shown = ShownPage();
  // Another scan no longer matches the score page on show, so that page's image is dropped and its
  // windows redrawn before the load. Asking for the current scan again leaves them alone.
  if (n != currScan && shown.imageexists) {
    shown.imageexists = false;
    for (WindowRef w : {outputWin, outimageWin})
      if (w > 9) Window_ForceWholeRedraw(w);
    shown.dispWinSizeY = -1;
    setOutputSize(false);
  }
  if (loadScanned(n, false, true)) openImage(true);
  if (ReadingPage != 0) {
    // The staves are taken from the reading task's copy once it has finished finding them, and
    // just for the page being read; during a read no stave search is started here for any page.
    if (FindingStaves.load() == 0 && n == ReadingPage) {
      // The staves the reading task has settled so far.
      const int count = std::clamp(readScan.nStaves, 0, kMaxPageStaves);
      openScan.nStaves = count;
      for (int s = 0; s < count; ++s) {
        openScan.staves[s] = readScan.staves[s];
        openScan.hasLineTable[s] = readScan.hasLineTable[s];
        openScan.irregular[s] = readScan.irregular[s];
        // The line count comes from the reading task and sizes the copy, so it is clamped to the
        // table's capacity; a five-line stave copies five rows of kLineTableSamples values.
        const int lines = std::clamp<int>(readScan.staves[s].lines, 0, kMaxStaveLines);
        std::memcpy(openScan.lineTables[s], readScan.lineTables[s],
                    sizeof(int16_t) * kLineTableSamples * size_t(lines));
      }
    }
  } else if (openScan.nStaves == 0) {
    // Without a stave finder there is nothing to find, and nothing to store.
    int (*find)() = g_ScannedHooks.findStaves ? g_ScannedHooks.findStaves : AppCommandHooksInUse().findStaves;
    if (find) makeStaveData(true, find);
  }
  Viewpages_ShowMessagesForScan(n);
}

bool getWaitScanned() {
  char16_t path[260];
  MakeFullFileName(path, u"Resources:WaitImage.tif");
  int size = 0, width = 0, height = 0, mode = 0, dpi = 0;
  if (const sprite_error* e = Sprite_PreLoad(path, &size, &width, &height, &mode, &dpi, false)) {
    ShownPage().imageexists = false;
    Error_Report(0, e->errmess);
    return false;
  }
  // Keeps size + 1024 below from overflowing an int, and turns away an empty or negative size.
  if (size <= 0 || size > 0x7FFFFFFF - 1024) {
    ShownPage().imageexists = false;
    Msgs_Report(0, 470);
    return false;
  }
  // The old image is given up once the placeholder's size is known to be usable, so the failures
  // above leave it in place while those below do not.
  FreeScanImage(&openScanImage);
  sprite_areainfo* area = nullptr;
  if (!Mem_Alloc2(&area, size + 1024, 470, 1)) {
    ShownPage().imageexists = false;
    return false;
  }
  // Clears just the area's header; the sprite data behind it is filled by Sprite_Load.
  std::memset(area, 0, sizeof(sprite_areainfo));
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (const sprite_error* e = Sprite_Load(area, path)) {
    Mem_Free(&area);
    ShownPage().imageexists = false;
    Error_Report(0, e->errmess);
    return false;
  }
  // The sprite in the area is renamed first, because Sprite_ReadInfo below looks it up under the
  // name kept in openScanImage.
  std::memcpy(Sprite_Header(area)->name, kWaitImageName, 12);
  openScanImage.image = area;
  std::memset(openScanImage.imageName, 0, sizeof openScanImage.imageName);
  std::memcpy(openScanImage.imageName, kWaitImageName, 12);
  Sprite_ReadInfo(area, openScanImage.imageName, &openScanImage.imageInfo);
  currStave = -1;
  return true;
}

// Runs on each event it has claimed and returns early until more than 25 time units have passed
// since loadScannedTime. CurrentPage counts from 1, so page 3 looks up pageids[2]; the first scan
// with that id wins, and imageexists is refreshed even while waiting.
bool loadScannedHandler(event_pollblock*, void*) {
  int found = -1;
  if (CurrentPage >= 1 && CurrentPage <= kMaxPages) {
    const int32_t id = pageids[CurrentPage - 1];
    for (int i = 0; i < nScans && found < 0; ++i)
      if (ScanList[i].globalId == id) found = i;
  }
  ShownPage().imageexists = found >= 0;
  if (Time_Elapsed(loadScannedTime, Time_Monotonic()) <= 25) return true;
  LSHOn = false;
  // Released before the load, so the delayed load happens once per claim.
  Event_Release(0, event_ANY, event_ANYI, loadScannedHandler);
  // The image shown at the zoom its window's rules give it, not the
  // placeholder's.
  if (found >= 0 && loadScanned(found, false, lSUseScanStaves) && !ShowingPlaceholder()) {
    if (scannedZoomFit || PreviewMode) scannedZoom = scannedZoomToFit();
    ScaleScanned();
  }
  for (WindowRef w : {scannedWin, outimageWin, detailWin})
    if (w > 9) Window_ForceWholeRedraw(w);
  return true;
}

void RedrawScanned(int x0, int y0, host::Port* port, PageRect* r) {
  if (!port || !r) return;
  if ((currScan < 0 && !PreviewMode) || !openScanImage.image) return;
  const int w = r->right - r->left, h = r->bottom - r->top;
  if (w <= 0 || h <= 0) return;
  // The picture of the update rectangle, drawn off screen and copied in one
  // step. Port pixel (x, y) of the window is (x - left, y - top) in it.
  std::unique_ptr<host::Port> picture = host::NewPicture(w, h);
  // The drawing routines below work on GlobalDC, so it is pointed at the picture and put back at
  // the end. The early returns all come before this; a new one further down would have to restore
  // it.
  host::Port* const was = GlobalDC;
  GlobalDC = picture.get();
  // Heights grow upwards here while port rows grow downwards, hence the opposite signs. With the
  // origin at 0, 0 and an update rectangle starting at column 100, row 200, ox is -100 and oy is
  // 200, which puts window row 200 on the picture's first row.
  const int ox = x0 - r->left, oy = y0 + r->top;
  const int z = DrawnZoom();
  sprite_scalefactors scale{z, z, 100, 100};
  const sprite_info& image = openScanImage.imageInfo;
  // The position is the image's lower edge: its top lies kScannedBand below the origin and the
  // scaled height is taken off that, 500 for 1000 rows at zoom 50.
  wimp_point pos{ox, oy - kScannedBand - int(int64_t{image.height} * z / 100)};
  PageRect clip{0, 0, h, w};
  drawSpriteAA(&openScan, &pos, &scale, picture.get(), &clip, true);
  GlobalDC = picture.get();
  if (PreviewMode) {
    auto X = [&](int x) { return ox + int(int64_t{x} * z / 100); };
    auto Y = [&](int y) { return oy - kScannedBand - int(int64_t{y} * z / 100); };
    Wimp_SetColour(0);
    // Each GFX_Draw goes on from the last point, so the order of the corners matters: left and top
    // edges in colour 0, then right and bottom in colour 3.
    GFX_Move(X(Preview.left), Y(Preview.bottom));
    GFX_Draw(X(Preview.left), Y(Preview.top), 1);
    GFX_Draw(X(Preview.right), Y(Preview.top), 1);
    Wimp_SetColour(3);
    GFX_Draw(X(Preview.right), Y(Preview.bottom), 1);
    GFX_Draw(X(Preview.left), Y(Preview.bottom), 1);
  } else if (!ShowingPlaceholder()) {
    drawStaves(ox, oy - kScannedBand, nullptr);
  }
  if (ReadingThread.load() != 0 && host::MainScreen().bitsPerPixel >= 16) {
    // ReadingGrey counts image rows from the top, so the tint reaches down by that many rows at
    // the drawn zoom; the clamp keeps it on the image.
    const int grey = std::clamp(ReadingGrey.load(), 0, image.height);
    const int top = oy - kScannedBand;
    changeBlockColour(0, top - int(int64_t{grey} * z / 100), w, top, spritecol, 1, picture.get());
  }
  GlobalDC = was;
  port->CopyFrom(*picture, host::PortRect{0, 0, w, h}, r->left, r->top);
}

// The tint follows the read: the band between the rows it covered at the
// last redraw and the rows it covers now is drawn again, and the whole of
// it when the read has ended.
void redrawReadingTint() {
  // Rows covered at the last call, kept between calls. Going from 400 to 480 at zoom 50 redraws
  // the band from 200 to 240 below the image's top, with one pixel more on either side for
  // rounding. After the read grey is 0, so the band reaches back to the top.
  static int drawn = 0;
  if (scannedWin <= 9 || !openScanImage.image) {
    drawn = 0;
    return;
  }
  const int grey = ReadingThread.load() != 0 ? std::clamp(ReadingGrey.load(), 0, openScanImage.imageInfo.height) : 0;
  if (grey == drawn) return;
  const int z = DrawnZoom();
  const int lo = std::min(grey, drawn), hi = std::max(grey, drawn);
  const int width = int(int64_t{z} * std::max(0, openScanImage.imageInfo.width) / 100 + 5);
  Window_ForceRedraw(scannedWin, 0, -kScannedBand - int(int64_t{hi} * z / 100) - 1, width,
                     -kScannedBand - int(int64_t{lo} * z / 100) + 1);
  drawn = grey;
}

void enterScanned() {
  if (g_ScannedHooks.ScannedHandler)
    Event_Claim(0, scannedWin, event_ANYI, g_ScannedHooks.ScannedHandler);
  selStavePtr = -1;
  GFX_SetDefaultPtr();
}

void leaveScanned() {
  // The arguments have to match those of the claim in enterScanned for the handler to come off.
  if (g_ScannedHooks.ScannedHandler)
    Event_Release(0, scannedWin, event_ANYI, g_ScannedHooks.ScannedHandler);
  GFX_SetDefaultPtr();
  selStavePtr = -1;
}

bool updateSelPageIcons() {
  for (int i = 0; i < nScans && i < kMaxScans; ++i)
    if (ScanList[i].flags & 1u) return true;
  return false;
}

bool ScannedCommand(int command) {
  if (command == 20101) {
    if (scannedWin > 9) openImage(true);
    return true;
  }
  // Turning on scannedZoomFit makes the fit last: later calls of openImage(true) work the zoom out
  // again for each scan.
  if (command == 24801) {
    scannedZoom = scannedZoomToFit();
    scannedZoomFit = true;
    ScaleScanned();
    return true;
  }
  return false;
}

void InstallScannedHooks() {
  g_WindowRedraw[int(RedrawWindow::Scanned)] = RedrawScanned;
  // The pointer entering and leaving a document window: this window's own
  // handling, the score window's through the editor's answers.
  NullEventHooks& nulls = NullEventHooksInUse();
  nulls.ptrEnter = [](WindowRef w) {
    if (w == scannedWin) enterScanned();
    else if (w == outputWin && g_EditorAnswers.ptrEnter) g_EditorAnswers.ptrEnter(w);
  };
  // A leave event carries its window in the first data word, whereas the enter hook is handed the
  // window itself.
  nulls.ptrLeave = [](event_pollblock* block) {
    if (block->data[0] == scannedWin) leaveScanned();
    else if (block->data[0] == outputWin && g_EditorAnswers.ptrLeave) g_EditorAnswers.ptrLeave(block);
  };
  g_DrawStavesOverlay = [](int x, int top, const sprite_scalefactors& scale) {
    drawStaves(x, top, &scale);
  };
  g_PageStoreHooks.openImage = openImage;
}
