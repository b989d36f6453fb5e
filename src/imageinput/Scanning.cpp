/*
 * Takes a scan from the request to the pre-processed page. twainacquire enters ScanThread, which
 * asks the scan program for a page or loops over ScanDlgInit, whose choices lead to ScanPage. A
 * picture given to ScanFinished is checked, copied into the area from SetupSprite and passed
 * through naming to SetupMainSprite. That decides whether another page follows and says so in
 * g_ScanningAnotherPage, which the loop in ScanThread reads. PreviewMode steers the steps between,
 * and twainacqgoing marks an acquisition under way.
 */
#include "imageinput/Scanning.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/ScanNames.h"
#include "imageinput/Twain.h"
#include "platform/Hourglass.h"
#include "platform/Kbd.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/TextBytes.h"

using imageinput::UpdateScanLog;

int g_ScanningInterface = 1;
bool g_UseTallowmereScanTWAIN = true;
bool g_UsingTWAIN = false;
bool twainacqgoing = false;
int16_t twPendingXfers = 0;
bool ScanningFirstPage = false;
bool ScanningOnePageOnly = false;
bool g_ScanningAnotherPage = false;
int DefaultDpi = 300;
bool g_AutomaticScanFaster = false;
bool WaitForUserBeforeScanning = false;
TwainImageFacts gTwainImageFacts;
ScanLinks g_ScanLinks;

namespace {

constexpr int kMaxScansStored = 1024;

ScanDialogAnswerer g_answerer;
ScanDialogState g_dialog;
// Counts the answers asked for across dialogs, not within one; ResetScanningForTesting sets it
// back.
int g_dialogRound = 0;
ScanIcons g_icons;
// True while ScanThread runs, so that twainacquire does not enter it a second time.
bool g_scanThreadRunning = false;
bool g_menuDisabled = false;
int g_scannedBits = 0;  // commands 21511, 21513 and 217 during a preview

imageinput::PreprocessState& State() { return OpenedPage(); }

// Grey when the scanner can, unless the preferences chose black and white
// (pixel type 1) and the scanner offers it.
bool ScanGrey() {
  return g_ScannerInfo.canGrey && !(g_ScannerInfo.currPixType == 1 && g_ScannerInfo.canBW);
}

void Redraw() {
  if (g_ScanLinks.redraw) g_ScanLinks.redraw();
}

}  // namespace

// ---- small helpers ---------------------------------------------------------

int validateDpi(int wanted, const int* list, int count) {
  // Finds the largest listed resolution not above the wanted one, in a list of any order: 400
  // wanted from 150, 600 and 300 gives 300. The answer is 0 when none fits or there is no list,
  // and ScanPage refuses 0.
  int best = 0;
  for (int i = 0; list && i < count; ++i)
    if (list[i] <= wanted && list[i] > best) best = list[i];
  return best;
}

int calcRowBytes(int width, int bits) {
  if (width <= 0) return 0;
  long n;
  switch (bits) {
    case 1: n = (long(width) + 7) / 8; break;
    // Four-bit rows are counted in groups of eight pixels, four bytes each: 10 pixels take two
    // groups, 8 bytes.
    case 4: n = 4 * ((long(width) + 7) / 8); break;
    case 8: n = width; break;
    case 24: n = 3L * width; break;
    default: return 0;
  }
  // Rows end on a multiple of four bytes, so 10 pixels at 24 bits take 32 bytes, not 30. An answer
  // of 0 tells callers that the width or depth is unusable or the row too long.
  n = (n + 3) & ~3L;
  return n > 0x7fffffffL ? 0 : int(n);
}

void TWreverseEndian(uint8_t* byte) {
  if (byte) *byte = imageinput::reverseEndian(*byte);
}

int TWblackperc(const imageinput::PageImage& area) {
  if (area.empty()) return 100;
  const size_t size = size_t(area.rowBytes()) * size_t(area.height());
  if (size < 8) return 100;
  // Looks at one byte in eight and gives the share that is not zero: of 80 bytes 10 are looked at,
  // and 3 set ones make 30. An image that is empty or under 8 bytes counts as 100.
  size_t seen = 0, set = 0;
  for (size_t i = 0; i < size; i += 8, ++seen)
    if (area.pixels()[i]) ++set;
  return int(set * 100 / seen);
}

void readLine(std::FILE* file, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  int n = 0;
  while (file && n < length - 1) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    buffer[n++] = char(c);
    // The line end is kept in the buffer. Since a carriage return ends a line too, the line feed
    // of a CR LF pair comes back as a line of its own on the next call.
    if (c == 0 || c == '\n' || c == '\r') break;
  }
  buffer[n] = 0;
}

void SetPreview(bool on) { g_menuDisabled = on; }

void PreviewOn(bool close) {
  if (PreviewMode) return;
  (void)close;  // headless: there is no scanned-image window to close
  PreviewMode = true;
  ShownPage().imageexists = false;
  SetPreview(true);
}

void PreviewOff(bool close) {
  // Outside a preview this does nothing, so the failure paths can call it without asking which
  // kind of scan it was.
  if (!PreviewMode) return;
  (void)close;
  PreviewMode = false;
  SetPreview(false);
}

const ScanIcons& CurrentScanIcons() { return g_icons; }

// The icons follow twainacqgoing as it stands at the call, so the flag must be changed first.
void updateScanIcons() {
  const bool on = !twainacqgoing;
  g_icons.mainButtons = on;
  g_icons.scanBarButton = on;
  g_icons.commands = on;
  g_icons.firstCommand = 23709;
}

ScannerControls SetupScannerControls(bool systemInterfaceChosen) {
  ScannerControls c;
  c.popupEnabled = useSystemScanning(&c.entries, &c.selected);
  c.popupShown = systemInterfaceChosen;
  return c;
}

// ---- the page image --------------------------------------------------------

uint8_t* SetupSprite(int width, int height, int dpi, bool grey, int bits, int* rowBytes) {
  (void)grey;
  openScan.dpi = dpi;
  if (PreviewMode) previewDpi = dpi;
  const int r = calcRowBytes(width, bits);
  UpdateScanLog(3, "SetupSprite", "openScan.scannedDpi = %d", dpi);
  UpdateScanLog(3, nullptr, "width = %d, depth = %d, bits = %d, bytes = %d, size = %d", width,
                height, bits, r, r * height);
  imageinput::PreprocessState& s = State();
  // The earlier images are freed before the new area is made, so a failure below leaves no old
  // page behind. Failures are reported here, and callers that get null only clean up.
  s.openScan.image.Free();
  s.scannedgreyArea.Free();
  FreeScanImage(&openScanImage);
  if (bits != 1 && bits != 4 && bits != 8) {
    Msgs_Report(0, 568);
    return nullptr;
  }
  if (!s.scannedgreyArea.Create(width, height, bits, "scan")) {
    Msgs_Report(0, 571);
    return nullptr;
  }
  // This is the area's own row length; callers must step by it and not by the row length of their
  // source.
  if (rowBytes) *rowBytes = s.scannedgreyArea.rowBytes();
  return s.scannedgreyArea.pixels();
}

void ScanFinished(const TwainPicture* picture) {
  twainacqgoing = false;
  // No picture means that the scan ended without one: the preview is left and no message is shown.
  if (!picture) {
    PreviewOff(true);
    Redraw();
    return;
  }
  // The rows must hold the full height: 16 bytes by 100 rows need 1600. A negative height counts
  // as 0 here, so it cannot turn into a huge size, and is refused by the next test.
  const size_t need = size_t(picture->rowBytes) * size_t(std::max(picture->height, 0));
  if (picture->width <= 0 || picture->height <= 0 || picture->rows.size() < need ||
      gTwainImageFacts.xResolution <= 0 || gTwainImageFacts.bitsPerPixel <= 0) {
    Msgs_Report(0, 579);
    PreviewOff(true);
    return;
  }
  ShownPage().imageexists = false;
  if (!PreviewMode && !rescan) currScan = -1;
  updateScanIcons();
  double x = gTwainImageFacts.xResolution;
  // Dots per centimetre become dots per inch, and the fraction is dropped: 120 gives 304.8, so
  // 304.
  if (gTwainImageFacts.centimetres) x *= 2.54;
  const int dpi = int(x);
  // A page must lie between 200 and 600 dpi; a preview may be coarser.
  if (dpi > 600 || (dpi < 200 && !PreviewMode)) {
    Msgs_Report(0, 567);
    PreviewOff(true);
    Redraw();
    return;
  }
  const int bits = picture->bits;
  if (bits != 1 && bits != 4 && bits != 8) {
    Msgs_Report(0, 568);
    PreviewOff(true);
    Redraw();
    return;
  }
  int rowBytes = 0;
  uint8_t* to = SetupSprite(picture->width, picture->height, dpi, bits > 1, bits, &rowBytes);
  if (!to) {
    PreviewOff(true);
    Redraw();
    return;
  }
  // The shortest of the three row lengths keeps the copy inside both the source row and the target
  // row.
  const int copy = std::min(calcRowBytes(picture->width, bits), std::min(rowBytes, picture->rowBytes));
  for (int y = 0; y < picture->height; ++y) {
    const uint8_t* from = picture->rows.data() + size_t(y) * size_t(picture->rowBytes);
    uint8_t* row = to + size_t(y) * size_t(rowBytes);
    // Inverting turns an 8-bit 255 into 0. Reversing a 1-bit byte puts the leftmost pixel in the
    // lowest bit, the order that the clearing of the padding below relies on.
    for (int i = 0; i < copy; ++i)
      row[i] = bits == 8 ? uint8_t(~from[i]) : bits == 1 ? imageinput::reverseEndian(from[i]) : from[i];
  }
  imageinput::PageImage& grey = State().scannedgreyArea;
  if (bits == 1) {  // padding bits stay clear
    // With 16-byte rows and a width of 100, 28 bits are spare, and clearing starts at bit 4 of
    // byte 12.
    const int spare = rowBytes * 8 - picture->width;
    for (int y = 0; spare > 0 && y < grey.height(); ++y)
      for (int b = picture->width; b < rowBytes * 8; ++b) grey.row(y)[b / 8] &= uint8_t(~(1u << (b % 8)));
  } else if (bits == 8) {
    // The copy can include the padding, and inverting would have turned its zeros into 255. At a
    // width of 10, bytes 10 and 11 are cleared.
    for (int y = 0; y < grey.height(); ++y)
      for (int i = picture->width; i < rowBytes; ++i) grey.row(y)[i] = 0;
  }
  // SetupMainSprite asks about a further page only while this count is 0, so it is cleared before
  // the page is passed on.
  twPendingXfers = 0;
  if (size_t(rowBytes) * size_t(picture->height) > 1024) {
    if (PreviewMode) SetupMainSprite();
    else setScannedName();
  }
}

// ---- naming, pre-processing and storing ------------------------------------

void ShowScannameModalDlg() {
  // Headless: the name question takes its proposal, the next scan name.
  imageinput::ScanStoreView view;
  for (int i = 0; i < nScans && i < kMaxScans; ++i) {
    // The length is found with a limit, so a name that fills its array without a terminator is not
    // read past the end.
    size_t n = 0;
    while (n < size_t(imageinput::kScanNameUnits) && ScanList[i].scanName[n]) ++n;
    view.scans.push_back({std::u16string(ScanList[i].scanName, n), uint32_t(ScanList[i].globalId)});
  }
  const std::u16string name = imageinput::getNextScanName(view, imageinput::ScanNameTexts::Load());
  // Clearing the buffer first supplies the terminator, as the copy brings none.
  std::memset(scannedFile, 0, sizeof scannedFile);
  std::memcpy(scannedFile, name.data(), std::min(name.size(), size_t(259)) * sizeof(char16_t));
  // The stem is kept without its number, "Aria 3" as "Aria", so that the next page is numbered on
  // from it. It is set before SetupMainSprite, which may start that page.
  imageinput::SetLastScName(imageinput::LoseEndNumbers(name));
  SetupMainSprite();
}

int ScannedPictureBits() { return g_scannedBits; }

void setScannedName() { ShowScannameModalDlg(); }

void SetupMainSprite() {
  justscanned = true;
  imageinput::PreprocessState& s = State();
  imageinput::PageImage& grey = s.scannedgreyArea;
  if (grey.empty()) return;
  const int mode = grey.mode();
  // The sprite mode decides the number of grey levels given to the pre-processing; other modes are
  // reported and go no further.
  const int levels = mode == 18 ? 2 : mode == 20 ? 16 : mode == 21 ? 256 : 0;
  if (levels == 0) {
    Msgs_Report(0, 568);
    return;
  }
  g_scannedBits = grey.bpp();
  imageinput::ReadBackSize(s.openScan, grey);
  s.openScan.dpi = openScan.dpi;
  s.currRotation = 0;
  s.preview = PreviewMode;
  s.scannedFile = scannedFile;
  DoneGreyScale = true;
  bool ok = imageinput::PreProcessImage(s, levels, g_ScanningInterface == 0);
  if (ok && PreviewMode) {
    imageinput::Rect r;
    // The boundary found in a preview becomes the area that ScanDlgScan later scans.
    if (imageinput::SetBoundary(s.openScan, &r)) Preview = {r.top, r.left, r.bottom, r.right};
  }
  if (ok) {
    const imageinput::PageImage& page = s.openScan.image;
    FreeScanImage(&openScanImage);
    const int bytes = int(page.area().size());
    // openScanImage gets its own copy of the page. If there is no memory for it, ok turns false,
    // and neither a further page nor the automatic reading follows.
    if (!Mem_Alloc(&openScanImage.image, bytes)) {
      Msgs_Report(0, 571);
      ok = false;
    } else {
      std::memcpy(openScanImage.image, page.area().data(), size_t(bytes));
      Sprite_ReadInfo(openScanImage.image, page.name().c_str(), &openScanImage.imageInfo);
      std::strncpy(openScanImage.imageName, page.name().c_str(), sizeof openScanImage.imageName - 1);
      if (g_ScanLinks.setDpi) g_ScanLinks.setDpi();
      else setDpi();
    }
  }
  g_ScanningAnotherPage = false;
  // A further page is assumed after a good page unless this was a single page, a rescan or a
  // preview. The question and the Escape test below can still withdraw it.
  if (ok && !ScanningOnePageOnly && !rescan && !PreviewMode) {
    g_ScanningAnotherPage = true;
    if ((WaitForUserBeforeScanning || g_ScanningInterface != 2) && twPendingXfers == 0) {
      char16_t text[512];
      Msgs_Lookup(1171, text, 512);
      // Answer 2 ends the batch. With interface 2 the scan program is told to quit as well.
      if (Alert_Show(128, text) == 2) {
        g_ScanningAnotherPage = false;
        if (g_ScanningInterface == 2) messageTallowmereScan("QUIT");
      }
    }
  }
  if (g_ScanningAnotherPage) {
    // The user may end a batch between pages (Escape), also one the
    // feeder or the scan program would carry on by itself.
    const bool go = g_ScanLinks.carryOn ? g_ScanLinks.carryOn() : !Kbd_EscapePressed();
    if (!go) {
      UpdateScanLog(1, "SetupMainSprite", "Batch ended by the user");
      g_ScanningAnotherPage = false;
      if (g_ScanningInterface == 2) messageTallowmereScan("QUIT");
    }
  }
  if (g_ScanningAnotherPage) {
    rescan = false;
    // Inside the loop of ScanThread this returns at once and the loop takes the flag. With
    // interface 2 ScanThread has already returned, so this sends a new request.
    twainacquire();
  } else if (!PreviewMode && ok) {
    // Reached when no further page follows, so a batch is passed on for reading once, after its
    // last page.
    if (g_ScanLinks.autoReadPages) g_ScanLinks.autoReadPages(false);
  }
}

// ---- the scan dialog -------------------------------------------------------

void SetScanDialogAnswerer(ScanDialogAnswerer answerer) { g_answerer = std::move(answerer); }
const ScanDialogState& ScanDialog() { return g_dialog; }

// Also forgets the checked item, so the next ScanDlgInit chooses it again from DefaultDpi.
void EndScanDialog() { g_dialog = ScanDialogState(); }

void ScanDlgItem(int item) {
  if (item < 8 || item > 11) return;
  // Items 8 to 11 exclude each other, and the popup can be used only with item 11.
  g_dialog.checkedItem = item;
  g_dialog.popupEnabled = item == 11;
}

void ScanDlgCancel() {
  UpdateScanLog(1, "ScanDlgProc", "Cancel pressed in own dialog");
  twainacqgoing = false;
  // Leaving this set would send the loop in ScanThread round again.
  g_ScanningAnotherPage = false;
  updateScanIcons();
  EndScanDialog();
}

void ScanDlgScan() {
  const bool grey = ScanGrey();
  int wanted = DefaultDpi;
  switch (g_dialog.checkedItem) {
    case 8: wanted = 200; break;
    case 9: wanted = 300; break;
    case 10: wanted = 400; break;
    case 11:
      // Without a valid popup choice the resolution stays at DefaultDpi.
      if (g_dialog.popupSelected >= 0 && size_t(g_dialog.popupSelected) < g_dialog.popupDpis.size())
        wanted = g_dialog.popupDpis[size_t(g_dialog.popupSelected)];
      break;
    default: break;
  }
  const int dpi = validateDpi(wanted, g_ScannerInfo.resolutions, g_ScannerInfo.nReses);
  // Keeps what the scanner can really do: 400 wanted from a scanner with 200 and 300 leaves 300,
  // and the next dialog opens with item 9 checked.
  DefaultDpi = dpi;
  PreviewOff(true);
  int rect[4] = {0, 0, int(g_ScannerInfo.pageWidth * 1000), int(g_ScannerInfo.pageHeight * 1000)};
  // A side of -1 means that no area was chosen, and then the whole page is scanned.
  const bool none = Preview.left == -1 || Preview.top == -1 || Preview.right == -1 ||
                    Preview.bottom == -1 || previewDpi <= 0;
  if (g_ScannerInfo.pageHeight != 0 && !none) {
    // Preview pixels become thousandths of a unit, the measure of the page size above: pixel 150
    // at 75 dpi gives 2000. The order here is left, top, right, bottom.
    rect[0] = Preview.left * 1000 / previewDpi;
    rect[1] = Preview.top * 1000 / previewDpi;
    rect[2] = Preview.right * 1000 / previewDpi;
    rect[3] = Preview.bottom * 1000 / previewDpi;
  }
  // The dialog is closed before the scan starts; the choices needed were read from it above.
  EndScanDialog();
  ScanPage(grey, dpi, rect, g_ScannerInfo.Units);
}

void ScanDlgPreview() {
  // Must come before the scan, because ScanFinished and SetupMainSprite treat the picture as a
  // preview only while PreviewMode is set.
  PreviewOn(true);
  const int rect[4] = {0, 0, int(g_ScannerInfo.pageWidth * 1000), int(g_ScannerInfo.pageHeight * 1000)};
  if (ScanPage(ScanGrey(), g_ScannerInfo.previewdpi, rect, g_ScannerInfo.Units))
    EndScanDialog();
}

namespace {

// Runs the shown dialog headless: each round takes the user's next answer.
void RunScanDialog() {
  while (g_dialog.open) {
    ScanDialogAnswer a = g_answerer ? g_answerer(g_dialogRound++) : ScanDialogAnswer();
    if (a.item) ScanDlgItem(a.item);
    if (a.item == 11 && a.popupDpi)
      for (size_t i = 0; i < g_dialog.popupDpis.size(); ++i)
        if (g_dialog.popupDpis[i] == a.popupDpi) g_dialog.popupSelected = int(i);
    switch (a.button) {
      case ScanDialogAnswer::Scan: ScanDlgScan(); break;
      case ScanDialogAnswer::Cancel: ScanDlgCancel(); break;
      case ScanDialogAnswer::Preview:
        ScanDlgPreview();
        if (g_dialog.open && !PreviewMode) ScanDlgCancel();  // the preview failed
        else if (!g_dialog.open) {
          // After a preview the dialog comes back for the real scan.
          g_dialog.open = true;
          // ScanDlgInit runs a dialog loop of its own and returns with the dialog closed, which
          // ends this loop too.
          ScanDlgInit();
        }
        break;
    }
  }
}

}  // namespace

// Reads what the scanner can do, fills the dialog and then scans by itself or lets the user
// choose. A path that gives up closes the dialog and turns the hourglass off before its message.
void ScanDlgInit() {
  Hourglass_On();
  g_dialog.open = true;
  if (g_ScanningInterface == 2) {
    g_UsingTWAIN = true;
    EndScanDialog();
    Hourglass_Off();
    Msgs_Report(0, 1184);  // no TWAIN source manager on this system
    return;
  }
  if (!useSystemScanning(nullptr, nullptr)) {
    UpdateScanLog(1, "ScanDlgInit", "Cannot use own UI (TWAIN)");
    EndScanDialog();
    Hourglass_Off();
    Msgs_Report(0, 1167);
    return;
  }
  g_UsingTWAIN = false;
  GetSystemScannerInfo(&g_ScannerInfo);
  if (!g_ScannerInfo.UIcontrollable) {
    EndScanDialog();
    Hourglass_Off();
    Msgs_Report(0, 1167);
    return;
  }
  g_dialog.previewEnabled = !g_ScannerInfo.autoDocumentFeeder;
  // A resolution without an item of its own, such as 250, checks item 11 for the popup.
  if (g_dialog.checkedItem == 0)
    g_dialog.checkedItem = DefaultDpi == 200 ? 8 : DefaultDpi == 300 ? 9 : DefaultDpi == 400 ? 10 : 11;
  g_dialog.popupEnabled = g_dialog.checkedItem == 11;
  g_dialog.popupDpis.clear();
  // Lists the scanner's resolutions in rising order in steps of 50, each once: 600, 150, 300 and
  // 300 give 300 and 600. The index is taken before the entry is added, so it points at that
  // entry.
  for (int d = 200; d <= 600; d += 50)
    for (int i = 0; i < g_ScannerInfo.nReses; ++i)
      if (g_ScannerInfo.resolutions[i] == d) {
        if (d == DefaultDpi) g_dialog.popupSelected = int(g_dialog.popupDpis.size());
        g_dialog.popupDpis.push_back(d);
        break;
      }
  Hourglass_Off();
  if (g_dialog.popupDpis.empty() || (!g_ScannerInfo.canGrey && !g_ScannerInfo.canBW) ||
      g_ScannerInfo.Units > 1) {
    EndScanDialog();
    Msgs_Report(0, 484);
    return;
  }
  if (g_ScanningInterface == 0) {
    EndScanDialog();
    // Interface 0 asks nothing and takes the best resolution up to 300 or 400 dpi.
    const int dpi = validateDpi(g_AutomaticScanFaster ? 300 : 400, g_ScannerInfo.resolutions,
                                g_ScannerInfo.nReses);
    if (dpi) {
      PreviewOff(true);
      const int rect[4] = {0, 0, int(g_ScannerInfo.pageWidth * 1000),
                           int(g_ScannerInfo.pageHeight * 1000)};
      ScanPage(ScanGrey(), dpi, rect, g_ScannerInfo.Units);
    } else {
      Msgs_Report(0, 1168);
    }
    return;
  }
  twainacqgoing = true;
  updateScanIcons();
  std::string name;
  platform::Utf16ToBytes(g_SystemScannerName.c_str(), g_SystemScannerName.size(), &name);
  g_dialog.title = name;
  // Later pages of a batch skip the question. DefaultDpi still holds the resolution of the page
  // before, and the item and popup entry were set from it above.
  if (!ScanningFirstPage) {
    ScanDlgScan();
    return;
  }
  RunScanDialog();
}

// ---- starting a scan --------------------------------------------------------

int twaininit() { return 0; }
void twainfinit() { DeinitialiseImageAcquisitionLib(); }

int twainacquire() {
  // A further page of a batch asked for from inside the scan loop: the loop
  // takes it, so that the pages of a batch do not nest.
  if (g_scanThreadRunning) return 0;
  ScanThread();
  return 0;
}

// With interface 2 this returns as soon as the request is sent, and the page comes in later
// through PollScanProgram. The running flag must be down again by then, or twainacquire would not
// start the next page. The other interfaces scan page after page in the loop.
void ScanThread() {
  g_scanThreadRunning = true;
  if (g_ScanningInterface == 2) {
    g_UsingTWAIN = true;
    UpdateScanLog(-1, "ScanThread", "Scanning with interface 2");
    if (g_UseTallowmereScanTWAIN) {
      twainacqgoing = true;
      messageTallowmereScan("ACQU");
    } else {
      // No TWAIN source manager here: the acquisition fails at once.
      twainacqgoing = false;
      Msgs_Report(0, 1184);
    }
    g_scanThreadRunning = false;
    return;
  }
  g_UsingTWAIN = false;
  do {
    UpdateScanLog(-1, "ScanThread", "Scanning with interface %d", g_ScanningInterface);
    // Tested before each page, so a batch also stops when the store is full.
    if (nScans >= kMaxScansStored) {
      UpdateScanLog(1, nullptr, "Maximum scanned images stored (%d)", kMaxScansStored);
      Msgs_Report(0, 447, kMaxScansStored);
      break;
    }
    // Cleared before each page, so the loop goes on only if SetupMainSprite asks for more; a
    // cancelled or failed scan ends it.
    g_ScanningAnotherPage = false;
    g_dialog.open = true;
    ScanDlgInit();
    EndScanDialog();
    twainacqgoing = false;
    Redraw();
    if (g_ScanningAnotherPage) ScanningFirstPage = false;
  } while (g_ScanningAnotherPage);
  updateScanIcons();
  g_scanThreadRunning = false;
}

int twainselect() {
  // The source cannot be changed while one is open.
  if (TWIsDSOpen()) {
    Msgs_Report(0, 604);
    return 0;
  }
  UpdateScanLog(-1, "twainselect", "Open DSM");
  messageTallowmereScan("SELE");
  UpdateScanLog(1, nullptr, nullptr);
  return 0;
}

bool ScanPage_TWAIN(bool, int, const int*, int) { return false; }

bool ScanPage(bool grey, int dpi, const int rect[4], int units) {
  // A resolution of 0 means that validateDpi found nothing suitable; it is refused before the
  // hourglass is turned on.
  if (dpi == 0) return false;
  Hourglass_On();
  const bool ok = g_UsingTWAIN ? ScanPage_TWAIN(grey, dpi, rect, units)
                               : ScanPage_System(grey, dpi, rect, units);
  Hourglass_Off();
  return ok;
}

void ResetScanningForTesting() {
  g_ScanningInterface = 1;
  g_UseTallowmereScanTWAIN = true;
  g_UsingTWAIN = twainacqgoing = false;
  twPendingXfers = 0;
  ScanningFirstPage = ScanningOnePageOnly = g_ScanningAnotherPage = false;
  DefaultDpi = 300;
  g_AutomaticScanFaster = WaitForUserBeforeScanning = false;
  Preview = {-1, -1, -1, -1};
  gTwainImageFacts = TwainImageFacts();
  g_ScanLinks = ScanLinks();
  g_answerer = nullptr;
  g_dialog = ScanDialogState();
  g_dialogRound = 0;
  g_ScannerInfo = ScannerInfo();
  PreviewMode = false;
  rescan = false;
}
