// pane STORE [--size W,H] [--events FILE] [--png OUT.png]: the view-pages
// pane of a page store, headless, after a script of pointer and reader
// events, on a clock that moves only when the script says.
//
// STORE is a page store folder (the one holding "!Index"); it is copied to a
// private folder first, so nothing the script does reaches it. The pane is
// W x H pixels (default 260 x 600), its divider in the middle. Events, one a
// line ('#' starts a comment):
//   move X Y | down X Y [shift] [command] [option] [button N] | up X Y
//   click X Y [mods...]   a press and a release
//   drag X1 Y1 X2 Y2      a press, moves in 4-pixel steps, a release
//   wait CS               the clock moves on CS centiseconds
//   reader KIND           reader event 3 (progress) or 4 (read next)
//   progress N M          greyblockn N of ngreyblocks M
//   finding 0|1           stave finding under way
//   end                   the read under way ends: a page (or, when it was
//                         asked to stop, none) and the queue goes on
//   command N             21701, 21702, 21703 or 21705 on the current scan
//   toggle                the pane's show and hide command
// A read the queue starts is simulated: the scan is marked being read and
// stays so until `end`.
//
// Prints {"ok","scans":[{"name","status","flags","docPath","docPage"}],
// "reading","ReadingPage","stopReading","currScan","scroll":[upper,lower],
// "width","divider","hover","zone","reads":[scan names in the order read]}.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Keys.h"
#include "host/Port.h"
#include "host/Window.h"
#include "platform/File.h"
#include "platform/NullEvents.h"
#include "platform/Gfx.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadingTask.h"
#include "ui/AppDispatch.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Scrolling.h"
#include "ui/ViewPages.h"

namespace tool {
namespace {

const char kUsage[] = "pane STORE [--size W,H] [--events FILE] [--png OUT.png]";

uint64_t g_us = 1000000000;
std::vector<std::string> g_reads;

void Send(uint32_t kind, int x, int y, int button, uint32_t mods) {
  host::Window* w = HostWindow(viewpagesPane);
  if (!w) return;
  host::Event e(host::kMouseClass, kind);
  e.Set(host::kParamLocal, host::PortPoint{x, y});
  e.Set(host::kParamButton, button);
  e.Set(host::kParamModifiers, mods);
  host::SendEvent(w, e);
}

int StartRead(int scan) {
  if (ReadingThread.load() != 0 || scan < 0 || scan >= nScans) return -1;
  ReadingPage = scan;
  ngreyblocks.store(1);
  greyblockn.store(0);
  StopReading.store(false);
  ReadingThread.store(1);
  ScanList[scan].status = SCAN_BEING_READ;
  g_reads.push_back(Utf8Text(ScanList[scan].scanName, kScanNameUnits));
  return 0;
}

// The end of a simulated read as the copy into the score leaves the scan.
void EndRead() {
  if (ReadingThread.load() == 0) return;
  if (ReadingPage >= 0 && ReadingPage < nScans) {
    ScanRecord& s = ScanList[ReadingPage];
    if (StopReading.load()) {
      s.status = SCAN_NOT_READ;
      s.flags &= ~SCANFLAG_READ_NEXT;
    } else {
      const int page = (s.flags & SCANFLAG_TARGET_PAGE) ? std::min(int(s.flags >> 16), NumPages + 1) : NumPages + 1;
      const int at = std::max(1, page);
      for (int p = NumPages; p >= at; --p) pageids[p] = pageids[p - 1];
      pageids[at - 1] = s.globalId;
      ++NumPages;
      s.status = SCAN_READ;
      s.flags &= ~(SCANFLAG_READ_NEXT | SCANFLAG_SELECTED | SCANFLAG_TARGET_PAGE | 0xFFFF0000u);
      s.flags |= SCANFLAG_NOT_EDITED;
      Viewpages_UpdatePageNumbering();
      ReadingPage = SortViewPages(false, ReadingPage);
    }
  }
  ReadingThread.store(0);
  StopReading.store(false);
  ViewpagesTestReadNextsForReading();
}

bool ParseSize(const std::string& text, int* w, int* h) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%d,%d%c", w, h, &tail) == 2 && *w >= 1 && *h >= 1 && *w <= 4096 &&
         *h <= 8192;
}

// One script line; false with `error` set for a line it cannot read.
bool RunLine(const std::string& line, std::string* error) {
  std::istringstream in(line);
  std::string verb;
  if (!(in >> verb) || verb[0] == '#') return true;
  auto mods = [&](int* button) {
    uint32_t m = 0;
    std::string word;
    while (in >> word) {
      if (word == "shift") m |= host::kModShift;
      else if (word == "command" || word == "ctrl") m |= host::kModCommand;
      else if (word == "option" || word == "alt") m |= host::kModOption;
      else if (word == "button" && (in >> *button)) continue;
    }
    return m;
  };
  int x = 0, y = 0, button = 1;
  if (verb == "move" || verb == "down" || verb == "up" || verb == "click") {
    if (!(in >> x >> y)) return *error = "needs X Y: " + line, false;
    const uint32_t m = mods(&button);
    if (verb == "move") Send(host::kMouseMoved, x, y, button, m);
    if (verb == "down" || verb == "click") Send(host::kMouseDown, x, y, button, m);
    if (verb == "up" || verb == "click") Send(host::kMouseUp, x, y, button, m);
    return true;
  }
  if (verb == "drag") {
    int x2 = 0, y2 = 0;
    if (!(in >> x >> y >> x2 >> y2)) return *error = "needs X1 Y1 X2 Y2: " + line, false;
    Send(host::kMouseMoved, x, y, 1, 0);
    Send(host::kMouseDown, x, y, 1, 0);
    const int steps = std::max(1, std::max(std::abs(x2 - x), std::abs(y2 - y)) / 4);
    for (int k = 1; k <= steps; ++k) {
      g_us += 10000;
      Send(host::kMouseDragged, x + (x2 - x) * k / steps, y + (y2 - y) * k / steps, 1, 0);
    }
    Send(host::kMouseUp, x2, y2, 1, 0);
    return true;
  }
  long long n = 0, m = 0;
  if (verb == "wait" && (in >> n) && n >= 0) return g_us += uint64_t(n) * 10000, true;
  if (verb == "reader" && (in >> n) && (n == 3 || n == 4)) {
    HandleReaderEvent(int(n));
    return true;
  }
  if (verb == "progress" && (in >> n >> m) && m > 0) {
    greyblockn.store(int(n));
    ngreyblocks.store(int(m));
    return true;
  }
  if (verb == "finding" && (in >> n)) return FindingStaves.store(n != 0), true;
  if (verb == "end") return EndRead(), true;
  if (verb == "toggle") return ToggleViewPagesPane(), true;
  if (verb == "command" && (in >> n)) {
    const int page = n == 21701 ? NumPages + 1 : n == 21702 ? CurrentPage - 1 : n == 21703 ? CurrentPage + 1
                   : n == 21705 ? CurrentPage : -1;
    if (page < 0) return *error = "not a reading command: " + line, false;
    Viewpages_SetupScanToRead(currScan, page);
    return true;
  }
  *error = "cannot read the event: " + line;
  return false;
}

std::string ScansJson() {
  std::string out = "[";
  for (int i = 0; i < nScans; ++i) {
    const ScanRecord& s = ScanList[i];
    out += (i ? "," : "") + Json()
                                .Str("name", Utf8Text(s.scanName, kScanNameUnits))
                                .Int("status", int8_t(s.status))
                                .Int("flags", s.flags)
                                .Str("docPath", Utf8Text(s.docPath, kDocPathUnits))
                                .Int("docPage", s.docPage)
                                .Text();
  }
  return out + "]";
}

int Pane(const Args& args) {
  std::string store, events, png, sizeText = "260,600";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) sizeText = args[++i];
    else if (args[i] == "--events" && i + 1 < args.size()) events = args[++i];
    else if (args[i] == "--png" && i + 1 < args.size()) png = args[++i];
    else if (store.empty()) store = args[i];
    else return ToolUsage("usage: " + std::string(kUsage));
  }
  int W = 0, H = 0;
  if (store.empty() || !ParseSize(sizeText, &W, &H)) return ToolUsage("usage: " + std::string(kUsage));
  std::error_code ec;
  if (!std::filesystem::is_directory(store, ec)) return ToolFail(store + ": no such page store folder");
  std::vector<std::string> script;
  if (!events.empty()) {
    std::ifstream f(events);
    if (!f) return ToolFail(events + ": cannot be read");
    for (std::string line; std::getline(f, line);) script.push_back(line);
  }
  // A private copy of the store: the script's clicks write its index.
  char temp[] = "/tmp/tallowmere-pane-XXXXXX";
  if (!mkdtemp(temp)) return ToolFail("cannot make a temporary folder");
  const std::string work = temp;
  struct Remove {
    std::string path;
    ~Remove() {
      std::error_code e;
      std::filesystem::remove_all(path, e);
    }
  } removeWork{work};
  std::filesystem::copy(store, work + "/ZodedUrura_v5", std::filesystem::copy_options::recursive, ec);
  char16_t programPath[kMaxPathUnits + 1];
  if (ec || !File_ProgramPath(work, programPath, kMaxPathUnits + 1))
    return ToolFail("cannot copy the page store " + store);
  std::copy(programPath, programPath + kMaxPathUnits + 1, ZodedUruraPath);
  ZodedUruraPath[260] = 0;

  host::SetClockForTesting([] { return g_us; });
  GFX_Setup();
  setupScanned();
  EmptyManuscriptStore();
  NumPages = 0;
  host::SetFrontProcess(true);
  InstallViewPagesHooks();
  ViewPagesLinksInUse().readManuscript = StartRead;
  // Drags reach the pane's click handler as the program's windows route them.
  NullEventHooksInUse().windowClicked = [](event_pollblock* b) { WindowClicked(b, nullptr); };
  g_TMViewPagesPaneSizeX = W;
  CreateViewPagesPane();
  struct Dispose {
    ~Dispose() {
      if (HostWindow(viewpagesPane)) FW_DisposeWindow(viewpagesPane);
      viewpagesPane = 0;
      host::SetClockForTesting(nullptr);
    }
  } disposePane;
  if (host::Window* w = HostWindow(viewpagesPane)) w->SetContent({0, 0, W, H});
  ViewPagesClient() = PaneClient{W, H};
  g_Display_ViewPagesDividerPos = (H - 19) / 2;
  SortViewPages(true, -1);
  for (const std::string& line : script) {
    std::string error;
    if (!RunLine(line, &error)) return ToolFail(error);
    // The pane is drawn after every event, as the program's loop would:
    // the zones of the hovered row are where its last drawing put them.
    Window_UpdateNow(viewpagesPane);
  }
  if (!png.empty()) {
    host::Port port(ViewPagesClient().width, ViewPagesClient().height);
    RedrawViewPages(0, 0, &port, {0, 0, port.Width(), port.Height()});
    if (!port.WritePng(png)) return ToolFail(png + ": cannot be written");
  }
  std::string reads = "[";
  for (size_t i = 0; i < g_reads.size(); ++i) reads += (i ? "," : "") + Json::Quote(g_reads[i]);
  Json()
      .Bool("ok", true)
      .Raw("scans", ScansJson())
      .Bool("reading", ReadingThread.load() != 0)
      .Int("ReadingPage", ReadingPage)
      .Bool("stopReading", StopReading.load())
      .Int("currScan", currScan)
      .Raw("scroll", "[" + std::to_string(viewpages1VScroll) + "," + std::to_string(viewpages2VScroll) + "]")
      .Int("width", g_TMViewPagesPaneSizeX)
      .Int("divider", g_Display_ViewPagesDividerPos)
      .Int("hover", g_TMViewPagesMouseOverIndex)
      .Int("zone", g_TMViewPagesMouseOverItem)
      .Raw("reads", reads + "]")
      .Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("pane", kUsage,
                     "Draws the view-pages pane of a page store (a private copy) headless after a "
                     "script of pointer and reader events;\nprints the scan list, the read under way "
                     "and the pane's scroll offsets.",
                     Pane);

}  // namespace tool
