// The capture plug-in: loading it, the scanners it lists and describes,
// and one scan through it.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "document/PageStoreLinks.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Scanning.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "platform/TextBytes.h"

using imageinput::UpdateScanLog;

// Drives scanners through a shared library whose functions are looked up by name into a table.
// InitialiseImageAcquisitionLib sets g_loaded to that table, and listing, describing and scanning
// each call it before anything else. Each then does its work between the table's own Initialise
// and Finalise. The scanner is chosen by g_SystemScannerName, which listing may replace and the
// other two open. A scan arrives as a file on disk, which is loaded into the opened page and then
// deleted.
ScannerInfo g_ScannerInfo;
std::u16string g_SystemScannerName;
int g_SystemScannerResolution = 300;
int g_SystemScannerPixelType = 0;

namespace {

// Set only while a real library is open; it stays null when a table from UseCaptureEntries is in
// use.
void* g_bundle = nullptr;
CaptureEntries g_entries;
const CaptureEntries* g_loaded = nullptr;  // the table in use, or null
// Takes precedence over the library. Only the pointer is kept, so the caller's table must outlive
// its use.
const CaptureEntries* g_fake = nullptr;
std::string g_path;

std::string ExecutableFolder() {
  char buf[4096];
  // readlink adds no terminating zero, so one byte of the buffer is held back for it.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  std::string p = buf;
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "" : p.substr(0, slash);
}

// A path that was set wins, then a readable library beside the executable, then the folder fixed
// at build time. Without such a folder the unreadable path is still returned, and dlopen reports
// the failure.
std::string PluginPath() {
  if (!g_path.empty()) return g_path;
  const std::string beside = ExecutableFolder() + "/ImageCapture.so";
  if (access(beside.c_str(), R_OK) == 0) return beside;
#ifdef TM_CAPTURE_DIR
  return std::string(TM_CAPTURE_DIR) + "/ImageCapture.so";
#else
  return beside;
#endif
}

// The function type comes from the table's field. dlsym knows nothing of signatures, so the
// field's declaration must agree with the library.
template <typename F>
bool Resolve(F*& to, const char* name) {
  void* p = dlsym(g_bundle, name);
  to = reinterpret_cast<F*>(p);
  return p != nullptr;
}

std::string SystemName() {
  std::string name;
  platform::Utf16ToBytes(g_SystemScannerName.c_str(), g_SystemScannerName.size(), &name);
  return name;
}

}  // namespace

// Repeated calls cost nothing once a table is in use. A failed load leaves g_loaded null, so the
// next call tries again.
bool InitialiseImageAcquisitionLib() {
  if (g_loaded) return true;
  if (g_fake) {
    g_loaded = g_fake;
    return true;
  }
  // RTLD_NOW makes an unresolved function symbol fail here and not in the middle of a scan.
  g_bundle = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_bundle) return false;
  // Filled locally first, so that g_entries changes only when every name was found.
  CaptureEntries e;
  const bool all =
      Resolve(e.Initialise, "Initialise") && Resolve(e.Finalise, "Finalise") &&
      Resolve(e.GetScannerList, "GetScannerList") &&
      Resolve(e.GetScannerList1, "GetScannerList1") &&
      Resolve(e.GetScannerList2, "GetScannerList2") && Resolve(e.OpenScanner, "OpenScanner") &&
      Resolve(e.GetColourDepthsSupported, "GetColourDepthsSupported") &&
      Resolve(e.GetColourDepthsSupported1, "GetColourDepthsSupported1") &&
      Resolve(e.GetResolutionsSupported, "GetResolutionsSupported") &&
      Resolve(e.GetResolutionsSupported1, "GetResolutionsSupported1") &&
      Resolve(e.GetPageWidth, "GetPageWidth") && Resolve(e.GetPageHeight, "GetPageHeight") &&
      Resolve(e.HasAutoDocumentFeeder, "HasAutoDocumentFeeder") &&
      Resolve(e.GetImageBitDepth, "GetImageBitDepth") &&
      Resolve(e.GetImageResolution, "GetImageResolution") &&
      Resolve(e.PrepareForScan, "PrepareForScan") &&
      Resolve(e.PrepareForScanOfRegion, "PrepareForScanOfRegion") &&
      Resolve(e.PerformScan, "PerformScan") && Resolve(e.GetImageLocation, "GetImageLocation") &&
      Resolve(e.GetImageName, "GetImageName");
  // One absent name rejects the whole library, which is why the other functions call table entries
  // without testing them for null.
  if (!all) {
    dlclose(g_bundle);
    g_bundle = nullptr;
    return false;
  }
  g_entries = e;
  g_loaded = &g_entries;
  return true;
}

// Closing the library leaves the pointers in g_entries dangling, so g_loaded has to be cleared
// with it. g_fake is kept, and the next initialisation picks it up again. The table's Finalise is
// not called here.
void DeinitialiseImageAcquisitionLib() {
  if (g_bundle) dlclose(g_bundle);
  g_bundle = nullptr;
  g_loaded = nullptr;
}

void SetImageAcquisitionLibPath(const std::string& path) {
  DeinitialiseImageAcquisitionLib();
  g_path = path;
}

// Unloads first, because g_loaded would otherwise keep pointing at the old table. Null goes back
// to the real library.
void UseCaptureEntries(const CaptureEntries* entries) {
  DeinitialiseImageAcquisitionLib();
  g_fake = entries;
}

bool systemScanningInterfaceAvailable() { return true; }

// Returns whether a scanner was found. The menu, when given, has at least one line afterwards, and
// the selected index is 0 when nothing matched.
bool useSystemScanning(std::vector<std::u16string>* menu, int* selected) {
  if (!systemScanningInterfaceAvailable()) return false;
  if (menu) menu->clear();
  int count = 0, matched = -1;
  if (InitialiseImageAcquisitionLib() && g_loaded->Initialise()) {
    static char names[32][256];
    count = g_loaded->GetScannerList1(names, 32);
    if (count < 0) count = 0;
    // The count comes from the plug-in, so it is held to the 32 rows of the array before it is
    // used as a loop bound.
    if (count > 32) count = 32;
    const std::string chosen = SystemName();
    for (int i = 0; i < count; ++i) {
      names[i][255] = 0;
      std::u16string wide = platform::BytesToUtf16(names[i]);
      if (wide.size() > 255) wide.resize(255);
      if (menu) menu->push_back(wide);
      if (matched < 0 && strcasecmp(names[i], chosen.c_str()) == 0) matched = i;
    }
    // The saved scanner is not in the list, so the first one becomes the saved choice, even if the
    // caller passed no menu or index.
    if (matched < 0 && count > 0) {
      matched = 0;
      g_SystemScannerName = platform::BytesToUtf16(names[0]);
    }
    g_loaded->Finalise();
  }
  if (selected) *selected = matched < 0 ? 0 : matched;
  if (menu && count == 0) {
    char16_t text[256];
    Msgs_Lookup(1166, text, 256);
    menu->push_back(text);
  }
  return count > 0;
}

// Does two jobs: it lowers the preview resolution to the smallest value from 50 up, and tells
// whether a value may be offered for scanning. Starting from 300, the values 75, 150 and 320 leave
// a preview of 75, and only 150 is accepted.
bool ValidRes(int dpi, int* previewDpi) {
  if (previewDpi && dpi >= 50 && dpi < *previewDpi) *previewDpi = dpi;
  return dpi >= 100 && dpi <= 600 && dpi % 50 == 0;
}

void GetSystemScannerInfo(ScannerInfo* info) {
  if (!info) return;
  // Cleared before anything can fail, so a caller sees UIcontrollable false when the scanner could
  // not be opened. The page size is left as it was in that case.
  info->UIcontrollable = info->canGrey = info->canBW = false;
  info->nReses = 0;
  info->Units = 0;
  info->autoDocumentFeeder = false;
  UpdateScanLog(2, "GetSystemScannerInfo", "Scanner %s", SystemName().c_str());
  if (!InitialiseImageAcquisitionLib() || !g_loaded->Initialise()) return;
  if (g_loaded->OpenScanner(SystemName().c_str())) {
    info->pageWidth = float(g_loaded->GetPageWidth()) / 1000;
    info->autoDocumentFeeder = g_loaded->HasAutoDocumentFeeder() != 0;
    // A feeder has no fixed page length, so the height is given as 0.
    info->pageHeight = info->autoDocumentFeeder ? 0 : float(g_loaded->GetPageHeight()) / 1000;
    int depths[32] = {};
    const int nd = std::min(std::max(g_loaded->GetColourDepthsSupported1(depths, 32), 0), 32);
    for (int i = 0; i < nd; ++i) {
      if (depths[i] == 1) info->canBW = true;
      if (depths[i] == 8) info->canGrey = true;
    }
    UpdateScanLog(2, nullptr, "Can grey:%s, Can BW:%s", info->canGrey ? "Yes" : "No",
                  info->canBW ? "Yes" : "No");
    static int reses[600];
    const int nr = std::min(std::max(g_loaded->GetResolutionsSupported1(reses, 600), 0), 600);
    info->previewdpi = 300;
    // ValidRes runs before the limit of 16 is tested, so later values can still lower the preview
    // resolution once the list is full.
    for (int i = 0; i < nr; ++i)
      if (ValidRes(reses[i], &info->previewdpi) && info->nReses < 16)
        info->resolutions[info->nReses++] = reses[i];
    info->currRes = g_SystemScannerResolution;
    info->currPixType = g_SystemScannerPixelType;
    info->UIcontrollable = true;
  }
  // Also reached when OpenScanner fails, because the table's Initialise has succeeded by then.
  g_loaded->Finalise();
}

// False means that no scan ran. True means that one did, even if its picture could not be taken
// in, so the caller cannot read it as a loaded page.
bool ScanPage_System(bool grey, int dpi, const int rect[4], int units) {
  (void)units;
  if (!InitialiseImageAcquisitionLib() || !g_loaded->Initialise()) return false;
  std::string file;
  bool ran = false, taken = false;
  if (g_loaded->OpenScanner(SystemName().c_str())) {
    const int bits = grey ? 8 : 1;
    // A null rectangle, or one whose last value is 0, scans the whole page.
    const bool region = rect && rect[3] != 0;
    const int prepared =
        region ? g_loaded->PrepareForScanOfRegion(dpi, bits, rect[0], rect[2], rect[1], rect[3], 0)
               : g_loaded->PrepareForScan(dpi, bits, 0);
    if (prepared) {
      const int pending = g_loaded->PerformScan();
      if (pending < 0) {
        // -1: nothing to scan (an empty feeder ends its batch quietly);
        // below that the device failed.
        twPendingXfers = 0;
        UpdateScanLog(2, "ScanPage_System", "PerformScan answered %d", pending);
        if (pending < -1) Msgs_Report(0, 579);
      } else {
        ran = true;
        twPendingXfers = int16_t(pending);
        char folder[4096] = {};
        g_loaded->GetImageLocation(folder, int(sizeof folder));
        const char* leaf = g_loaded->GetImageName();
        file = std::string(folder) + "/" + (leaf ? leaf : "");
        char16_t path[kMaxPathUnits];
        int size = 0, width = 0, height = 0, depth = 0, fileDpi = 0;
        if (File_ProgramPath(file, path, kMaxPathUnits) && g_ImageNumberInFile == 0 &&
            !Sprite_PreLoad(path, &size, &width, &height, &depth, &fileDpi, true) && width > 0 &&
            height != 0 && (depth == 1 || depth == 8)) {
          int rowBytes = 0;
          if (!SetupSprite(width, height, dpi, grey, depth, &rowBytes)) {
            PreviewOff(true);
            if (g_ScanLinks.redraw) g_ScanLinks.redraw();
          } else {
            // The loader fills a whole area; it then replaces the prepared picture.
            int spriteSize = 0, w = 0, h = 0, mode = 0, d = 0;
            Sprite_PreLoad(path, &spriteSize, &w, &h, &mode, &d, false);
            // The block is eight bytes larger than the reported size and areasize counts them too;
            // LoadMainSprite lays out its area the same way.
            std::vector<uint8_t> block(size_t(spriteSize) + 8, 0);
            auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
            area->areasize = spriteSize + 8;
            area->firstoffset = 16;
            imageinput::PageImage loaded;
            if (!Sprite_Load(area, path) && loaded.Adopt(std::move(block))) {
              // The exchange hands the new picture to the page, and what the page held before goes
              // away with the local object.
              OpenedPage().scannedgreyArea.Swap(loaded);
              taken = true;
            } else {
              Msgs_Report(0, 579);
            }
          }
        } else {
          Msgs_Report(0, 579);
        }
      }
    }
  }
  char16_t path[kMaxPathUnits];
  // The scan's file is removed whether or not it was taken in. This comes after the last load,
  // which still reads it.
  if (!file.empty() && File_ProgramPath(file, path, kMaxPathUnits)) File_Delete(path);
  g_loaded->Finalise();
  if (!ran) return false;
  if (!taken) return true;
  const imageinput::PageImage& picture = OpenedPage().scannedgreyArea;
  // Pictures of up to 1024 bytes go no further: 128 bytes a row by 8 rows is exactly 1024 and is
  // passed over. The product is formed in size_t so that a large page does not overflow int.
  if (size_t(picture.rowBytes()) * size_t(picture.height()) > 1024) {
    if (PreviewMode) SetupMainSprite();
    else setScannedName();
  }
  return true;
}
