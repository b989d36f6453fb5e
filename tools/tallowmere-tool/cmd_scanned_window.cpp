// tallowmere-tool scanned-window IMAGE OUT.png [--zoom Z | --fit WxH]
//   [--select K] [--placeholder] [--stave-file]: draws the scanned-image
// window's surface headless: the page at the zoom (or the zoom that fits a
// W x H window) with the staves found on it drawn over it, stave K
// selected; with --placeholder the waiting picture instead, with
// --stave-file the staves as a stave file's (uneditable).
//
// With --preview T,L,B,R the window is in preview mode with that rectangle.
// With --script FILE the lines of the file are played on the window before
// it is drawn, one a line ('#' starts a comment):
//   click X Y CODE [opt] [cmd]      a click of that button code
//   drag X1 Y1 X2 Y2 [steps N] [opt] [cmd]
//                                   a press at (X1, Y1) seen as a drag once
//                                   the pointer made the first of N steps
//                                   (8 unless given) towards (X2, Y2), then
//                                   the other steps and the release there
//   key CODE                        a key of the window (a number)
//   dump                            the editor's state, into "dumps"
// X and Y are pixels of the drawn surface (the 26-pixel band above the
// image included). The script's stave edits go to a page store of its own,
// removed at the end.
//
// Prints {"ok","zoom","extent":[w,h],"title","staves","systems"}, with a
// script also "dumps": each {"staves":[[left,top,right,bottom,system,
// lines,kind],...],"selected","undo":{"count","oldest","current",
// "canUndo","canRedo"},"preview":[top,left,bottom,right],"beeps"}.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FoundStaves.h"
#include "ToolCommand.h"
#include "document/PageData.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Feedback.h"
#include "host/Port.h"
#include "platform/File.h"
#include "platform/Kbd.h"
#include "platform/NullEvents.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "document/PageStoreLinks.h"
#include "ui/ClickKeys.h"
#include "ui/ScannedUndo.h"
#include "ui/StaveEditor.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "reading/task/ReadPage.h"
#include "ui/Scanned.h"
#include "ui/StaveOverlay.h"
#include "ui/WindowStandIns.h"

namespace {

std::set<int> g_held;  // the modifier keys of the script's line

std::string EditorState() {
  std::string st = "[";
  for (int k = 0; k < openScan.nStaves; ++k) {
    const StaveData& s = openScan.staves[k];
    if (k) st += ",";
    st += "[" + std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.right) + "," +
          std::to_string(s.bottom) + "," + std::to_string(s.system) + "," + std::to_string(s.lines) + "," +
          std::to_string(s.kind) + "]";
  }
  st += "]";
  const ScannedUndoRing& u = ScannedUndo;
  return tool::Json()
      .Raw("staves", st)
      .Int("selected", selStave)
      .Raw("undo", tool::Json()
                       .Int("count", u.count)
                       .Int("oldest", u.oldest)
                       .Int("current", u.current)
                       .Bool("canUndo", canScannedUndo())
                       .Bool("canRedo", canScannedRedo())
                       .Text())
      .Raw("preview", "[" + std::to_string(Preview.top) + "," + std::to_string(Preview.left) + "," +
                          std::to_string(Preview.bottom) + "," + std::to_string(Preview.right) + "]")
      .Int("beeps", long(host::BeepsSoFar()))
      .Text();
}

void PointerAt(int x, int y) { CurrCursorPos = POINT{x, y}; }

// Plays the script; false with the reason for a line it cannot read.
bool PlayScript(const std::string& path, std::vector<std::string>* dumps, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // Numbers from position `from` on, then the words steps N, opt, cmd.
    auto numbers = [&](size_t from, size_t count, std::vector<long>* out, int* steps) {
      g_held.clear();
      for (size_t i = from; i < w.size(); ++i) {
        char* end = nullptr;
        if (out->size() < count) {
          const long v = std::strtol(w[i].c_str(), &end, 10);
          if (w[i].empty() || *end || v < -32768 || v > 32767) return false;
          out->push_back(v);
        } else if (w[i] == "opt") {
          g_held.insert(KEY_OPTION);
        } else if (w[i] == "cmd") {
          g_held.insert(KEY_COMMAND);
        } else if (w[i] == "steps" && steps && i + 1 < w.size()) {
          const long v = std::strtol(w[++i].c_str(), &end, 10);
          if (*end || v < 1 || v > 1000) return false;
          *steps = int(v);
        } else {
          return false;
        }
      }
      return out->size() == count;
    };
    std::vector<long> v;
    if (w[0] == "click") {
      if (!numbers(1, 3, &v, nullptr)) return *error = where + "click X Y CODE [opt] [cmd]", false;
      PointerAt(int(v[0]), int(v[1]));
      event_pollblock b = MakeClickBlock(scannedWin, int(v[0]), int(v[1]), int32_t(v[2]), -1);
      StavesClicked(&b);
    } else if (w[0] == "drag") {
      int steps = 8;
      if (!numbers(1, 4, &v, &steps)) return *error = where + "drag X1 Y1 X2 Y2 [steps N] [opt] [cmd]", false;
      auto at = [&](int i) {
        PointerAt(int(v[0] + (v[2] - v[0]) * i / steps), int(v[1] + (v[3] - v[1]) * i / steps));
      };
      at(1);
      event_pollblock b = MakeClickBlock(scannedWin, int(v[0]), int(v[1]),
                                         g_held.count(KEY_OPTION) ? kClickDragOption : kClickDrag, -1);
      StavesClicked(&b);
      for (int i = 1; i <= steps && DragUpdateFunc; ++i) {
        at(i);
        DragUpdateFunc();
      }
      if (DragEndFunc) DragEndFunc();
      DragUpdateFunc = DragEndFunc = nullptr;
      draggingstave = -1;
      draggingpreview = false;
    } else if (w[0] == "key") {
      if (!numbers(1, 1, &v, nullptr)) return *error = where + "key CODE", false;
      scannedKey(int(v[0]));
    } else if (w[0] == "dump" && w.size() == 1) {
      dumps->push_back(EditorState());
    } else {
      return *error = where + "click, drag, key or dump", false;
    }
    g_held.clear();
  }
  return true;
}

// A page store of the script's own, removed at the end.
struct PrivateStore {
  bool Make() {
    char temp[] = "/tmp/tallowmere-tool-XXXXXX";
    if (!mkdtemp(temp)) return false;
    path = temp;
    std::error_code ec;
    std::filesystem::create_directories(path + "/ZodedUrura_v5/Transfers", ec);
    char16_t work[kMaxPathUnits + 1];
    if (ec || !File_ProgramPath(path, work, kMaxPathUnits + 1)) return false;
    std::copy(work, work + kMaxPathUnits + 1, ZodedUruraPath);
    return true;
  }
  ~PrivateStore() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

int ScannedWindow(const tool::Args& args) {
  std::string image, out, zoomText, fitText, selectText, scriptPath, previewText;
  bool placeholder = false, staveFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--zoom" && i + 1 < args.size()) zoomText = args[++i];
    else if (args[i] == "--fit" && i + 1 < args.size()) fitText = args[++i];
    else if (args[i] == "--select" && i + 1 < args.size()) selectText = args[++i];
    else if (args[i] == "--placeholder") placeholder = true;
    else if (args[i] == "--stave-file") staveFile = true;
    else if (args[i] == "--script" && i + 1 < args.size()) scriptPath = args[++i];
    else if (args[i] == "--preview" && i + 1 < args.size()) previewText = args[++i];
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
  int pt = 0, pl = 0, pb = 0, pr = 0;
  if (!previewText.empty() &&
      (std::sscanf(previewText.c_str(), "%d,%d,%d,%d%c", &pt, &pl, &pb, &pr, &tail) != 4 || pt < 0 || pl < 0 ||
       pb < pt || pr < pl || pb > 32767 || pr > 32767))
    return tool::ToolUsage("--preview must be T,L,B,R in image pixels, top above bottom, left of right");
  if (placeholder && (!scriptPath.empty() || !previewText.empty()))
    return tool::ToolUsage("--placeholder takes no --script or --preview");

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
  std::vector<std::string> dumps;
  std::string scriptError;
  bool played = true;
  PrivateStore store;
  if (!previewText.empty()) {
    PreviewMode = true;
    Preview = PreviewRect{int16_t(pt), int16_t(pl), int16_t(pb), int16_t(pr)};
  }
  if (!scriptPath.empty()) {
    if (!store.Make()) {
      tool::ReleasePage(&found);
      return tool::ToolFail("cannot make a temporary page store");
    }
    host::SetAlertObserver([](const host::AlertRequest& r, int) { std::fprintf(stderr, "%s\n", r.text.c_str()); });
    ScanList[0].scanId = 1;
    scannedWin = 0;
    GlobalDC = nullptr;
    g_StaveEditorHooks.keyDown = [](int key) { return g_held.count(key) != 0; };
    resetScannedUndoBuffer();
    played = PlayScript(scriptPath, &dumps, &scriptError);
    g_StaveEditorHooks.keyDown = nullptr;
    host::SetAlertObserver(nullptr);
  }
  const int shownStaves = openScan.nStaves;
  systems.clear();
  for (int s = 0; s < shownStaves; ++s) systems.insert(openScan.staves[s].system);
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
  const bool written = played && port->WritePng(out);
  PreviewMode = false;
  if (placeholder) FreeScanImage(&openScanImage);
  openScanImage.image = nullptr;
  openScan.nStaves = 0;
  nScans = 0;
  currScan = -1;
  tool::ReleasePage(&found);
  if (!played) return tool::ToolFail(scriptError);
  if (!written) return tool::ToolFail("cannot write " + out);
  std::string dumped = "[";
  for (size_t i = 0; i < dumps.size(); ++i) dumped += (i ? "," : "") + dumps[i];
  dumped += "]";
  tool::Json json;
  json
      .Bool("ok", true)
      .Int("zoom", placeholder ? 100 : scannedZoom)
      .Raw("extent", "[" + std::to_string(w) + "," + std::to_string(h) + "]")
      .Str("title", title)
      .Int("staves", shownStaves)
      .Int("systems", long(systems.size()));
  if (!scriptPath.empty()) json.Raw("dumps", dumped);
  json.Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("scanned-window",
                     "tallowmere-tool scanned-window IMAGE OUT.png [--zoom Z] [--fit WxH] "
                     "[--select K] [--placeholder] [--stave-file] [--preview T,L,B,R] [--script FILE]",
                     "Draws the scanned-image window's surface: the page at the zoom (or the\n"
                     "zoom that fits a W x H window) with the staves found on it over it;\n"
                     "--script plays clicks, drags and keys of the stave editor first.",
                     ScannedWindow);

}  // namespace
