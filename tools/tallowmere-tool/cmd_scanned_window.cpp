// tallowmere-tool scanned-window IMAGE OUT.png [--zoom Z | --fit WxH]
//   [--select K] [--placeholder] [--stave-file]: draws the scanned-image
// window's surface headless: the page at the zoom (or the zoom that fits a
// W x H window) with the staves found on it drawn over it, stave K
// selected; with --placeholder the waiting picture instead, with
// --stave-file the staves as a stave file's (uneditable).
//
// Prints {"ok","zoom","extent":[w,h],"title","staves","systems"}.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "FoundStaves.h"
#include "ToolCommand.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/Port.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "reading/task/ReadPage.h"
#include "ui/Scanned.h"
#include "ui/StaveOverlay.h"
#include "ui/WindowStandIns.h"

namespace {

int ScannedWindow(const tool::Args& args) {
  std::string image, out, zoomText, fitText, selectText;
  bool placeholder = false, staveFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--zoom" && i + 1 < args.size()) zoomText = args[++i];
    else if (args[i] == "--fit" && i + 1 < args.size()) fitText = args[++i];
    else if (args[i] == "--select" && i + 1 < args.size()) selectText = args[++i];
    else if (args[i] == "--placeholder") placeholder = true;
    else if (args[i] == "--stave-file") staveFile = true;
    else if (image.empty()) image = args[i];
    else if (out.empty()) out = args[i];
    else return tool::ToolUsage("one image and one output file only");
  }
  if (image.empty() || out.empty()) return tool::ToolUsage("an image and an output file are needed");
  if (!zoomText.empty() && !fitText.empty()) return tool::ToolUsage("--zoom and --fit exclude each other");
  int zoom = 100, fitW = 0, fitH = 0, select = -1;
  char tail = 0;
  if (!zoomText.empty() && (std::sscanf(zoomText.c_str(), "%d%c", &zoom, &tail) != 1 || zoom < 1 || zoom > 999))
    return tool::ToolUsage("--zoom must be a whole number from 1 to 999");
  if (!fitText.empty() &&
      (std::sscanf(fitText.c_str(), "%dx%d%c", &fitW, &fitH, &tail) != 2 || fitW < 1 || fitH < 1 ||
       fitW > 32767 || fitH > 32767))
    return tool::ToolUsage("--fit must be WxH in pixels");
  if (!selectText.empty() && std::sscanf(selectText.c_str(), "%d%c", &select, &tail) != 1)
    return tool::ToolUsage("--select must be a stave number");

  tool::FoundPage found;
  std::string error;
  if (!tool::FindPageStaves(image, false, &found, &error)) return tool::ToolFail(error);
  GFX_Setup();
  const int count = std::min(found.count, kMaxPageStaves);
  openScan.nStaves = count;
  std::set<int> systems;
  for (int s = 0; s < count; ++s) {
    StaveDataFromStave(found.staves[s], &openScan.staves[s]);
    openScan.hasLineTable[s] = readScan.hasLineTable[s];
    openScan.irregular[s] = readScan.irregular[s];
    std::memcpy(openScan.lineTables[s], readScan.lineTables[s], sizeof openScan.lineTables[s]);
    systems.insert(openScan.staves[s].system);
  }
  openScan.dpi = found.page.dpi;
  auto* area = reinterpret_cast<sprite_areainfo*>(found.page.block.data());
  openScanImage.image = area;
  Sprite_GetName(area, openScanImage.imageName, 1);
  Sprite_ReadInfo(area, openScanImage.imageName, &openScanImage.imageInfo);

  const std::u16string path(image.begin(), image.end());
  std::u16string leaf = path.substr(path.find_last_of(u'/') == std::u16string::npos ? 0 : path.find_last_of(u'/') + 1);
  leaf.resize(std::min<size_t>(leaf.size(), kScanNameUnits - 1));
  nScans = 1;
  currScan = 0;
  ScanList[0] = ScanRecord{};
  std::copy(leaf.begin(), leaf.end(), ScanList[0].scanName);
  ScanList[0].flags = staveFile ? 2u : 0u;
  std::memset(scannedFile, 0, sizeof scannedFile);
  std::copy(path.begin(), path.begin() + long(std::min<size_t>(path.size(), 259)), scannedFile);
  selStave = select >= 0 && select < count ? select : -1;
  scannedZoom = fitW > 0 ? ScannedFitZoom(fitW, fitH, openScanImage.imageInfo.width,
                                          openScanImage.imageInfo.height)
                         : zoom;
  if (placeholder) {
    openScanImage.image = nullptr;  // the found page's block stays the tool's
    if (!getWaitScanned()) {
      tool::ReleasePage(&found);
      return tool::ToolFail("the placeholder image cannot be loaded");
    }
  }
  int w = 0, h = 0;
  ScaleScanned(&w, &h);
  const std::string title = tool::Utf8Text(ScannedTitle().c_str());
  if (w > 32767 || h > 32767) {
    tool::ReleasePage(&found);
    return tool::ToolFail("the window drawn at that zoom is too large");
  }
  auto port = host::NewPicture(w, h + kScannedBand);
  PageRect all{0, 0, h + kScannedBand, w};
  RedrawScanned(0, 0, port.get(), &all);
  const bool written = port->WritePng(out);
  if (placeholder) FreeScanImage(&openScanImage);
  openScanImage.image = nullptr;
  openScan.nStaves = 0;
  nScans = 0;
  currScan = -1;
  tool::ReleasePage(&found);
  if (!written) return tool::ToolFail("cannot write " + out);
  tool::Json()
      .Bool("ok", true)
      .Int("zoom", placeholder ? 100 : scannedZoom)
      .Raw("extent", "[" + std::to_string(w) + "," + std::to_string(h) + "]")
      .Str("title", title)
      .Int("staves", count)
      .Int("systems", long(systems.size()))
      .Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("scanned-window",
                     "tallowmere-tool scanned-window IMAGE OUT.png [--zoom Z] [--fit WxH] "
                     "[--select K] [--placeholder] [--stave-file]",
                     "Draws the scanned-image window's surface: the page at the zoom (or the\n"
                     "zoom that fits a W x H window) with the staves found on it over it.",
                     ScannedWindow);

}  // namespace
