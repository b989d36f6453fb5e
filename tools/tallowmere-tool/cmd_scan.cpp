// scan [--device NAME] [--interface 0|1|2] [--dpi N] [--gray|--lineart]
//      [--preview] [--pages N] --out DIR: scans through the program's own
// scanning flow into a private page store and writes each stored page as
// DIR/page-NNN.tif. The scan dialog is answered from the options (a
// preview first with --preview, then Scan at N dpi); with --pages N the
// batch asks for the next page until N are stored.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DocumentSession.h"
#include "ToolCommand.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "host/Alert.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Progress.h"
#include "imageinput/SaveImage.h"
#include "imageinput/Scanning.h"
#include "platform/File.h"
#include "platform/TextBytes.h"
#include "platform/WorkFolder.h"

namespace tool {
namespace {

// Runs a scripted scan batch and reports it as JSON. Scan reads the options, sets up the scanning
// flow's settings, hooks and alert handlers, then starts the flow and polls it to its end. The
// flow calls StoreAndWrite through g_ScanLinks.setDpi; this writes the TIFF and appends to
// g_stored. The length of g_stored is the batch's progress: it gives the next file number and
// decides whether another page is asked for. The handlers must be in place before twainacquire()
// and are taken away once the flow has been shut down.
const char kHelp[] =
    "Scans pages as the program does and writes each stored page to DIR as\n"
    "page-001.tif, page-002.tif ...\n"
    "  --device NAME      the scanner (as the scanner list names it; else the first)\n"
    "  --interface 0|1|2  0 automatic, 1 the scan dialog (default), 2 the scan program\n"
    "  --dpi N            the resolution chosen in the scan dialog\n"
    "  --gray, --lineart  scan in grey (default) or black and white\n"
    "  --preview          preview first, then scan the content found on it\n"
    "  --pages N          a batch of N pages (default one page)\n"
    "The JSON lists the pages stored and the messages shown.";

// A scan of -1 with an empty name means that no scan was current when the page was recorded; file
// is the leaf name only, without the folder.
struct StoredPage {
  int dpi = 0, width = 0, height = 0, bits = 0, scan = -1;
  std::string name, file;
};

std::vector<StoredPage> g_stored;
std::vector<std::string> g_shown;
std::string g_dir;
int g_pages = 1;

// Wraps setDpi() and tells from the change in nScans whether a scan was added. A preview, or a
// call that adds no scan, leaves without a record, so it uses up no page number and does not count
// towards --pages.
void StoreAndWrite() {
  const int bits = ScannedPictureBits();
  const int before = nScans;
  setDpi();
  if (PreviewMode || nScans == before) return;
  StoredPage p;
  p.dpi = openScan.dpi;
  p.width = OpenedPage().openScan.width;
  p.height = OpenedPage().openScan.height;
  p.bits = bits;
  p.scan = currScan;
  if (currScan >= 0) {
    std::u16string name;
    for (int i = 0; i < kMaxScans && ScanList[currScan].scanName[i]; ++i)
      name += ScanList[currScan].scanName[i];
    platform::Utf16ToBytes(name.c_str(), name.size(), &p.name);
  }
  char leaf[32];
  // The width of three is a minimum: the first page gives page-001.tif and the 1024th
  // page-1024.tif.
  std::snprintf(leaf, sizeof leaf, "page-%03d.tif", int(g_stored.size()) + 1);
  p.file = leaf;
  char16_t out[kMaxPathUnits];
  // A path that cannot be converted skips the save. Either failure becomes a message, and the page
  // is still recorded below, so its number is not used again and the batch moves on.
  if (!File_ProgramPath(g_dir + "/" + leaf, out, kMaxPathUnits) || !SaveTIFFFile(out))
    g_shown.push_back("cannot write " + g_dir + "/" + leaf);
  g_stored.push_back(p);
}

// Takes digits only, so signs and spaces are refused. The limit of five characters keeps the value
// at 99999 or less, which std::stoi can hold without throwing. *out is overwritten even when the
// range test fails (1201 for --dpi), so a caller must not use it after false.
bool ParseInt(const std::string& text, int lo, int hi, int* out) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::stoi(text);
  return *out >= lo && *out <= hi;
}

int Scan(const Args& args) {
  std::string device;
  int interface = 1, dpi = 0;
  bool lineart = false, preview = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last matches none of the value branches and ends as
    // an unknown option.
    const bool more = i + 1 < args.size();
    if (a == "--out" && more) g_dir = args[++i];
    else if (a == "--device" && more) device = args[++i];
    else if (a == "--interface" && more) {
      if (!ParseInt(args[++i], 0, 2, &interface)) return ToolUsage("--interface takes 0, 1 or 2");
    } else if (a == "--dpi" && more) {
      if (!ParseInt(args[++i], 50, 1200, &dpi)) return ToolUsage("--dpi takes 50 to 1200");
    } else if (a == "--pages" && more) {
      if (!ParseInt(args[++i], 1, 1024, &g_pages)) return ToolUsage("--pages takes 1 to 1024");
    } else if (a == "--gray" || a == "--grey") lineart = false;
    else if (a == "--lineart") lineart = true;
    else if (a == "--preview") preview = true;
    else return ToolUsage("unknown option " + a);
  }
  if (g_dir.empty()) return ToolUsage("--out DIR is missing");
  std::error_code ec;
  std::filesystem::create_directories(g_dir, ec);
  if (ec) return ToolFail("cannot make the folder " + g_dir + ": " + ec.message());
  // StoreAndWrite builds every page path from this, so the absolute form keeps the output in one
  // place even if the working directory changes.
  g_dir = std::filesystem::absolute(g_dir, ec).lexically_normal().string();

  DocumentSession session;
  std::string error;
  if (!session.Start(g_dir, g_dir, &error)) return ToolFail(error);
  initialiseZodedUruraFolder();
  setupScanned();
  EmptyManuscriptStore();
  imageinput::ProgressRecord().quiet = true;
  UseOpenedPageAsShown();

  // Alert 128 is answered from the batch's progress: with --pages 3 it gets 1 while two pages are
  // stored and 2 once the third is. Other alerts get their own default item, so nothing waits for
  // a user.
  host::SetAlertBackend([](const host::AlertRequest& r) {
    if (r.id == 128) return int(g_stored.size()) < g_pages ? 1 : 2;
    return r.defaultItem;
  });
  host::SetAlertObserver([](const host::AlertRequest& r, int) { g_shown.push_back(r.text); });

  g_ScanningInterface = interface;
  g_UseTallowmereScanTWAIN = true;
  g_SystemScannerName = platform::BytesToUtf16(device);
  g_SystemScannerPixelType = lineart ? 1 : 0;
  g_ScanProgramOptions.device = device;
  // A dpi of 0 means the option was not given: the scan program then gets 300, while the dialog
  // answer below keeps item 0.
  g_ScanProgramOptions.dpi = dpi ? dpi : 300;
  g_ScanProgramOptions.bits = lineart ? 1 : 8;
  g_ScanLinks.setDpi = StoreAndWrite;
  g_ScanLinks.carryOn = [] { return int(g_stored.size()) < g_pages; };
  // 200, 300 and 400 dpi have items of their own; another value uses item 11, with the number in
  // popupDpi. So --dpi 250 gives item 11 and popupDpi 250.
  const int item = dpi == 200 ? 8 : dpi == 300 ? 9 : dpi == 400 ? 10 : dpi ? 11 : 0;
  // Rounds count from 0. With --preview only round 0 presses Preview, and later rounds keep the
  // answer's default button. From round 4 on the answer is Cancel, which stops a dialog that
  // returns each time from looping for ever.
  SetScanDialogAnswerer([preview, item, dpi](int round) {
    ScanDialogAnswer a;
    a.item = item;
    a.popupDpi = dpi;
    if (preview && round == 0) a.button = ScanDialogAnswer::Preview;
    if (round > 3) a.button = ScanDialogAnswer::Cancel;  // the dialog keeps coming back
    return a;
  });
  rescan = false;
  ScanningFirstPage = true;
  ScanningOnePageOnly = g_pages == 1;
  twainacquire();
  // The loop needs no body: the call itself does the work, and its first false ends the wait.
  while (PollScanProgram(true)) {
  }
  twainfinit();
  // Cleared only after twainfinit(), so that alerts raised while shutting down are still answered
  // and collected.
  host::SetAlertBackend(nullptr);
  host::SetAlertObserver(nullptr);
  SetScanDialogAnswerer(nullptr);

  std::string pages = "[", messages = "[";
  for (const StoredPage& p : g_stored)
    pages += (pages.size() > 1 ? "," : "") + Json().Str("file", p.file).Int("dpi", p.dpi)
                 .Int("width", p.width).Int("height", p.height).Int("bits", p.bits)
                 .Int("scan", p.scan).Str("name", p.name).Text();
  for (const std::string& m : g_shown) messages += (messages.size() > 1 ? "," : "") + Json::Quote(m);
  Json result;
  // One stored page is enough for ok and exit code 0: a batch of five that ended after two still
  // succeeds, and the caller has to count the pages listed.
  result.Bool("ok", !g_stored.empty()).Raw("pages", pages + "]").Raw("messages", messages + "]");
  result.Print();
  return g_stored.empty() ? 1 : 0;
}

TM_TOOL_COMMAND_HELP("scan",
                     "scan [--device NAME] [--interface 0|1|2] [--dpi N] [--gray|--lineart] "
                     "[--preview] [--pages N] --out DIR",
                     kHelp, Scan);

}  // namespace
}  // namespace tool
