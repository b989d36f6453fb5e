// The desktop's documents, drops and quit requests.
#include "ui/DesktopDocuments.h"

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "Code/Unicode/Utils/UniString.h"
#include "host/Events.h"
#include "host/Window.h"
#include "imageinput/FileTypes.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Scanning.h"
#include "platform/File.h"

// While this is null, HandleQuitApplication ends the event loop itself; once set, the hook decides
// whether to quit and its result is passed back.
int (*g_QuitApplicationHook)() = nullptr;

namespace {

// The posted quit event and the handler installed for it must both use this class, or the request
// would find no handler.
constexpr uint32_t kDesktopEventClass = 0x61657674;  // 'aevt'


}  // namespace

int HandleOpenDocuments(const std::vector<std::string>& documents) { return HandleDocuments(documents); }
int HandleOpenApplication() { return 0; }
int HandlePrintDocuments() { return 0; }

int HandleQuitApplication() {
  if (g_QuitApplicationHook) return g_QuitApplicationHook();
  host::QuitLoop();
  return 0;
}

int HandleDesktopRequest(uint32_t code, const std::vector<std::string>& documents) {
  switch (code) {
    case kDesktopOpenDocuments:
      // The scan program's answer names no documents: it says a scan has come.
      if (documents.size() == 1 && documents[0] == "MTMS") {
        ScanReceived();
        return 0;
      }
      return HandleOpenDocuments(documents);
    case kDesktopQuit: return HandleQuitApplication();
    case kDesktopOpenApplication: return HandleOpenApplication();
    case kDesktopPrintDocuments: return HandlePrintDocuments();
    default: return -1708;  // errAEEventNotHandled
  }
}

// Splits at line feeds and strips trailing carriage returns and spaces, so both line-ending styles
// work, and a last line without an ending is still taken. The text "a\r\n#b\r\n\r\nc" gives "a"
// and "c".
std::vector<std::string> UrisOfUriList(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line);
  }
  return out;
}

// GLib allocates both the path and the host name, so the path is copied out before the two are
// freed. On failure *path is left as it was, and `path` may be null when just the answer is
// wanted.
bool PathOfFileUri(const std::string& uri, std::string* path) {
  gchar* hostname = nullptr;
  gchar* p = g_filename_from_uri(uri.c_str(), &hostname, nullptr);
  // A file on another machine is not one of ours.
  const bool local = p && (!hostname || !*hostname || g_strcmp0(hostname, "localhost") == 0);
  if (local && path) *path = p;
  g_free(p);
  g_free(hostname);
  return local;
}

int DragAndDropReceiveHandler(WindowRef, void*, const std::vector<std::string>& uris) {
  for (const std::string& uri : uris) {
    if (g_NFilesToOpen >= kMaxFilesToOpen) break;
    std::string posix;
    if (!PathOfFileUri(uri, &posix)) continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted while folders and
    // devices are passed over.
    if (stat(posix.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char16_t path[kMaxPathUnits];
    if (!File_ProgramPath(posix, path, kMaxPathUnits)) continue;
    std::u16string ext = ExtensionOfPath(path);
    // The contents are examined just for a file without an extension; a file with an unknown
    // extension is judged by that extension alone.
    if (ext.empty()) {
      char16_t found[16] = {};
      GetFileExtensionFromContents(path, found);
      ext = found;
    }
    if (!FileKindOfExtension(ext)) continue;
    QueueFileToOpen(path, u"");
  }
  // Runs after the whole drop is queued, and also when nothing was accepted.
  OpenNextFile();
  return 0;
}

void InstallDropHandler() {
  static bool installed = false;
  // A second installation would run the receiver twice for one drop and queue its files twice.
  if (installed) return;
  installed = true;
  // The application's handler hears every window's events after the
  // window's own handlers.
  host::InstallEventHandler(nullptr, {{host::kDragClass, host::kDragReceived}},
                            [](host::Window* target, host::Event& e) {
                              std::vector<std::string> uris;
                              // An event without a URI list is left unhandled, so that other
                              // handlers may still take it.
                              if (!e.Get(host::kParamUris, &uris)) return host::kEventNotHandled;
                              DragAndDropReceiveHandler(target ? target->Id() : 0, nullptr, uris);
                              return host::kEventNoErr;
                            });
}

namespace {

int g_SignalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  // The signal can interrupt code that is about to read errno, so the value is put back after
  // write, which may change it.
  const int saved = errno;
  const char byte = 'q';
  if (write(g_SignalPipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

void InstallQuitSignals() {
  // The pipe's read end doubles as the mark that installation was done; if making the pipe fails,
  // the mark stays at -1 and a later call can try again.
  if (g_SignalPipe[0] >= 0) return;
  if (pipe(g_SignalPipe) != 0) return;
  // The signal only writes a byte; a thread turns each byte into a request
  // that the main loop hands to HandleQuitApplication.
  host::InstallEventHandler(nullptr, {{kDesktopEventClass, kDesktopQuit}},
                            [](host::Window*, host::Event&) {
                              HandleQuitApplication();
                              return host::kEventNoErr;
                            });
  std::thread([] {
    char byte;
    for (;;) {
      const ssize_t n = read(g_SignalPipe[0], &byte, 1);
      // An interrupted read is tried again; end of file or another error ends the thread.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      host::PostEvent(nullptr, host::Event(kDesktopEventClass, kDesktopQuit));
    }
  }).detach();
  // The signals are redirected last, once the pipe, the event handler and the reading thread are
  // set up, because OnQuitSignal writes to the pipe at once.
  struct sigaction sa = {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  // With SA_RESTART, restartable system calls interrupted by these signals resume instead of
  // failing with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}
